import Box from "@mui/material/Box";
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
  return (
    <Box sx={{ p: { xs: 2, md: 3.5 } }}>
      <Box hidden={page !== "recognize"} data-view="recognize">
        <RecognizeView
          ws={workspace}
          canvasPanel={<CanvasPanel {...workspace} />}
          regionEditor={
            <RegionEditor
              selectedRegion={workspace.selectedRegion}
              regions={workspace.regions}
              taxa={workspace.taxa}
              busy={workspace.busy}
              activeClassifier={workspace.activeClassifier}
              detectionModel={workspace.detectionModel}
              commitRegions={workspace.commitRegions}
              setSelectedRegionId={workspace.setSelectedRegionId}
              runTask={workspace.runTask}
              classifySelectedRegion={workspace.classifySelectedRegion}
            />
          }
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
        onClose={() => workspace.setModelDialogOpen(false)}
      />
    </Box>
  );
}
