import type { ImageSummary } from "../../model/records";

/** What a history card says of an image's state. */
export function historyStatusText(image: ImageSummary): string {
  if (image.version) return "已保存纠错";
  if (image.latest_model) return "已识别";
  return "已导入";
}

const twoDigits = (value: number) => String(value).padStart(2, "0");

/** The zh-CN numeric date and time in the local time zone, e.g. 2024/5/17 08:03:05. */
export function historyDateText(createdMs: number): string {
  const date = new Date(createdMs);
  const day = `${date.getFullYear()}/${date.getMonth() + 1}/${date.getDate()}`;
  const time = [date.getHours(), date.getMinutes(), date.getSeconds()].map(twoDigits).join(":");
  return `${day} ${time}`;
}
