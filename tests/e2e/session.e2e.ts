import type { Locator, Page } from "playwright-core";
import { freshPhone } from "../service/testing.ts";
import { describe, expect, it } from "vitest";
import {
  closeWelcome,
  LAST_VERSION_KEY,
  sharedBrowser,
  maskedPhone,
  navigate,
  openApp,
  openSignedIn,
  sentCode,
  serviceCall,
  signInByCode,
  storedToken,
} from "./harness.ts";

const browser = sharedBrowser();

const lastVersion = (page: Page) =>
  page.evaluate((key) => localStorage.getItem(key), LAST_VERSION_KEY);

describe("start of the app", () => {
  it("shows the welcome dialog over the sign-in page, then what's new once per version", async () => {
    const { context, page } = await openApp(browser(), { firstStartEver: true });
    try {
      const welcome = page.getByRole("dialog", { name: "欢迎使用澄禾显微AI" });
      await welcome.waitFor();
      expect(await welcome.textContent()).toContain("当前结果不用于直接出具正式检测报告。");

      // Neither Escape nor a click on the backdrop closes it: closing would record the version.
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 5);
      expect(await welcome.isVisible()).toBe(true);
      expect(await lastVersion(page)).toBeNull();

      await closeWelcome(page);
      const notes = page.getByRole("dialog", { name: "更新说明 · v0.2.7" });
      await notes.waitFor();
      expect(await notes.textContent()).toContain("• 新增 K-7.3 Sable");
      expect(await lastVersion(page)).toBe("0.2.7");
      await notes.getByRole("button", { name: "知道了" }).click();
      await notes.waitFor({ state: "hidden" });
      expect(await page.getByRole("heading", { name: "欢迎登录" }).isVisible()).toBe(true);

      // The next start shows the welcome dialog again, and nothing after it.
      await page.reload();
      await closeWelcome(page);
      expect(await page.getByRole("dialog").count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

/**
 * Whether a field's label floats on the top edge of its frame with a gap in the frame as wide as
 * the label, rather than resting inside the field; nothing while either is still moving.
 */
function labelFloats(page: Page, name: string): Promise<boolean | null> {
  return page.evaluate((name) => {
    const label = [...document.querySelectorAll("label")].find((l) => l.textContent === name)!;
    const input = document.getElementById(label.htmlFor)!;
    const legend = input.parentElement!.querySelector("fieldset legend")!;
    if (label.getAnimations().length > 0 || legend.getAnimations().length > 0) return null;
    const text = label.getBoundingClientRect();
    const top = input.getBoundingClientRect().top;
    const gap = legend.getBoundingClientRect().width;
    return Math.abs((text.top + text.bottom) / 2 - top) < 4 && gap > text.width;
  }, name);
}

describe("sign-in fields", () => {
  it("float their labels while focused or holding text", async () => {
    const { context, page } = await openApp(browser());
    try {
      await closeWelcome(page);
      const steps: [string, (field: Locator) => Promise<unknown>, boolean][] = [
        ["at rest", async () => {}, false],
        ["focused", (field) => field.focus(), true],
        ["typed in", (field) => field.fill("13"), true],
        ["left holding text", (field) => field.blur(), true],
        ["emptied while focused", (field) => field.fill(""), true],
        ["left empty", (field) => field.blur(), false],
      ];
      for (const name of ["手机号", "验证码"]) {
        for (const [state, act, floats] of steps) {
          await act(page.getByLabel(name, { exact: true }));
          await expect
            .poll(() => labelFloats(page, name), { message: `${name}, ${state}` })
            .toBe(floats);
        }
      }
    } finally {
      await context.close();
    }
  });
});

describe("sign-in and session", () => {
  it("signs in by the code the service sent and stays signed in across a reload", async () => {
    const { context, page } = await openApp(browser());
    try {
      await closeWelcome(page);
      const phone = await signInByCode(page);
      await navigate(page, "我的");
      await page.getByText(maskedPhone(phone)).waitFor();

      const token = await storedToken(page);
      const account = await serviceCall("GET", "/api/account", { token });
      expect(account.body).toMatchObject({ phone });

      // The stored token signs the account in again at the next start.
      await page.reload();
      await closeWelcome(page);
      await navigate(page, "我的");
      await page.getByText(maskedPhone(phone)).waitFor();
      expect(await page.getByRole("heading", { name: "欢迎登录" }).count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it("shows the service's refusal of a wrong code and keeps what was typed", async () => {
    const { context, page } = await openApp(browser());
    try {
      await closeWelcome(page);
      const phone = freshPhone();
      await page.getByLabel("手机号").fill(phone);
      await page.getByRole("button", { name: "获取验证码" }).click();
      await page.getByText("验证码已发送，5 分钟内有效").waitFor();
      const code = await sentCode(phone);
      const wrong = code.slice(0, 5) + String((Number(code[5]) + 1) % 10);

      await page.getByLabel("验证码").fill(wrong);
      await page.getByRole("checkbox", { name: "我已阅读并同意" }).check();
      await page.getByRole("button", { name: "登录", exact: true }).click();
      // A 401 under the sign-in paths is an ordinary failure shown on the page.
      await page.getByRole("alert").filter({ hasText: "验证码不正确" }).waitFor();
      expect(await page.getByLabel("手机号").inputValue()).toBe(phone);
      expect(await storedToken(page)).toBe("");

      await page.getByLabel("验证码").fill(code);
      await page.getByRole("button", { name: "登录", exact: true }).click();
      await page.getByRole("heading", { name: "欢迎登录" }).waitFor({ state: "detached" });
      expect(await storedToken(page)).not.toBe("");
    } finally {
      await context.close();
    }
  });

  it("returns to the sign-in page when the service answers 401, keeping the chosen page", async () => {
    const { context, page, token } = await openSignedIn(browser());
    try {
      expect(await storedToken(page)).toBe(token);
      // The session ends on the service's side; the next call the page makes is answered 401.
      expect((await serviceCall("POST", "/api/account/logout", { token })).status).toBe(204);
      await navigate(page, "支持物种");

      await page.getByRole("heading", { name: "欢迎登录" }).waitFor();
      expect(await storedToken(page)).toBe("");

      await signInByCode(page);
      await page.getByRole("heading", { name: "支持物种" }).waitFor();
    } finally {
      await context.close();
    }
  });
});
