import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import { render } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { appTheme } from "./theme";

const baseline = readFileSync(join(import.meta.dirname, "baseline.css"), "utf8");

const squeeze = (text: string) =>
  text
    .trim()
    .replace(/\s+/g, " ")
    .replace(/\s*,\s*/g, ",");

/**
 * The rules of a stylesheet's text, each once, written alike whatever the spacing, comments and
 * order of the declarations: "[@media condition ]selector,selector{name:value;…}".
 */
function rulesOf(css: string): string[] {
  const rules = new Set<string>();
  const collect = (text: string, prefix: string) => {
    for (const [, selectors, body] of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
      const declarations = body
        .split(";")
        .filter((declaration) => declaration.trim())
        .map((declaration) => {
          const [name, ...value] = declaration.split(":");
          return `${name.trim()}:${squeeze(value.join(":"))}`;
        })
        .sort();
      rules.add(`${prefix}${squeeze(selectors)}{${declarations.join(";")}}`);
    }
  };
  const media = /@media([^{]+)\{((?:[^{}]*\{[^{}]*\})*)\s*\}/g;
  const plain = css.replace(/\/\*[\s\S]*?\*\//g, "");
  for (const [, condition, inner] of plain.matchAll(media)) {
    collect(inner, `@media ${squeeze(condition)} `);
  }
  collect(plain.replace(media, ""), "");
  return [...rules].sort();
}

describe("the stylesheet's baseline", () => {
  it("is the widget theme's baseline, rule for rule", () => {
    render(
      <ThemeProvider theme={appTheme}>
        <CssBaseline />
      </ThemeProvider>,
    );
    const generated = [...document.head.querySelectorAll("style")]
      .map((style) => style.textContent)
      .join("\n");
    expect(rulesOf(generated).length).toBeGreaterThan(0);
    expect(rulesOf(baseline)).toEqual(rulesOf(generated));
  });
});
