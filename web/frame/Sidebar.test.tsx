import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { PageKey } from "../model/pageKey";
import { Sidebar } from "./Sidebar";

function renderSidebar(page: PageKey = "recognize") {
  const onNavigate = vi.fn();
  render(<Sidebar page={page} onNavigate={onNavigate} />);
  const nav = screen.getByRole("navigation", { name: "主导航" });
  return { onNavigate, entries: within(nav).getAllByRole("button") };
}

describe("sidebar", () => {
  it("lists the five pages in order and marks only the current one", () => {
    const { entries } = renderSidebar("species");
    expect(entries.map((entry) => entry.getAttribute("aria-label"))).toEqual([
      "识别",
      "历史",
      "支持物种",
      "显微镜",
      "我的",
    ]);
    expect(entries.map((entry) => entry.getAttribute("aria-current"))).toEqual([
      null,
      null,
      "page",
      null,
      null,
    ]);
  });

  it.each([
    ["Enter", "{Enter}"],
    ["Space", " "],
  ])("is reached by Tab and chooses a page with %s", async (_, key) => {
    const { onNavigate, entries } = renderSidebar();
    const user = userEvent.setup();
    await user.tab();
    await user.tab();
    await user.tab();
    expect(entries[2]).toHaveFocus();
    await user.keyboard(key);
    expect(onNavigate).toHaveBeenCalledExactlyOnceWith("species");
  });

  it("chooses the current page again when it is clicked", async () => {
    const { onNavigate, entries } = renderSidebar("me");
    await userEvent.setup().click(entries[4]);
    expect(onNavigate).toHaveBeenCalledExactlyOnceWith("me");
  });
});
