import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ImageSummary } from "../../model/records";
import { historyDateText, historyStatusText } from "./historyCard";
import { HistoryView, type HistoryViewProps } from "./HistoryView";
import { SETTLE } from "../../test/waits";

const image = (over: Partial<ImageSummary>): ImageSummary => ({
  id: "img-1",
  filename: "a.png",
  width: 640,
  height: 480,
  ...over,
});

describe("history card texts", () => {
  it.each([
    [{ version: 2, latest_model: "K-7.3 Sable" }, "已保存纠错"],
    [{ version: 0, latest_model: "K-7.3 Sable" }, "已识别"],
    [{ version: null, latest_model: "K-7.3 Sable" }, "已识别"],
    [{ latest_model: "" }, "已导入"],
    [{}, "已导入"],
  ])("%o reads %s", (over, text) => {
    expect(historyStatusText(image(over))).toBe(text);
  });

  // The test configuration runs every front-end test in the time zone Asia/Shanghai.
  it.each([
    [Date.UTC(2024, 4, 17, 0, 3, 5), "2024/5/17 08:03:05"],
    [Date.UTC(2024, 10, 7, 10, 3, 5), "2024/11/7 18:03:05"],
    [Date.UTC(2023, 11, 31, 16, 0, 0), "2024/1/1 00:00:00"],
  ])("%i in Asia/Shanghai → %s", (ms, text) => {
    expect(historyDateText(ms)).toBe(text);
  });
});

function renderView(over: Partial<HistoryViewProps> = {}) {
  const props: HistoryViewProps = {
    images: [],
    busy: false,
    dirty: false,
    runTask: async (action) => {
      await action().catch(() => undefined);
    },
    refreshCatalog: vi.fn(async () => undefined),
    openImageRecord: vi.fn(async () => undefined),
    onNavigate: vi.fn(),
    ...over,
  };
  render(<HistoryView {...props} />);
  return props;
}

describe("HistoryView", () => {
  it("shows a card per image with decoded name, chip and date only when present", () => {
    renderView({
      images: [
        image({ id: "1", filename: "a%20b.png", latest_model: "K-7.3 Sable", created_ms: 1 }),
        image({ id: "2", filename: "bad%E0%A4%A.png", created_ms: 0 }),
      ],
    });
    expect(screen.getByText("a b.png")).toBeInTheDocument();
    expect(screen.getByText("bad%E0%A4%A.png")).toBeInTheDocument();
    expect(screen.getAllByText("K-7.3 Sable")).toHaveLength(1);
    expect(screen.getByText("640 × 480 · 已识别")).toBeInTheDocument();
    expect(screen.getByText("640 × 480 · 已导入")).toBeInTheDocument();
    expect(screen.getAllByText(/^\d{4}\/\d{1,2}\/\d{1,2} \d\d:\d\d:\d\d$/)).toHaveLength(1);
  });

  it.each([
    [false, false, true, true],
    [true, false, false, false],
    [false, true, true, false],
  ])("busy %s, dirty %s: 刷新 %s, 查看记录 %s", (busy, dirty, refresh, view) => {
    renderView({ busy, dirty, images: [image({})] });
    expect(screen.getByRole("button", { name: "刷新" }).hasAttribute("disabled")).toBe(!refresh);
    expect(screen.getByRole("button", { name: "查看记录" }).hasAttribute("disabled")).toBe(!view);
  });

  it("navigates to recognition only after the image opened", async () => {
    const failing = renderView({
      images: [image({ id: "x" })],
      openImageRecord: vi.fn(async () => {
        throw new Error("图片读取失败");
      }),
    });
    fireEvent.click(screen.getByRole("button", { name: "查看记录" }));
    await vi.waitFor(() => expect(failing.openImageRecord).toHaveBeenCalledWith("x"), SETTLE);
    expect(failing.onNavigate).not.toHaveBeenCalled();
  });

  it("opens and navigates on success", async () => {
    const props = renderView({ images: [image({ id: "y" })] });
    fireEvent.click(screen.getByRole("button", { name: "查看记录" }));
    await vi.waitFor(() => expect(props.onNavigate).toHaveBeenCalledWith("recognize"), SETTLE);
  });

  it("offers the way to the first recognition while busy", () => {
    const props = renderView({ busy: true });
    const empty = screen.getByText("还没有识别记录").parentElement as HTMLElement;
    fireEvent.click(within(empty).getByRole("button", { name: "去识别第一张图片" }));
    expect(props.onNavigate).toHaveBeenCalledWith("recognize");
  });

  it("shown again, shows what changed while it was hidden", () => {
    const props: HistoryViewProps = {
      images: [image({ id: "1", filename: "old.png" })],
      busy: false,
      dirty: false,
      runTask: vi.fn(),
      refreshCatalog: vi.fn(),
      openImageRecord: vi.fn(),
      onNavigate: vi.fn(),
    };
    const { rerender } = render(<HistoryView {...props} hidden />);
    const saved = [image({ id: "2", filename: "new.png", latest_model: "K", version: 3 })];
    rerender(<HistoryView {...props} images={saved} dirty hidden />);
    rerender(<HistoryView {...props} images={saved} busy hidden />);
    expect(screen.getByText("old.png")).toBeInTheDocument();
    rerender(<HistoryView {...props} images={saved} busy hidden={false} />);
    expect(screen.queryByText("old.png")).toBeNull();
    expect(screen.getByText("640 × 480 · 已保存纠错")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "查看记录" }).hasAttribute("disabled")).toBe(true);
  });
});

