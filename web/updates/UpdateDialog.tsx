import type { UpdateState } from "./useUpdates";

export interface UpdateDialogProps {
  /** Open only while an update is held and neither the welcome nor the what's-new dialog is open. */
  open: boolean;
  updates: UpdateState;
}

/** The new-version dialog; the updates module gives it its content. */
export function UpdateDialog(_props: UpdateDialogProps) {
  return null;
}
