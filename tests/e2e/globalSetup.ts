// Starts the stand-in service on free ports, builds the front end against it once, and serves
// the build on its own local origin (so every service call is cross-origin, as in the program).
import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import type { TestProject } from "vitest/node";
import { startService } from "../service/service.ts";
import type { E2eContext } from "./harness.ts";
import { serveFolder } from "./staticServer.ts";

const run = promisify(execFile);
const root = fileURLToPath(new URL("../..", import.meta.url));

export default async function setup(project: TestProject) {
  const controlKey = randomBytes(24).toString("hex");
  const service = await startService({ controlKey, log: () => undefined });
  const outDir = await mkdtemp(join(tmpdir(), "e2e-front-end-"));
  try {
    await run("npx", ["vite", "build", "--logLevel", "error"], {
      cwd: root,
      // Vitest sets NODE_ENV=test, which would give React's development build.
      env: {
        ...process.env,
        NODE_ENV: "production",
        SERVICE_ORIGIN: service.httpOrigin,
        FRONTEND_OUT_DIR: outDir,
      },
      maxBuffer: 64 * 1024 * 1024,
    });
  } catch (error) {
    await service.stop();
    await rm(outDir, { recursive: true, force: true });
    throw error;
  }
  const page = await serveFolder(outDir);
  const context: E2eContext = {
    appOrigin: page.origin,
    serviceOrigin: service.httpOrigin,
    serviceHttpsOrigin: service.httpsOrigin,
    controlKey,
  };
  project.provide("e2e", context);
  return async () => {
    await page.close();
    await service.stop();
    await rm(outDir, { recursive: true, force: true });
  };
}
