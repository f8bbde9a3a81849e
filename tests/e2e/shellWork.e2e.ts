// The workspace inside the real desktop program: what the WebKitGTK window does to an open image,
// its corrections and an export under way, checked on the window's own pixels and through its own
// close box.
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { rectanglesPng, signIn, upload } from "../service/testing.ts";
import { LAST_VERSION_KEY, SESSION_KEY, e2e, standIn } from "./harness.ts";
import {
  ShellSession,
  answerSaveDialog,
  buildProgram,
  findWindow,
  pressKeys,
  programEnv,
  startXvfb,
  windowShows,
  type Display,
} from "./shellDriver.ts";
import { requestWindowClose } from "./x11.ts";

const buildDir =
  process.env.SHELL_E2E_BUILD_DIR ||
  fileURLToPath(new URL("../../build-e2e-shell", import.meta.url));

const TITLE = "澄禾显微AI";
const QUESTION = "关闭窗口";
const IMAGE = { width: 2000, height: 1500 };
// Thirteen dark blobs on a light ground, which the stand-in finds as thirteen regions.
const BLOBS = Array.from({ length: 13 }, (_, i) => ({
  x: 150 + (i % 5) * 380,
  y: 150 + Math.floor(i / 5) * 480,
  w: 160,
  h: 140,
}));
const STAGE_GREY = [0xe8, 0xef, 0xec];

let display: Display;
let program: string;
let home: string;
let session: ShellSession;

beforeAll(async () => {
  program = await buildProgram(buildDir, e2e().serviceOrigin);
  display = await startXvfb();
});

afterAll(async () => {
  await display?.stop();
});

beforeEach(async () => {
  home = await mkdtemp(join(tmpdir(), "shell-home-"));
  session = await ShellSession.start(program, programEnv(display.display, home));
});

