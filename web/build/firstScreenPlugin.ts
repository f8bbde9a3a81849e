import { createServer, type Plugin } from "vite";

const ROOT_ELEMENT = '<div id="root"></div>';

/**
 * Writes the first screen's still picture (web/frame/firstScreen.tsx) into the built page
 * document's root element. The picture is rendered by the same components the page draws, loaded
 * through a server of the build's own configuration without a browser.
 */
export function firstScreenPlugin(module: string): Plugin {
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
        return html.replace(ROOT_ELEMENT, `<div id="root">${firstScreenMarkup()}</div>`);
      } finally {
        await server.close();
      }
    },
  };
}
