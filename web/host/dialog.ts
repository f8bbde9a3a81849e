// The save-file dialog of the desktop shell.
import { invoke } from "./core";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  /** A bare file name is proposed in the dialog's name field. */
  defaultPath?: string;
  title?: string;
  filters?: DialogFilter[];
  canCreateDirectories?: boolean;
}

/** The chosen path, or null when the user cancels. */
export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  if (typeof options === "object") Object.freeze(options);
  return invoke<string | null>("plugin:dialog|save", { options });
}
