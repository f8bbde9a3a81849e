import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Region, RegionList, Suggestion } from "../../model/records";
import type { Taxon } from "../../model/taxa";
import { ObjectSummary } from "./ObjectSummary";
import { RegionEditor } from "./RegionEditor";
import type { RegionEditorProps } from "./RegionEditor";
import { TaxonPicker, loadWindowedListbox } from "./TaxonPicker";
import { SuggestionPanel } from "./SuggestionPanel";

const taxa: Taxon[] = [
  {
    taxon_id: "G1",
    rank: "genus",
    name_zh: "钟虫属",
    scientific_name: "Vorticella",
    verification_status: "verified",
  },
  {
    taxon_id: "S1",
    rank: "species",
    parent_id: "G1",
    name_zh: "沟钟虫",
    scientific_name: "Vorticella convallaria",
    verification_status: "verified",
  },
  {
    taxon_id: "S2",
    rank: "species",
    parent_id: "G1",
    scientific_name: "Vorticella campanula",
    verification_status: "draft",
  },
];

// The picker shows plain options until its windowed list's script has come, then swaps them: an
// option found before the swap and clicked after it is gone (a slow machine lost such a click).
beforeAll(() => loadWindowedListbox());

// jsdom lays nothing out: the picker's windowed list is given a view of a few options' height,
// and each option a height (measured as 0, options would take no room and all be made).
const LIST_VIEW = 400;
const OPTION_HEIGHT = 50;
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.getAttribute("role") === "listbox" ? LIST_VIEW : 0;
  });
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.getAttribute("role") === "option" ? OPTION_HEIGHT : 0;
  });
});

const hierarchy = (rank: string, taxonId: string | null): Suggestion => ({
  hierarchy: {
    rank,
    taxon_id: taxonId,
    candidates: {
      genus: [{ taxon_id: "G1", name: "Vorticella", score: 0.8734 }],
      species: [
        { taxon_id: "S1", name: "x", score: 0.9125 },
        { taxon_id: "S9", name: "尾丝虫", score: 0.05 },
      ],
    },
  },
});

