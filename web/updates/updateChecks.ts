// The update-check state machine of the page, free of React: the guard against overlapping
// checks and installations, the 60-second rule of automatic checks, the held update and the
// status texts. The hook in useUpdates.ts renders its state and installs the triggers.

/** The found update as the page holds it (the host's `PendingUpdate`). */
export interface UpdateHandle {
  readonly version: string;
  readonly currentVersion: string;
  readonly date?: string | null;
  readonly body?: string | null;
  downloadAndInstall(): Promise<void>;
  close(): Promise<void>;
}

/** The page-side update client, loaded on first use. */
export interface UpdateClient {
  checkUpdate(): Promise<UpdateHandle | null>;
}

export const AUTOMATIC_CHECK_INTERVAL_MS = 300_000;
export const AUTOMATIC_CHECK_SPACING_MS = 60_000;

export const UPDATE_TEXTS = {
  outsideShell: "请在 Windows 应用内检查更新",
  checking: "正在检查更新…",
  upToDate: "当前已是最新版本",
  found: (version: string) => `发现新版本 ${version}`,
  checkFailed: "暂时无法检查更新，请稍后重试",
  installFailed: "更新未完成，请检查网络后重试",
} as const;

export interface UpdateView {
  updateStatus: string;
  pendingUpdate: UpdateHandle | null;
  installingUpdate: boolean;
}

export interface UpdateControllerDeps {
  isDesktopShell(): boolean;
  loadClient(): Promise<UpdateClient>;
  now(): number;
  /** Receives every change of the rendered state. */
  onChange(change: Partial<UpdateView>): void;
  /** Where a failed release of a dismissed update is reported. */
  logError?(message: string, error: unknown): void;
}

export class UpdateController {
  #running = false;
  #lastCheckAt = 0;
  #held: UpdateHandle | null = null;
  #client: Promise<UpdateClient> | null = null;
  readonly #deps: UpdateControllerDeps;

  constructor(deps: UpdateControllerDeps) {
    this.#deps = deps;
  }

  get held(): UpdateHandle | null {
    return this.#held;
  }

  async checkForUpdate(manual = false): Promise<void> {
    const deps = this.#deps;
    if (!deps.isDesktopShell()) {
      if (manual) deps.onChange({ updateStatus: UPDATE_TEXTS.outsideShell });
      return;
    }
    if (this.#running || this.#held) return;
    // A last check "in the future" means the system clock was put back since (a synchronisation,
    // a user's correction): waiting for the clock to catch up would hold every automatic check.
    const passed = deps.now() - this.#lastCheckAt;
    if (!manual && passed >= 0 && passed < AUTOMATIC_CHECK_SPACING_MS) return;
    this.#running = true;
    this.#lastCheckAt = deps.now();
    deps.onChange({ updateStatus: UPDATE_TEXTS.checking });
    try {
      const client = await this.#loadClient();
      const update = await client.checkUpdate();
      this.#held = update;
      deps.onChange({
        pendingUpdate: update,
        updateStatus: update ? UPDATE_TEXTS.found(update.version) : UPDATE_TEXTS.upToDate,
      });
    } catch {
      deps.onChange({ updateStatus: manual ? UPDATE_TEXTS.checkFailed : "" });
    } finally {
      this.#running = false;
    }
  }

  /** `dirty`: the workspace holds unsaved corrections, which refuses the installation. */
  async installUpdate(dirty: boolean): Promise<void> {
    const update = this.#held;
    if (!update || dirty || this.#running) return;
    this.#running = true;
    this.#deps.onChange({ installingUpdate: true });
    try {
      await update.downloadAndInstall();
      // The shell ends the program once the installer runs; until then the dialog keeps showing
      // the installing state and the guard stays set.
    } catch {
      this.#running = false;
      this.#deps.onChange({ updateStatus: UPDATE_TEXTS.installFailed, installingUpdate: false });
    }
  }

  dismissUpdate(): void {
    const update = this.#held;
    this.#held = null;
    this.#deps.onChange({ pendingUpdate: null });
    if (update) {
      update.close().catch((error: unknown) => {
        (this.#deps.logError ?? console.error)("releasing the dismissed update failed", error);
      });
    }
  }

  // A failed load is not kept, so the next check tries again.
  #loadClient(): Promise<UpdateClient> {
    if (!this.#client) {
      this.#client = this.#deps.loadClient().catch((error: unknown) => {
        this.#client = null;
        throw error;
      });
    }
    return this.#client;
  }
}
