import { describe, expect, it, vi } from "vitest";
import {
  UpdateController,
  type UpdateClient,
  type UpdateHandle,
  type UpdateView,
} from "./updateChecks";
import { SETTLE } from "../test/waits";

function handle(version = "0.2.8", overrides: Partial<UpdateHandle> = {}): UpdateHandle {
  return {
    version,
    currentVersion: "0.2.7",
    body: null,
    date: null,
    downloadAndInstall: vi.fn(() => new Promise<void>(() => {})),
    close: vi.fn(async () => {}),
    ...overrides,
  };
}

/** A controller with a settable clock, a scripted client and the rendered view it produces. */
function setup(
  options: {
    shell?: boolean;
    answers?: (() => Promise<UpdateHandle | null>)[];
    loadFails?: boolean;
  } = {},
) {
  let clock = 1_000_000;
  const answers = [...(options.answers ?? [])];
  const checkUpdate = vi.fn(() => (answers.shift() ?? (async () => null))());
  const client: UpdateClient = { checkUpdate };
  const loadClient = vi.fn(async () => {
    if (options.loadFails) throw new Error("chunk failed to load");
    return client;
  });
  const view: UpdateView = { updateStatus: "", pendingUpdate: null, installingUpdate: false };
  const statuses: string[] = [];
  const logError = vi.fn();
  const controller = new UpdateController({
    isDesktopShell: () => options.shell ?? true,
    loadClient,
    now: () => clock,
    onChange: (change) => {
      Object.assign(view, change);
      if (change.updateStatus !== undefined) statuses.push(change.updateStatus);
    },
    logError,
  });
  return {
    controller,
    view,
    statuses,
    checkUpdate,
    loadClient,
    logError,
    advance: (ms: number) => {
      clock += ms;
    },
  };
}

describe("checkForUpdate", () => {
  it("outside the shell only a manual check says where checks work", async () => {
    const t = setup({ shell: false });
    await t.controller.checkForUpdate(false);
    expect(t.statuses).toEqual([]);
    await t.controller.checkForUpdate(true);
    await t.controller.checkForUpdate(true);
    expect(t.statuses).toEqual(["请在 Windows 应用内检查更新", "请在 Windows 应用内检查更新"]);
    expect(t.loadClient).not.toHaveBeenCalled();
  });

  it.each([
    ["nothing offered", async () => null, ["正在检查更新…", "当前已是最新版本"], null],
    ["an update", async () => handle("0.2.8"), ["正在检查更新…", "发现新版本 0.2.8"], "0.2.8"],
  ])("an automatic check that finds %s", async (_name, answer, statuses, held) => {
    const t = setup({ answers: [answer] });
    await t.controller.checkForUpdate();
    expect(t.statuses).toEqual(statuses);
    expect(t.view.pendingUpdate?.version ?? null).toBe(held);
    expect(t.controller.held?.version ?? null).toBe(held);
  });

  it.each([
    ["manual", true, "暂时无法检查更新，请稍后重试"],
    ["automatic", false, ""],
  ])("a failed %s check shows its own text, never the shell's", async (_name, manual, text) => {
    const t = setup({
      answers: [() => Promise.reject("Could not fetch a valid release JSON from the remote")],
    });
    await t.controller.checkForUpdate(manual);
    expect(t.statuses).toEqual(["正在检查更新…", text]);
    expect(t.view.pendingUpdate).toBeNull();
  });

  it("a client that cannot be loaded is a failed check and is tried again later", async () => {
    const t = setup({ loadFails: true });
    await t.controller.checkForUpdate(true);
    expect(t.statuses.at(-1)).toBe("暂时无法检查更新，请稍后重试");
    await t.controller.checkForUpdate(true);
    expect(t.loadClient).toHaveBeenCalledTimes(2);
  });

  // Steps: [ms since the previous step, manual, whether the check runs]
  it.each([
    [
      "focus 30 s after the last check",
      [
        [0, false, true],
        [30_000, false, false],
      ],
    ],
    [
      "focus 61 s after the last check",
      [
        [0, false, true],
        [61_000, false, true],
      ],
    ],
    [
      "exactly 60 s after",
      [
        [0, false, true],
        [60_000, false, true],
      ],
    ],
    [
      "manual 5 s after an automatic one",
      [
        [0, false, true],
        [5_000, true, true],
      ],
    ],
    [
      "automatic 30 s after that manual one",
      [
        [0, false, true],
        [5_000, true, true],
        [30_000, false, false],
      ],
    ],
    [
      "skipped triggers do not move the clock",
      [
        [0, false, true],
        [40_000, false, false],
        [21_000, false, true],
      ],
    ],
    [
      // a clock put back would otherwise hold every check until it caught up
      "the system clock put back an hour after a check",
      [
        [0, false, true],
        [-3_600_000, false, true],
        [30_000, false, false],
      ],
    ],
  ] as [string, [number, boolean, boolean][]][])("the 60,000 ms rule: %s", async (_name, steps) => {
    const t = setup();
    for (const [wait, manual, runs] of steps) {
      t.advance(wait);
      const before = t.checkUpdate.mock.calls.length;
      await t.controller.checkForUpdate(manual);
      expect(t.checkUpdate.mock.calls.length - before).toBe(runs ? 1 : 0);
    }
  });

  it("a check that is still running stops the next one, manual or not", async () => {
    let answer!: (value: null) => void;
    const t = setup({ answers: [() => new Promise((resolve) => (answer = resolve))] });
    const first = t.controller.checkForUpdate();
    await vi.waitFor(() => expect(t.checkUpdate).toHaveBeenCalledTimes(1), SETTLE);
    t.advance(120_000);
    await t.controller.checkForUpdate(true);
    await t.controller.checkForUpdate(false);
    answer(null);
    await first;
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
    expect(t.statuses).toEqual(["正在检查更新…", "当前已是最新版本"]);
  });

  it("while an update is held a check changes nothing, not even the status line", async () => {
    const t = setup({ answers: [async () => handle()] });
    await t.controller.checkForUpdate();
    t.advance(600_000);
    await t.controller.checkForUpdate(true);
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
    expect(t.statuses).toEqual(["正在检查更新…", "发现新版本 0.2.8"]);
  });
});