describe("SuggestionPanel", () => {
  it("opens an undecided hierarchy on species with scores rounded half up", () => {
    render(
      <SuggestionPanel suggestion={hierarchy("unknown", "S1")} taxa={taxa} onChoose={vi.fn()} />,
    );
    expect(screen.getByText("暂不能确定类别 · 模型评分不代表正确率")).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "种级" })).toHaveAttribute("aria-selected", "true");
    const list = screen.getByRole("tabpanel", { name: "种级候选" });
    const [first, second] = within(list).getAllByRole("button");
    expect(first).toHaveTextContent("沟钟虫 · Vorticella convallaria91.3%");
    expect(first).toHaveClass("MuiButton-contained");
    expect(second).toHaveTextContent("尾丝虫5.0%");
    expect(second).toHaveClass("MuiButton-outlined");
  });

  it("shows no percentage for a candidate without a score", () => {
    const unscored: Suggestion = {
      hierarchy: {
        rank: "species",
        taxon_id: null,
        candidates: {
          species: [
            { taxon_id: "S1", name: "x", score: null },
            { taxon_id: "S9", name: "尾丝虫" },
          ],
        },
      },
    };
    render(<SuggestionPanel suggestion={unscored} taxa={taxa} onChoose={vi.fn()} />);
    const list = screen.getByRole("tabpanel", { name: "种级候选" });
    expect(
      within(list)
        .getAllByRole("button")
        .map((button) => button.textContent),
    ).toEqual(["沟钟虫 · Vorticella convallaria", "尾丝虫"]);
  });

  it("opens on the advised rank, switches tabs, chooses and keeps unknown", async () => {
    const onChoose = vi.fn();
    render(
      <SuggestionPanel suggestion={hierarchy("genus", "G1")} taxa={taxa} onChoose={onChoose} />,
    );
    expect(screen.getByText("建议保留到属级 · 模型评分不代表正确率")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: /钟虫属 · Vorticella87\.3%/ }));
    await userEvent.click(screen.getByRole("tab", { name: "科级" }));
    expect(screen.getByRole("tabpanel", { name: "科级候选" })).toHaveTextContent(
      "暂无受支持候选，保持未知",
    );
    await userEvent.click(screen.getByRole("button", { name: "保持未知" }));
    expect(onChoose.mock.calls).toEqual([["G1"], [null]]);
  });

  it("follows a different suggestion back to its own rank", async () => {
    const first = hierarchy("genus", "G1");
    const { rerender } = render(<SuggestionPanel suggestion={first} onChoose={vi.fn()} />);
    await userEvent.click(screen.getByRole("tab", { name: "种级" }));
    rerender(<SuggestionPanel suggestion={first} onChoose={vi.fn()} />);
    expect(screen.getByRole("tab", { name: "种级" })).toHaveAttribute("aria-selected", "true");
    rerender(<SuggestionPanel suggestion={hierarchy("genus", "G1")} onChoose={vi.fn()} />);
    expect(screen.getByRole("tab", { name: "属级" })).toHaveAttribute("aria-selected", "true");
    // The tabs of the new suggestion still switch.
    await userEvent.click(screen.getByRole("tab", { name: "科级" }));
    expect(screen.getByRole("tab", { name: "科级" })).toHaveAttribute("aria-selected", "true");
  });

  it("marks no tab for a rank outside the tabs and lists that rank's candidates", () => {
    const order: Suggestion = {
      hierarchy: {
        rank: "order",
        taxon_id: "O1",
        candidates: { order: [{ taxon_id: "O1", name: "Peritrichida", score: 0.5 }] },
      },
    };
    render(<SuggestionPanel suggestion={order} onChoose={vi.fn()} />);
    expect(screen.getByText("建议保留到目级 · 模型评分不代表正确率")).toBeInTheDocument();
    expect(screen.getAllByRole("tab").map((tab) => tab.getAttribute("aria-selected"))).toEqual([
      "false",
      "false",
      "false",
    ]);
    expect(screen.getByRole("tabpanel", { name: "目级候选" })).toHaveTextContent(
      "Peritrichida（中文名待补）50.0%",
    );
  });

  it("lists flat candidates with their rank and no score", () => {
    const flat: Suggestion = {
      candidates: [
        { taxon_id: "S2", name: "n", rank: "species", score: 0.4 },
        { taxon_id: "Q", name: "Quux", score: 0.3 },
      ],
    };
    render(<SuggestionPanel suggestion={flat} taxa={taxa} onChoose={vi.fn()} />);
    expect(
      screen.getByRole("button", { name: "Vorticella campanula（中文名待补）种级" }),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Quux（中文名待补）类别" })).toBeInTheDocument();
    expect(screen.queryByRole("tab")).toBeNull();
  });

  it("shows nothing without a suggestion", () => {
    const { container } = render(<SuggestionPanel suggestion={null} onChoose={vi.fn()} />);
    expect(container).toBeEmptyDOMElement();
  });
});

function editor(overrides: Partial<RegionEditorProps> = {}) {
  const region: Region = {
    id: "r1",
    taxon_id: "S1",
    bbox_xyxy: [1, 2, 3, 4],
    count_unit: "cell",
    flags: ["fragment"],
    score: 0.7,
  };
  const props: RegionEditorProps = {
    selectedRegion: region,
    regions: [
      region,
      { id: "r2", taxon_id: null, bbox_xyxy: [0, 0, 1, 1], count_unit: "individual", flags: [] },
    ],
    taxa,
    busy: false,
    activeClassifier: { class_map: [{ taxon_id: "S1", rank: "species" }] },
    detectionModel: { class_map: [{ taxon_id: "S2", rank: "species" }] },
    commitRegions: vi.fn(),
    setSelectedRegionId: vi.fn(),
    runTask: vi.fn(async () => {}),
    classifySelectedRegion: vi.fn(async () => {}),
    ...overrides,
  };
  const { rerender } = render(<RegionEditor {...props} />);
  const committed = () =>
    vi.mocked(props.commitRegions).mock.calls.map(([list]) => list as RegionList);
  /** Draws the editor again with other values, as a commit of the workspace does. */
  const show = (next: Partial<RegionEditorProps>) =>
    rerender(<RegionEditor {...props} {...next} />);
  return { props, committed, show };
}