// jsdom lays nothing out: the grid is given the place, columns and row gap the stylesheet gives
// it in a browser, each row the height of its first card, and the window a scroll position. The
// cards are as high as the grid guesses a row before measuring it, so that every row above the
// view, measured or not, counts the same.
const GRID_TOP = 100;
const CARD_HEIGHT = 220;
const GAP = 18;
const ROW = CARD_HEIGHT + GAP;

function scrollPageTo(y: number) {
  Object.defineProperty(window, "scrollY", { value: y, configurable: true });
  fireEvent.scroll(window);
}

describe("HistoryView with many images", () => {
  beforeEach(() => {
    scrollPageTo(0);
    const realStyle = window.getComputedStyle;
    vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) =>
      element.classList.contains("history-grid")
        ? ({ gridTemplateColumns: "260px 260px 260px", rowGap: `${GAP}px` } as CSSStyleDeclaration)
        : realStyle(element, pseudo),
    );
    const realRect = Element.prototype.getBoundingClientRect;
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (
      this: Element,
    ) {
      if (!this.classList.contains("history-grid")) return realRect.call(this);
      return new DOMRect(0, GRID_TOP - window.scrollY, 900, 100 * ROW);
    });
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.hasAttribute("data-index") ? CARD_HEIGHT : 0;
    });
  });

  const many = (count: number) =>
    Array.from({ length: count }, (_unused, i) => image({ id: i + 1, filename: `n${i + 1}.png` }));
  const madeNames = () =>
    screen.getAllByText(/^n\d+\.png$/).map((name) => Number(name.textContent?.slice(1, -4)));
  const cardOf = (name: string) => screen.getByText(name).closest(".MuiPaper-root") as HTMLElement;

  /**
   * Where each made card stands, as the grid lays out its children: after its padding, rows of
   * three cards and full-width spacers, each followed by the row gap.
   */
  function cardTops() {
    const grid = document.querySelector(".history-grid") as HTMLElement;
    const tops = new Map<number, number>();
    let top = parseFloat(grid.style.paddingTop || "0");
    let column = 0;
    for (const child of grid.children as HTMLCollectionOf<HTMLElement>) {
      if (!child.hasAttribute("data-card")) {
        top += parseFloat(child.style.height) + GAP;
        continue;
      }
      tops.set(Number(child.dataset.card), top);
      column = (column + 1) % 3;
      if (column === 0) top += ROW;
    }
    return { tops, bottom: top + parseFloat(grid.style.paddingBottom || "0") };
  }

  it("makes whole rows near the view and the first and last rows only, each in its place, and a far card once scrolled to, which opens", async () => {
    const props = renderView({ images: many(300) });
    const first = madeNames();
    expect(first[0]).toBe(1);
    expect(first.length % 3).toBe(0);
    expect(first.length).toBeLessThan(40);
    scrollPageTo(GRID_TOP + 60 * ROW);
    const made = madeNames();
    const near = made.slice(3, -3);
    expect(made.slice(0, 3)).toEqual([1, 2, 3]);
    expect(made.slice(-3)).toEqual([298, 299, 300]);
    expect(near).toEqual(Array.from({ length: near.length }, (_unused, i) => near[0] + i));
    expect((near[0] - 1) % 3).toBe(0);
    expect(near).toContain(182);
    const { tops, bottom } = cardTops();
    for (const [index, top] of tops) expect(top).toBe(Math.floor(index / 3) * ROW);
    expect(bottom).toBe(100 * ROW);
    fireEvent.click(within(cardOf("n182.png")).getByRole("button", { name: "查看记录" }));
    await vi.waitFor(() => expect(props.onNavigate).toHaveBeenCalledWith("recognize"), SETTLE);
    expect(props.openImageRecord).toHaveBeenCalledWith(182);
  });

  it.each([
    ["Tab from 刷新", "刷新", false, "n1.png"],
    ["Shift+Tab from after the grid", "after", true, "n300.png"],
  ])("scrolled down, %s goes to the card at that end", async (_case, from, shift, name) => {
    const user = userEvent.setup();
    render(
      <>
        <HistoryView
          images={many(300)}
          busy={false}
          dirty={false}
          runTask={vi.fn()}
          refreshCatalog={vi.fn()}
          openImageRecord={vi.fn()}
          onNavigate={vi.fn()}
        />
        <button type="button">after</button>
      </>,
    );
    scrollPageTo(GRID_TOP + 60 * ROW);
    act(() => screen.getByRole("button", { name: from }).focus());
    await user.tab({ shift });
    const card = document.activeElement?.closest<HTMLElement>("[data-card]");
    expect(card?.querySelector("p")?.textContent).toBe(name);
  });

  it("keeps the focused card and the rows beside it while the page scrolls away", () => {
    renderView({ images: many(300) });
    const button = within(cardOf("n5.png")).getByRole("button", { name: "查看记录" });
    act(() => button.focus());
    scrollPageTo(GRID_TOP + 60 * ROW);
    expect(document.activeElement).toBe(button);
    expect(button).toBeInTheDocument();
    for (const name of ["n1.png", "n9.png", "n182.png"])
      expect(screen.getByText(name)).toBeVisible();
    expect(screen.queryByText("n10.png")).toBeNull();
    act(() => button.blur());
    expect(screen.queryByText("n5.png")).toBeNull();
  });

  it("shown again, stays where the page stands instead of going back to where it was", () => {
    const scrolls = vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
    const props: HistoryViewProps = {
      images: many(300),
      busy: false,
      dirty: false,
      runTask: vi.fn(),
      refreshCatalog: vi.fn(),
      openImageRecord: vi.fn(),
      onNavigate: vi.fn(),
    };
    const { rerender } = render(<HistoryView {...props} />);
    scrollPageTo(GRID_TOP + 60 * ROW);
    rerender(<HistoryView {...props} hidden />);
    scrollPageTo(300);
    scrolls.mockClear();
    rerender(<HistoryView {...props} hidden={false} />);
    const tops = scrolls.mock.calls.map(([options]) => (options as ScrollToOptions).top);
    expect(tops.filter((top) => top !== 300)).toEqual([]);
    expect(screen.getByText("n1.png")).toBeInTheDocument();
  });

  it("follows a refresh that shortens the list while scrolled down", () => {
    const props: HistoryViewProps = {
      images: many(300),
      busy: false,
      dirty: false,
      runTask: vi.fn(),
      refreshCatalog: vi.fn(),
      openImageRecord: vi.fn(),
      onNavigate: vi.fn(),
    };
    const { rerender } = render(<HistoryView {...props} />);
    scrollPageTo(GRID_TOP + 90 * ROW);
    rerender(<HistoryView {...props} images={many(4)} />);
    expect(madeNames()).toEqual([1, 2, 3, 4]);
  });
});
