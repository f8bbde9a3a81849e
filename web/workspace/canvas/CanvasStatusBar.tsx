import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { memo } from "react";

export interface CanvasStatusBarProps {
  image: { width: number; height: number } | null;
  regionCount: number;
  busy: boolean;
  dirty: boolean;
  statusText: string;
}

/** The image's size and box count, and the status; not drawn again at a zoom step or a pan. */
export const CanvasStatusBar = memo(function CanvasStatusBar({
  image,
  regionCount,
  busy,
  dirty,
  statusText,
}: CanvasStatusBarProps) {
  return (
    <Box sx={{ display: "flex", justifyContent: "space-between", gap: 2, px: 2, py: 1.5 }}>
      <Typography variant="body2" color="textSecondary">
        {image ? `${image.width} × ${image.height} · ${regionCount} 个标注` : "支持照片和显微图像"}
      </Typography>
      <Typography variant="body2" color={dirty ? "warning" : "textSecondary"}>
        {busy ? "处理中…" : statusText}
      </Typography>
    </Box>
  );
});
