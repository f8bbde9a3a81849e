import AddIcon from "@mui/icons-material/Add";
import UndoIcon from "@mui/icons-material/Undo";
import ZoomInIcon from "@mui/icons-material/ZoomIn";
import ZoomOutIcon from "@mui/icons-material/ZoomOut";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import IconButton from "@mui/material/IconButton";
import Typography from "@mui/material/Typography";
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

export function CanvasToolbar(props: CanvasToolbarProps) {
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
      <Typography noWrap sx={{ flex: 1, minWidth: 100 }}>
        {props.filename === null ? "尚未选择图像" : decodeFileName(props.filename)}
      </Typography>
      <IconButton aria-label="缩小" disabled={!props.imageOpen} onClick={props.onZoomOut}>
        <ZoomOutIcon />
      </IconButton>
      <Typography variant="body2">{zoomCaption(props.viewScale)}</Typography>
      <IconButton aria-label="放大" disabled={!props.imageOpen} onClick={props.onZoomIn}>
        <ZoomInIcon />
      </IconButton>
      <Button
        variant={props.drawingMode ? "contained" : "outlined"}
        startIcon={<AddIcon />}
        disabled={!props.imageOpen || props.busy}
        onClick={props.onToggleDrawing}
      >
        补框
      </Button>
      <IconButton aria-label="撤销" disabled={!props.canUndo} onClick={props.onUndo}>
        <UndoIcon />
      </IconButton>
    </Box>
  );
}
