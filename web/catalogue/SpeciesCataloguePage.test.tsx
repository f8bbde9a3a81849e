import { ThemeProvider } from "@mui/material/styles";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { appTheme } from "../frame/theme";
import type { HealthInfo } from "../model/records";
import type { Taxon } from "../model/taxa";
import { SpeciesCataloguePage } from "./SpeciesCataloguePage";

const taxon = (taxon_id: string, rank: string, parent_id: string | null, zh: string, sci: string) =>
  ({
    taxon_id,
    rank,
    parent_id,
    name_zh: zh,
    scientific_name: sci,
    verification_status: "verified",
  }) satisfies Taxon;

const TAXA = [
  taxon("F", "family", null, "草履虫科", "Parameciidae"),
  taxon("G", "genus", "F", "草履虫属", "Paramecium"),
  taxon("S1", "species", "G", "尾草履虫", "Paramecium caudatum"),
  taxon("S2", "species", "G", "绿草履虫", "Paramecium bursaria"),
  taxon("F2", "family", null, "钟虫科", "Vorticellidae"),
  taxon("G2", "genus", "F2", "钟虫属", "Vorticella"),
];

const HEALTH: HealthInfo = {
  classifier: { class_map: [] },
  taxonomy_version: "tax-9",
  models: [
    {
      id: "A",
      available: true,
      status: "ready",
      description: "草履虫模型",
      classifier: {
        class_map: [],
        rank_class_maps: {
          family: [{ taxon_id: "F", rank: "family" }],
          genus: [{ taxon_id: "G", rank: "genus" }],
          species: [
            { taxon_id: "S1", rank: "species" },
            { taxon_id: "S1", rank: "species" },
          ],
        },
      },
    },
    {
      id: "B",
      available: false,
      status: "loading",
      description: "",
      classifier: {
        class_map: [
          { taxon_id: "G", rank: "genus" },
          { taxon_id: "S2", rank: "species" },
          { taxon_id: "G2", rank: "genus" },
          { taxon_id: "X", rank: "species" },
        ],
      },
    },
  ],
};

type Answer = { status: number; body: unknown } | "offline";
const ok = (body: unknown): Answer => ({ status: 200, body });

