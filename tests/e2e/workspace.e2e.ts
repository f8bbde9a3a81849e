// Browser journeys through the recognition workspace: import, recognise, correct on the canvas,
// save, reopen from the history, export; and batch classification of many boxes.
import { readFile } from "node:fs/promises";
import type { Download, Locator, Page } from "playwright-core";
import { PNG } from "pngjs";
import { describe, expect, it } from "vitest";
import { makeJpeg, rectanglesPng, freshPhone, signIn, upload } from "../service/testing.ts";
import {
  closeWelcome,
  sharedBrowser,
  navigate,
  openApp,
  openSignedIn,
  serviceCall,
  signInByCode,
  storedToken,
  standIn,
} from "./harness.ts";

const browser = sharedBrowser();

type Box = [number, number, number, number];
interface Instance {
  id: string;
  taxon_id: string | null;
  bbox_xyxy: Box;
}
type ImageRecordJson = Record<string, unknown> & {
  width: number;
  height: number;
  inference_runs: { instances: Instance[] }[];
  revision: { instances: Instance[] } | null;
};

const TAXON_LABEL = "矩形龟甲轮虫 · Keratella quadrata";

const fileInput = (page: Page) => page.getByTestId("image-file-input");
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const statusLine = (page: Page, text: string) => page.getByText(text, { exact: true });
const historyCard = (page: Page, name: string) =>
  page.locator(".history-grid > *").filter({ has: page.getByText(name, { exact: true }) });

async function record(token: string, id: string): Promise<ImageRecordJson> {
  const answer = await serviceCall("GET", `/api/images/${id}`, { token });
  if (answer.status !== 200) throw new Error(`record ${id}: ${answer.status}`);
  return answer.body as ImageRecordJson;
}

async function imageIdByName(token: string, filename: string): Promise<string> {
  const answer = await serviceCall("GET", "/api/images", { token });
  const list = answer.body as { id: string; filename: string }[];
  const found = list.find((image) => decodeURIComponent(image.filename) === filename);
  if (!found) throw new Error(`no image named ${filename}`);
  return found.id;
}

/** Where an image point lies on the page, by the fit rule of an opened image. */
async function pagePoint(
  page: Page,
  size: { width: number; height: number },
  x: number,
  y: number,
) {
  const stage = page.getByTestId("image-stage");
  const frame = await stage.boundingBox();
  if (!frame) throw new Error("the image stage is not shown");
  const scale = Math.min((frame.width - 24) / size.width, (frame.height - 24) / size.height);
  return { x: frame.x + 12 + x * scale, y: frame.y + 12 + y * scale, scale };
}

/** Whether a box outline (teal) shows within two pixels of a page point. */
async function outlineShownAt(page: Page, point: { x: number; y: number }): Promise<boolean> {
  const shot = PNG.sync.read(
    await page.screenshot({ clip: { x: point.x - 2, y: point.y - 2, width: 5, height: 5 } }),
  );
  for (let i = 0; i < shot.data.length; i += 4) {
    const [r, g, b] = shot.data.subarray(i, i + 3);
    if (r < 120 && g > 140 && b > 110) return true;
  }
  return false;
}

async function downloadOf(page: Page, control: Locator): Promise<Download> {
  const [download] = await Promise.all([page.waitForEvent("download"), control.click()]);
  return download;
}

async function downloadedBytes(download: Download): Promise<Buffer> {
  const path = await download.path();
  return readFile(path);
}

const disabled = async (page: Page, names: string[]) =>
  Promise.all(names.map((name) => button(page, name).isDisabled()));