afterEach(async () => {
  await session?.stop();
  await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

/** Waits in the page until a condition (a script expression) holds. */
async function until(condition: string, timeout = 20_000): Promise<void> {
  // A wait that a reload cuts short is asked again of the new document.
  const held = await vi.waitFor(
    () =>
      session.run(`
    const end = Date.now() + ${timeout};
    while (Date.now() < end) {
      if (${condition}) return true;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return false;`),
    { timeout: timeout + 10_000, interval: 200 },
  );
  expect(held, condition).toBe(true);
}

const showsText = (text: string) => `document.body.innerText.includes(${JSON.stringify(text)})`;

/** The centre of the button with this label or accessible name, in view coordinates. */
async function buttonCentre(label: string): Promise<{ x: number; y: number }> {
  const centre = await session.run<{ x: number; y: number } | null>(
    `const button = [...document.querySelectorAll("button, [role=button]")].find(
       (b) => b.getAttribute("aria-label") === args[0] || b.textContent.trim() === args[0]);
     if (!button) return null;
     const r = button.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    label,
  );
  if (!centre) throw new Error(`no button "${label}"`);
  return centre;
}

async function clickButton(label: string): Promise<void> {
  const { x, y } = await buttonCentre(label);
  await session.mouse({ x, y });
}

/** Signs in with a stored token (as a returning user) and opens the account's one image. */
async function openImage(token: string): Promise<void> {
  await until(showsText("获取验证码"));
  await session.run(
    `localStorage.setItem(args[0], args[1]);
     localStorage.setItem(args[2], "0.2.7");
     setTimeout(() => location.reload(), 0);
     return null;`,
    SESSION_KEY,
    token,
    LAST_VERSION_KEY,
  );
  // Signed in: the workspace under the welcome dialog of the new start.
  await until(`${showsText("我已了解，开始使用")} && ${showsText("导入图片")}`);
  await clickButton("我已了解，开始使用");
  await until(`!${showsText("我已了解，开始使用")}`);
  await clickButton("历史");
  await until(showsText("查看记录"));
  await clickButton("查看记录");
  await until(showsText(`2000 × 1500 · 0 个标注`));
}

/** Uploads the blobs picture for a new account, opens it and lets the service recognise it. */
async function openRecognisedBlobs(): Promise<void> {
  const token = await signIn(standIn());
  await upload(standIn(), token, rectanglesPng(IMAGE.width, IMAGE.height, BLOBS), "blobs.png");
  await openImage(token);
  await clickButton("开始识别");
  await until(showsText(`2000 × 1500 · 13 个标注`));
}

/** The stage's frame in the view and the view of the image in it, fitted as at opening. */
async function stageView() {
  const frame = await session.run<{ x: number; y: number; width: number; height: number }>(
    `const r = document.querySelector("[data-testid=image-stage]").getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height };`,
  );
  const scale = Math.min((frame.width - 24) / IMAGE.width, (frame.height - 24) / IMAGE.height);
  return {
    at: (x: number, y: number) => ({ x: frame.x + 12 + x * scale, y: frame.y + 12 + y * scale }),
  };
}

/** Whether the window shows the image's dark blob at this view point (not the stage's grey). */
async function showsBlobAt(point: { x: number; y: number }): Promise<boolean> {
  const png = PNG.sync.read(await session.screenshot());
  const i = (Math.round(point.y) * png.width + Math.round(point.x)) * 4;
  const pixel = [png.data[i], png.data[i + 1], png.data[i + 2]];
  if (pixel.every((v, k) => Math.abs(v - STAGE_GREY[k]) <= 4)) return false;
  return pixel.every((v) => v < 120);
}

describe("the image stage in the program's window", () => {
  it("still shows the image after a visit to another page", async () => {
    await openRecognisedBlobs();
    const view = await stageView();
    const blob = BLOBS[6];
    const inside = view.at(blob.x + blob.w / 2, blob.y + blob.h / 2);
    await session.mouse(inside); // selects the box
    const other = BLOBS[0];
    const seen = view.at(other.x + other.w / 2, other.y + other.h / 2);
    await vi.waitFor(async () => expect(await showsBlobAt(seen)).toBe(true), { timeout: 15_000 });

    for (const elsewhere of ["历史", "支持物种", "我的"]) {
      await clickButton(elsewhere);
      await clickButton("识别");
      await until(showsText(`2000 × 1500 · 13 个标注`));
      // Drawn again at once after coming back, not at the next zoom or click (a busy machine
      // may take a moment to show the page at all).
      await vi.waitFor(async () => expect(await showsBlobAt(seen), elsewhere).toBe(true), {
        timeout: 3_000,
      });
    }
  });
});

/** Closes the program's window as its close box does. */
async function pressCloseBox(): Promise<void> {
  await requestWindowClose(display.display, Number(await findWindow(display.display, TITLE)));
}

const endedStatus = async () =>
  (await vi.waitFor(() => session.ended(), { timeout: 30_000, interval: 100 })).status;

describe("closing the program's window", () => {
  it("ends at once with status 0 when nothing is unsaved", async () => {
    await until(showsText("获取验证码"));
    await pressCloseBox();
    expect(await endedStatus()).toBe(0);
  });

  it("keeps the file an export was replacing, and nothing beside it, when closed during the write", async () => {
    await until(showsText("获取验证码"));
    const folder = join(home, "exports");
    await mkdir(folder);
    const target = join(folder, "42-records.json");
    const chosen = session.run(
      `return window.__SHELL_INTERNALS__.invoke("plugin:dialog|save", { options: { defaultPath: "42-records.json" } });`,
    );
    await answerSaveDialog(display.display, target);
    expect(await chosen).toBe(target);
    await writeFile(target, "former export");

    // A large write, still on its way when the window closes.
    await session.run(
      `const bytes = new Uint8Array(args[1]).fill(7);
       void window.__SHELL_INTERNALS__.invoke("plugin:fs|write_file", bytes, {
         headers: { path: encodeURIComponent(args[0]), options: "undefined" },
       }).catch(() => {});
       return null;`,
      target,
      256 * 1024 * 1024,
    );
    await vi.waitFor(
      async () => expect((await readdir(folder)).some((name) => name.endsWith(".part"))).toBe(true),
      { timeout: 30_000, interval: 10 },
    );
    await pressCloseBox();
    expect(await endedStatus()).toBe(0);
    expect(await readdir(folder)).toEqual(["42-records.json"]);
    expect(await readFile(target, "utf8")).toBe("former export");
  });

  it("asks before unsaved corrections are given up, and keeps the window when told so", async () => {
    await openRecognisedBlobs();
    // A box moved with the mouse: a correction that is not saved yet.
    const view = await stageView();
    const blob = BLOBS[0];
    const from = view.at(blob.x + blob.w / 2, blob.y + blob.h / 2);
    const steps = [1, 2, 3, 4].map((k) => ({ x: from.x + k * 10, y: from.y + k * 5 }));
    await session.mouse(from, ...steps);
    await until(showsText("有未保存修改"));

    await pressCloseBox();
    const question = await findWindow(display.display, QUESTION);
    await pressKeys(display.display, question, "Escape");
    await vi.waitFor(async () => expect(await windowShows(display.display, QUESTION)).toBe(false), {
      timeout: 15_000,
    });
    // Still running, the correction still there.
    await until(showsText("有未保存修改"));

    await pressCloseBox();
    // The default button keeps the window; the one before it gives the work up.
    await pressKeys(
      display.display,
      await findWindow(display.display, QUESTION),
      "shift+Tab",
      "space",
    );
    expect(await endedStatus()).toBe(0);
  });
});
