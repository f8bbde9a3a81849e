// The species catalogue page and the taxon picker with 20,000 taxa, on a service that answers
// from memory, offering the measurements to the driving script as window.bench. Like the canvas
// page it hides whatever else the page holds, so it also runs inside the program's page.
import { ThemeProvider } from "@mui/material/styles";
import { createRoot } from "react-dom/client";
import { SpeciesCataloguePage } from "../../../web/catalogue/SpeciesCataloguePage";
import { TaxonPicker } from "../../../web/workspace/editor/TaxonPicker";
import { appTheme } from "../../../web/frame/theme";
import { makeHealth, makeTaxa } from "../shared/scene";
import { mountOverPage } from "../shared/mountOverPage";

const taxa = makeTaxa();
const health = makeHealth(taxa);

window.fetch = async (input) => {
  const path = new URL(String(input instanceof Request ? input.url : input)).pathname;
  const body = path === "/api/taxa" ? taxa : path === "/api/health" ? health : { error: "none" };
  return new Response(JSON.stringify(body), {
    status: path === "/api/taxa" || path === "/api/health" ? 200 : 404,
    headers: { "Content-Type": "application/json" },
  });
};

const channel = new MessageChannel();
/** Waits for the tasks queued so far (the renderer's scheduler posts its work the same way). */
const tasks = () =>
  new Promise<void>((resolve) => {
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/** The time a step takes until its rendering is done and laid out. */
async function timed(step: () => void): Promise<number> {
  await nextFrame();
  const start = performance.now();
  step();
  await tasks();
  await tasks();
  document.body.getBoundingClientRect();
  return performance.now() - start;
}

async function until<T>(find: () => T | null | undefined): Promise<T> {
  for (;;) {
    const found = find();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const button = (text: string) =>
  [...document.querySelectorAll("button")].find((b) => b.textContent === text);

const bench = {
  taxa: () => taxa.length,
  /** "全部展开" on the loaded catalogue: the time until its first frame is laid out. */
  async expandAll(): Promise<number> {
    const expand = await until(() => button("全部展开"));
    window.scrollTo(0, 0);
    const ms = await timed(() => expand.click());
    await until(() => button("全部收起"));
    return ms;
  },
  /** Scrolls the opened tree down by `step` pixels per frame. */
  async scrollTree(count: number, step: number): Promise<number[]> {
    const times: number[] = [];
    for (let i = 0; i < count; i += 1) {
      times.push(
        await timed(() => {
          window.scrollBy(0, step);
          window.dispatchEvent(new Event("scroll"));
        }),
      );
    }
    return times;
  },
  /**
   * The engine's floor for the tree's scrolling: the page's lists replaced by a plain list of as
   * many rows of the same height, nothing made or measured while it scrolls, scrolled likewise.
   * Run last: the lists are gone afterwards.
   */
  async scrollFloor(count: number, step: number): Promise<number[]> {
    // The picker's list closes as the picker loses focus; its box stays, as for the tree.
    (document.activeElement as HTMLElement | null)?.blur();
    await until(() => !document.querySelector("[role=listbox]"));
    root.render(<Lists catalogue={false} />);
    const floor = await until(() => document.getElementById("floor"));
    floor.innerHTML = taxa
      .map(
        (taxon) =>
          `<div style="display: flex; align-items: center; gap: 8px; box-sizing: border-box; ` +
          `min-height: 64px; padding: 8px 16px 8px 38px; border-bottom: 1px solid #edf0ee">` +
          `<span style="width: 20px">种</span><span style="flex: 1">${taxon.name_zh}</span>` +
          `<span>A B</span></div>`,
      )
      .join("");
    window.scrollTo(0, 0);
    const times: number[] = [];
    for (let i = 0; i < count; i += 1) times.push(await timed(() => window.scrollBy(0, step)));
    return times;
  },
  /** Opens the picker's list of every taxon. */
  async openPicker(): Promise<number> {
    window.scrollTo(0, 0);
    const open = await until(() =>
      document.querySelector<HTMLButtonElement>("#picker button[aria-label='Open']"),
    );
    const ms = await timed(() => open.click());
    await until(() => document.querySelector("[role=listbox] [role=option]"));
    return ms;
  },
  /** Scrolls the picker's list down by `step` pixels per frame. */
  async scrollPicker(count: number, step: number): Promise<number[]> {
    const list = await until(() => document.querySelector<HTMLElement>("[role=listbox]"));
    const times: number[] = [];
    for (let i = 0; i < count; i += 1) {
      times.push(
        await timed(() => {
          list.scrollTop += step;
          list.dispatchEvent(new Event("scroll"));
        }),
      );
    }
    return times;
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;

const mount = mountOverPage();
/** The picker in a box of its own at the top right, and the catalogue or a plain list. */
function Lists({ catalogue }: { catalogue: boolean }) {
  return (
    <ThemeProvider theme={appTheme}>
      <div
        id="picker"
        style={{ position: "fixed", top: 8, right: 8, width: 360, zIndex: 2, background: "#fff" }}
      >
        <TaxonPicker taxa={taxa} taxonId={null} coverageOf={() => "A · B"} onChange={() => {}} />
      </div>
      {catalogue ? <SpeciesCataloguePage /> : <div id="floor" style={{ padding: 32 }} />}
    </ThemeProvider>
  );
}

const root = createRoot(mount);
root.render(<Lists catalogue />);
