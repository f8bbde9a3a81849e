import AddIcon from "@mui/icons-material/Add";
import UndoIcon from "@mui/icons-material/Undo";
import ZoomInIcon from "@mui/icons-material/ZoomIn";
import ZoomOutIcon from "@mui/icons-material/ZoomOut";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import IconButton from "@mui/material/IconButton";
import Typography from "@mui/material/Typography";
import { memo, type ReactNode } from "react";
import { decodeFileName } from "../../model/records";
import { zoomCaption } from "./geometry";

export interface CanvasToolbarProps {
  filename: string | null;
  viewScale: number;
  imageOpen: boolean;
  busy: boolean;
  drawingMode: boolean;
  canUndo: boolean;
  onZoomOut: () => void;
  onZoomIn: () => void;
  onToggleDrawing: () => void;
  onUndo: () => void;
}

// The same elements at every drawing, so the buttons holding them can be skipped.
const ZOOM_OUT_ICON = <ZoomOutIcon />;
const ZOOM_IN_ICON = <ZoomInIcon />;
const UNDO_ICON = <UndoIcon />;
const ADD_ICON = <AddIcon />;

/** A zoom step draws the caption again; the name and the buttons only when their own values change. */
export const CanvasToolbar = memo(function CanvasToolbar(props: CanvasToolbarProps) {
  return (
    <Box
      sx={{
        display: "flex",
        flexWrap: "wrap",
        alignItems: "center",
        gap: 1,
        p: 1.5,
        borderBottom: "1px solid #e5eaea",
      }}
    >
      <FileName filename={props.filename} />
      <ToolButton
        label="缩小"
        icon={ZOOM_OUT_ICON}
        disabled={!props.imageOpen}
        onClick={props.onZoomOut}
      />
      <Typography variant="body2">{zoomCaption(props.viewScale)}</Typography>
      <ToolButton
        label="放大"
        icon={ZOOM_IN_ICON}
        disabled={!props.imageOpen}
        onClick={props.onZoomIn}
      />
      <DrawButton
        drawingMode={props.drawingMode}
        disabled={!props.imageOpen || props.busy}
        onClick={props.onToggleDrawing}
      />
      <ToolButton label="撤销" icon={UNDO_ICON} disabled={!props.canUndo} onClick={props.onUndo} />
    </Box>
  );
});

const FileName = memo(function FileName({ filename }: { filename: string | null }) {
  return (
    <Typography noWrap sx={{ flex: 1, minWidth: 100 }}>
      {filename === null ? "尚未选择图像" : decodeFileName(filename)}
    </Typography>
  );
});

interface ToolButtonProps {
  label: string;
  icon: ReactNode;
  disabled: boolean;
  onClick: () => void;
}

const ToolButton = memo(function ToolButton({ label, icon, disabled, onClick }: ToolButtonProps) {
  return (
    <IconButton aria-label={label} disabled={disabled} onClick={onClick}>
      {icon}
    </IconButton>
  );
});

interface DrawButtonProps {
  drawingMode: boolean;
  disabled: boolean;
  onClick: () => void;
}

/** "补框": filled while boxes are being drawn. */
const DrawButton = memo(function DrawButton({ drawingMode, disabled, onClick }: DrawButtonProps) {
  return (
    <Button
      variant={drawingMode ? "contained" : "outlined"}
      startIcon={ADD_ICON}
      disabled={disabled}
      onClick={onClick}
    >
      补框
    </Button>
  );
});
