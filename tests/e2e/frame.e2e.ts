import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { CONTACT_TEXT, PROVIDER_NAME } from "../../web/service/legalDocuments.ts";
import {
  closeWelcome,
  LAST_VERSION_KEY,
  sharedBrowser,
  maskedPhone,
  navigate,
  openApp,
  serviceCall,
  signInByCode,
  storedToken,
} from "./harness.ts";

const browser = sharedBrowser();

/** Opens the app, runs the journey and always closes its profile. */
async function journey(
  run: (page: Page) => Promise<void>,
  options: Parameters<typeof openApp>[1] = {},
) {
  const { context, page } = await openApp(browser(), options);
  try {
    await run(page);
  } finally {
    await context.close();
  }
}

const sidebar = (page: Page) => page.getByRole("navigation", { name: "主导航" });
const signInHeading = (page: Page) => page.getByRole("heading", { name: "欢迎登录" });
const rootAlert = (page: Page) => page.locator("main").getByRole("alert");

async function signOut(page: Page) {
  await navigate(page, "我的");
  await page.getByRole("button", { name: "退出登录" }).click();
  await signInHeading(page).waitFor();
}

describe("first start and sign-in", () => {
  it("shows welcome, then what's new, then the sign-in page, and signs in by code", async () => {
    await journey(
      async (page) => {
        await page.getByRole("dialog", { name: "欢迎使用澄禾显微AI" }).waitFor();
        expect(await page.evaluate((key) => localStorage.getItem(key), LAST_VERSION_KEY)).toBe(
          null,
        );
        await closeWelcome(page);
        const notes = page.getByRole("dialog", { name: "更新说明 · v0.2.7" });
        await notes.waitFor();
        expect(await notes.getByText(/^• /).count()).toBe(2);
        await page.keyboard.press("Escape");
        await notes.waitFor({ state: "hidden" });
        await signInHeading(page).waitFor();

        await signInByCode(page);
        const entry = sidebar(page).getByRole("button", { name: "识别" });
        expect(await entry.getAttribute("aria-current")).toBe("page");
        expect(await storedToken(page)).not.toBe("");
      },
      { firstStartEver: true },
    );
  });
});

describe("leaving a session", () => {
  it("signs out on the service and returns to the sign-in page on the same page key", async () => {
    await journey(async (page) => {
      await closeWelcome(page);
      await signInByCode(page);
      const token = await storedToken(page);
      await signOut(page);
      expect(await storedToken(page)).toBe("");
      expect((await serviceCall("GET", "/api/account", { token })).status).toBe(401);

      await signInByCode(page);
      await page.getByRole("heading", { name: "我的" }).waitFor();
    });
  });

  it("drops a revoked token at the next start and shows the service's message", async () => {
    await journey(async (page) => {
      await closeWelcome(page);
      await signInByCode(page);
      const token = await storedToken(page);
      expect((await serviceCall("POST", "/api/account/logout", { token })).status).toBe(204);

      await page.reload();
      await closeWelcome(page);
      await signInHeading(page).waitFor();
      expect(await rootAlert(page).textContent()).toContain("登录已失效，请重新登录");
      expect(await storedToken(page)).toBe("");

      // "重试" asks again, now without a token, and is refused the same way.
      await rootAlert(page).getByRole("button", { name: "重试" }).click();
      await signInHeading(page).waitFor();
      expect(await rootAlert(page).textContent()).toContain("登录已失效，请重新登录");
    });
  });
});

