import Typography from "@mui/material/Typography";
import type { WorkspaceController } from "./workspaceTypes";

/** The history page of the workspace. */
export function HistoryView(workspace: WorkspaceController) {
  return (
    <div>
      <Typography variant="h4">识别历史</Typography>
      <Typography color="text.secondary">{workspace.images.length}</Typography>
    </div>
  );
}
