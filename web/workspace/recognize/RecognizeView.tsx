import UploadIcon from "@mui/icons-material/Upload";
import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import Container from "@mui/material/Container";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { useRef, type ReactNode } from "react";
import { SyntheticSceneDialog } from "../../synthetic/SyntheticSceneDialog";
import type { WorkspaceController } from "../state/workspaceTypes";
import { CorrectionPanel } from "./CorrectionPanel";
import { banners, controlStates } from "./recognizeRules";

const ACCEPTED_IMAGES = "image/png,image/jpeg,image/tiff,image/bmp,image/webp";

export interface RecognizeViewProps {
  ws: WorkspaceController;
  canvasPanel: ReactNode;
  regionEditor: ReactNode;
  objectSummary: ReactNode;
}

/** The page "识别": header, banners, the canvas and the correction column. */
export function RecognizeView({
  ws,
  canvasPanel,
  regionEditor,
  objectSummary,
}: RecognizeViewProps) {
  const controls = controlStates(ws);
  const fileInput = useRef<HTMLInputElement>(null);

  const onFilesChosen = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied after every choice so the same file can be uploaded again.
    input.value = "";
    if (file) void ws.runTask(() => ws.uploadImage(file));
  };

  return (
    <Container maxWidth="xl" sx={{ py: 1 }}>
      <Stack
        direction={{ xs: "column", md: "row" }}
        spacing={1.5}
        sx={{ alignItems: { md: "center" }, mb: 2.5 }}
      >
        <Typography variant="h4" sx={{ fontWeight: 650, flex: 1 }}>
          识别
        </Typography>
        <Button
          variant="outlined"
          disabled={!controls.generateScene}
          onClick={() => ws.setSyntheticOpen(true)}
        >
          生成模拟图
        </Button>
        <Button
          variant="contained"
          startIcon={<UploadIcon />}
          disabled={!controls.importImage}
          onClick={() => fileInput.current?.click()}
        >
          导入图片
        </Button>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept={ACCEPTED_IMAGES}
          data-testid="image-file-input"
          onChange={(event) => onFilesChosen(event.currentTarget)}
        />
      </Stack>
      {banners(ws).map((banner) => (
        <Alert
          key={banner.kind}
          severity={banner.severity}
          sx={{ mb: 2 }}
          onClose={banner.kind === "error" ? ws.clearError : undefined}
        >
          {banner.text}
        </Alert>
      ))}
      <div className="workspace" inert={ws.busy} aria-busy={ws.busy}>
        {canvasPanel}
        <Stack spacing={2}>
          <CorrectionPanel ws={ws} controls={controls} regionEditor={regionEditor} />
          {objectSummary}
        </Stack>
      </div>
      <SyntheticSceneDialog
        open={ws.syntheticOpen}
        onClose={() => ws.setSyntheticOpen(false)}
        api={ws.api}
        task={ws.runTask}
        onGenerated={(id) => ws.onGenerated(id)}
        busy={ws.busy}
      />
    </Container>
  );
}
