import Box from "@mui/material/Box";
import { HistoryView } from "./HistoryView";
import { RecognizeView } from "./RecognizeView";
import { useWorkspace } from "./useWorkspace";
import type { WorkspaceServices } from "./workspaceServices";

export type PageKey = "recognize" | "history" | "species" | "microscope" | "me";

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
      <Box hidden={page !== "recognize"}>
        <RecognizeView {...workspace} />
      </Box>
      <Box hidden={page !== "history"}>
        <HistoryView {...workspace} />
      </Box>
    </Box>
  );
}