describe("RegionEditor", () => {
  it("shows the hint without a selected region", () => {
    editor({ selectedRegion: null });
    expect(screen.getByText("选中图中框可修改位置、大小和类别。")).toBeInTheDocument();
  });

  it("filters the picker by names and id, shows the second line, and sets the taxon", async () => {
    const { committed } = editor();
    const field = screen.getByRole("combobox", { name: "个体类别" });
    expect(field).toHaveValue("沟钟虫 · Vorticella convallaria");
    expect(screen.getByText("分类建议覆盖")).toBeInTheDocument();
    await userEvent.clear(field);
    await userEvent.type(field, "s2");
    const options = screen.getAllByRole("option");
    expect(options).toHaveLength(1);
    expect(options[0]).toHaveTextContent(
      "Vorticella campanula（中文名待补）Vorticella campanula · 待核实 · 检测候选覆盖",
    );
    await userEvent.click(options[0]);
    expect(committed().at(-1)?.[0]).toEqual({
      id: "r1",
      taxon_id: "S2",
      bbox_xyxy: [1, 2, 3, 4],
      count_unit: "cell",
      flags: ["fragment"],
    });
  });

  it("chooses a taxon by the keys, shows no option for an unknown text, and clears", async () => {
    const { committed } = editor();
    const field = screen.getByRole("combobox", { name: "个体类别" });
    await userEvent.clear(field);
    await userEvent.type(field, "vorticella c");
    expect(screen.getAllByRole("option").map((option) => option.firstChild?.textContent)).toEqual([
      "沟钟虫 · Vorticella convallaria",
      "Vorticella campanula（中文名待补）",
    ]);
    // The highlight stands on the taxon shown (S1); one step down reaches S2.
    await userEvent.keyboard("{ArrowDown}{Enter}");
    expect(committed().at(-1)?.[0].taxon_id).toBe("S2");
    expect(screen.queryByRole("listbox")).toBeNull();

    await userEvent.clear(field);
    await userEvent.type(field, "草履虫");
    expect(screen.queryByRole("option")).toBeNull();
    expect(screen.getByText("No options")).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByText("No options")).toBeNull();
  });

  // Options in list order: G1 钟虫属, S1 沟钟虫, S2 Vorticella campanula.
  it.each<[string, string | null, string, number, string]>([
    ["without a taxon, two steps down", null, "", 2, "S1"],
    ["without a taxon, three steps down", null, "", 3, "S2"],
    ["from the taxon shown, one step down", "S1", "", 1, "S2"],
    ["after typing text that leaves one option", null, "s2", 1, "S2"],
  ])("moves through the options by the keys: %s", async (_name, taxonId, typed, downs, chosen) => {
    const region: Region = {
      id: "r2",
      taxon_id: taxonId,
      bbox_xyxy: [0, 0, 1, 1],
      count_unit: "individual",
    };
    const { committed } = editor({ selectedRegion: region });
    const field = screen.getByRole("combobox", { name: "个体类别" });
    await userEvent.click(field);
    if (typed) await userEvent.type(field, typed);
    for (let step = 0; step < downs; step += 1) await userEvent.keyboard("{ArrowDown}");
    await userEvent.keyboard("{Enter}");
    expect(committed().map((list) => list[1].taxon_id)).toEqual([chosen]);
  });

  it("clears the taxon by the clear button", async () => {
    const { committed } = editor();
    await userEvent.click(screen.getByRole("combobox", { name: "个体类别" }));
    await userEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(committed().at(-1)?.[0]).not.toHaveProperty("classification");
    expect(committed().at(-1)?.[0].taxon_id).toBeNull();
  });

  it("commits no change for the count unit already shown, and another unit once", async () => {
    const { committed } = editor();
    await userEvent.click(screen.getAllByRole("combobox")[1]);
    await userEvent.click(screen.getByRole("option", { name: "细胞" }));
    expect(committed()).toEqual([]);
    await userEvent.click(screen.getAllByRole("combobox")[1]);
    await userEvent.click(screen.getByRole("option", { name: "群体" }));
    expect(committed()).toHaveLength(1);
    expect(committed()[0][0].count_unit).toBe("colony");
  });

  it("appends a picked flag, keeps the menu open, and removes a picked flag", async () => {
    const { committed } = editor();
    await userEvent.click(screen.getAllByRole("combobox")[2]);
    await userEvent.click(screen.getByRole("option", { name: "空壳" }));
    expect(screen.getByRole("listbox")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("option", { name: "残体" }));
    expect(committed().map((list) => list[0].flags)).toEqual([["fragment", "empty_shell"], []]);
  });

  it("deletes the region and clears the selection", async () => {
    const { props, committed } = editor();
    await userEvent.click(screen.getByRole("button", { name: "删除此框" }));
    expect(committed()[0].map((region) => region.id)).toEqual(["r2"]);
    expect(props.setSelectedRegionId).toHaveBeenCalledWith(null);
  });

  it.each([
    ["busy", { busy: true }],
    ["without a classifier", { activeClassifier: null }],
  ])("disables the suggestion button %s", (_name, overrides) => {
    editor(overrides);
    expect(screen.getByRole("button", { name: "获取分类建议" })).toBeDisabled();
  });

  // The widgets' edits: each draws no widget again when the region it edits changes elsewhere.
  const widgetEdits: [string, () => Promise<void>, Partial<Region>][] = [
    [
      "the taxon cleared",
      async () => {
        await userEvent.click(screen.getByRole("combobox", { name: "个体类别" }));
        await userEvent.click(screen.getByRole("button", { name: "Clear" }));
      },
      { taxon_id: null },
    ],
    [
      "another count unit",
      async () => {
        await userEvent.click(screen.getAllByRole("combobox")[1]);
        await userEvent.click(screen.getByRole("option", { name: "群体" }));
      },
      { count_unit: "colony" },
    ],
    [
      "a flag added",
      async () => {
        await userEvent.click(screen.getAllByRole("combobox")[2]);
        await userEvent.click(screen.getByRole("option", { name: "空壳" }));
      },
      { flags: ["fragment", "empty_shell"] },
    ],
  ];

  // A commit (a moved box, another region added) draws the editor again; its widgets' handlers
  // must then edit the regions as they now are, not as they were at an earlier drawing.
  it.each(widgetEdits)(
    "after a commit, edits the regions as they now are: %s",
    async (_name, edit, change) => {
      const { props, committed, show } = editor();
      const [first, second] = props.regions;
      const moved: Region = { ...first, bbox_xyxy: [5, 6, 7, 8] };
      const added: Region = { ...second, id: "r3" };
      show({ selectedRegion: moved, regions: [moved, second, added] });
      await edit();
      // An edit drops the detector's score, as every edit of the editor does.
      const edited: Record<string, unknown> = { ...moved, ...change };
      delete edited.score;
      expect(committed()).toEqual([[edited, second, added]]);
    },
  );

  // Another region whose taxon, unit and flags read as the one before leaves the picker and the
  // selects as they were drawn: their edits must still reach the region now selected.
  it.each(widgetEdits)(
    "after the selection moved to a region alike, edits that region: %s",
    async (_name, edit, change) => {
      const { props, committed, show } = editor();
      const [first, second] = props.regions;
      const alike: Region = { ...first, id: "r3", bbox_xyxy: [5, 6, 7, 8] };
      show({ selectedRegion: alike, regions: [first, second, alike] });
      await edit();
      const edited: Record<string, unknown> = { ...alike, ...change };
      delete edited.score;
      expect(committed()).toEqual([[first, second, edited]]);
    },
  );

  it("asks for a suggestion through the task wrapper", () => {
    const { props } = editor();
    fireEvent.click(screen.getByRole("button", { name: "获取分类建议" }));
    expect(props.runTask).toHaveBeenCalledWith(props.classifySelectedRegion);
  });
});

