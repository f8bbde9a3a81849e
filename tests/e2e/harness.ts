// Helpers for the browser journeys: the addresses the global setup provides, Chromium, opening
// the app with a fresh profile, reading the code the stand-in "sent", and signing in.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, inject } from "vitest";
import {
  call,
  freshPhone,
  signIn,
  type Answer,
  type CallOptions,
  type ServiceAccess,
} from "../service/testing.ts";

export interface E2eContext {
  /** Origin serving the built front end. */
  appOrigin: string;
  /** The stand-in service the build talks to (its API_BASE_URL). */
  serviceOrigin: string;
  serviceHttpsOrigin: string;
  /** Key of the stand-in's test-control paths. */
  controlKey: string;
}

declare module "vitest" {
  export interface ProvidedContext {
    e2e: E2eContext;
  }
}

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH || "/usr/bin/chromium";
/** Headless mode is Playwright's own switch; these are the rest of the suite's flags. */
export const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

export const SESSION_KEY = "tavirel-session";
export const LAST_VERSION_KEY = "tavirel-last-version";

export function e2e(): E2eContext {
  return inject("e2e");
}

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: CHROMIUM_FLAGS });
}

/** One browser for a file's journeys: launched before the first, closed after the last. */
export function sharedBrowser(): () => Browser {
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });
  return () => {
    if (!browser) throw new Error("the browser has not been launched");
    return browser;
  };
}

export interface OpenOptions {
  /** Local storage to hold before the page's script first runs (e.g. a session token). */
  storage?: Record<string, string>;
  /**
   * Whether the what's-new dialog of this version still waits (a first start ever); by default
   * it counts as seen, so that closing the welcome dialog leaves the page free.
   */
  firstStartEver?: boolean;
  /** Prepares the fresh profile before the page loads (e.g. holds a service answer back). */
  prepare?: (context: BrowserContext) => Promise<unknown>;
}

export interface OpenApp {
  context: BrowserContext;
  page: Page;
}

/** Opens the app in a fresh browser profile; the welcome dialog is then showing. */
export async function openApp(browser: Browser, options: OpenOptions = {}): Promise<OpenApp> {
  const context = await browser.newContext({
    locale: "zh-CN",
    viewport: { width: 1400, height: 900 },
  });
  const storage: Record<string, string> = { ...options.storage };
  if (!options.firstStartEver) storage[LAST_VERSION_KEY] ??= await appVersion();
  if (Object.keys(storage).length > 0) {
    // Written once, before the first document of the origin runs, never again on reloads.
    await context.addInitScript(
      ({ origin, entries }: { origin: string; entries: Record<string, string> }) => {
        if (location.origin !== origin || sessionStorage.getItem("e2e-seeded")) return;
        sessionStorage.setItem("e2e-seeded", "1");
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      },
      { origin: e2e().appOrigin, entries: storage },
    );
  }
  await options.prepare?.(context);
  const page = await context.newPage();
  await page.goto(e2e().appOrigin);
  return { context, page };
}

async function appVersion(): Promise<string> {
  const { APP_VERSION } = await import("../../web/frame/version.ts");
  return APP_VERSION;
}

/** Closes the welcome dialog (shown at every start). */
export async function closeWelcome(page: Page): Promise<void> {
  const dialog = page.getByRole("dialog", { name: "欢迎使用澄禾显微AI" });
  await dialog.getByRole("button", { name: "我已了解，开始使用" }).click();
  await dialog.waitFor({ state: "hidden" });
}

/** A service call made from the test (not the page), e.g. to arrange state. */
export function serviceCall(
  method: string,
  path: string,
  options: CallOptions = {},
): Promise<Answer> {
  return call(e2e().serviceOrigin, method, path, options);
}

/** The code the stand-in last "sent" to the phone. */
export async function sentCode(phone: string): Promise<string> {
  const answer = await serviceCall("GET", `/__control/code?phone=${phone}`, {
    headers: { "x-control-key": e2e().controlKey },
  });
  const code = (answer.body as { code?: string } | null)?.code;
  if (!code) throw new Error(`the stand-in sent no code to ${phone}`);
  return code;
}

/** Sets what the stand-in's update endpoint answers (null: no update, 204). */
export async function setUpdateManifest(manifest: unknown, status?: number): Promise<void> {
  const answer = await serviceCall("PUT", "/__control/update", {
    headers: { "x-control-key": e2e().controlKey },
    json: { manifest, status },
  });
  if (answer.status !== 204) throw new Error(`setting the manifest failed: ${answer.status}`);
}

/** The stand-in the build talks to, for the sign-in and upload helpers of its own tests. */
export function standIn(): ServiceAccess {
  return { origin: e2e().serviceOrigin, sentCode };
}

/** Signs in on the sign-in page by text-message code; resolves once the pages are shown. */
export async function signInByCode(page: Page, phone = freshPhone()): Promise<string> {
  await page.getByLabel("手机号").fill(phone);
  await page.getByRole("button", { name: "获取验证码" }).click();
  await page.getByText("验证码已发送，5 分钟内有效").waitFor();
  await page.getByLabel("验证码").fill(await sentCode(phone));
  await page.getByRole("checkbox", { name: "我已阅读并同意" }).check();
  await page.getByRole("button", { name: "登录", exact: true }).click();
  await page.getByRole("heading", { name: "欢迎登录" }).waitFor({ state: "detached" });
  return phone;
}

export interface SignedInApp extends OpenApp {
  phone: string;
  token: string;
}

/**
 * Opens the app already signed in (a token stored before the first start) with the welcome
 * dialog closed: the starting point of journeys that are not about signing in.
 */
export async function openSignedIn(
  browser: Browser,
  phone = freshPhone(),
  options: Omit<OpenOptions, "storage"> = {},
): Promise<SignedInApp> {
  const token = await signIn(standIn(), phone);
  const app = await openApp(browser, { ...options, storage: { [SESSION_KEY]: token } });
  await closeWelcome(app.page);
  await app.page.getByRole("navigation", { name: "主导航" }).waitFor();
  return { ...app, phone, token };
}

/** Chooses a page in the sidebar by its label ("识别", "历史", "支持物种", "显微镜", "我的"). */
export async function navigate(page: Page, label: string): Promise<void> {
  await page
    .getByRole("navigation", { name: "主导航" })
    .getByRole("button", { name: label })
    .click();
}

/** The account panel's form of a phone number: first three, " **** ", last four. */
export function maskedPhone(phone: string): string {
  return `${phone.slice(0, 3)} **** ${phone.slice(-4)}`;
}

/** The page's stored session token ("" when none). */
export function storedToken(page: Page): Promise<string> {
  return page.evaluate((key) => localStorage.getItem(key) ?? "", SESSION_KEY);
}
