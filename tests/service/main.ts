// Starts the stand-in recognition service from the command line:
//   npx tsx tests/service/main.ts [--host 127.0.0.1] [--http-port 8787] [--https-port 8788]
//                                 [--allow-origin ORIGIN]... [--control-key-file FILE]
// A port of 0 takes a free one. Text-message codes are printed on this console. With a control
// key (read from a file, so it shows in no process list) the test-control paths are open to
// callers that present it, e.g. to set the update manifest from a suite in another process.
import { readFile } from "node:fs/promises";
import { parseArgs } from "node:util";
import { startService } from "./service.ts";

const { values } = parseArgs({
  options: {
    host: { type: "string", default: "127.0.0.1" },
    "http-port": { type: "string", default: "8787" },
    "https-port": { type: "string", default: "8788" },
    "allow-origin": { type: "string", multiple: true, default: [] },
    "control-key-file": { type: "string" },
  },
});

let controlKey: string | undefined;
if (values["control-key-file"]) {
  controlKey = (await readFile(values["control-key-file"], "utf8")).trim();
  if (controlKey.length < 16) {
    console.error("the control key must hold at least 16 characters");
    process.exit(2);
  }
}

function port(text: string, flag: string): number {
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0 || value > 65535) {
    console.error(`--${flag} must be a port number (0 for a free port), got ${text}`);
    process.exit(2);
  }
  return value;
}

const service = await startService({
  host: values.host,
  httpPort: port(values["http-port"], "http-port"),
  httpsPort: port(values["https-port"], "https-port"),
  allowedOrigins: values["allow-origin"],
  controlKey,
}).catch((error: unknown) => {
  console.error(
    `stand-in service failed to start: ${error instanceof Error ? error.message : String(error)}`,
  );
  process.exit(1);
});

console.log(`stand-in service: HTTP  ${service.httpOrigin}`);
console.log(
  `stand-in service: HTTPS ${service.httpsOrigin} (certificate ${service.certificatePath})`,
);
console.log(
  "stand-in service: sign in with any 11-digit number beginning with 1; the code is printed here.",
);

let stopping = false;
const stop = () => {
  if (stopping) return;
  stopping = true;
  void service.stop().then(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
