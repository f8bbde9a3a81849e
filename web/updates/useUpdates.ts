// Update checks of the page: state, triggers and installation. The updates module fills this in;
// until then the page behaves as outside the shell.
import { useCallback, useState } from "react";

export interface PendingUpdateView {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export interface UpdateState {
  updateStatus: string;
  pendingUpdate: PendingUpdateView | null;
  installingUpdate: boolean;
  checkForUpdate(manual?: boolean): Promise<void>;
  installUpdate(): Promise<void>;
  dismissUpdate(): void;
}

/** `dirty`: the workspace holds unsaved corrections (installation is refused then). */
export function useUpdates(_dirty: boolean): UpdateState {
  const [updateStatus, setUpdateStatus] = useState("");
  const checkForUpdate = useCallback(async (manual = false) => {
    if (manual) setUpdateStatus("请在 Windows 应用内检查更新");
  }, []);
  return {
    updateStatus,
    pendingUpdate: null,
    installingUpdate: false,
    checkForUpdate,
    installUpdate: async () => {},
    dismissUpdate: () => {},
  };
}
