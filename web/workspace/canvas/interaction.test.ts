import { beforeEach, describe, expect, it } from "vitest";
import { StageInteraction } from "./interaction";
import type { MovingBox, PressTarget, StageModel } from "./interaction";
import { canvasPoint } from "./geometry";
import type { CanvasPoint, View } from "./geometry";
import type { BoxXYXY, Region, RegionList } from "../../model/records";

// A small workspace: the image is 200 × 100 pixels shown at scale 2 from (10, 10).
interface World {
  regions: RegionList;
  selected: string | null;
  drawing: boolean;
  view: View;
  draft: BoxXYXY | null;
  moving: MovingBox | null;
  pan: CanvasPoint | null;
  commits: RegionList[];
}

const region = (id: string, box: BoxXYXY, extra: Partial<Region> = {}): Region => ({
  id,
  taxon_id: "t1",
  bbox_xyxy: box,
  count_unit: "cell",
  flags: ["colony"],
  ...extra,
});

let world: World;
let stage: StageInteraction;

beforeEach(() => {
  world = {
    regions: [
      region("a", [10, 10, 30, 20], {
        classification: { candidates: [] },
        score: 0.9,
        class_id: 2,
      }),
      region("b", [100, 50, 150, 90]),
    ],
    selected: null,
    drawing: false,
    view: { scale: 2, offset: canvasPoint(10, 10) },
    draft: null,
    moving: null,
    pan: null,
    commits: [],
  };
  const model = (): StageModel => ({
    regions: world.regions,
    selectedRegionId: world.selected,
    drawingMode: world.drawing,
    view: world.view,
    image: { width: 200, height: 100 },
    stageSize: { width: 500, height: 300 },
  });
  let ids = 0;
  stage = new StageInteraction(
    model,
    {
      commitRegions: (list) => {
        world.commits.push(list);
        world.regions = list;
      },
      setSelectedRegionId: (id) => (world.selected = id),
      setDrawingMode: (on) => (world.drawing = on),
      setDraftBox: (draft) => (world.draft = draft),
      setMovingBox: (moving) => (world.moving = moving),
      setPanOffset: (offset) => (world.pan = offset),
      setView: (view) => (world.view = view),
    },
    () => `new-${(ids += 1)}`,
  );
});

const onRegion = (id: string): PressTarget => ({ kind: "region", id });
const background: PressTarget = { kind: "background" };

/** Press at `from`, move through `path`, release at the last point. */
function drag(target: PressTarget, from: [number, number], path: [number, number][], button = 0) {
  stage.press(canvasPoint(...from), button, target);
  for (const p of path) stage.move(canvasPoint(...p));
  stage.release(canvasPoint(...(path.at(-1) ?? from)));
}

const boxOf = (id: string) => world.regions.find((r) => r.id === id)?.bbox_xyxy;

describe("drawing", () => {
  beforeEach(() => {
    world.drawing = true;
  });

  it("adds a selected region in image pixels and leaves drawing mode", () => {
    stage.press(canvasPoint(20, 20), 0, background);
    stage.move(canvasPoint(41, 35));
    expect(world.draft).toEqual([5, 5, 15.5, 12.5]);
    stage.release(canvasPoint(41, 35));
    expect(world.regions).toHaveLength(3);
    expect(world.regions[2]).toEqual({
      id: "new-1",
      taxon_id: null,
      bbox_xyxy: [5, 5, 15.5, 12.5],
      count_unit: "individual",
      flags: [],
    });
    expect(world.selected).toBe("new-1");
    expect([world.drawing, world.draft]).toEqual([false, null]);
  });

  it("ends a box dragged beyond the image exactly at its edge, normalised", () => {
    drag(background, [300, 60], [[450, 5]]);
    expect(world.regions[2].bbox_xyxy).toEqual([145, 0, 200, 25]);
  });

  it.each<[string, [number, number][]]>([
    ["a press and release without a move", []],
    ["a box of 2 image pixels", [[24, 60]]],
  ])("drops %s and ends drawing mode", (_name, path) => {
    drag(background, [20, 20], path);
    expect(world.commits).toEqual([]);
    expect(world.drawing).toBe(false);
  });

  it("a click on a box in drawing mode selects it; boxes do not move", () => {
    drag(onRegion("b"), [250, 150], [[251, 151]]);
    expect(world.selected).toBe("b");
    expect(world.commits).toEqual([]);
    expect(world.drawing).toBe(false);
  });

  it("draws one box per switch: the next press selects or pans, never draws", () => {
    drag(background, [20, 20], [[60, 60]]);
    drag(background, [100, 100], [[160, 160]]);
    expect(world.regions).toHaveLength(3);
  });
});

