// Browser journeys on the image stage and the side column: drawing, moving past the edge,
// resizing and undoing; zooming; the taxon picker, a suggestion, deletion and the summary.
import type { BrowserContext, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { rectanglesPng, freshPhone, signIn, upload } from "../service/testing.ts";
import { e2e, sharedBrowser, navigate, openSignedIn, serviceCall, standIn } from "./harness.ts";

const browser = sharedBrowser();

type Box = [number, number, number, number];
interface Seeded {
  id: string;
  taxon_id: string | null;
  bbox_xyxy: Box;
}

const SIZE = { width: 800, height: 600 };
const TAXON_LABEL = "矩形龟甲轮虫 · Keratella quadrata";
const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const text = (page: Page, value: string) => page.getByText(value, { exact: true });

/**
 * Signs a new account in with one 800 × 600 image whose saved revision holds `regions` and opens
 * it from "历史". With `historyFirst`, "历史" is chosen while the account still loads, so the
 * workspace is built behind the history page and its stage has never been shown at the open.
 */
async function openWithRegions(regions: Seeded[], historyFirst = false) {
  const phone = freshPhone();
  const token = await signIn(standIn(), phone);
  const imageId = await upload(standIn(), token, rectanglesPng(800, 600, []), "stage.png");
  const saved = await serviceCall("PUT", `/api/images/${imageId}/revision`, {
    token,
    json: {
      base_version: 0,
      instances: regions.map((region) => ({ ...region, count_unit: "individual", flags: [] })),
      review_status: "draft",
      annotation_complete: false,
      experiment: {},
      inference_run_id: null,
    },
  });
  expect(saved.status).toBe(200);
  let release = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  const holdAccount = (context: BrowserContext) =>
    context.route(`${e2e().serviceOrigin}/api/account`, async (route) => {
      await held;
      await route.continue();
    });
  const app = await openSignedIn(browser(), phone, historyFirst ? { prepare: holdAccount } : {});
  await navigate(app.page, "历史");
  release();
  await app.page.getByRole("button", { name: "查看记录" }).click();
  await text(app.page, `800 × 600 · ${regions.length} 个标注`).waitFor();
  return { ...app, token, imageId };
}

async function savedRegions(token: string, imageId: string): Promise<Seeded[]> {
  const answer = await serviceCall("GET", `/api/images/${imageId}`, { token });
  return (answer.body as { revision: { instances: Seeded[] } }).revision.instances;
}

/** The stage's frame on the page: page position of an image point at a given view. */
async function stageFrame(page: Page) {
  const frame = await page.getByTestId("image-stage").boundingBox();
  if (!frame) throw new Error("the image stage is not shown");
  return frame;
}

/** The fitted view: the image's corner 12 pixels into the stage, scaled to fit the stage. */
async function fitted(page: Page) {
  const frame = await stageFrame(page);
  const scale = Math.min((frame.width - 24) / SIZE.width, (frame.height - 24) / SIZE.height);
  return viewAt(frame, scale);
}

function viewAt(frame: { x: number; y: number }, scale: number) {
  const at = (x: number, y: number) => ({
    x: frame.x + 12 + x * scale,
    y: frame.y + 12 + y * scale,
  });
  return { scale, at };
}

/** Within `tolerance` of `expected`. */
const near = (actual: number, expected: number, tolerance: number) =>
  expect(Math.abs(actual - expected)).toBeLessThanOrEqual(tolerance);

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

async function save(page: Page, version: number) {
  await button(page, "保存纠错").click();
  await text(page, `已保存 · 版本 ${version}`).waitFor();
}

describe("the image stage", () => {
  it("draws a box, moves it past the edge, resizes it and undoes the resize", async () => {
    const { context, page, token, imageId } = await openWithRegions([
      { id: "old", taxon_id: null, bbox_xyxy: [40, 40, 90, 90] },
    ]);
    try {
      const guess = await fitted(page);
      const picker = page.getByLabel("个体类别");

      // One box per "补框": drawn, kept and selected.
      await button(page, "补框").click();
      const start = guess.at(300, 200);
      const end = guess.at(400, 280);
      await drag(page, start, end);
      await text(page, "800 × 600 · 2 个标注").waitFor();
      await picker.waitFor();
      await save(page, 2);
      const drawn = (await savedRegions(token, imageId))[1];
      expect(drawn).toMatchObject({ taxon_id: null, count_unit: "individual", flags: [] });
      expect(drawn.id).toMatch(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      );
      const [x1, y1, x2, y2] = drawn.bbox_xyxy;
      [300, 200, 400, 280].forEach((edge, i) => near(drawn.bbox_xyxy[i], edge, 8));
      // The drawn box tells the view exactly (the fit used the canvas size of its moment).
      const view = viewAt(await stageFrame(page), (end.x - start.x) / (x2 - x1));

      // Dragged far beyond the right edge, it snaps back with its right edge on the edge.
      await drag(page, view.at((x1 + x2) / 2, (y1 + y2) / 2), view.at(1100, (y1 + y2) / 2 + 20));
      await save(page, 3);
      const moved = (await savedRegions(token, imageId))[1].bbox_xyxy;
      expect(moved[2]).toBeCloseTo(800, 6);
      expect(moved[2] - moved[0]).toBeCloseTo(x2 - x1, 6);
      near(moved[1], y1 + 20, 0.5);

      // The right-middle handle pulled 50 canvas pixels to the left narrows the box; the edges
      // it does not hold stay exactly where they were.
      const handle = view.at(moved[2], (moved[1] + moved[3]) / 2);
      await drag(page, handle, { x: handle.x - 50, y: handle.y });
      await save(page, 4);
      const resized = (await savedRegions(token, imageId))[1].bbox_xyxy;
      near(resized[2], 800 - 50 / view.scale, 0.5);
      expect([resized[0], resized[1], resized[3]]).toEqual([moved[0], moved[1], moved[3]]);

      // A handle pulled past the opposite edge stops short of it: the box never turns inside
      // out, and the edges the handle does not hold stay put.
      const middle = { x: (resized[0] + resized[2]) / 2, y: (resized[1] + resized[3]) / 2 };
      const pulls: [{ x: number; y: number }, { x: number; y: number }][] = [
        [view.at(resized[2], middle.y), view.at(resized[0] - 100, middle.y)],
        [view.at(middle.x, resized[3]), view.at(middle.x, resized[1] - 60)],
      ];
      for (const [index, [from, to]] of pulls.entries()) {
        await drag(page, from, to);
        await save(page, 5 + 2 * index);
        const squeezed = (await savedRegions(token, imageId))[1].bbox_xyxy;
        expect([squeezed[0], squeezed[1]]).toEqual([resized[0], resized[1]]);
        expect(squeezed[2]).toBeGreaterThan(squeezed[0]);
        expect(squeezed[3]).toBeGreaterThan(squeezed[1]);
        expect(index === 0 ? squeezed[3] : squeezed[2]).toBe(resized[index === 0 ? 3 : 2]);
        await button(page, "撤销").click();
        await save(page, 6 + 2 * index);
      }

      // Undo brings the moved box back.
      await button(page, "撤销").click();
      await save(page, 9);
      expect((await savedRegions(token, imageId))[1].bbox_xyxy).toEqual(moved);
      expect((await savedRegions(token, imageId))[0].bbox_xyxy).toEqual([40, 40, 90, 90]);
    } finally {
      await context.close();
    }
  });

  it.each([
    ["zooms by the buttons and by the wheel", false],
    ["zooms an image fitted before the workspace was first shown", true],
  ])("%s", async (_name, historyFirst) => {
    const { context, page } = await openWithRegions([], historyFirst);
    try {
      const view = await fitted(page);
      const frame = await stageFrame(page);
      // The zoom as the toolbar shows it; a wrong one is named in the failure, with the stage.
      const shown = page.getByText(/^\d+%$/);
      const caption = (scale: number) =>
        expect
          .poll(() => shown.textContent(), {
            timeout: 30_000,
            message: `the zoom on a ${frame.width} × ${frame.height} stage`,
          })
          .toBe(`${Math.round(scale * 100)}%`);
      await caption(view.scale);
      await page.getByRole("button", { name: "放大" }).click();
      await caption(view.scale * 1.2);
      await page.getByRole("button", { name: "缩小" }).click();
      await page.getByRole("button", { name: "缩小" }).click();
      await caption(view.scale / 1.2);
      const centre = view.at(400, 300);
      await page.mouse.move(centre.x, centre.y);
      await page.mouse.wheel(0, -100);
      await caption((view.scale / 1.2) * 1.1);
      await page.mouse.wheel(0, 100);
      await page.mouse.wheel(0, 100);
      await caption(view.scale / 1.2 / 1.1);
    } finally {
      await context.close();
    }
  });
});

describe("the side column", () => {
  it("sets a taxon, takes a suggestion, selects from the summary and deletes", async () => {
    const { context, page, token, imageId } = await openWithRegions([
      { id: "first", taxon_id: null, bbox_xyxy: [100, 100, 220, 200] },
      { id: "second", taxon_id: "sp.keratella-quadrata", bbox_xyxy: [500, 300, 600, 380] },
    ]);
    try {
      const view = await fitted(page);
      const picker = page.getByLabel("个体类别");
      const summary = page.locator(".MuiPaper-root").filter({ hasText: "图中对象" });

      await page.mouse.click(view.at(160, 150).x, view.at(160, 150).y);
      await picker.fill("矩形");
      await page.getByRole("option", { name: new RegExp(`^${TAXON_LABEL}`) }).click();
      expect(await picker.inputValue()).toBe(TAXON_LABEL);
      await summary.getByRole("button", { name: new RegExp(`^${TAXON_LABEL}\\s*2 个`) }).waitFor();

      // A suggestion sets nothing until a candidate is chosen; "保持未知" clears the taxon.
      await button(page, "获取分类建议").click();
      await text(page, "分类建议 · 需人工确认").waitFor();
      const candidates = page.getByRole("tabpanel").getByRole("button");
      expect(await candidates.count()).toBeGreaterThan(0);
      const label = (await candidates.first().locator("span").first().textContent()) ?? "";
      await candidates.first().click();
      expect(await picker.inputValue()).toBe(label);
      await button(page, "保持未知").click();
      expect(await picker.inputValue()).toBe("");

      // The summary row of the other taxon selects its region; deleting it clears the selection.
      await summary.getByRole("button", { name: new RegExp(`^${TAXON_LABEL}\\s*1 个`) }).click();
      expect(await picker.inputValue()).toBe(TAXON_LABEL);
      await button(page, "删除此框").click();
      await text(page, "800 × 600 · 1 个标注").waitFor();
      await text(page, "选中图中框可修改位置、大小和类别。").waitFor();

      await save(page, 2);
      const [left] = await savedRegions(token, imageId);
      expect(left).toMatchObject({ id: "first", taxon_id: null });
      expect(left).toHaveProperty("classification");
    } finally {
      await context.close();
    }
  });
});
