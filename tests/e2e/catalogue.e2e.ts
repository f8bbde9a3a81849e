import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { closeWelcome, sharedBrowser, navigate, openApp, signInByCode } from "./harness.ts";

const browser = sharedBrowser();

const CATALOGUE_PATHS = ["/api/taxa", "/api/health"];

/** Counts the page's requests for the catalogue's two answers, per path. */
function countCatalogueRequests(page: Page) {
  const counts = new Map<string, number>();
  page.on("request", (request) => {
    const path = new URL(request.url()).pathname;
    if (CATALOGUE_PATHS.includes(path) && request.method() === "GET") {
      counts.set(path, (counts.get(path) ?? 0) + 1);
    }
  });
  return {
    reset: () => counts.clear(),
    get: () => CATALOGUE_PATHS.map((path) => counts.get(path) ?? 0),
  };
}

const tree = (page: Page) => page.getByRole("tree", { name: "支持分类关系图" });
const infoRow = (page: Page) => page.getByText(/^科 → 属 → 种/);
const search = (page: Page) => page.getByRole("textbox", { name: "查找科 / 属 / 种" });

/** The labels of the entries the tree shows, in order. */
async function shownEntries(page: Page): Promise<(string | null)[]> {
  const items = tree(page).getByRole("treeitem");
  return Promise.all((await items.all()).map((item) => item.getAttribute("aria-label")));
}

/**
 * How each shown row sits in the tree, in whole pixels: its gaps to the left and right edges of
 * the tree's content, its gap to the row above (or to the tree's top), and its height.
 */
async function rowPlaces(page: Page): Promise<number[][]> {
  return tree(page).evaluate((element) => {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    const left = box.left + parseFloat(style.paddingLeft);
    const right = box.right - parseFloat(style.paddingRight);
    let above = box.top;
    return [...element.querySelectorAll("[role=treeitem]")].map((item) => {
      const row = item.getBoundingClientRect();
      const place = [row.left - left, right - row.right, row.top - above, row.height];
      above = row.bottom;
      return place.map(Math.round);
    });
  });
}

// The page answers each keystroke and click by rendering again; a busy machine may take a while.
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 30_000 });

/** Waits until the tree shows exactly these entries. */
async function expectEntries(page: Page, expected: string[]) {
  await poll(() => shownEntries(page)).toEqual(expected);
}

const FAMILIES = [
  "科 臂尾轮科 · Brachionidae",
  "科 裸藻科 · Euglenaceae",
  "科 栅藻科 · Scenedesmaceae",
];

describe("species catalogue", () => {
  it("shows the models, searches, filters, expands and loads afresh at every visit", async () => {
    const { context, page } = await openApp(browser());
    try {
      const requests = countCatalogueRequests(page);
      await closeWelcome(page);
      await signInByCode(page);
      // The recognition page loads its own lists at sign-in; count only the catalogue's.
      await page.waitForLoadState("networkidle");
      requests.reset();

      await navigate(page, "支持物种");
      await page.getByRole("heading", { name: "支持物种", level: 1 }).waitFor();
      await tree(page).waitFor();
      expect(requests.get()).toEqual([1, 1]);

      const card = (id: string) => page.getByRole("region", { name: id });
      expect(await card("K-7.3 Sable").textContent()).toMatch(/^K-7\.3 Sable可用.+3科6属13种$/);
      expect(await card("K-7.2 Ash").textContent()).toMatch(/^K-7\.2 Ash可用.+0科0属6种$/);
      expect(await card("K-7 Ember").textContent()).toMatch(/^K-7 Ember暂不可用.+0科0属3种$/);
      await page.getByText(/分类关系库：standin-2026\.12。$/).waitFor();

      // Collapsed at first, families in pinyin order.
      await expectEntries(page, FAMILIES);
      expect(await infoRow(page).textContent()).toBe("科 → 属 → 种");

      // A Chinese name: the matches and their ancestors, opened.
      await search(page).fill("臂尾轮虫");
      await expectEntries(page, [
        "科 臂尾轮科 · Brachionidae",
        "属 臂尾轮虫属 · Brachionus",
        "种 萼花臂尾轮虫 · Brachionus calyciflorus",
        "种 角突臂尾轮虫 · Brachionus angularis",
        "种 褶皱臂尾轮虫 · Brachionus plicatilis",
      ]);
      expect(await infoRow(page).textContent()).toBe("科 → 属 → 种 · 命中 4 个分类");

      // A scientific name in capitals; an entry no model names shows as a relationship node.
      await search(page).fill("KERATELLA");
      await expectEntries(page, [
        "科 臂尾轮科 · Brachionidae",
        "属 龟甲轮虫属 · Keratella",
        "种 矩形龟甲轮虫 · Keratella quadrata",
        "种 螺形龟甲轮虫 · Keratella cochlearis",
        "种 热带龟甲轮虫 · Keratella tropica",
      ]);
      const tropica = tree(page).getByRole("treeitem", {
        name: "种 热带龟甲轮虫 · Keratella tropica",
      });
      expect(await tropica.textContent()).toContain("关系节点 · 未直接支持");

      await search(page).fill("不存在的分类");
      await tree(page).getByText("未找到匹配的分类").waitFor();
      expect(await infoRow(page).textContent()).toBe("科 → 属 → 种 · 命中 0 个分类");

      // A model filter without a search: collapsed, then opened and closed by hand.
      await search(page).fill("");
      await page.getByRole("combobox", { name: "支持模型" }).click();
      await page.getByRole("option", { name: "K-7.2 Ash" }).click();
      await expectEntries(page, FAMILIES);
      await page.getByRole("button", { name: "全部展开" }).click();
      await poll(async () => (await shownEntries(page)).length).toBe(14);
      // The rows are laid out against the page: each spans the tree and follows the one above.
      expect(await rowPlaces(page)).toEqual(Array.from({ length: 14 }, () => [0, 0, 0, 64]));
      await page.getByRole("button", { name: "收起 臂尾轮虫属 · Brachionus" }).click();
      await poll(async () => (await shownEntries(page)).length).toBe(12);
      await page.getByRole("button", { name: "全部收起" }).click();
      await expectEntries(page, FAMILIES);

      // Leaving discards the page; the next visit loads again and starts afresh.
      await navigate(page, "识别");
      await tree(page).waitFor({ state: "detached" });
      await navigate(page, "支持物种");
      await tree(page).waitFor();
      expect(requests.get()).toEqual([2, 2]);
      expect(await search(page).inputValue()).toBe("");
      expect(await page.getByRole("combobox", { name: "支持模型" }).textContent()).toBe("全部模型");
    } finally {
      await context.close();
    }
  });
});
