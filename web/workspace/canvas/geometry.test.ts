import { describe, expect, it } from "vitest";
import {
  canvasPoint,
  canvasToImage,
  clampMove,
  fitView,
  handleEdges,
  hitBox,
  imagePoint,
  imageToCanvas,
  isKeptDrawing,
  keepHandleBox,
  normaliseBox,
  pointerToImage,
  reachesDragDistance,
  resizeBox,
  wheelZoom,
  zoomByButton,
  zoomCaption,
} from "./geometry";
import type { Edges } from "./geometry";
import type { BoxXYXY } from "../../model/records";

const image = { width: 200, height: 100 };
const view = { scale: 2, offset: canvasPoint(12, 12) };

describe("pointerToImage", () => {
  it.each([
    ["inside, fractions kept", canvasPoint(13, 15), imagePoint(0.5, 1.5)],
    ["beyond the right and bottom edges", canvasPoint(1000, 1000), imagePoint(200, 100)],
    ["above and left of the image", canvasPoint(0, -40), imagePoint(0, 0)],
  ])("%s", (_name, pointer, expected) => {
    expect(pointerToImage(view, pointer, image)).toEqual(expected);
  });

  it("gives nothing without a pointer or without an image", () => {
    expect(pointerToImage(view, null, image)).toBeNull();
    expect(pointerToImage(view, canvasPoint(20, 20), null)).toBeNull();
  });

  it("inverts the image-to-canvas mapping", () => {
    const p = imagePoint(33.25, 71.125);
    expect(canvasToImage(view, imageToCanvas(view, p))).toEqual(p);
  });
});

describe("drawn boxes", () => {
  it.each<[string, [number, number], [number, number], BoxXYXY, boolean]>([
    ["drawn down-right", [10, 10], [20.5, 30], [10, 10, 20.5, 30], true],
    ["drawn up-left is normalised", [20, 30], [10.25, 10], [10.25, 10, 20, 30], true],
    ["exactly 2 pixels wide is dropped", [10, 10], [12, 30], [10, 10, 12, 30], false],
    ["2 pixels high is dropped", [10, 10], [40, 12], [10, 10, 40, 12], false],
    ["just over 2 pixels is kept", [10, 10], [12.01, 12.01], [10, 10, 12.01, 12.01], true],
    ["a press without a move is dropped", [5, 5], [5, 5], [5, 5, 5, 5], false],
  ])("%s", (_name, a, b, box, kept) => {
    const normalised = normaliseBox(imagePoint(...a), imagePoint(...b));
    expect(normalised).toEqual(box);
    expect(isKeptDrawing(normalised)).toBe(kept);
  });
});

describe("clampMove", () => {
  it.each<[string, BoxXYXY, number, number, BoxXYXY]>([
    ["inside stays", [10, 10, 30, 20], 50.5, 40.25, [50.5, 40.25, 70.5, 50.25]],
    ["past the right edge snaps back", [10, 10, 30, 20], 195, 10, [180, 10, 200, 20]],
    ["past the top-left snaps to 0", [10, 10, 30, 20], -7, -3, [0, 0, 20, 10]],
    ["a box wider and higher than the image ends at 0", [0, 0, 300, 150], 40, 20, [0, 0, 300, 150]],
  ])("%s", (_name, box, left, top, expected) => {
    expect(clampMove(box, left, top, image)).toEqual(expected);
  });
});

