import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { ThemeProvider } from "@mui/material/styles";
import { render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { beforeAll, describe, expect, it } from "vitest";
import { CanvasStatusBar } from "../workspace/canvas/CanvasStatusBar";
import type { Region } from "../model/records";
import { ObjectSummary } from "../workspace/editor/ObjectSummary";
import { Sidebar } from "./Sidebar";
import { appTheme } from "./theme";

const box: Region = {
  id: "r1",
  taxon_id: null,
  bbox_xyxy: [0, 0, 10, 10],
  count_unit: "individual",
  flags: [],
};
const summary = <ObjectSummary items={[box]} taxa={[]} onSelect={() => {}} />;
const status = { image: null, regionCount: 0, busy: false, statusText: "已保存 · 版本 3" };

// The widget set's text element takes palette names of its own ("textSecondary", "warning"); a
// theme path such as "text.secondary" is silently ignored and leaves the text in the primary colour.
describe("text colours", () => {
  // Some texts take their colour from the stylesheet, which the page has from its start.
  beforeAll(() => {
    const styles = document.createElement("style");
    styles.textContent = readFileSync(resolve(process.cwd(), "web/frame/app.css"), "utf8");
    document.head.append(styles);
  });

  it.each<[string, ReactElement, string, string]>([
    [
      "the sidebar's footer",
      <Sidebar page="recognize" onNavigate={() => {}} />,
      "实验阶段版本",
      appTheme.palette.text.secondary,
    ],
    [
      "the canvas status line's size text",
      <CanvasStatusBar {...status} dirty={false} />,
      "支持照片和显微图像",
      appTheme.palette.text.secondary,
    ],
    [
      "the canvas status line, saved",
      <CanvasStatusBar {...status} dirty={false} />,
      "已保存 · 版本 3",
      appTheme.palette.text.secondary,
    ],
    [
      "the canvas status line, unsaved",
      <CanvasStatusBar {...status} dirty />,
      "已保存 · 版本 3",
      appTheme.palette.warning.main,
    ],
    ["a summary row's caption", summary, "暂无该层级评分", appTheme.palette.text.secondary],
  ])("draws %s in its colour", (_, element, text, colour) => {
    render(<ThemeProvider theme={appTheme}>{element}</ThemeProvider>);
    const probe = document.createElement("span");
    probe.style.color = colour;
    expect(getComputedStyle(screen.getByText(text)).color).toBe(probe.style.color);
  });
});
