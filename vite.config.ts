import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { firstScreenPlugin } from "./web/build/firstScreenPlugin.ts";
import { serviceOrigin } from "./web/build/serviceOrigin.ts";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The page document lives in web/frame; dist/ keeps it at its root as index.html.
export default defineConfig({
  root: here("./web/frame"),
  publicDir: here("./web/public"),
  base: "/",
  plugins: [
    react(),
    // The program's build says which platform it is for; a browser's build names none.
    firstScreenPlugin(here("./web/frame/firstScreen.tsx"), process.env.PAGE_PLATFORM),
  ],
  define: {
    __SERVICE_ORIGIN__: JSON.stringify(serviceOrigin()),
  },
  build: {
    // A CMake build writes into its own build folder so parallel builds never share dist/.
    outDir: process.env.FRONTEND_OUT_DIR || here("./dist"),
    emptyOutDir: true,
    modulePreload: false,
    target: "es2022",
    chunkSizeWarningLimit: 1200,
  },
  server: { port: 5173, strictPort: false },
});