describe("resizing", () => {
  const only = (...names: (keyof Edges)[]): Edges => ({
    left: names.includes("left"),
    top: names.includes("top"),
    right: names.includes("right"),
    bottom: names.includes("bottom"),
  });
  const all = only("left", "top", "right", "bottom");

  it.each<[string, BoxXYXY, BoxXYXY, Edges, BoxXYXY]>([
    ["inside stays", [10, 10, 20, 20], [10, 10, 50.5, 30.5], all, [10, 10, 50.5, 30.5]],
    [
      "past the right edge gives w = W - x",
      [150, 10, 160, 30],
      [150, 10, 230, 30],
      all,
      [150, 10, 200, 30],
    ],
    ["below one pixel gives 1", [10, 10, 20, 20], [10, 10, 10.4, 10.2], all, [10, 10, 11, 11]],
    ["a left edge outside moves in", [0, 0, 25, 30], [-5, -2, 25, 28], all, [0, 0, 25, 28]],
    [
      "a corner at the far edge keeps one pixel",
      [190, 90, 195, 95],
      [250, 120, 260, 130],
      all,
      [199, 99, 200, 100],
    ],
    // The handles' arithmetic moves every edge a little; only the dragged ones are taken.
    [
      "the right handle leaves the other edges bit for bit",
      [30.1, 20.7, 70.3, 80.9],
      [30.099999999999998, 20.700000000000003, 58.95, 80.89999999999999],
      only("right"),
      [30.1, 20.7, 58.95, 80.9],
    ],
    [
      "a corner takes its two edges",
      [30.1, 20.7, 70.3, 80.9],
      [12.25, 20.700000000000003, 70.30000000000001, 91.5],
      only("left", "bottom"),
      [12.25, 20.7, 70.3, 91.5],
    ],
    [
      "a left edge dragged onto the right one pushes it out to one pixel",
      [30, 20, 70, 80],
      [69.75, 20, 70, 80],
      only("left"),
      [69.75, 20, 70.75, 80],
    ],
  ])("%s", (_name, stored, dragged, edges, expected) => {
    expect(resizeBox(stored, dragged, edges, image)).toEqual(expected);
  });

  it.each<[string, boolean, Edges]>([
    ["middle-right", false, only("right")],
    ["top-center", false, only("top")],
    ["bottom-left", false, only("left", "bottom")],
    ["middle-left", true, only("left", "right")],
    ["top-right", true, all],
  ])("the %s handle (about the centre: %s) moves its edges", (anchor, centred, edges) => {
    expect(handleEdges(anchor, centred)).toEqual(edges);
  });

  // Canvas pixels, as the handles report them while they are dragged.
  const accepted = { x: 100, y: 100, width: 40, height: 30, rotation: 0 };
  it.each<[string, boolean, typeof accepted]>([
    ["a narrower box", true, { ...accepted, width: 12.5 }],
    ["exactly one pixel wide", true, { ...accepted, width: 1 }],
    ["under one pixel wide", false, { ...accepted, width: 0.6 }],
    ["under one pixel high", false, { ...accepted, height: 0.2 }],
    ["turned inside out sideways", false, { ...accepted, x: 60, width: -40 }],
    ["turned upside down", false, { ...accepted, y: 80, height: -20 }],
  ])("a handle box %s is kept: %s", (_name, kept, proposed) => {
    expect(keepHandleBox(accepted, proposed)).toBe(kept ? proposed : accepted);
  });
});

describe("zoom", () => {
  it("fits a small image enlarged into the top-left corner", () => {
    const fitted = fitView({ width: 800, height: 560 }, { width: 100, height: 100 });
    expect(fitted.scale).toBeCloseTo(5.36, 10);
    expect(fitted.offset).toEqual({ x: 12, y: 12 });
    expect(zoomCaption(fitted.scale)).toBe("536%");
  });

  it("fits a large image reduced along its limiting side", () => {
    expect(fitView({ width: 800, height: 560 }, { width: 7680, height: 4320 }).scale).toBe(
      776 / 7680,
    );
  });

  it.each([
    [0.125, "13%"],
    [0.375, "38%"],
    [1, "100%"],
  ])("captions scale %s as %s", (scale, caption) => {
    expect(zoomCaption(scale)).toBe(caption);
  });

  it("the buttons keep the image's top-left corner in place", () => {
    expect(zoomByButton(view, "in")).toEqual({ scale: 2.4, offset: view.offset });
    expect(zoomByButton(view, "out").scale).toBeCloseTo(2 / 1.2, 12);
    expect(zoomByButton(view, "out").offset).toBe(view.offset);
  });

  it.each([
    ["up zooms in", -120, 2 * 1.1],
    ["down zooms out", 80, 2 / 1.1],
    ["a horizontal-only movement zooms out", 0, 2 / 1.1],
  ])("the wheel: %s and keeps the image point under the pointer", (_name, deltaY, scale) => {
    const pointer = canvasPoint(317, 123.5);
    const before = canvasToImage(view, pointer);
    const after = wheelZoom(view, pointer, deltaY);
    expect(after.scale).toBeCloseTo(scale, 12);
    const still = canvasToImage(after, pointer);
    expect(still.x).toBeCloseTo(before.x, 9);
    expect(still.y).toBeCloseTo(before.y, 9);
  });
});

describe("pointer handling", () => {
  it.each([
    [2.9, 2.9, false],
    [3, 0, true],
    [0, -3, true],
    [-2, 2.5, false],
  ])("a move of (%s, %s) starts a drag: %s", (dx, dy, drags) => {
    expect(reachesDragDistance(canvasPoint(50, 50), canvasPoint(50 + dx, 50 + dy))).toBe(drags);
  });

  const boxes = [
    { bbox_xyxy: [0, 0, 100, 100] as BoxXYXY },
    { bbox_xyxy: [50, 50, 80, 80] as BoxXYXY },
    { bbox_xyxy: [200, 200, 210, 210] as BoxXYXY },
  ];
  it.each([
    ["the later of two overlapping boxes takes the pointer", imagePoint(60, 60), 1],
    ["only the earlier box", imagePoint(10, 10), 0],
    ["on the outline's outer half", imagePoint(210.4, 205), 2],
    ["beyond the outline", imagePoint(211, 205), -1],
    ["empty canvas", imagePoint(150, 150), -1],
  ])("%s", (_name, p, index) => {
    expect(hitBox(boxes, p, 0.5)).toBe(index);
  });
});
