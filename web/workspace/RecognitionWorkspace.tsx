import Box from "@mui/material/Box";
import { useCallback, useMemo } from "react";
import { CanvasPanel } from "./canvas/CanvasPanel";
import { ObjectSummary } from "./editor/ObjectSummary";
import { RegionEditor } from "./editor/RegionEditor";
import { HistoryView } from "./history/HistoryView";
import { ModelInfoDialog } from "./recognize/ModelInfoDialog";
import { RecognizeView } from "./recognize/RecognizeView";
import { useWorkspace } from "./state/useWorkspace";
import type { PageKey } from "../model/pageKey";
import type { WorkspaceServices } from "./state/workspaceServices";

export interface RecognitionWorkspaceProps {
  page: PageKey;
  onNavigate: (page: PageKey) => void;
  onDirty: (dirty: boolean) => void;
  /** Replaced by tests; the real service otherwise. */
  services?: WorkspaceServices;
}

/** The recognition workspace; mounted by App under the session key. Both views stay built. */
export function RecognitionWorkspace({
  page,
  onNavigate,
  onDirty,
  services,
}: RecognitionWorkspaceProps) {
  const workspace = useWorkspace({ page, onNavigate, onDirty, services });
  const {
    selectedRegion,
    regions,
    taxa,
    busy,
    activeClassifier,
    detectionModel,
    commitRegions,
    setSelectedRegionId,
    runTask,
    classifySelectedRegion,
    setModelDialogOpen,
  } = workspace;
  // The same element while the editor's own values stay: the correction panel around it is then
  // not drawn again at a zoom step or a pan, nor the editor (the picker over every taxon).
  const regionEditor = useMemo(
    () => (
      <RegionEditor
        selectedRegion={selectedRegion}
        regions={regions}
        taxa={taxa}
        busy={busy}
        activeClassifier={activeClassifier}
        detectionModel={detectionModel}
        commitRegions={commitRegions}
        setSelectedRegionId={setSelectedRegionId}
        runTask={runTask}
        classifySelectedRegion={classifySelectedRegion}
      />
    ),
    [
      selectedRegion,
      regions,
      taxa,
      busy,
      activeClassifier,
      detectionModel,
      commitRegions,
      setSelectedRegionId,
      runTask,
      classifySelectedRegion,
    ],
  );
  const closeModelDialog = useCallback(() => setModelDialogOpen(false), [setModelDialogOpen]);
  return (
    <Box sx={{ p: { xs: 2, md: 3.5 } }}>
      <Box hidden={page !== "recognize"} data-view="recognize">
        <RecognizeView
          ws={workspace}
          canvasPanel={<CanvasPanel {...workspace} />}
          regionEditor={regionEditor}
          objectSummary={
            <ObjectSummary
              items={workspace.regions}
              taxa={workspace.taxa}
              onSelect={workspace.setSelectedRegionId}
            />
          }
        />
      </Box>
      <Box hidden={page !== "history"} data-view="history">
        {/* Only what the page shows: a zoom step or a selection does not redraw every card. */}
        <HistoryView
          hidden={page !== "history"}
          images={workspace.images}
          busy={workspace.busy}
          dirty={workspace.dirty}
          runTask={workspace.runTask}
          refreshCatalog={workspace.refreshCatalog}
          openImageRecord={workspace.openImageRecord}
          onNavigate={workspace.onNavigate}
        />
      </Box>
      <ModelInfoDialog
        open={workspace.modelDialogOpen}
        modelList={workspace.modelList}
        onClose={closeModelDialog}
      />
    </Box>
  );
}
