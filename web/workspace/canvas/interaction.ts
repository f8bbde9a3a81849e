// What the image stage does with the pointer: drawing, panning, moving, selecting and the end
// of a resize. The stage's event handlers only forward presses, moves and releases here; this
// module decides and calls back with region lists, selections and previews.

import type { BoxXYXY, Region, RegionList } from "../../model/records";
import {
  canvasPoint,
  clampMove,
  isKeptDrawing,
  normaliseBox,
  pointerToImage,
  reachesDragDistance,
  resizeBox,
} from "./geometry";
import type { CanvasPoint, Edges, ImagePoint, Size, View } from "./geometry";

/** What a press landed on: a transform handle, a region's box, or the image or empty canvas. */
export type PressTarget =
  | { readonly kind: "handle" }
  | { readonly kind: "region"; readonly id: string }
  | { readonly kind: "background" };

/** The workspace state the stage reads at every event. */
export interface StageModel {
  readonly regions: RegionList;
  readonly selectedRegionId: string | null;
  readonly drawingMode: boolean;
  readonly view: View;
  /** The open image's size; null when no image is open. */
  readonly image: Size | null;
  readonly stageSize: Size;
}

/** A box being dragged, shown where the pointer has taken it (not yet clamped). */
export interface MovingBox {
  readonly id: string;
  readonly box: BoxXYXY;
}

export interface StageEffects {
  commitRegions(regions: RegionList): void;
  setSelectedRegionId(id: string | null): void;
  setDrawingMode(on: boolean): void;
  /** The box being drawn: the press corner first, the current corner second; null when none. */
  setDraftBox(draft: BoxXYXY | null): void;
  setMovingBox(moving: MovingBox | null): void;
  /** The view's offset while it is being dragged; null when the drag has ended. */
  setPanOffset(offset: CanvasPoint | null): void;
  setView(view: View): void;
}

/** Mouse buttons: primary 0, middle 1, secondary 2; a finger or pen reports 0. */
const PRIMARY = 0;
const MIDDLE = 1;

type Gesture =
  | { kind: "idle" }
  | {
      kind: "draw";
      press: CanvasPoint;
      anchor: ImagePoint;
      clickRegion: string | null;
      primary: boolean;
      far: boolean;
    }
  | { kind: "pan"; press: CanvasPoint; from: CanvasPoint; dragging: boolean }
  | {
      kind: "move";
      press: CanvasPoint;
      id: string;
      from: BoxXYXY;
      primary: boolean;
      dragging: boolean;
    }
  | { kind: "click"; press: CanvasPoint; id: string | null; primary: boolean; far: boolean };

/** The region with a new box; a classification does not survive a change of its box. */
export function withBox(region: Region, box: BoxXYXY): Region {
  const copy: { -readonly [K in keyof Region]: Region[K] } = { ...region, bbox_xyxy: box };
  delete copy.classification;
  return copy;
}

/** A region drawn by hand. */
export function drawnRegion(id: string, box: BoxXYXY): Region {
  return { id, taxon_id: null, bbox_xyxy: box, count_unit: "individual", flags: [] };
}

function translated(box: BoxXYXY, dx: number, dy: number): BoxXYXY {
  return [box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy];
}

export class StageInteraction {
  private gesture: Gesture = { kind: "idle" };

  constructor(
    private readonly model: () => StageModel,
    private readonly effects: StageEffects,
    private readonly newId: () => string = () => crypto.randomUUID(),
  ) {}

  /** Whether a press is being followed (the pointer should be captured). */
  get active(): boolean {
    return this.gesture.kind !== "idle";
  }

  press(p: CanvasPoint, button: number, target: PressTarget): void {
    this.cancel();
    if (target.kind === "handle") return;
    const m = this.model();
    const primary = button === PRIMARY;
    const dragButton = button === PRIMARY || button === MIDDLE;
    const regionId = target.kind === "region" ? target.id : null;

    if (m.drawingMode) {
      const anchor = pointerToImage(m.view, p, m.image);
      if (!anchor) return;
      this.effects.setDraftBox([anchor.x, anchor.y, anchor.x, anchor.y]);
      this.gesture = { kind: "draw", press: p, anchor, clickRegion: regionId, primary, far: false };
      return;
    }

    if (regionId === null) {
      // Panning is decided by the selection as it was at the press: a press that clears a
      // selection does not pan; the next one does.
      const pans = dragButton && m.selectedRegionId === null;
      this.effects.setSelectedRegionId(null);
      if (pans) this.gesture = { kind: "pan", press: p, from: m.view.offset, dragging: false };
      return;
    }

    const region = m.regions.find((candidate) => candidate.id === regionId);
    if (dragButton && region) {
      this.gesture = {
        kind: "move",
        press: p,
        id: regionId,
        from: region.bbox_xyxy,
        primary,
        dragging: false,
      };
    } else {
      this.gesture = { kind: "click", press: p, id: regionId, primary, far: false };
    }
  }

