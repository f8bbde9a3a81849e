import UploadIcon from "@mui/icons-material/Upload";
import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import Container from "@mui/material/Container";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { memo, useCallback, useMemo, useRef, type ReactNode } from "react";
import { SyntheticSceneDialog } from "../../synthetic/SyntheticSceneDialog";
import type { WorkspaceController } from "../state/workspaceTypes";
import { CorrectionPanel } from "./CorrectionPanel";
import { banners, controlStates } from "./recognizeRules";

const ACCEPTED_IMAGES = "image/png,image/jpeg,image/tiff,image/bmp,image/webp";

/** Closed, it draws nothing; kept from being worked through again at every change. */
const SceneDialog = memo(SyntheticSceneDialog);

export interface RecognizeViewProps {
  ws: WorkspaceController;
  canvasPanel: ReactNode;
  regionEditor: ReactNode;
  objectSummary: ReactNode;
}

/**
 * The page "识别": header, banners, the canvas and the correction column. A zoom step or a pan
 * changes the workspace but none of what the parts around the canvas show, so each part gets only
 * its own values and is drawn again when one of them changes.
 */
export function RecognizeView({
  ws,
  canvasPanel,
  regionEditor,
  objectSummary,
}: RecognizeViewProps) {
  const { busy, dirty, currentImage, modelList, selectedModelId, activeClassifier, regions } = ws;
  // Scans every region: worked out again only when one of its inputs changes.
  const controls = useMemo(
    () =>
      controlStates({
        busy,
        dirty,
        currentImage,
        modelList,
        selectedModelId,
        activeClassifier,
        regions,
      }),
    [busy, dirty, currentImage, modelList, selectedModelId, activeClassifier, regions],
  );
  const { setSyntheticOpen } = ws;
  const closeSynthetic = useCallback(() => setSyntheticOpen(false), [setSyntheticOpen]);

  return (
    <Container maxWidth="xl" sx={{ py: 1 }}>
      <RecognizeHeader
        sceneEnabled={controls.generateScene}
        importEnabled={controls.importImage}
        setSyntheticOpen={setSyntheticOpen}
        runTask={ws.runTask}
        uploadImage={ws.uploadImage}
      />
      <Banners
        detectionModel={ws.detectionModel}
        activeClassifier={activeClassifier}
        classifierCoverageText={ws.classifierCoverageText}
        errorText={ws.errorText}
        currentImage={currentImage}
        clearError={ws.clearError}
      />
      <div className="workspace" inert={busy} aria-busy={busy}>
        {canvasPanel}
        <Stack spacing={2}>
          <CorrectionPanel
            modelList={modelList}
            selectedModelId={selectedModelId}
            imageId={currentImage?.id}
            regionSelected={ws.selectedRegion !== null}
            controls={controls}
            regionEditor={regionEditor}
            runTask={ws.runTask}
            selectModel={ws.selectModel}
            setModelDialogOpen={ws.setModelDialogOpen}
            runRecognition={ws.runRecognition}
            classifyPendingRegions={ws.classifyPendingRegions}
            saveRevision={ws.saveRevision}
            openImageRecord={ws.openImageRecord}
            exportRecords={ws.exportRecords}
            exportOriginal={ws.exportOriginal}
          />
          {objectSummary}
        </Stack>
      </div>
      <SceneDialog
        open={ws.syntheticOpen}
        onClose={closeSynthetic}
        api={ws.api}
        task={ws.runTask}
        onGenerated={ws.onGenerated}
        busy={busy}
      />
    </Container>
  );
}

type HeaderProps = Pick<WorkspaceController, "setSyntheticOpen" | "runTask" | "uploadImage"> & {
  sceneEnabled: boolean;
  importEnabled: boolean;
};

/** The title, "生成模拟图" and "导入图片" with its hidden file input. */
const RecognizeHeader = memo(function RecognizeHeader({
  sceneEnabled,
  importEnabled,
  setSyntheticOpen,
  runTask,
  uploadImage,
}: HeaderProps) {
  const fileInput = useRef<HTMLInputElement>(null);

  const onFilesChosen = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Emptied after every choice so the same file can be uploaded again.
    input.value = "";
    if (file) void runTask(() => uploadImage(file));
  };

  return (
    <Stack
      direction={{ xs: "column", md: "row" }}
      spacing={1.5}
      sx={{ alignItems: { md: "center" }, mb: 2.5 }}
    >
      <Typography variant="h4" sx={{ fontWeight: 650, flex: 1 }}>
        识别
      </Typography>
      <Button variant="outlined" disabled={!sceneEnabled} onClick={() => setSyntheticOpen(true)}>
        生成模拟图
      </Button>
      <Button
        variant="contained"
        startIcon={<UploadIcon />}
        disabled={!importEnabled}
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
  );
});

type BannersProps = Parameters<typeof banners>[0] & Pick<WorkspaceController, "clearError">;

/** The banners above the grid; only the error banner can be closed. */
const Banners = memo(function Banners(props: BannersProps) {
  return banners(props).map((banner) => (
    <Alert
      key={banner.kind}
      severity={banner.severity}
      sx={{ mb: 2 }}
      onClose={banner.kind === "error" ? props.clearError : undefined}
    >
      {banner.text}
    </Alert>
  ));
});