describe("account panel", () => {
  it("changes the nickname, sets and changes the password, and signs in with it", async () => {
    await journey(async (page) => {
      await closeWelcome(page);
      const phone = await signInByCode(page);
      await navigate(page, "我的");
      await page.getByText(maskedPhone(phone)).waitFor();

      const save = page.getByRole("button", { name: "保存", exact: true });
      expect(await save.isDisabled()).toBe(true);
      await page.getByLabel("昵称").fill("显微观察员");
      await save.click();
      await page.getByText("个人信息已保存").waitFor();
      await page.getByRole("heading", { name: "显微观察员" }).waitFor();
      expect(await save.isDisabled()).toBe(true);

      // No password yet: only the new one is asked for.
      await page.getByRole("button", { name: "设置密码" }).click();
      const setDialog = page.getByRole("dialog", { name: "设置密码" });
      expect(await setDialog.getByLabel("原密码").count()).toBe(0);
      await setDialog.getByLabel("新密码（至少 8 个字符）").fill("slide-2026");
      await setDialog.getByRole("button", { name: "保存密码" }).click();
      await setDialog.waitFor({ state: "hidden" });
      await page.getByText("密码已更新").waitFor();

      // Now the old one is asked for; a wrong one keeps the dialog open with the message.
      await page.getByRole("button", { name: "修改密码" }).click();
      const changeDialog = page.getByRole("dialog", { name: "修改密码" });
      await changeDialog.getByLabel("原密码").fill("not-the-password");
      await changeDialog.getByLabel("新密码（至少 8 个字符）").fill("lens-2027!");
      await changeDialog.getByRole("button", { name: "保存密码" }).click();
      await changeDialog.getByText("原密码不正确").waitFor();
      await changeDialog.getByLabel("原密码").fill("slide-2026");
      await changeDialog.getByRole("button", { name: "保存密码" }).click();
      await changeDialog.waitFor({ state: "hidden" });

      await page.getByRole("button", { name: "退出登录" }).click();
      await signInHeading(page).waitFor();
      await page.getByRole("tab", { name: "密码登录" }).click();
      await page.getByLabel("手机号").fill(phone);
      await page.getByLabel("密码", { exact: true }).fill("lens-2027!");
      await page.getByRole("checkbox", { name: "我已阅读并同意" }).check();
      await page.getByRole("button", { name: "登录", exact: true }).click();
      await page.getByRole("heading", { name: "显微观察员" }).waitFor();
    });
  });
});

describe("legal documents", () => {
  it("opens both documents from the sign-in page and from 我的", async () => {
    await journey(async (page) => {
      await closeWelcome(page);
      await page.getByLabel("手机号").fill("13800000000");

      await page.getByRole("button", { name: "《用户协议》" }).click();
      const agreement = page.getByRole("dialog", { name: "澄禾显微AI用户服务协议" });
      await agreement.waitFor();
      expect(await agreement.getByRole("heading", { level: 3 }).count()).toBe(12);
      await agreement.getByText("版本：2026-11-11 · 生效日期：2026年11月11日").waitFor();
      await page.keyboard.press("Escape");
      await agreement.waitFor({ state: "hidden" });
      expect(await page.getByLabel("手机号").inputValue()).toBe("13800000000");
      expect(await page.getByRole("checkbox", { name: "我已阅读并同意" }).isChecked()).toBe(false);

      await page.getByRole("button", { name: "《隐私政策》" }).click();
      const policy = page.getByRole("dialog", { name: "澄禾显微AI隐私政策" });
      await policy.getByRole("button", { name: "关闭" }).click();
      await policy.waitFor({ state: "hidden" });

      await signInByCode(page);
      await navigate(page, "我的");
      await page.getByRole("button", { name: "隐私政策" }).click();
      await policy.waitFor();
      const contact = `个人信息处理者及服务提供方：${PROVIDER_NAME}。${CONTACT_TEXT}`;
      await policy.getByText(contact).waitFor();
      // The text wraps inside the dialog instead of widening it.
      const overflow = await policy
        .locator(".MuiDialogContent-root")
        .evaluate((element) => element.scrollWidth - element.clientWidth);
      expect(overflow).toBe(0);
      await page.mouse.click(5, 5);
      await policy.waitFor({ state: "hidden" });

      await page.getByRole("button", { name: "用户协议" }).click();
      await agreement.getByText(`服务提供方：${PROVIDER_NAME}。${CONTACT_TEXT}`).waitFor();
    });
  });
});

describe("narrow windows", () => {
  it("shows an 84 px icon column at 800 px whose entries still navigate", async () => {
    await journey(async (page) => {
      await closeWelcome(page);
      await signInByCode(page);
      await page.setViewportSize({ width: 801, height: 800 });
      expect((await sidebar(page).boundingBox())?.width).toBe(188);
      expect(await sidebar(page).getByText("支持物种").isVisible()).toBe(true);

      await page.setViewportSize({ width: 800, height: 800 });
      expect((await sidebar(page).boundingBox())?.width).toBe(84);
      expect(await sidebar(page).getByText("支持物种").isVisible()).toBe(false);
      expect(await sidebar(page).getByText("实验阶段版本").isVisible()).toBe(false);
      expect(await sidebar(page).getByText("澄禾显微AI").isVisible()).toBe(false);

      const pages: [string, string][] = [
        ["显微镜", "显微镜连接，敬请期待"],
        ["我的", "我的"],
      ];
      for (const [label, heading] of pages) {
        await sidebar(page).getByRole("button", { name: label }).click();
        await page.getByRole("heading", { name: heading, exact: true }).waitFor();
        const entry = sidebar(page).getByRole("button", { name: label });
        expect(await entry.getAttribute("aria-current")).toBe("page");
      }
      const main = await page.locator("main").boundingBox();
      expect(main?.x).toBe(84);
    });
  });
});
