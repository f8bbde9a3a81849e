import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { tmpdir } from "node:os";
import { join } from "node:path";

// A benchmark page (bench/web/<BENCH_PAGE>/main.tsx): the real components on synthetic data,
// built apart from the application into a temporary folder as one classic script, bench.js (no
// chunks, styles inside), so that the same script also runs when handed to the desktop
// program's page.
const page = process.env.BENCH_PAGE || "canvas";
export default defineConfig({
  root: fileURLToPath(new URL(`./${page}`, import.meta.url)),
  base: "/",
  plugins: [react()],
  logLevel: "warn",
  define: { __SERVICE_ORIGIN__: JSON.stringify("http://service.invalid") },
  build: {
    outDir: process.env.BENCH_PAGE_OUT_DIR || join(tmpdir(), `velmoc-${page}-bench`),
    emptyOutDir: true,
    target: "es2022",
    // BENCH_MINIFY=0 keeps the names readable in a profile.
    minify: process.env.BENCH_MINIFY !== "0",
    chunkSizeWarningLimit: 4000,
    rollupOptions: {
      input: fileURLToPath(new URL(`./${page}/main.tsx`, import.meta.url)),
      output: { format: "iife", codeSplitting: false, entryFileNames: "bench.js" },
    },
  },
});
