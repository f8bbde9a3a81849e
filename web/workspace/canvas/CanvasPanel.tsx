import Box from "@mui/material/Box";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import {
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { chunk, ChunkBoundary } from "../../service/ChunkBoundary";
import type { WorkspaceController } from "../state/workspaceTypes";
import { CanvasStatusBar } from "./CanvasStatusBar";
import { CanvasToolbar } from "./CanvasToolbar";
import { canvasPoint, zoomByButton } from "./geometry";
import type { View } from "./geometry";

// The canvas library comes with the stage, in a chunk of its own. It is fetched once the panel
// is shown rather than with the first paint, and is then ready when an image is opened.
const ImageStage = chunk(() => import("./ImageStage").then((module) => module.default));

export type CanvasPanelProps = Pick<
  WorkspaceController,
  | "page"
  | "currentImage"
  | "workingImage"
  | "regions"
  | "selectedRegionId"
  | "setSelectedRegionId"
  | "commitRegions"
  | "busy"
  | "dirty"
  | "statusText"
  | "undoHistory"
  | "undo"
  | "viewScale"
  | "viewOffset"
  | "setView"
  | "stageSize"
  | "setStageSize"
  | "stageSizeCurrent"
>;

/** The canvas height for a window of the given inner height. */
export function stageHeightFor(windowHeight: number): number {
  return Math.max(350, Math.min(680, windowHeight - 190));
}

/** The left card of the recognition view: toolbar, image stage and status line. */
export function CanvasPanel(props: CanvasPanelProps) {
  const { currentImage, stageSize, setStageSize, setView, setSelectedRegionId, page } = props;
  const [drawingMode, setDrawingMode] = useState(false);
  useEffect(() => ImageStage.preload(), []);
  const hostRef = useRef<HTMLDivElement>(null);

  // The canvas takes the host's width and a height from the window, measured whenever the
  // host's size changes while it is shown; a hidden host (width 0) keeps the last size. Every
  // measurement is reported, also an unchanged one: the first after a page change tells the
  // workspace that the size is current again.
  useEffect(() => {
    const host = hostRef.current;
    if (!host || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const width = entries[entries.length - 1].contentRect.width;
      if (width > 0) setStageSize({ width, height: stageHeightFor(window.innerHeight) });
    });
    observer.observe(host);
    return () => observer.disconnect();
  }, [page, setStageSize]);

  const view = useMemo<View>(
    () => ({ scale: props.viewScale, offset: canvasPoint(props.viewOffset.x, props.viewOffset.y) }),
    [props.viewScale, props.viewOffset],
  );
  const applyView = useCallback((next: View) => setView(next.scale, next.offset), [setView]);
  // The toolbar's handlers stay the same at every zoom step, so that only its caption is drawn
  // again; they read the view as last drawn.
  const shownView = useRef(view);
  useLayoutEffect(() => {
    shownView.current = view;
  }, [view]);
  const zoomOut = useCallback(() => applyView(zoomByButton(shownView.current, "out")), [applyView]);
  const zoomIn = useCallback(() => applyView(zoomByButton(shownView.current, "in")), [applyView]);
  const toggleDrawing = useCallback(() => {
    setDrawingMode((on) => !on);
    setSelectedRegionId(null);
  }, [setSelectedRegionId]);
  const imageSize = useMemo(
    () => (currentImage ? { width: currentImage.width, height: currentImage.height } : null),
    [currentImage],
  );

  return (
    <Paper className="canvas-panel" sx={{ border: "1px solid #dde5e5", overflow: "hidden" }}>
      <CanvasToolbar
        filename={currentImage ? currentImage.filename : null}
        viewScale={props.viewScale}
        imageOpen={currentImage !== null}
        busy={props.busy}
        drawingMode={drawingMode}
        canUndo={props.undoHistory.length > 0}
        onZoomOut={zoomOut}
        onZoomIn={zoomIn}
        onToggleDrawing={toggleDrawing}
        onUndo={props.undo}
      />
      <div ref={hostRef} className="image-canvas">
        {imageSize ? (
          <ChunkBoundary>
            <Suspense fallback={<Box sx={{ height: stageSize.height }} />}>
              <ImageStage
                image={props.workingImage}
                imageSize={imageSize}
                regions={props.regions}
                selectedRegionId={props.selectedRegionId}
                setSelectedRegionId={setSelectedRegionId}
                commitRegions={props.commitRegions}
                view={view}
                setView={applyView}
                stageSize={stageSize}
                shown={props.stageSizeCurrent}
                drawingMode={drawingMode}
                setDrawingMode={setDrawingMode}
              />
            </Suspense>
          </ChunkBoundary>
        ) : (
          <Box
            sx={{
              height: stageSize.height,
              display: "flex",
              flexDirection: "column",
              alignItems: "center",
              justifyContent: "center",
              color: "text.secondary",
            }}
          >
            <Typography variant="h6" component="h2" color="textSecondary">
              从一张样本开始
            </Typography>
            <Typography color="textSecondary">导入照片，或从历史记录继续标注</Typography>
          </Box>
        )}
      </div>
      <CanvasStatusBar
        image={imageSize}
        regionCount={props.regions.length}
        busy={props.busy}
        dirty={props.dirty}
        statusText={props.statusText}
      />
    </Paper>
  );
}
