// The page's access to the shell's host operations. Each module is loaded on first use, so a
// page in an ordinary browser never loads any of them.
import type { SaveDialogOptions } from "./dialog";
import type { PendingUpdate } from "./updater";

/** True when the page runs inside the desktop shell (its bridge object is present). */
export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && "__SHELL_INTERNALS__" in window;
}

export interface DialogModule {
  saveFileDialog(options: SaveDialogOptions): Promise<string | null>;
}

export interface FsModule {
  writeFile(path: string, data: Uint8Array): Promise<void>;
}

export interface UpdaterModule {
  checkUpdate(): Promise<PendingUpdate | null>;
}

export type { PendingUpdate };

export const loadDialogModule = (): Promise<DialogModule> => import("./dialog");
export const loadFsModule = (): Promise<FsModule> => import("./fs");
export const loadUpdaterModule = (): Promise<UpdaterModule> => import("./updater");
