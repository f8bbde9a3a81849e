// The page's access to the shell's host operations. Each module is loaded on first use, so a
// page in an ordinary browser never loads any of them.

/** True when the page runs inside the desktop shell (its bridge object is present). */
export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && "__SHELL_INTERNALS__" in window;
}

export interface DialogModule {
  saveFileDialog(options: { defaultPath?: string }): Promise<string | null>;
}

export interface FsModule {
  writeFile(path: string, data: Uint8Array): Promise<void>;
}

export const loadDialogModule = (): Promise<DialogModule> => import("./dialog");
export const loadFsModule = (): Promise<FsModule> => import("./fs");
