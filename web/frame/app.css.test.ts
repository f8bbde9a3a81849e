// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./app.css", import.meta.url), "utf8");

/** The declarations in force for `selector` at a viewport width, later rules winning. */
function declarationsAt(width: number, selector: string): Record<string, string> {
  const result: Record<string, string> = {};
  const apply = (block: string) => {
    for (const [, selectors, body] of block.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
      if (!selectors.split(",").some((s) => s.trim() === selector)) continue;
      for (const decl of body.split(";")) {
        const [name, ...value] = decl.split(":");
        if (name.trim()) result[name.trim()] = value.join(":").trim();
      }
    }
  };
  const mediaPattern = /@media\s*\(([^)]*)\)\s*\{((?:[^{}]*\{[^{}]*\})*)\s*\}/g;
  apply(css.replace(mediaPattern, ""));
  for (const [, condition, block] of css.matchAll(mediaPattern)) {
    const max = /max-width:\s*(\d+)px/.exec(condition);
    if (max && width <= Number(max[1])) apply(block);
  }
  return result;
}

describe("stylesheet breakpoints", () => {
  it.each([
    [1201, "minmax(0, 1fr) 340px"],
    [1200, "minmax(0, 1fr)"],
  ])("the workspace grid at %i px", (width, columns) => {
    expect(declarationsAt(width, ".workspace")["grid-template-columns"]).toBe(columns);
  });

  it.each([
    [801, "188px", "188px", undefined],
    [800, "84px", "84px", "none"],
  ])("the sidebar at %i px", (width, sidebar, margin, labels) => {
    expect(declarationsAt(width, ".sidebar").width).toBe(sidebar);
    expect(declarationsAt(width, ".main-content")["margin-left"]).toBe(margin);
    expect(declarationsAt(width, ".sidebar .nav-label").display).toBe(labels);
    expect(declarationsAt(width, ".sidebar > :last-child").display).toBe(labels);
  });

  it.each([
    [801, "36px", "40px 32px"],
    [800, "24px", "24px 16px"],
  ])("sign-in card and profile padding at %i px", (width, card, profile) => {
    expect(declarationsAt(width, ".login-card").padding).toBe(card);
    expect(declarationsAt(width, ".profile-page").padding).toBe(profile);
  });

  it("switches smooth scrolling off for reduced motion", () => {
    expect(css).toMatch(
      /@media \(prefers-reduced-motion: reduce\)\s*\{\s*\*\s*\{\s*scroll-behavior: auto !important;/,
    );
  });
});