describe("the main road", () => {
  it("imports, recognises, corrects, saves, reopens from the history and exports", async () => {
    const { context, page } = await openApp(browser());
    try {
      await closeWelcome(page);
      await signInByCode(page);
      const token = await storedToken(page);
      await page.getByText("从一张样本开始").waitFor();

      // A JPEG stored 300 × 200 and turned by its EXIF orientation 6 shows as 200 × 300.
      const jpeg = makeJpeg(300, 200, 6, (x) => (x < 150 ? [200, 180, 160] : [90, 80, 70]));
      await fileInput(page).setInputFiles({
        name: "turned.jpg",
        mimeType: "image/jpeg",
        buffer: jpeg,
      });
      await statusLine(page, "已读取版本 0").waitFor();
      await statusLine(page, "200 × 300 · 0 个标注").waitFor();

      // Three dark organisms on bright paper, under a name that must be percent-encoded.
      const name = "样本 一.png";
      const png = rectanglesPng(800, 600, [
        { x: 100, y: 100, w: 80, h: 60 },
        { x: 420, y: 160, w: 60, h: 60 },
        { x: 220, y: 380, w: 120, h: 70 },
      ]);
      await fileInput(page).setInputFiles({ name, mimeType: "image/png", buffer: png });
      await statusLine(page, "800 × 600 · 0 个标注").waitFor();
      const id = await imageIdByName(token, name);

      const size = { width: 800, height: 600 };
      const topEdge = await pagePoint(page, size, 140, 100);
      expect(await outlineShownAt(page, topEdge)).toBe(false);
      await button(page, "开始识别").click();
      await statusLine(page, "识别完成 · 3 个候选，可选框纠错").waitFor();
      await statusLine(page, "800 × 600 · 3 个标注").waitFor();
      const candidates = (await record(token, id)).inference_runs[0].instances;
      // Each candidate is outlined on the canvas along its top edge.
      for (const {
        bbox_xyxy: [left, top, right],
      } of candidates) {
        const edge = await pagePoint(page, size, (left + right) / 2, top);
        await expect.poll(() => outlineShownAt(page, edge)).toBe(true);
      }
      const [candidate] = candidates;

      // Drag the first candidate 40 × 30 image pixels down and to the right.
      const [x1, y1, x2, y2] = candidate.bbox_xyxy;
      const from = await pagePoint(page, size, (x1 + x2) / 2, (y1 + y2) / 2);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 20 * from.scale, from.y + 15 * from.scale, { steps: 4 });
      await page.mouse.move(from.x + 40 * from.scale, from.y + 30 * from.scale, { steps: 4 });
      await page.mouse.up();
      await statusLine(page, "有未保存修改").waitFor();

      // The moved box is selected: give it a taxon through the picker.
      await page.getByLabel("个体类别").fill("矩形");
      await page.getByRole("option", { name: new RegExp(`^${TAXON_LABEL}`) }).click();
      expect(await page.getByLabel("个体类别").inputValue()).toBe(TAXON_LABEL);

      // Unsaved corrections hold everything back but saving and the original's export.
      expect(
        await disabled(page, ["导入图片", "生成模拟图", "开始识别", "重新读取", "导出记录"]),
      ).toEqual([true, true, true, true, true]);
      expect(await disabled(page, ["保存纠错", "导出原图"])).toEqual([false, false]);

      await button(page, "保存纠错").click();
      await statusLine(page, "已保存 · 版本 1").waitFor();
      const saved = (await record(token, id)).revision?.instances ?? [];
      const moved = saved.find((region) => region.id === candidate.id);
      expect(moved?.taxon_id).toBe("sp.keratella-quadrata");
      moved?.bbox_xyxy.forEach((edge, index) =>
        expect(
          Math.abs(edge - (candidate.bbox_xyxy[index] + (index % 2 === 0 ? 40 : 30))),
        ).toBeLessThan(1.5),
      );

      // The history lists both images, newest first, with their states.
      await navigate(page, "历史");
      await historyCard(page, name).getByText("800 × 600 · 已保存纠错").waitFor();
      expect(await historyCard(page, "turned.jpg").getByText("200 × 300 · 已导入").count()).toBe(1);
      expect(await page.locator(".history-grid > *").count()).toBe(2);

      // Open the other image, then reopen the corrected one from its card.
      await historyCard(page, "turned.jpg").getByRole("button", { name: "查看记录" }).click();
      await statusLine(page, "200 × 300 · 0 个标注").waitFor();
      await navigate(page, "历史");
      await historyCard(page, name).getByRole("button", { name: "查看记录" }).click();
      await statusLine(page, "已读取版本 1").waitFor();
      await statusLine(page, "800 × 600 · 3 个标注").waitFor();
      const [mx1, my1, mx2, my2] = moved?.bbox_xyxy ?? [0, 0, 0, 0];
      const at = await pagePoint(page, size, (mx1 + mx2) / 2, (my1 + my2) / 2);
      await page.mouse.click(at.x, at.y);
      expect(await page.getByLabel("个体类别").inputValue()).toBe(TAXON_LABEL);

      // The records file holds what the service holds, written two spaces deep.
      const records = await downloadOf(page, button(page, "导出记录"));
      expect(records.suggestedFilename()).toBe(`${id}-records.json`);
      const fresh = await record(token, id);
      const image = Object.fromEntries(
        Object.entries(fresh).filter(
          ([key]) => !["inference_runs", "revisions", "revision"].includes(key),
        ),
      );
      const { inference_runs, revisions } = fresh;
      const expected = JSON.stringify(
        {
          image,
          coordinate_space: "exif_orientation_applied_pixels",
          inference_runs,
          revisions,
        },
        null,
        2,
      );
      expect((await downloadedBytes(records)).toString("utf8")).toBe(expected);

      // The original comes back byte for byte under its uploaded name.
      const original = await downloadOf(page, button(page, "导出原图"));
      expect(original.suggestedFilename()).toBe(name);
      expect((await downloadedBytes(original)).equals(png)).toBe(true);
    } finally {
      await context.close();
    }
  });
});

