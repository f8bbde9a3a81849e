// Browser journey through the synthetic scene dialog: the material load, the preselection, the
// order as sent, and the generated image opened in the workspace and listed in the history.
import { describe, expect, it } from "vitest";
import { sharedBrowser, navigate, openSignedIn } from "./harness.ts";

const browser = sharedBrowser();

// The stand-in's train materials approved for mixing, in library order: the first six.
const PRESELECTED = [
  "sp.brachionus-calyciflorus",
  "sp.brachionus-angularis",
  "sp.keratella-cochlearis",
  "sp.scenedesmus-obliquus",
  "sp.desmodesmus-communis",
  "sp.euglena-gracilis",
];

describe("a synthetic scene", () => {
  it("is ordered with the preselected materials and opened in the workspace", async () => {
    const { context, page } = await openSignedIn(browser());
    try {
      await page.getByText("从一张样本开始").waitFor();
      await page.getByRole("button", { name: "生成模拟图" }).click();
      const dialog = page.getByRole("dialog", { name: "随机显微模拟场景" });
      const submit = dialog.getByRole("button", { name: "生成并打开" });
      await submit.waitFor();
      await expect.poll(() => submit.isEnabled()).toBe(true);
      expect(await dialog.locator(".MuiChip-root").count()).toBe(PRESELECTED.length);
      expect(await dialog.getByLabel("对象数量").inputValue()).toBe("12");

      await dialog.getByRole("combobox", { name: "图像尺寸" }).click();
      await page.getByRole("option", { name: "1920 × 1080" }).click();
      await dialog.getByLabel("对象数量").fill("9");
      const seed = Number(await dialog.getByLabel("随机种子").inputValue());

      const [order] = await Promise.all([
        page.waitForRequest((r) => r.method() === "POST" && r.url().endsWith("/api/synthetic")),
        submit.click(),
      ]);
      expect(order.postDataJSON()).toEqual({
        mode: "stress",
        taxon_ids: PRESELECTED,
        instance_count: 9,
        width: 1920,
        height: 1080,
        seed,
        split: "train",
        imaging_group: "engineering-mixed-nonoptical",
      });
      expect(Number.isInteger(seed) && seed >= 0 && seed <= 4294967295).toBe(true);

      await dialog.waitFor({ state: "hidden" });
      await page.getByText("模拟图 · 内部测试，默认不进入实拍记录导出").waitFor();
      await page.getByText("已读取版本 0", { exact: true }).waitFor();
      await page.getByText(/^1920 × 1080 · \d+ 个标注$/).waitFor();

      const name = `synthetic-stress-1920x1080-${seed}.png`;
      await navigate(page, "历史");
      const card = page.locator(".history-grid > *").filter({ hasText: name });
      await card.getByText("1920 × 1080 · 已导入").waitFor();

      // Opening again draws a new seed but keeps the size and the count.
      await navigate(page, "识别");
      await page.getByRole("button", { name: "生成模拟图" }).click();
      await expect.poll(() => submit.isEnabled()).toBe(true);
      expect(await dialog.getByRole("combobox", { name: "图像尺寸" }).textContent()).toBe(
        "1920 × 1080",
      );
      expect(await dialog.getByLabel("对象数量").inputValue()).toBe("9");
      await dialog.getByRole("button", { name: "取消" }).click();
      await dialog.waitFor({ state: "hidden" });
    } finally {
      await context.close();
    }
  });
});
