// Mounts the recognition workspace as the program does (its real props, hooks and store, the
// history page built behind the recognition view) on a large case: a 7680 × 4320 image with
// 10,000 classified regions in 500 summary rows, 2,000 images in the history and 20,000 taxa.
// The service is a stand-in of fetch that answers from memory. The measurements go to the
// driving script as window.bench; like the other pages, the script hides whatever else the page
// holds, so it also runs inside the program's own page.
import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import { stages } from "konva/lib/Stage";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import appStyles from "../../../web/frame/app.css?inline";
import { appTheme } from "../../../web/frame/theme";
import type { PageKey } from "../../../web/model/pageKey";
import type { ImageRecord, ImageSummary, Region } from "../../../web/model/records";
import { RecognitionWorkspace } from "../../../web/workspace/RecognitionWorkspace";
import {
  floorFrames,
  flush,
  frames,
  nextFrame,
  pointer,
  runQueued,
  tasks,
  timeFrame,
  wheel,
} from "../shared/frames";
import { HEIGHT, WIDTH, makeHealth, makeImageBlob, makeRegions, makeTaxa } from "../shared/scene";
import { mountOverPage } from "../shared/mountOverPage";

const IMAGES = 2_000;
const SUMMARY_ROWS = 500;

/**
 * The regions with a taxon each, one of `SUMMARY_ROWS` species, and a classification that ranks
 * it first. The last, drawn on top, is a larger box in the middle: the one selected and dragged.
 */
function classifiedRegions(count: number): Region[] {
  const species = (i: number) => `s${(i % SUMMARY_ROWS) * 32}`;
  const candidate = (taxon_id: string, score: number) => ({ taxon_id, score });
  const regions = makeRegions(count).map((region, i): Region => {
    const n = (i % SUMMARY_ROWS) * 32;
    return {
      ...region,
      taxon_id: species(i),
      score: 0.5 + (i % 50) / 100,
      classification: {
        hierarchy: {
          rank: "species",
          taxon_id: species(i),
          candidates: {
            family: [candidate(`f${Math.floor(n / 80)}`, 0.9)],
            genus: [candidate(`g${Math.floor(n / 8)}`, 0.8)],
            species: [candidate(species(i), 0.7), candidate(species(i + 1), 0.2)],
          },
        },
      },
    };
  });
  const last = regions[count - 1];
  regions[count - 1] = { ...last, bbox_xyxy: [3600, 1960, 4080, 2360] };
  return regions;
}

function historyImages(): ImageSummary[] {
  return Array.from({ length: IMAGES }, (_unused, i) => ({
    id: i + 1,
    filename: i === 0 ? "bench%20image.jpg" : `sample-${i + 1}.jpg`,
    width: i === 0 ? WIDTH : 2048,
    height: i === 0 ? HEIGHT : 1536,
    version: i % 3 === 0 ? null : i % 7,
    latest_model: ["A", "B", "C"][i % 3],
    created_ms: 1_780_000_000_000 + i * 60_000,
  }));
}

/** The service's answers by "METHOD /path"; anything else is a 404. */
const answers = new Map<string, () => Response>();
window.fetch = async (input, init) => {
  const url = new URL(String(input instanceof Request ? input.url : input));
  const answer = answers.get(`${init?.method ?? "GET"} ${url.pathname}`);
  return answer
    ? answer()
    : new Response('{"error":"no such route"}', {
        status: 404,
        headers: { "Content-Type": "application/json" },
      });
};

function answerJson(key: string, body: unknown) {
  const text = JSON.stringify(body);
  answers.set(key, () => new Response(text, { headers: { "Content-Type": "application/json" } }));
}

async function prepareService(regionCount: number): Promise<Region[]> {
  const taxa = makeTaxa();
  const images = historyImages();
  const regions = classifiedRegions(regionCount);
  const record: ImageRecord = {
    ...images[0],
    revision: { instances: regions, review_status: "draft", inference_run_id: 7 },
    inference_runs: [],
  };
  const file = await makeImageBlob();
  answerJson("GET /api/taxa", taxa);
  answerJson("GET /api/images", images);
  answerJson("GET /api/health", makeHealth(taxa));
  answerJson("GET /api/images/1", record);
  answers.set(
    "GET /api/images/1/file",
    () => new Response(file, { headers: { "Content-Type": "image/jpeg" } }),
  );
  return regions;
}

/** The workspace inside what App gives it: the theme, a page and a stable navigate. */
function Workspace() {
  const [page, setPage] = useState<PageKey>("history");
  const [, setDirty] = useState(false);
  return (
    <ThemeProvider theme={appTheme}>
      <CssBaseline />
      <RecognitionWorkspace page={page} onNavigate={setPage} onDirty={setDirty} />
    </ThemeProvider>
  );
}