describe("classification of many boxes", () => {
  it("sends the pending boxes in chunks of 512, one after another, in list order", async () => {
    const phone = freshPhone();
    const seedToken = await signIn(standIn(), phone);
    const id = await upload(standIn(), seedToken, rectanglesPng(900, 600, []), "many.png");
    const instances = Array.from({ length: 600 }, (_, index) => {
      const x = (index % 30) * 30;
      const y = Math.floor(index / 30) * 30;
      return {
        id: `box-${String(index).padStart(3, "0")}`,
        taxon_id: null,
        bbox_xyxy: [x + 5, y + 5, x + 20, y + 20],
        count_unit: "individual",
        flags: [],
      };
    });
    const revision = await serviceCall("PUT", `/api/images/${id}/revision`, {
      token: seedToken,
      json: {
        base_version: 0,
        instances,
        review_status: "draft",
        annotation_complete: false,
        experiment: {},
        inference_run_id: null,
      },
    });
    expect(revision.status).toBe(200);

    const { context, page } = await openSignedIn(browser(), phone);
    try {
      const events: string[] = [];
      const bodies: { model_id: string; regions: { instance_id: string; bbox_xyxy: Box }[] }[] = [];
      const isChunk = (url: string, method: string) =>
        method === "POST" && url.endsWith(`/api/images/${id}/classify-regions`);
      page.on("request", (request) => {
        if (!isChunk(request.url(), request.method())) return;
        events.push(`sent ${bodies.length}`);
        bodies.push(request.postDataJSON());
      });
      page.on("response", (response) => {
        const request = response.request();
        if (isChunk(request.url(), request.method())) events.push("answered");
      });

      await navigate(page, "历史");
      await historyCard(page, "many.png").getByRole("button", { name: "查看记录" }).click();
      await statusLine(page, "900 × 600 · 600 个标注").waitFor();
      await button(page, "为已添加框生成分类建议").click();
      await statusLine(page, "已为 600 个框生成建议，类别保留人工确认").waitFor();

      expect(bodies.map((body) => body.regions.length)).toEqual([512, 88]);
      expect(events).toEqual(["sent 0", "answered", "sent 1", "answered"]);
      expect(bodies.flatMap((body) => body.regions.map((region) => region.instance_id))).toEqual(
        instances.map((region) => region.id),
      );
      expect(bodies[1].regions[0].bbox_xyxy).toEqual(instances[512].bbox_xyxy);
      expect(new Set(bodies.map((body) => body.model_id))).toEqual(new Set(["K-7.3 Sable"]));
      // Every box now has a suggestion, so the button is gone.
      await button(page, "为已添加框生成分类建议").waitFor({ state: "detached" });
    } finally {
      await context.close();
    }
  });
});
