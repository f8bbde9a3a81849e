import { createServer, type Plugin } from "vite";
import { withFontChoice } from "./pageFonts.ts";

const ROOT_ELEMENT = '<div id="root"></div>';

/**
 * Writes the first screen's still picture (web/frame/firstScreen.tsx) into the built page
 * document's root element. The picture is rendered by the same components the page draws, loaded
 * through a server of the build's own configuration without a browser. For a program of a known
 * `platform`, the document also carries the page's font choice from the start.
 */
export function firstScreenPlugin(module: string, platform: string | undefined): Plugin {
  let configFile: string | undefined;
  return {
    name: "first-screen",
    apply: "build",
    configResolved(config) {
      configFile = config.configFile;
    },
    async transformIndexHtml(html) {
      if (!html.includes(ROOT_ELEMENT)) throw new Error(`the page document has no ${ROOT_ELEMENT}`);
      const server = await createServer({
        configFile,
        server: { middlewareMode: true, hmr: false, ws: false },
        appType: "custom",
        logLevel: "error",
      });
      try {
        const { firstScreenMarkup } = (await server.ssrLoadModule(module)) as {
          firstScreenMarkup: () => string;
        };
        const page = html.replace(ROOT_ELEMENT, `<div id="root">${firstScreenMarkup()}</div>`);
        return withFontChoice(page, platform);
      } finally {
        await server.close();
      }
    },
  };
}