describe("moving", () => {
  it("moves by the pointer's travel, removes the classification and selects the box", () => {
    drag(
      onRegion("a"),
      [40, 40],
      [
        [50, 45],
        [60, 51],
      ],
    );
    expect(world.commits).toHaveLength(1);
    expect(world.regions[0]).toEqual({
      id: "a",
      taxon_id: "t1",
      bbox_xyxy: [20, 15.5, 40, 25.5],
      count_unit: "cell",
      flags: ["colony"],
      score: 0.9,
      class_id: 2,
    });
    expect(world.selected).toBe("a");
    expect(world.moving).toBeNull();
  });

  it("follows the pointer without limits while dragged, then clamps at the release", () => {
    stage.press(canvasPoint(250, 150), 0, onRegion("b"));
    stage.move(canvasPoint(450, 150));
    expect(world.moving).toEqual({ id: "b", box: [200, 50, 250, 90] });
    stage.release(canvasPoint(450, 150));
    expect(boxOf("b")).toEqual([150, 50, 200, 90]);
  });

  it("commits a drag that ends where it began", () => {
    drag(
      onRegion("b"),
      [250, 150],
      [
        [260, 150],
        [250, 150],
      ],
    );
    expect(world.commits).toHaveLength(1);
    expect(boxOf("b")).toEqual([100, 50, 150, 90]);
  });

  it.each<[string, number, [number, number], string | null]>([
    ["a short press is a click that selects", 0, [252, 152], "b"],
    ["the secondary button neither moves nor selects", 2, [300, 200], null],
  ])("%s", (_name, button, to, selected) => {
    drag(onRegion("b"), [250, 150], [to], button);
    expect(world.commits).toEqual([]);
    expect(world.selected).toBe(selected);
  });

  it("the middle button moves a box too", () => {
    drag(onRegion("b"), [250, 150], [[230, 150]], 1);
    expect(boxOf("b")).toEqual([90, 50, 140, 90]);
  });
});

describe("panning and clearing", () => {
  it("pans the view from the background and sets the offset at the end", () => {
    stage.press(canvasPoint(100, 100), 0, background);
    stage.move(canvasPoint(101, 102));
    expect(world.pan).toBeNull();
    stage.move(canvasPoint(130, 80));
    expect(world.pan).toEqual({ x: 40, y: -10 });
    expect(world.view.offset).toEqual({ x: 10, y: 10 });
    stage.release(canvasPoint(130, 80));
    expect(world.view).toEqual({ scale: 2, offset: { x: 40, y: -10 } });
    expect(world.pan).toBeNull();
  });

  it("with a region selected the press clears it without panning; the next drag pans", () => {
    world.selected = "a";
    drag(background, [100, 100], [[200, 200]]);
    expect(world.selected).toBeNull();
    expect(world.view.offset).toEqual({ x: 10, y: 10 });
    drag(background, [100, 100], [[200, 200]]);
    expect(world.view.offset).toEqual({ x: 110, y: 110 });
  });

  it("a press of the secondary button clears the selection and does not pan", () => {
    world.selected = "b";
    drag(background, [100, 100], [[150, 150]], 2);
    drag(background, [100, 100], [[150, 150]], 2);
    expect(world.selected).toBeNull();
    expect(world.view.offset).toEqual({ x: 10, y: 10 });
  });

  it("a press on a handle is left to the handles", () => {
    world.selected = "b";
    drag({ kind: "handle" }, [100, 100], [[150, 150]]);
    expect(world.selected).toBe("b");
    expect(world.commits).toEqual([]);
  });
});

describe("resizing", () => {
  const all = { left: true, top: true, right: true, bottom: true };
  it.each<[string, BoxXYXY, typeof all, BoxXYXY]>([
    ["past the right edge gives w = W - x", [100, 50, 280, 90], all, [100, 50, 200, 90]],
    ["below one pixel gives 1", [100, 50, 100.25, 50.5], all, [100, 50, 101, 51]],
    [
      "only the dragged edge moves",
      [9.999999999999996, 10.000000000000002, 41.5, 19.999999999999996],
      { left: false, top: false, right: true, bottom: false },
      [10, 10, 41.5, 20],
    ],
  ])("%s; the classification goes and the selection stays", (_name, dragged, edges, box) => {
    world.selected = "a";
    stage.resize("a", dragged, edges);
    expect(boxOf("a")).toEqual(box);
    expect(world.regions[0]).not.toHaveProperty("classification");
    expect(world.regions[0]).toMatchObject({ score: 0.9, class_id: 2, taxon_id: "t1" });
    expect(world.regions[1]).toBe(world.commits[0][1]);
    expect(world.selected).toBe("a");
  });
});
