/**
 * Writes into the page document the font choice that web/frame/fonts.ts makes as the page runs
 * (Windows' own families on Windows, the generic family elsewhere), when the build is for a
 * program of a known platform ("windows" or "linux"): the first screen's still picture is laid out
 * before any script runs, and looking up absent families would cost that first layout dearly.
 * A build for no platform (a browser's) leaves the choice to the page.
 */
export function withFontChoice(html: string, platform: string | undefined): string {
  if (!platform || platform === "windows") return html;
  if (platform !== "linux") throw new Error(`the page is built for an unknown platform: ${platform}`);
  if (!/<html\b/.test(html)) throw new Error("the page document has no <html> element");
  return html.replace(/<html\b/, '<html class="generic-fonts"');
}