  move(p: CanvasPoint): void {
    const g = this.gesture;
    const m = this.model();
    switch (g.kind) {
      case "idle":
        return;
      case "draw": {
        g.far ||= reachesDragDistance(g.press, p);
        const corner = pointerToImage(m.view, this.insideStage(p), m.image);
        if (corner) this.effects.setDraftBox([g.anchor.x, g.anchor.y, corner.x, corner.y]);
        return;
      }
      case "pan":
        g.dragging ||= reachesDragDistance(g.press, p);
        if (g.dragging) this.effects.setPanOffset(this.pannedOffset(g, p));
        return;
      case "move":
        g.dragging ||= reachesDragDistance(g.press, p);
        if (g.dragging) this.effects.setMovingBox({ id: g.id, box: this.movedBox(g, p) });
        return;
      case "click":
        g.far ||= reachesDragDistance(g.press, p);
        return;
    }
  }

  release(p: CanvasPoint): void {
    const g = this.gesture;
    this.gesture = { kind: "idle" };
    const m = this.model();
    switch (g.kind) {
      case "idle":
        return;
      case "draw": {
        g.far ||= reachesDragDistance(g.press, p);
        const corner = pointerToImage(m.view, this.insideStage(p), m.image) ?? g.anchor;
        const box = normaliseBox(g.anchor, corner);
        this.effects.setDraftBox(null);
        this.effects.setDrawingMode(false);
        if (m.image && isKeptDrawing(box)) {
          const region = drawnRegion(this.newId(), box);
          this.effects.commitRegions([...m.regions, region]);
          this.effects.setSelectedRegionId(region.id);
        } else if (!g.far && g.primary && g.clickRegion !== null) {
          this.effects.setSelectedRegionId(g.clickRegion);
        }
        return;
      }
      case "pan":
        if (!g.dragging) return;
        this.effects.setPanOffset(null);
        this.effects.setView({ scale: m.view.scale, offset: this.pannedOffset(g, p) });
        return;
      case "move": {
        if (!g.dragging) {
          if (g.primary) this.effects.setSelectedRegionId(g.id);
          return;
        }
        this.effects.setMovingBox(null);
        const moved = this.movedBox(g, p);
        if (m.image && m.regions.some((region) => region.id === g.id)) {
          const box = clampMove(g.from, moved[0], moved[1], m.image);
          this.effects.commitRegions(
            m.regions.map((region) => (region.id === g.id ? withBox(region, box) : region)),
          );
        }
        this.effects.setSelectedRegionId(g.id);
        return;
      }
      case "click":
        if (!g.far && g.primary && g.id !== null) this.effects.setSelectedRegionId(g.id);
        return;
    }
  }

  /** Abandons the current press without committing anything (a cancelled pointer). */
  cancel(): void {
    const g = this.gesture;
    this.gesture = { kind: "idle" };
    if (g.kind === "draw") this.effects.setDraftBox(null);
    if (g.kind === "pan" && g.dragging) this.effects.setPanOffset(null);
    if (g.kind === "move" && g.dragging) this.effects.setMovingBox(null);
  }

  /** The end of a handle drag: `dragged` holds the box the handles give, `edges` those moved. */
  resize(id: string, dragged: BoxXYXY, edges: Edges): void {
    const m = this.model();
    const region = m.regions.find((candidate) => candidate.id === id);
    if (!m.image || !region) return;
    const box = resizeBox(region.bbox_xyxy, dragged, edges, m.image);
    this.effects.commitRegions(
      m.regions.map((candidate) => (candidate === region ? withBox(region, box) : candidate)),
    );
  }

  private pannedOffset(g: { press: CanvasPoint; from: CanvasPoint }, p: CanvasPoint) {
    return canvasPoint(g.from.x + p.x - g.press.x, g.from.y + p.y - g.press.y);
  }

  private movedBox(g: { press: CanvasPoint; from: BoxXYXY }, p: CanvasPoint): BoxXYXY {
    const scale = this.model().view.scale;
    return translated(g.from, (p.x - g.press.x) / scale, (p.y - g.press.y) / scale);
  }

  /** A drawing that goes on outside the canvas ends at the canvas's edge. */
  private insideStage(p: CanvasPoint): CanvasPoint {
    const { width, height } = this.model().stageSize;
    return canvasPoint(Math.max(0, Math.min(p.x, width)), Math.max(0, Math.min(p.y, height)));
  }
}
