import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { withFontChoice } from "../build/pageFonts";
import { chooseFontFamily } from "./fonts";

const fonts = readFileSync(join(import.meta.dirname, "fonts.css"), "utf8");

describe("chooseFontFamily", () => {
  afterEach(() => {
    document.head.replaceChildren();
    document.documentElement.className = "";
  });

  it.each([
    {
      view: "the Windows program's view",
      platform: "windows",
      userAgent:
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0",
      family: '"Segoe UI","Microsoft YaHei",sans-serif',
    },
    {
      view: "the Linux program's view",
      platform: "linux",
      userAgent:
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15",
      family: "sans-serif",
    },
  ])("in $view, is $family, as the program's page document has it", (row) => {
    const { platform, userAgent, family } = row;
    const style = document.createElement("style");
    style.textContent = fonts;
    document.head.append(style);
    chooseFontFamily(document.documentElement, userAgent);
    const chosen = getComputedStyle(document.documentElement).getPropertyValue("--app-font");
    expect(chosen.trim()).toBe(family);

    // The document built for the platform has it before any script runs.
    const built = new DOMParser().parseFromString(
      withFontChoice('<!doctype html><html lang="zh-CN"><body></body></html>', platform),
      "text/html",
    );
    expect(built.documentElement.className).toBe(document.documentElement.className);
  });
});