async function until<T>(find: () => T | null | undefined): Promise<T> {
  for (;;) {
    const found = find();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const buttons = (text: string) =>
  [...document.querySelectorAll("button")].filter((b) => b.textContent === text);
const host = () => document.querySelector('[data-testid="image-stage"]') as HTMLElement;

/** The view as the stage draws it. */
function view() {
  const stage = stages[0];
  return { scale: stage.scaleX(), x: stage.x(), y: stage.y() };
}

let regions: Region[] = [];

/** Where the selected box's middle is on the stage. */
function selectedMiddle(): { x: number; y: number } {
  const [x1, y1, x2, y2] = regions[regions.length - 1].bbox_xyxy;
  const { scale, x, y } = view();
  return { x: x + (scale * (x1 + x2)) / 2, y: y + (scale * (y1 + y2)) / 2 };
}

/** Lets the stage paint the view crisp, as it does once the wheel has rested. */
async function settle() {
  await new Promise((resolve) => setTimeout(resolve, 300));
  await nextFrame();
}

async function waitForImage() {
  for (;;) {
    const pixel = document
      .querySelector<HTMLCanvasElement>("[data-testid=image-stage] canvas")
      ?.getContext("2d")
      ?.getImageData(400, 100, 1, 1).data;
    if (pixel && pixel[3] > 0) return;
    await nextFrame();
  }
}

const bench = {
  /**
   * Mounts the workspace on the history page and opens the image from its card, as the user does:
   * the time from the click until the boxes are drawn, the history page's drawing before it.
   */
  async open(regionCount: number) {
    regions = await prepareService(regionCount);
    const start = performance.now();
    createRoot(mount).render(<Workspace />);
    await until(() => buttons("查看记录").length > 0);
    await tasks();
    const history = performance.now() - start;
    const opened = performance.now();
    buttons("查看记录")[0].click();
    await until(() => document.querySelector("[data-testid=image-stage] canvas"));
    await tasks();
    runQueued();
    flush();
    const boxes = performance.now() - opened;
    await waitForImage();
    const stage = host().getBoundingClientRect();
    return {
      history,
      boxes,
      rows: [...document.querySelectorAll('[data-view="recognize"] button')].filter((b) =>
        /\d 个/.test(b.textContent ?? ""),
      ).length,
      stage: `${Math.round(stage.width)} × ${Math.round(stage.height)}`,
    };
  },
  /** Selects the large box by a click on it; the region editor shows it. */
  async select() {
    const { x, y } = selectedMiddle();
    pointer(host(), "pointerdown", x, y);
    pointer(host(), "pointerup", x, y);
    await until(() => buttons("删除此框").length === 1);
    await settle();
  },
  /** The engine's own cost of a frame that changes the whole stage (see `floorFrames`). */
  floor: (count: number) => floorFrames(host(), count),
  /** Wheel steps about a point of the image, alternating in and out. */
  wheel: (count: number) => frames(count, (i) => wheel(host(), i % 2 === 0 ? -100 : 100, 300, 200)),
  /**
   * Drags the selected box `gestures` times by `steps` frames each; each release commits the
   * moved box, and "撤销" takes it back. Returns the frames, the commits and the undos.
   */
  async drag(gestures: number, steps: number) {
    const moves: number[] = [];
    const commits: number[] = [];
    const undos: number[] = [];
    const undo = buttons("").find((b) => b.getAttribute("aria-label") === "撤销");
    if (!undo) throw new Error("no undo button");
    await settle();
    for (let g = 0; g < gestures; g += 1) {
      const { x, y } = selectedMiddle();
      pointer(host(), "pointerdown", x, y);
      moves.push(
        ...(await frames(steps, (i) => pointer(host(), "pointermove", x + 6 + 2 * i, y + 4))),
      );
      const end = x + 4 + 2 * steps;
      commits.push(await timeFrame(() => pointer(host(), "pointerup", end, y + 4)));
      await until(() => !undo.disabled);
      undos.push(await timeFrame(() => undo.click()));
    }
    return { moves, commits, undos };
  },
  /**
   * Pans `gestures` times by `steps` frames each, from the empty corner below right of the image
   * (a first press there clears the selection: with a box selected a press does not pan). Each
   * release sets the view in the workspace's store. Returns the frames and the releases.
   */
  async pan(gestures: number, steps: number) {
    await settle();
    const rect = host().getBoundingClientRect();
    const x = rect.width - 6;
    const y = rect.height - 6;
    pointer(host(), "pointerdown", x, y);
    pointer(host(), "pointerup", x, y);
    await nextFrame();
    const moves: number[] = [];
    const releases: number[] = [];
    for (let g = 0; g < gestures; g += 1) {
      // Alternately left and right, so the image comes back.
      const sign = g % 2 === 0 ? -1 : 1;
      const from = sign < 0 ? x : x - 2 * steps - 6;
      pointer(host(), "pointerdown", from, y);
      moves.push(
        ...(await frames(steps, (i) =>
          pointer(host(), "pointermove", from + sign * (6 + 2 * i), y),
        )),
      );
      releases.push(
        await timeFrame(() => pointer(host(), "pointerup", from + sign * (4 + 2 * steps), y)),
      );
    }
    return { moves, releases };
  },
};

(window as unknown as { bench: typeof bench }).bench = bench;
const mount = mountOverPage();
const styles = document.createElement("style");
styles.textContent = appStyles;
document.head.append(styles);
