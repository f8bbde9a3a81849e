import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LegalDocumentDialog } from "./LegalDocumentDialog";
import { CONTACT_TEXT, PRIVACY_POLICY, PROVIDER_NAME, USER_AGREEMENT } from "./legalDocuments";

// Widget-heavy renders are slow on a loaded machine; this is a hang guard, not a speed check.
vi.setConfig({ testTimeout: 30_000 });

const AGREEMENT_SECTIONS: [string, number][] = [
  ["一、协议范围与适用方式", 2],
  ["二、账号注册、登录与安全", 3],
  ["三、服务内容和当前功能边界", 3],
  ["四、结果、数量与人工纠错", 3],
  ["五、上传资料及必要使用授权", 3],
  ["六、模拟场景和素材使用", 2],
  ["七、合理使用和禁止行为", 2],
  ["八、更新、网络与费用", 3],
  ["九、个人信息与保密", 2],
  ["十、服务调整、暂停与终止", 3],
  ["十一、责任承担", 2],
  ["十二、协议变更、适用法律与联系", 3],
];

const PRIVACY_SECTIONS: [string, number][] = [
  ["一、适用范围与处理者", 2],
  ["二、账号与身份验证信息", 3],
  ["三、图片、识别结果与纠错记录", 4],
  ["四、安全运行、日志与安装更新", 3],
  ["五、短信服务等第三方处理", 3],
  ["六、保存位置、期限与资料清理", 4],
  ["七、我们采取的安全措施", 3],
  ["八、查阅、复制和更正", 2],
  ["九、删除、注销与撤回同意", 3],
  ["十、未成年人信息", 2],
  ["十一、政策更新", 2],
  ["十二、联系我们与救济", 2],
];

describe("legal documents", () => {
  it.each([
    ["用户协议", USER_AGREEMENT, "澄禾显微AI用户服务协议", AGREEMENT_SECTIONS, 11, 2],
    ["隐私政策", PRIVACY_POLICY, "澄禾显微AI隐私政策", PRIVACY_SECTIONS, 11, 0],
  ])(
    "%s: titles, structure and the contact paragraph",
    (title, doc, docTitle, sections, at, index) => {
      expect(doc.title).toBe(docTitle);
      expect(doc.sections.map((s) => [s.title, s.paragraphs.length])).toEqual(sections);
      expect(doc.intro).toContain(PROVIDER_NAME);
      const prefix = title === "用户协议" ? "服务提供方：" : "个人信息处理者及服务提供方：";
      expect(doc.sections[at].paragraphs[index]).toBe(`${prefix}${PROVIDER_NAME}。${CONTACT_TEXT}`);
      const paragraphs = doc.sections.flatMap((s) => s.paragraphs);
      expect(new Set(paragraphs).size).toBe(paragraphs.length);
    },
  );

  it("names the provider in the privacy policy's first paragraph", () => {
    expect(PRIVACY_POLICY.sections[0].paragraphs[0]).toContain(PROVIDER_NAME);
  });
});

describe("LegalDocumentDialog", () => {
  it.each([
    ["用户协议", "澄禾显微AI用户服务协议", "一、协议范围与适用方式"],
    ["隐私政策", "澄禾显微AI隐私政策", "一、适用范围与处理者"],
    ["其他", "澄禾显微AI隐私政策", "一、适用范围与处理者"],
  ])("%s shows %s with its version line and 12 sections", (title, docTitle, firstSection) => {
    render(<LegalDocumentDialog title={title} onClose={vi.fn()} />);
    const dialog = screen.getByRole("dialog", { name: docTitle });
    expect(
      within(dialog).getByText("版本：2026-11-11 · 生效日期：2026年11月11日"),
    ).toBeInTheDocument();
    const headings = within(dialog).getAllByRole("heading", { level: 3 });
    expect(headings).toHaveLength(12);
    expect(headings[0]).toHaveTextContent(firstSection);
  });

  it("stays closed for the empty title", () => {
    render(<LegalDocumentDialog title="" onClose={vi.fn()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes by 关闭, Escape and the backdrop, all through onClose", () => {
    const onClose = vi.fn();
    render(<LegalDocumentDialog title="用户协议" onClose={onClose} />);
    const dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "关闭" }));
    fireEvent.keyDown(dialog, { key: "Escape" });
    const container = dialog.closest(".MuiDialog-container")!;
    fireEvent.mouseDown(container);
    fireEvent.click(container);
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it("keeps showing the closing document while it fades out", async () => {
    const { rerender } = render(<LegalDocumentDialog title="用户协议" onClose={vi.fn()} />);
    rerender(<LegalDocumentDialog title="" onClose={vi.fn()} />);
    expect(screen.queryByText("澄禾显微AI隐私政策")).toBeNull();
    await waitFor(() => expect(screen.queryByRole("dialog", { hidden: true })).toBeNull());
  });
});
