// Update checks of the page: the hook that renders the update state of `App` and installs the
// five triggers of automatic checks while it is mounted.
import { useCallback, useEffect, useState } from "react";
import { isDesktopShell, loadUpdaterModule } from "../host";
import {
  AUTOMATIC_CHECK_INTERVAL_MS,
  UpdateController,
  type UpdateClient,
  type UpdateHandle,
  type UpdateView,
} from "./updateChecks";

/** What the dialog shows of a found update. */
export type PendingUpdateView = UpdateHandle;

export interface UpdateState {
  updateStatus: string;
  pendingUpdate: PendingUpdateView | null;
  installingUpdate: boolean;
  checkForUpdate(manual?: boolean): Promise<void>;
  installUpdate(): Promise<void>;
  dismissUpdate(): void;
  /** Mirrors `dirty`: the dialog's texts and buttons follow it. */
  dirty: boolean;
}

export interface UpdateEnvironment {
  isDesktopShell(): boolean;
  loadClient(): Promise<UpdateClient>;
  now(): number;
}

const shellEnvironment: UpdateEnvironment = {
  isDesktopShell,
  loadClient: loadUpdaterModule,
  now: () => Date.now(),
};

/** `dirty`: the workspace holds unsaved corrections (installation is refused then). */
export function useUpdates(
  dirty: boolean,
  environment: UpdateEnvironment = shellEnvironment,
): UpdateState {
  const [view, setView] = useState<UpdateView>({
    updateStatus: "",
    pendingUpdate: null,
    installingUpdate: false,
  });
  // One controller for the life of the component: its guard and held update are read
  // synchronously by the trigger handlers, which are installed once.
  const [controller] = useState(
    () =>
      new UpdateController({
        ...environment,
        onChange: (change) => setView((previous) => ({ ...previous, ...change })),
      }),
  );

  useEffect(() => {
    const automatic = () => void controller.checkForUpdate(false);
    const onVisibility = () => {
      if (document.visibilityState === "visible") automatic();
    };
    automatic();
    const timer = window.setInterval(automatic, AUTOMATIC_CHECK_INTERVAL_MS);
    window.addEventListener("focus", automatic);
    window.addEventListener("online", automatic);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", automatic);
      window.removeEventListener("online", automatic);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [controller]);

  const checkForUpdate = useCallback(
    (manual = false) => controller.checkForUpdate(manual),
    [controller],
  );
  const installUpdate = useCallback(() => controller.installUpdate(dirty), [controller, dirty]);
  const dismissUpdate = useCallback(() => controller.dismissUpdate(), [controller]);

  return { ...view, checkForUpdate, installUpdate, dismissUpdate, dirty };
}
