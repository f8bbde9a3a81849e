// The image stage: the working image with its regions as boxes on a zoomable, pannable canvas.
// Loaded on demand with the canvas library, so that the first paint does not carry it.
//
// One layer, bottom to top: the image and every box that is not live, each copied from a bitmap
// made once per zoom level; the live box (the selected or the dragged one) with the boxes that
// come after it in the list above it, so the drawing order stays the list's; the box being
// drawn and the transform handles. One layer is one canvas: a browser that paints without a
// compositor copies every canvas of the stage into the page at each frame, transparent or not,
// and the copies of the cached bitmaps into one canvas cost less than that. Only the handles
// listen to the pointer through the canvas library: the stage decides itself what a press lands
// on, from the region data.

import type Konva from "konva/lib/Core";
import "konva/lib/shapes/Rect";
import type { Rect as RectNode } from "konva/lib/shapes/Rect";
import "konva/lib/shapes/Transformer";
import type { Transformer as TransformerNode } from "konva/lib/shapes/Transformer";
import { Layer, Rect, Shape, Stage, Transformer } from "react-konva/lib/ReactKonvaCore";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { PointerEvent as ReactPointerEvent } from "react";
import type { BoxXYXY, RegionList } from "../../model/records";
import {
  canvasPoint,
  canvasToImage,
  handleEdges,
  hitBox,
  keepHandleBox,
  normaliseBox,
  imagePoint,
  reachesDragDistance,
  wheelZoom,
} from "./geometry";
import type { CanvasPoint, Size, View } from "./geometry";
import { StageInteraction } from "./interaction";
import type { MovingBox, PressTarget, StageModel } from "./interaction";
import {
  BOX_FILL,
  BOX_STROKE,
  BoxGrid,
  boxPainter,
  BoxRangeKey,
  imagePainter,
  ImagePyramid,
  RasterCache,
  SELECTED_FILL,
  SELECTED_STROKE,
  STROKE_SCREEN_WIDTH,
} from "./raster";
import type { DeviceView } from "./raster";

export interface ImageStageProps {
  /** The decoded working image; null until it has been decoded. */
  image: CanvasImageSource | null;
  /** The open image's size from its record: the coordinate space of the boxes. */
  imageSize: Size;
  regions: RegionList;
  selectedRegionId: string | null;
  setSelectedRegionId: (id: string | null) => void;
  commitRegions: (regions: RegionList) => void;
  view: View;
  setView: (view: View) => void;
  stageSize: Size;
  /** Whether the stage is shown and measured since the last page change; only then it draws. */
  shown: boolean;
  drawingMode: boolean;
  setDrawingMode: (on: boolean) => void;
}

/** How long the wheel rests before the view, shown resampled while it turns, is painted crisp. */
const CRISP_AFTER_WHEEL_MS = 150;

const ANCHORS = [
  "top-left",
  "top-center",
  "top-right",
  "middle-right",
  "middle-left",
  "bottom-left",
  "bottom-center",
  "bottom-right",
];

function deviceView(shape: Konva.Shape, pixelRatio: number): DeviceView | null {
  const stage = shape.getStage();
  if (!stage) return null;
  return {
    scale: stage.scaleX() * pixelRatio,
    x: stage.x() * pixelRatio,
    y: stage.y() * pixelRatio,
    width: stage.width() * pixelRatio,
    height: stage.height() * pixelRatio,
  };
}

