// The two exports of an open image and the save that ends both: inside the desktop shell the
// system's save dialog and a write through the host, in a plain browser a download.

import { UNREADABLE_BODY_TEXT } from "../../service/apiRequest";
import {
  isDesktopShell,
  loadDialogModule,
  loadFsModule,
  type DialogModule,
  type FsModule,
} from "../../host";
import { decodeFileName, type ImageRecord } from "../../model/records";
import { recordsFileName, recordsFileText } from "./recordsFile";

export const ORIGINAL_READ_FAILED = "原始文件读取失败";
export const DOWNLOAD_URL_LIFETIME_MS = 1000;

/** Where a block of bytes can be saved: the shell's host modules or the browser. */
export interface SaveTarget {
  readonly isDesktopShell: () => boolean;
  readonly loadDialogModule: () => Promise<DialogModule>;
  readonly loadFsModule: () => Promise<FsModule>;
  readonly createObjectURL: (data: Blob) => string;
  readonly revokeObjectURL: (url: string) => void;
  /** Activates a link that is not attached to the document. */
  readonly clickLink: (url: string, fileName: string) => void;
  readonly setTimeout: (callback: () => void, ms: number) => unknown;
}

export const browserSaveTarget: SaveTarget = {
  isDesktopShell,
  loadDialogModule,
  loadFsModule,
  createObjectURL: (data) => URL.createObjectURL(data),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  clickLink: (url, fileName) => {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.click();
  },
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
};

/**
 * Saves `data` under a name the user confirms. Inside the shell: the save dialog, then one write
 * of all the bytes, then `onWritten`; a cancelled dialog ends it quietly. In a browser: a
 * download through an object URL that is released 1,000 ms later. Host failures reject with the
 * shell's text.
 */
export async function saveBlobAs(
  data: Blob,
  suggestedName: string,
  onWritten: () => void,
  target: SaveTarget = browserSaveTarget,
): Promise<void> {
  if (target.isDesktopShell()) {
    const dialog = await target.loadDialogModule();
    const path = await dialog.saveFileDialog({ defaultPath: suggestedName });
    if (!path) return;
    const bytes = new Uint8Array(await data.arrayBuffer());
    const fs = await target.loadFsModule();
    await fs.writeFile(path, bytes);
    onWritten();
    return;
  }
  const url = target.createObjectURL(data);
  target.clickLink(url, suggestedName);
  target.setTimeout(() => target.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export type SaveBlob = (data: Blob, suggestedName: string) => Promise<void>;

export const imagePath = (imageId: unknown): string => `/api/images/${String(imageId)}`;

/** Saves the open image's records as the service now holds them. */
export async function exportRecords(
  image: ImageRecord | null,
  requestText: (path: string) => Promise<string>,
  save: SaveBlob,
): Promise<void> {
  if (!image) return;
  const text = await requestText(imagePath(image.id));
  let file: string;
  try {
    file = recordsFileText(text);
  } catch {
    // Not JSON, or JSON that is no record (a null): nothing that could be written.
    throw new Error(UNREADABLE_BODY_TEXT);
  }
  // A text becomes UTF-8 in the blob, without a byte-order mark.
  await save(new Blob([file], { type: "application/json" }), recordsFileName(image.id));
}

async function failureText(response: Response): Promise<string> {
  try {
    const body: unknown = JSON.parse(await response.text());
    const message = body && typeof body === "object" ? (body as { error?: unknown }).error : "";
    return typeof message === "string" && message !== "" ? message : ORIGINAL_READ_FAILED;
  } catch {
    return ORIGINAL_READ_FAILED;
  }
}

/** Saves the file exactly as it was uploaded, under its uploaded name. */
export async function exportOriginal(
  image: ImageRecord | null,
  download: (path: string) => Promise<Response>,
  save: SaveBlob,
): Promise<void> {
  if (!image) return;
  const response = await download(`${imagePath(image.id)}/original`);
  if (!response.ok) throw new Error(await failureText(response));
  const bytes = await response.arrayBuffer();
  const type = response.headers.get("Content-Type") || "application/octet-stream";
  await save(new Blob([bytes], { type }), decodeFileName(image.filename));
}