describe("installUpdate and dismissUpdate", () => {
  async function held(update = handle()) {
    const t = setup({ answers: [async () => update, async () => update] });
    await t.controller.checkForUpdate();
    return { ...t, update };
  }

  it("is refused without an update, while dirty, or while one is installing", async () => {
    const none = setup();
    await none.controller.installUpdate(false);
    expect(none.view.installingUpdate).toBe(false);

    const t = await held();
    await t.controller.installUpdate(true);
    expect(t.update.downloadAndInstall).not.toHaveBeenCalled();
    expect(t.view.installingUpdate).toBe(false);
    void t.controller.installUpdate(false);
    void t.controller.installUpdate(false);
    expect(t.update.downloadAndInstall).toHaveBeenCalledTimes(1);
  });

  it("keeps the installing state on success: the shell ends the program", async () => {
    const t = await held(handle("0.2.8", { downloadAndInstall: vi.fn(async () => {}) }));
    await t.controller.installUpdate(false);
    expect(t.view.installingUpdate).toBe(true);
    expect(t.view.updateStatus).toBe("发现新版本 0.2.8");
    t.controller.dismissUpdate();
    t.advance(600_000);
    await t.controller.checkForUpdate(true);
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
  });

  it("a failed installation keeps the update and can be tried again", async () => {
    const downloadAndInstall = vi.fn(() =>
      Promise.reject("`Download request failed with status: 404 Not Found`"),
    );
    const t = await held(handle("0.2.8", { downloadAndInstall }));
    await t.controller.installUpdate(false);
    expect(t.view).toMatchObject({
      installingUpdate: false,
      updateStatus: "更新未完成，请检查网络后重试",
    });
    expect(t.view.pendingUpdate).toBe(t.update);
    await t.controller.installUpdate(false);
    expect(downloadAndInstall).toHaveBeenCalledTimes(2);
  });

  it("dismissing releases the handle, keeps the status, and a later check offers it again", async () => {
    const t = await held();
    t.controller.dismissUpdate();
    expect(t.view.pendingUpdate).toBeNull();
    expect(t.view.updateStatus).toBe("发现新版本 0.2.8");
    expect(t.update.close).toHaveBeenCalledTimes(1);
    t.advance(30_000);
    await t.controller.checkForUpdate();
    expect(t.checkUpdate).toHaveBeenCalledTimes(1);
    t.advance(31_000);
    await t.controller.checkForUpdate();
    expect(t.view.pendingUpdate?.version).toBe("0.2.8");
  });

  it("a failed release only goes to the console", async () => {
    const t = await held(
      handle("0.2.8", { close: vi.fn(() => Promise.reject("The resource id 3 is invalid.")) }),
    );
    t.controller.dismissUpdate();
    await vi.waitFor(() => expect(t.logError).toHaveBeenCalledTimes(1), SETTLE);
    expect(t.view.updateStatus).toBe("发现新版本 0.2.8");
  });
});