describe("ObjectSummary", () => {
  const items: Region[] = [
    {
      id: "a",
      taxon_id: null,
      bbox_xyxy: [0, 0, 1, 1],
      classification: hierarchy("species", null),
    },
    { id: "b", taxon_id: "S2", bbox_xyxy: [0, 0, 1, 1] },
    { id: "c", taxon_id: "S2", bbox_xyxy: [0, 0, 1, 1] },
  ];

  it("lists rows with counts and scores; a row selects its first region", async () => {
    const onSelect = vi.fn();
    render(<ObjectSummary items={items} taxa={taxa} onSelect={onSelect} />);
    const rows = screen.getAllByRole("button");
    expect(rows.map((row) => row.textContent)).toEqual([
      "沟钟虫 · Vorticella convallaria · 候选1 个模型评分 91.3%",
      "Vorticella campanula（中文名待补）2 个暂无该层级评分",
    ]);
    await userEvent.click(rows[1]);
    expect(onSelect).toHaveBeenCalledWith("b");
    await userEvent.click(screen.getByRole("tab", { name: "属" }));
    expect(screen.getAllByRole("button").map((row) => row.textContent)).toEqual([
      "钟虫属 · Vorticella · 候选1 个模型评分 87.3%",
      "钟虫属 · Vorticella2 个暂无该层级评分",
    ]);
  });

  // A refreshed catalogue reaches the rows though the regions stay the very same objects.
  const G2: Taxon = {
    taxon_id: "G2",
    rank: "genus",
    name_zh: "累枝虫属",
    verification_status: "verified",
  };
  it.each<[string, string, (list: Taxon[]) => Taxon[], string[]]>([
    [
      "a species moved to another genus",
      "属",
      (list) => [...list.map((t) => (t.taxon_id === "S2" ? { ...t, parent_id: "G2" } : t)), G2],
      ["钟虫属 · Vorticella · 候选1 个模型评分 87.3%", "累枝虫属2 个暂无该层级评分"],
    ],
    [
      "a species renamed",
      "种",
      (list) => list.map((t) => (t.taxon_id === "S2" ? { ...t, name_zh: "钟形钟虫" } : t)),
      [
        "沟钟虫 · Vorticella convallaria · 候选1 个模型评分 91.3%",
        "钟形钟虫 · Vorticella campanula2 个暂无该层级评分",
      ],
    ],
    [
      "a species gone from the catalogue",
      "属",
      (list) => list.filter((t) => t.taxon_id !== "S2"),
      ["钟虫属 · Vorticella · 候选1 个模型评分 87.3%", "未知 / 待确认2 个暂无该层级评分"],
    ],
  ])("follows a catalogue refresh: %s", async (_name, rank, refresh, rows) => {
    const { rerender } = render(<ObjectSummary items={items} taxa={taxa} onSelect={vi.fn()} />);
    await userEvent.click(screen.getByRole("tab", { name: rank }));
    rerender(<ObjectSummary items={items} taxa={refresh(taxa)} onSelect={vi.fn()} />);
    expect(screen.getAllByRole("button").map((row) => row.textContent)).toEqual(rows);
  });

  it("says so when there are no regions", () => {
    render(<ObjectSummary items={[]} taxa={taxa} onSelect={vi.fn()} />);
    expect(screen.getByText("暂无对象")).toBeInTheDocument();
  });
});

