// Sizes of the built front end, plain and Brotli (quality 11, as the shell embeds them).
// Usage: npx tsx bench/web/bundle-size.bench.ts [dist folder]
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, posix, relative } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { reportBudget } from "../budget.ts";

const FIRST_PAINT_PLAIN = 700_000;
const FIRST_PAINT_BROTLI = 200_000;
const ALL_EMBEDDED_BROTLI = 280_000;

const dist = process.argv[2] ?? "dist";

function files(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

const brotli = (bytes: Buffer) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const html = readFileSync(join(dist, "index.html"), "utf8");
const firstPaint = new Set(
  [...html.matchAll(/(?:src|href)="\/([^"]+\.(?:js|css))"/g)].map((m) => m[1]),
);
// A first-paint script's static imports (shared chunks) load before it runs, so they count too;
// dynamic `import()` chunks load later and do not.
const staticImport =
  /(?:\bimport|\bexport)\s*(?:[\w$*{},\s]*?\bfrom\s*)?["'`](\.\/[^"'`]+\.js)["'`]/g;
for (const key of firstPaint) {
  if (!key.endsWith(".js")) continue;
  const code = readFileSync(join(dist, key), "utf8");
  for (const [, path] of code.matchAll(staticImport)) {
    firstPaint.add(posix.join(posix.dirname(key), path));
  }
}

let total = 0;
let firstPlain = 0;
let firstBrotli = 0;
console.log("file".padEnd(44), "plain".padStart(10), "brotli".padStart(10));
for (const path of files(dist).sort()) {
  const key = relative(dist, path);
  const bytes = readFileSync(path);
  const compressed = brotli(bytes);
  total += compressed;
  if (firstPaint.has(key) && key.endsWith(".js")) {
    firstPlain += bytes.length;
    firstBrotli += compressed;
  }
  console.log(key.padEnd(44), String(bytes.length).padStart(10), String(compressed).padStart(10));
}
const verdict = (value: number, goal: number) =>
  `${value} (goal ≤ ${goal}: ${value <= goal ? "met" : "MISSED"})`;
console.log(`first-paint scripts plain:  ${verdict(firstPlain, FIRST_PAINT_PLAIN)}`);
console.log(`first-paint scripts brotli: ${verdict(firstBrotli, FIRST_PAINT_BROTLI)}`);
console.log(`all embedded files brotli:  ${verdict(total, ALL_EMBEDDED_BROTLI)}`);
const kb = { unit: "KB", digits: 1 };
reportBudget("first-paint scripts, plain", firstPlain / 1000, {
  ...kb,
  limit: FIRST_PAINT_PLAIN / 1000,
});
reportBudget("first-paint scripts, Brotli", firstBrotli / 1000, {
  ...kb,
  limit: FIRST_PAINT_BROTLI / 1000,
});
reportBudget("all embedded files, Brotli", total / 1000, {
  ...kb,
  limit: ALL_EMBEDDED_BROTLI / 1000,
});