/** Answers each path from its queue of answers; the last answer of a queue repeats. */
function serve(routes: Record<string, Answer[]>) {
  const fetchMock = vi.fn(async (input: string) => {
    const path = new URL(input).pathname;
    const queue = routes[path];
    const answer = queue.length > 1 ? queue.shift()! : queue[0];
    if (answer === "offline") throw new TypeError("Failed to fetch");
    return new Response(JSON.stringify(answer.body), { status: answer.status });
  });
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

function renderPage() {
  render(
    <ThemeProvider theme={appTheme}>
      <SpeciesCataloguePage />
    </ThemeProvider>,
  );
  return userEvent.setup();
}

const tree = () => screen.getByRole("tree", { name: "支持分类关系图" });
const shownEntries = () =>
  within(tree())
    .queryAllByRole("treeitem")
    .map((item) => item.getAttribute("aria-label"));
const infoRow = () => screen.getByText(/^科 → 属 → 种/);

describe("SpeciesCataloguePage", () => {
  it("shows the model cards, the collapsed tree and the footer", async () => {
    const fetchMock = serve({ "/api/taxa": [ok(TAXA)], "/api/health": [ok(HEALTH)] });
    renderPage();
    expect(screen.getByRole("progressbar")).toBeInTheDocument();

    const cardA = await screen.findByRole("region", { name: "A" });
    expect(cardA).toHaveTextContent(/^A可用草履虫模型1科1属1种$/);
    expect(screen.getByRole("region", { name: "B" })).toHaveTextContent(/^B暂不可用0科2属2种$/);
    expect(shownEntries()).toEqual(["科 草履虫科 · Parameciidae", "科 钟虫科 · Vorticellidae"]);
    expect(within(tree()).getAllByRole("treeitem")[1]).toHaveTextContent("关系节点 · 未直接支持");
    expect(infoRow()).toHaveTextContent(/^科 → 属 → 种$/);
    expect(screen.getByRole("button", { name: "全部展开" })).toBeInTheDocument();
    expect(
      screen.getByText(
        "数量按模型可直接输出的分类统计，不代表实测准确率。补全关系的上级节点不计入模型支持数量。分类关系库：tax-9。",
      ),
    ).toBeInTheDocument();
    expect(fetchMock.mock.calls.map(([url]) => new URL(url).pathname).sort()).toEqual([
      "/api/health",
      "/api/taxa",
    ]);
  });

  it.each<[string, Record<string, Answer[]>, string]>([
    [
      "taxa refused",
      {
        "/api/taxa": [{ status: 500, body: { error: "分类库维护中" } }, ok(TAXA)],
        "/api/health": [ok(HEALTH)],
      },
      "分类库维护中",
    ],
    [
      "no classifier",
      {
        "/api/taxa": [ok(TAXA)],
        "/api/health": [ok({ ...HEALTH, classifier: null }), ok(HEALTH)],
      },
      "模型分类目录暂不可用，请稍后重试",
    ],
    [
      "offline",
      { "/api/taxa": ["offline", ok(TAXA)], "/api/health": [ok(HEALTH)] },
      "暂时无法连接，请检查网络后重试",
    ],
  ])(
    "shows only the alert when the first load fails (%s), and retries",
    async (_n, routes, text) => {
      serve(routes);
      const user = renderPage();
      const alert = await screen.findByRole("alert");
      expect(alert).toHaveTextContent(text);
      expect(screen.queryByRole("tree")).not.toBeInTheDocument();
      expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();

      await user.click(within(alert).getByRole("button", { name: "重试" }));
      await screen.findByRole("tree");
      expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    },
  );

  it("searches, expands and collapses by the rules of the search text and filter", async () => {
    serve({ "/api/taxa": [ok(TAXA)], "/api/health": [ok(HEALTH)] });
    const user = renderPage();
    const search = await screen.findByRole("textbox", { name: "查找科 / 属 / 种" });

    await user.type(search, "PARAMECIUM");
    expect(infoRow()).toHaveTextContent(/^科 → 属 → 种 · 命中 3 个分类$/);
    expect(shownEntries()).toEqual([
      "科 草履虫科 · Parameciidae",
      "属 草履虫属 · Paramecium",
      "种 绿草履虫 · Paramecium bursaria",
      "种 尾草履虫 · Paramecium caudatum",
    ]);

    await user.click(screen.getByRole("button", { name: "收起 草履虫属 · Paramecium" }));
    expect(shownEntries()).toHaveLength(2);
    await user.click(screen.getByRole("button", { name: "全部收起" }));
    expect(shownEntries()).toEqual(["科 草履虫科 · Parameciidae"]);
    await user.click(screen.getByRole("button", { name: "全部展开" }));
    expect(shownEntries()).toHaveLength(4);

    await user.clear(search);
    await user.type(search, "  ");
    expect(infoRow()).toHaveTextContent(/^科 → 属 → 种$/);
    expect(shownEntries()).toHaveLength(2);

    await user.type(search, "xyz");
    expect(within(tree()).getByText("未找到匹配的分类")).toBeInTheDocument();
    expect(infoRow()).toHaveTextContent(/^科 → 属 → 种 · 命中 0 个分类$/);
  });

  it("collapses everything when another model is chosen without a search", async () => {
    serve({ "/api/taxa": [ok(TAXA)], "/api/health": [ok(HEALTH)] });
    const user = renderPage();
    await user.click(await screen.findByRole("button", { name: "全部展开" }));
    expect(shownEntries()).toHaveLength(6);

    await user.click(screen.getByRole("combobox", { name: "支持模型" }));
    const options = screen.getAllByRole("option").map((option) => option.textContent);
    expect(options).toEqual(["全部模型", "A", "B"]);
    await user.click(screen.getByRole("option", { name: "B" }));
    expect(shownEntries()).toEqual(["科 草履虫科 · Parameciidae", "科 钟虫科 · Vorticellidae"]);
    await user.click(screen.getByRole("button", { name: "全部展开" }));
    expect(shownEntries()).toEqual([
      "科 草履虫科 · Parameciidae",
      "属 草履虫属 · Paramecium",
      "种 绿草履虫 · Paramecium bursaria",
      "科 钟虫科 · Vorticellidae",
      "属 钟虫属 · Vorticella",
    ]);
  });

  it("ends the footer directly after the colon when the catalogue version is missing", async () => {
    const withoutVersion = { ...HEALTH, taxonomy_version: undefined };
    serve({ "/api/taxa": [ok(TAXA)], "/api/health": [ok(withoutVersion)] });
    renderPage();
    expect(await screen.findByText(/分类关系库：。$/)).toBeInTheDocument();
  });

  it("shows no cards and only relationship entries when the service lists no models", async () => {
    const withoutModels = { ...HEALTH, models: undefined };
    serve({ "/api/taxa": [ok(TAXA)], "/api/health": [ok(withoutModels)] });
    const user = renderPage();
    await user.click(await screen.findByRole("button", { name: "全部展开" }));
    expect(screen.queryByRole("region")).not.toBeInTheDocument();
    expect(within(tree()).getAllByText("关系节点 · 未直接支持")).toHaveLength(6);
  });
});

// jsdom lays nothing out: the tree's list is given a place on the page and a width, each row the
// height the list guesses before measuring, and the window a scroll position. Families of two
// genera each: a family's row holds a toggle, its genera none.
const LIST_TOP = 400;
const ROW = 64;
let listWidth = 800;
const isList = (element: Element) => element.parentElement?.getAttribute("role") === "tree";

function scrollPageTo(y: number) {
  Object.defineProperty(window, "scrollY", { value: y, configurable: true });
  fireEvent.scroll(window);
}

/** Every ResizeObserver the page makes; `report` tells those watching the list of a change. */
class FakeResizeObserver {
  static made: FakeResizeObserver[] = [];
  readonly watched = new Set<Element>();
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.made.push(this);
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  static report() {
    for (const observer of FakeResizeObserver.made) {
      const list = [...observer.watched].find(isList);
      if (!list) continue;
      const entry = { target: list } as unknown as ResizeObserverEntry;
      act(() => observer.callback([entry], observer as unknown as ResizeObserver));
    }
  }
}

describe("SpeciesCataloguePage with a long tree", () => {
  const FAMILIES = 200;
  const manyTaxa = Array.from({ length: FAMILIES }, (_unused, f) => [
    taxon(`F${f}`, "family", null, `科${String(f).padStart(3, "0")}`, `Fam${f}`),
    taxon(`F${f}a`, "genus", `F${f}`, `属${f}甲`, `Gen${f}a`),
    taxon(`F${f}b`, "genus", `F${f}`, `属${f}乙`, `Gen${f}b`),
  ]).flat();

  beforeEach(() => {
    listWidth = 800;
    scrollPageTo(0);
    FakeResizeObserver.made = [];
    vi.stubGlobal("ResizeObserver", FakeResizeObserver);
    const realRect = Element.prototype.getBoundingClientRect;
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (
      this: Element,
    ) {
      if (!isList(this)) return realRect.call(this);
      return new DOMRect(0, LIST_TOP - window.scrollY, listWidth, 3 * FAMILIES * ROW);
    });
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      return isList(this) ? listWidth : 0;
    });
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.hasAttribute("data-index") ? ROW : 0;
    });
    serve({ "/api/taxa": [ok(manyTaxa)], "/api/health": [ok(HEALTH)] });
  });

  const toggleName = (family: number) => `收起 科${String(family).padStart(3, "0")} · Fam${family}`;
  const toggleOf = (family: number) => screen.queryByRole("button", { name: toggleName(family) });

  it("keeps the focused toggle, and the toggles before and after it, while the page scrolls away", async () => {
    const user = renderPage();
    await user.click(await screen.findByRole("button", { name: "全部展开" }));
    const focused = toggleOf(1)!;
    act(() => focused.focus());
    scrollPageTo(LIST_TOP + 300 * ROW);
    expect(toggleOf(100)).toBeInTheDocument();
    expect(toggleOf(3)).toBeNull();
    expect(focused.isConnected).toBe(true);
    expect(document.activeElement).toBe(focused);

    await user.tab();
    expect(document.activeElement).toBe(toggleOf(2));
    await user.tab({ shift: true });
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(toggleOf(0));
  });

  // A toggle changes only the rows after its own, so the focused row keeps its place.
  it("keeps focus on a toggle pressed while the page is scrolled away, and Tab goes on from it", async () => {
    const user = renderPage();
    await user.click(await screen.findByRole("button", { name: "全部展开" }));
    act(() => toggleOf(1)!.focus());
    scrollPageTo(LIST_TOP + 300 * ROW);
    await user.keyboard(" ");
    expect(document.activeElement?.getAttribute("aria-label")).toBe("展开 科001 · Fam1");
    await user.tab();
    expect(document.activeElement?.getAttribute("aria-label")).toBe(toggleName(2));
  });

  // The families' rows are the toggles; the last rows, the last family's genera, have none.
  it.each([
    ["Tab from 全部收起", "全部收起", false, 0],
    ["Shift+Tab from after the tree", "after", true, FAMILIES - 1],
  ])("scrolled down, %s goes to the toggle at that end", async (_case, from, shift, family) => {
    render(
      <ThemeProvider theme={appTheme}>
        <SpeciesCataloguePage />
        <button type="button">after</button>
      </ThemeProvider>,
    );
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "全部展开" }));
    scrollPageTo(LIST_TOP + 300 * ROW);
    expect(toggleOf(100)).toBeInTheDocument();
    act(() => screen.getByRole("button", { name: from }).focus());
    await user.tab({ shift });
    expect(document.activeElement?.getAttribute("aria-label")).toBe(toggleName(family));
  });

  it("lays the rows out again at the list's new width when only its width changes", async () => {
    const user = renderPage();
    await user.click(await screen.findByRole("button", { name: "全部展开" }));
    const rowWidths = () =>
      new Set(
        within(tree())
          .getAllByRole("treeitem")
          .map((item) => item.style.width),
      );
    expect(rowWidths()).toEqual(new Set(["800px"]));
    listWidth = 500;
    FakeResizeObserver.report();
    expect(rowWidths()).toEqual(new Set(["500px"]));
  });
});
