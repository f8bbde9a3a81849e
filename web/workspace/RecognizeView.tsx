import Alert from "@mui/material/Alert";
import Typography from "@mui/material/Typography";
import type { WorkspaceController } from "./workspaceTypes";

/** The recognition page of the workspace. */
export function RecognizeView(workspace: WorkspaceController) {
  return (
    <div>
      <Typography variant="h4">识别</Typography>
      {workspace.errorText && (
        <Alert severity="error" onClose={workspace.clearError}>
          {workspace.errorText}
        </Alert>
      )}
      <Typography color="text.secondary">
        {workspace.busy ? "处理中…" : workspace.statusText}
      </Typography>
    </div>
  );
}
