import HistoryIcon from "@mui/icons-material/History";
import ImageOutlinedIcon from "@mui/icons-material/ImageOutlined";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Chip from "@mui/material/Chip";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import { Activity, memo, useCallback } from "react";
import type { Ref } from "react";
import type { ImageSummary } from "../../model/records";
import { decodeFileName } from "../../model/records";
import type { WorkspaceController } from "../state/workspaceTypes";
import { historyDateText, historyStatusText } from "./historyCard";
import { HistoryGrid } from "./HistoryGrid";

export type HistoryViewProps = Pick<
  WorkspaceController,
  "images" | "busy" | "dirty" | "runTask" | "refreshCatalog" | "openImageRecord" | "onNavigate"
> & {
  /** Behind the recognition view: nothing is drawn until the page is shown again. */
  hidden?: boolean;
};

const cardStyle = { p: "20px", border: "1px solid #e0e9e5" } as const;

interface HistoryCardProps {
  image: ImageSummary;
  disabled: boolean;
  onOpen: (id: ImageSummary["id"]) => void;
  /** What the windowed grid marks its cards with, and measures some by. */
  "data-card"?: number;
  "data-index"?: number;
  ref?: Ref<HTMLDivElement>;
}

/** One image; cards that stay in view while the page scrolls are not rendered again. */
const HistoryCard = memo(function HistoryCard({
  image,
  disabled,
  onOpen,
  ...grid
}: HistoryCardProps) {
  return (
    <Paper sx={cardStyle} {...grid}>
      <Box sx={{ display: "flex", alignItems: "center", gap: "12px", minWidth: 0 }}>
        <ImageOutlinedIcon color="primary" />
        <Typography noWrap sx={{ fontWeight: 650, minWidth: 0 }}>
          {decodeFileName(image.filename)}
        </Typography>
      </Box>
      <Typography variant="body2" color="textSecondary" sx={{ mt: 2 }}>
        {`${image.width} × ${image.height} · ${historyStatusText(image)}`}
      </Typography>
      {image.latest_model ? <Chip size="small" label={image.latest_model} sx={{ mt: 1 }} /> : null}
      {image.created_ms ? (
        <Typography variant="caption" color="textSecondary" component="div" sx={{ mt: 1 }}>
          {historyDateText(image.created_ms)}
        </Typography>
      ) : null}
      <Box sx={{ mt: 2 }}>
        <Button variant="text" disabled={disabled} onClick={() => onOpen(image.id)}>
          查看记录
        </Button>
      </Box>
    </Paper>
  );
});

const nothingToRedraw = (before: HistoryViewProps, after: HistoryViewProps) =>
  Boolean(before.hidden && after.hidden) ||
  (Object.keys(after) as (keyof HistoryViewProps)[]).every((key) => before[key] === after[key]);

/**
 * The "历史" page: the user's images as cards, in the service's order, of which only those near
 * the view are made. It stays built behind the recognition view, where every task and the first
 * correction of an image would otherwise redraw its cards (their buttons follow `busy` and
 * `dirty`); it is drawn when shown, and then only when what it shows changes.
 */
export const HistoryView = memo(function HistoryView(props: HistoryViewProps) {
  const { images, busy, dirty, runTask, refreshCatalog, openImageRecord, onNavigate, hidden } =
    props;
  const open = useCallback(
    (id: ImageSummary["id"]) =>
      void runTask(async () => {
        await openImageRecord(id);
        onNavigate("recognize");
      }),
    [runTask, openImageRecord, onNavigate],
  );
  const disabled = busy || dirty;
  const renderCard = useCallback(
    (index: number) => (
      <HistoryCard key={images[index].id} image={images[index]} disabled={disabled} onOpen={open} />
    ),
    [images, disabled, open],
  );

  return (
    <Box>
      <Box sx={{ display: "flex", justifyContent: "space-between", alignItems: "center", mb: 3 }}>
        <Box>
          <Typography variant="h4" sx={{ fontWeight: 750 }}>
            识别历史
          </Typography>
          <Typography color="textSecondary" sx={{ mt: 1 }}>
            继续查看和纠错，让每次观察都有记录。
          </Typography>
        </Box>
        <Button variant="text" disabled={busy} onClick={() => void runTask(refreshCatalog)}>
          刷新
        </Button>
      </Box>
      {images.length > 0 ? (
        // Hidden, the grid keeps its cards but stops following the page's scrolling and size.
        <Activity mode={hidden ? "hidden" : "visible"}>
          <HistoryGrid count={images.length} renderCard={renderCard} />
        </Activity>
      ) : (
        <Paper className="empty-page">
          <HistoryIcon color="primary" sx={{ fontSize: 48, mb: 2 }} />
          <Typography variant="h6">还没有识别记录</Typography>
          <Button sx={{ mt: 2 }} onClick={() => onNavigate("recognize")}>
            去识别第一张图片
          </Button>
        </Paper>
      )}
    </Box>
  );
}, nothingToRedraw);