describe("TaxonPicker over more taxa than its list makes at once", () => {
  const many: Taxon[] = Array.from({ length: 200 }, (_, index) => ({
    taxon_id: `T${index}`,
    rank: "species",
    name_zh: `类${index}`,
    verification_status: "verified",
  }));

  // The list's rows stacked at their heights (an option's, or the room a spacer keeps), so that
  // the auto-complete logic can scroll an option into the list's view.
  beforeEach(() => {
    const heightOf = (row: Element) =>
      row.getAttribute("role") === "option"
        ? OPTION_HEIGHT
        : Number.parseFloat((row as HTMLElement).style.height) || 0;
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      if (this.getAttribute("role") !== "listbox") return 0;
      return [...this.children].reduce((sum, row) => sum + heightOf(row), 0);
    });
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (
      this: Element,
    ) {
      const list = this.parentElement?.closest("[role=listbox]");
      let top = list ? -list.scrollTop : 0;
      for (let row = this.previousElementSibling; list && row; row = row.previousElementSibling) {
        top += heightOf(row);
      }
      return new DOMRect(0, top, 0, list ? heightOf(this) : 0);
    });
  });

  // A press delivered outside act(), as a browser delivers it: React then runs the effects of the
  // press's render before the list's next one (made once the list has been measured), and the
  // auto-complete logic looks for its highlighted option before the list has made any.
  async function pressAsBrowser(element: HTMLElement) {
    const environment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    environment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      element.focus();
      element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
      await new Promise((resolve) => setTimeout(resolve, 0));
    } finally {
      environment.IS_REACT_ACT_ENVIRONMENT = true;
    }
  }

  function picker(taxonId: string | null) {
    const onChange = vi.fn();
    render(<TaxonPicker taxa={many} taxonId={taxonId} coverageOf={() => ""} onChange={onChange} />);
    const field = screen.getByRole("combobox", { name: "个体类别" });
    // The option the logic highlights: made, marked, and within the list's view.
    const highlighted = () => {
      const option = document.getElementById(field.getAttribute("aria-activedescendant") ?? "");
      expect(option).toHaveClass("Mui-focused");
      const { top, bottom } = option!.getBoundingClientRect();
      expect(top).toBeGreaterThanOrEqual(0);
      expect(bottom).toBeLessThanOrEqual(LIST_VIEW);
      return option!.firstChild?.textContent;
    };
    return { field, onChange, highlighted };
  }

  it.each([
    ["the chosen taxon near the top", "T3", "类3"],
    ["the chosen taxon far down", "T150", "类150"],
  ])("opens with %s highlighted in view", async (_name, taxonId, label) => {
    const { field, highlighted } = picker(taxonId);
    await pressAsBrowser(field);
    expect(highlighted()).toBe(label);
  });

  it.each<[string, string | null, boolean, string, string]>([
    ["End reaches the last taxon", null, false, "{End}", "T199"],
    ["PageDown moves by five, past the options made", null, false, "{PageDown}".repeat(6), "T29"],
    ["PageUp moves back by five from the last", null, false, "{End}{PageUp}{PageUp}", "T189"],
    ["Home reaches the first from a list scrolled to its end", null, true, "{Home}", "T0"],
    ["ArrowUp from the first wraps to the last", null, false, "{ArrowDown}{ArrowUp}", "T199"],
    [
      "ArrowDown reaches the first from a list scrolled to its end",
      null,
      true,
      "{ArrowDown}",
      "T0",
    ],
    ["ArrowDown steps on from the chosen taxon far down", "T150", false, "{ArrowDown}", "T151"],
  ])("moves by the keys to any taxon: %s", async (_name, taxonId, scrolled, keys, chosen) => {
    const { field, onChange, highlighted } = picker(taxonId);
    await userEvent.click(field);
    if (scrolled) {
      const list = screen.getByRole("listbox");
      list.scrollTop = list.scrollHeight - LIST_VIEW;
      fireEvent.scroll(list);
    }
    await userEvent.keyboard(keys);
    expect(highlighted()).toBe(`类${chosen.slice(1)}`);
    await userEvent.keyboard("{Enter}");
    expect(onChange.mock.calls).toEqual([[chosen]]);
  });
});
