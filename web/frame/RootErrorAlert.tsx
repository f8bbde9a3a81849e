import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";

export interface RootErrorAlertProps {
  message: string;
  onClose: () => void;
  onRetry: () => void;
}

/** The root's closable error alert; "重试" reloads the account. */
export function RootErrorAlert({ message, onClose, onRetry }: RootErrorAlertProps) {
  return (
    <Alert severity="error" onClose={onClose} sx={{ m: 3 }}>
      {message}
      <Button size="small" onClick={onRetry} sx={{ ml: 1 }}>
        重试
      </Button>
    </Alert>
  );
}