function ImageStage(props: ImageStageProps) {
  const { image, imageSize, regions, selectedRegionId, view, stageSize, shown } = props;
  const stageRef = useRef<Konva.Stage>(null);
  const layerRef = useRef<Konva.Layer>(null);
  const liveRectRef = useRef<RectNode>(null);
  const selectionRectRef = useRef<RectNode>(null);
  const transformerRef = useRef<TransformerNode>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const [draftBox, setDraftBox] = useState<BoxXYXY | null>(null);
  const [movingBox, setMovingBox] = useState<MovingBox | null>(null);

  // The latest properties, for event handlers that outlive a render.
  const latest = useRef(props);
  const viewRef = useRef(view);
  useLayoutEffect(() => {
    latest.current = props;
    viewRef.current = props.view;
  });

  // While the wheel turns, each step shows the bitmaps of the last crisp zoom level resampled,
  // at once; the view is painted crisp when the wheel has rested (a repaint at each step would
  // take longer than a frame with thousands of boxes).
  const zooming = useRef(false);
  const crispTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(crispTimer.current), []);

  const grid = useMemo(() => new BoxGrid(regions, imageSize), [regions, imageSize]);
  const selectedIndex = useMemo(
    () => (selectedRegionId === null ? -1 : regions.findIndex((r) => r.id === selectedRegionId)),
    [regions, selectedRegionId],
  );
  const movingIndex = useMemo(
    () => (movingBox ? regions.findIndex((r) => r.id === movingBox.id) : -1),
    [regions, movingBox?.id], // eslint-disable-line react-hooks/exhaustive-deps -- only the id picks the index
  );
  const liveIndex = movingIndex >= 0 ? movingIndex : selectedIndex;
  const liveRegion = liveIndex >= 0 ? regions[liveIndex] : null;
  const liveBox = movingBox && movingIndex >= 0 ? movingBox.box : liveRegion?.bbox_xyxy;
  const liveSelected = liveIndex >= 0 && liveIndex === selectedIndex;

  const caches = useMemo(
    () => ({
      image: new RasterCache(0),
      below: new RasterCache(STROKE_SCREEN_WIDTH * 4),
      above: new RasterCache(STROKE_SCREEN_WIDTH * 4),
    }),
    [],
  );
  const boxKeys = useMemo(() => ({ below: new BoxRangeKey(), above: new BoxRangeKey() }), []);
  useEffect(
    () => () => {
      caches.image.release();
      caches.below.release();
      caches.above.release();
    },
    [caches],
  );

  const pyramid = useMemo(() => {
    const natural = image ? naturalSize(image) : null;
    return image && natural ? new ImagePyramid(image, natural.width, natural.height) : null;
  }, [image]);
  useEffect(() => () => pyramid?.release(), [pyramid]);

  // What the raster shapes draw, read when the canvas library draws them. A hidden stage (an
  // image opened from 历史) paints no bitmaps at a size and fit it is about to leave; once shown
  // and measured it draws at once, before the browser paints, so no older view shows first.
  // WebKitGTK also shows a canvas blank after it was hidden until it is drawn on.
  const content = useRef({ pyramid, imageSize, regions, grid, liveIndex, selectedIndex, shown });
  useLayoutEffect(() => {
    const wasShown = content.current.shown;
    content.current = { pyramid, imageSize, regions, grid, liveIndex, selectedIndex, shown };
    if (shown && !wasShown) layerRef.current?.draw();
    else if (shown) layerRef.current?.batchDraw();
  }, [pyramid, imageSize, regions, grid, liveIndex, selectedIndex, shown]);

  const drawImage = useCallback(
    (context: Konva.Context, shape: Konva.Shape) => {
      const { pyramid: images, imageSize: size } = content.current;
      const pixelRatio = context.canvas.getPixelRatio();
      const device = deviceView(shape, pixelRatio);
      if (!images || !device || !content.current.shown) return;
      const natural = naturalSize(images.source) ?? size;
      context.setTransform(1, 0, 0, 1, 0, 0);
      caches.image.draw(
        context._context,
        device,
        natural,
        [images],
        imagePainter(images, device.scale),
        zooming.current,
      );
    },
    [caches],
  );

  const drawBoxes = useCallback(
    (part: "below" | "above") => (context: Konva.Context, shape: Konva.Shape) => {
      const c = content.current;
      const pixelRatio = context.canvas.getPixelRatio();
      const device = deviceView(shape, pixelRatio);
      if (!device || !c.shown) return;
      const live = c.liveIndex;
      const [from, to] =
        part === "below"
          ? [0, live >= 0 ? live : c.regions.length]
          : [live >= 0 ? live + 1 : c.regions.length, c.regions.length];
      if (from >= to) return;
      context.setTransform(1, 0, 0, 1, 0, 0);
      caches[part].draw(
        context._context,
        device,
        c.imageSize,
        [boxKeys[part].of(c.regions, from, to, c.selectedIndex)],
        boxPainter({
          regions: c.regions,
          grid: c.grid,
          scale: device.scale,
          pixelRatio,
          from,
          to,
          selected: c.selectedIndex,
        }),
        zooming.current,
      );
    },
    [caches, boxKeys],
  );
  const drawBelow = useMemo(() => drawBoxes("below"), [drawBoxes]);
  const drawAbove = useMemo(() => drawBoxes("above"), [drawBoxes]);

  const applyView = useCallback((next: View) => {
    viewRef.current = next;
    const stage = stageRef.current;
    if (!stage) return;
    stage.scale({ x: next.scale, y: next.scale });
    stage.position(next.offset);
    stage.batchDraw();
  }, []);

  const interactionRef = useRef<StageInteraction | null>(null);
  useEffect(() => {
    const model = (): StageModel => ({
      regions: latest.current.regions,
      selectedRegionId: latest.current.selectedRegionId,
      drawingMode: latest.current.drawingMode,
      view: viewRef.current,
      image: latest.current.imageSize,
      stageSize: latest.current.stageSize,
    });
    interactionRef.current = new StageInteraction(model, {
      commitRegions: (list) => latest.current.commitRegions(list),
      setSelectedRegionId: (id) => latest.current.setSelectedRegionId(id),
      setDrawingMode: (on) => latest.current.setDrawingMode(on),
      setDraftBox,
      setMovingBox,
      setPanOffset: (offset) => {
        const stage = stageRef.current;
        if (!stage) return;
        stage.position(offset ?? viewRef.current.offset);
        stage.batchDraw();
      },
      setView: (next) => {
        applyView(next);
        latest.current.setView(next);
      },
    });
  }, [applyView]);

  // The handles follow the selection: attached to the live box when it is the selected one,
  // else (another box is being dragged) to an outline-less stand-in at the selected box.
  const selectedRegion = selectedIndex >= 0 ? regions[selectedIndex] : null;
  useLayoutEffect(() => {
    const transformer = transformerRef.current;
    if (!transformer) return;
    const node = liveSelected ? liveRectRef.current : selectionRectRef.current;
    transformer.nodes(node ? [node] : []);
    transformer.getLayer()?.batchDraw();
  }, [liveSelected, liveRegion, selectedRegion]);

  const pointerOf = (event: { clientX: number; clientY: number }): CanvasPoint => {
    const rect = (hostRef.current as HTMLDivElement).getBoundingClientRect();
    return canvasPoint(event.clientX - rect.left, event.clientY - rect.top);
  };

  const targetAt = (p: CanvasPoint): PressTarget => {
    const shape = stageRef.current?.getIntersection(p);
    if (shape && shape.getParent() === transformerRef.current) return { kind: "handle" };
    const current = viewRef.current;
    const index = hitBox(
      latest.current.regions,
      canvasToImage(current, p),
      STROKE_SCREEN_WIDTH / 2 / current.scale,
    );
    return index >= 0
      ? { kind: "region", id: latest.current.regions[index].id }
      : { kind: "background" };
  };

  const activePointer = useRef<number | null>(null);
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    // A second finger is not followed; a press of the pointer already followed means its
    // release was never seen, so that press is given up.
    if (activePointer.current !== null && activePointer.current !== event.pointerId) return;
    if (activePointer.current !== null) interactionRef.current?.cancel();
    activePointer.current = null;
    const p = pointerOf(event);
    const target = targetAt(p);
    const interaction = interactionRef.current;
    if (!interaction || target.kind === "handle") return;
    // The middle button would otherwise start the browser's own scrolling.
    event.preventDefault();
    interaction.press(p, event.button, target);
    if (interaction.active) {
      activePointer.current = event.pointerId;
      try {
        // A drag follows the pointer outside the canvas until the button is released.
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // The pointer is already gone; its release, if any, still reaches the stage.
      }
    }
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.pointerId === activePointer.current) interactionRef.current?.move(pointerOf(event));
  };
  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.pointerId !== activePointer.current) return;
    activePointer.current = null;
    interactionRef.current?.release(pointerOf(event));
  };
  const onPointerCancel = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.pointerId !== activePointer.current) return;
    activePointer.current = null;
    interactionRef.current?.cancel();
  };

  // The wheel zooms about the pointer; the page must not scroll, so the listener is active.
  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const next = wheelZoom(viewRef.current, pointerOf(event), event.deltaY);
      zooming.current = true;
      clearTimeout(crispTimer.current);
      crispTimer.current = setTimeout(() => {
        zooming.current = false;
        stageRef.current?.batchDraw();
      }, CRISP_AFTER_WHEEL_MS);
      applyView(next);
      latest.current.setView(next);
    };
    host.addEventListener("wheel", onWheel, { passive: false });
    return () => host.removeEventListener("wheel", onWheel);
  }, [applyView]);

  // Whether a move of this handle drag scaled the box about its centre (the handles do so with
  // Alt): the far edge then stays where that move took it, also once Alt is let go.
  const aboutCentre = useRef(false);
  // Where the handle was pressed, and whether the pointer has gone a drag's distance since: a
  // press and release short of it is a click, which resizes nothing.
  const handlePress = useRef<{ at?: Konva.Vector2d | null; far: boolean }>({ far: true });
  const stagePointer = () => stageRef.current?.getPointerPosition();
  const onTransformStart = () => {
    const at = stagePointer();
    handlePress.current = { at, far: !at };
    aboutCentre.current = false;
  };
  const onTransform = (event: Konva.KonvaEventObject<Event>) => {
    aboutCentre.current ||= (event.evt as MouseEvent | undefined)?.altKey === true;
    const { at } = handlePress.current;
    const p = stagePointer();
    if (at && p && reachesDragDistance(at as CanvasPoint, p as CanvasPoint)) {
      handlePress.current.far = true;
    }
  };
  const onTransformEnd = (event: Konva.KonvaEventObject<Event>) => {
    const node = event.target as RectNode;
    const id = latest.current.selectedRegionId;
    const left = node.x();
    const top = node.y();
    const dragged: BoxXYXY = [
      left,
      top,
      left + node.width() * node.scaleX(),
      top + node.height() * node.scaleY(),
    ];
    node.scale({ x: 1, y: 1 });
    const anchor = transformerRef.current?.getActiveAnchor() ?? "";
    if (id !== null && handlePress.current.far) {
      interactionRef.current?.resize(id, dragged, handleEdges(anchor, aboutCentre.current));
    }
    const region = latest.current.regions.find((r) => r.id === id);
    if (region) {
      const [x1, y1, x2, y2] = region.bbox_xyxy;
      node.setAttrs({ x: x1, y: y1, width: x2 - x1, height: y2 - y1 });
    }
  };

  const strokeWidth = STROKE_SCREEN_WIDTH / view.scale;
  const draft = draftBox
    ? normaliseBox(imagePoint(draftBox[0], draftBox[1]), imagePoint(draftBox[2], draftBox[3]))
    : null;

  return (
    <div
      ref={hostRef}
      data-testid="image-stage"
      style={{
        width: stageSize.width,
        height: stageSize.height,
        userSelect: "none",
        cursor: props.drawingMode ? "crosshair" : "default",
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onLostPointerCapture={onPointerCancel}
    >
      <Stage
        ref={stageRef}
        width={stageSize.width}
        height={stageSize.height}
        scaleX={view.scale}
        scaleY={view.scale}
        x={view.offset.x}
        y={view.offset.y}
      >
        <Layer ref={layerRef}>
          <Shape
            name="original"
            sceneFunc={drawImage}
            perfectDrawEnabled={false}
            listening={false}
          />
          <Shape
            name="regions"
            sceneFunc={drawBelow}
            perfectDrawEnabled={false}
            listening={false}
          />
          {liveRegion && liveBox && (
            <Rect
              ref={liveRectRef}
              name="live-region"
              x={liveBox[0]}
              y={liveBox[1]}
              width={liveBox[2] - liveBox[0]}
              height={liveBox[3] - liveBox[1]}
              stroke={liveSelected ? SELECTED_STROKE : BOX_STROKE}
              fill={liveSelected ? SELECTED_FILL : BOX_FILL}
              strokeWidth={strokeWidth}
              perfectDrawEnabled={false}
              listening={false}
              onTransformStart={onTransformStart}
              onTransform={onTransform}
              onTransformEnd={onTransformEnd}
            />
          )}
          <Shape
            name="regions-above"
            sceneFunc={drawAbove}
            perfectDrawEnabled={false}
            listening={false}
          />
          {selectedRegion && !liveSelected && (
            <Rect
              ref={selectionRectRef}
              name="selection"
              x={selectedRegion.bbox_xyxy[0]}
              y={selectedRegion.bbox_xyxy[1]}
              width={selectedRegion.bbox_xyxy[2] - selectedRegion.bbox_xyxy[0]}
              height={selectedRegion.bbox_xyxy[3] - selectedRegion.bbox_xyxy[1]}
              strokeEnabled={false}
              fillEnabled={false}
              listening={false}
            />
          )}
          {draft && (
            <Rect
              name="draft"
              x={draft[0]}
              y={draft[1]}
              width={draft[2] - draft[0]}
              height={draft[3] - draft[1]}
              stroke={SELECTED_STROKE}
              strokeWidth={strokeWidth}
              listening={false}
              perfectDrawEnabled={false}
            />
          )}
          <Transformer
            ref={transformerRef}
            rotateEnabled={false}
            flipEnabled={false}
            keepRatio={false}
            // The handles hold the box's own edges: the edge opposite a dragged handle stays put.
            ignoreStroke
            // No border line of its own: the selected box's outline stays visible under it.
            borderEnabled={false}
            enabledAnchors={ANCHORS}
            boundBoxFunc={keepHandleBox}
          />
        </Layer>
      </Stage>
    </div>
  );
}

function naturalSize(source: CanvasImageSource): Size | null {
  if (source instanceof HTMLImageElement) {
    return { width: source.naturalWidth, height: source.naturalHeight };
  }
  if ("width" in source && typeof source.width === "number") {
    return { width: source.width, height: source.height as number };
  }
  return null;
}

export default memo(ImageStage);
