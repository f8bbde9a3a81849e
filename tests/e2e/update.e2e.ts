// The desktop program updates itself: it checks the stand-in's HTTPS update endpoint at start,
// offers the new version once the welcome and what's-new dialogs are closed, and "安装更新"
// downloads the package, verifies its minisign signature (a key made here), unpacks it, starts
// the installer inside with the update switches, and ends with status 0.
//
// The program carries its update origin and public key from its build, so this suite builds it
// once with the test's values (incrementally, in build-e2e-update/), then drives it under Xvfb
// through WebKitWebDriver.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { cpus, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { crc32 } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startService, type RunningService } from "../service/service.ts";

const run = promisify(execFile);
const root = fileURLToPath(new URL("../..", import.meta.url));
const buildDir = join(root, "build-e2e-update");
const program = join(buildDir, "src/lib/velmoc-w");

/** A ZIP archive of stored (uncompressed) files. */
function storedZip(files: Record<string, string>): Buffer {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const [name, text] of Object.entries(files)) {
    const data = Buffer.from(text);
    const nameBytes = Buffer.from(name);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE((3 << 8) | 20, 4); // made on Unix
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE((0o100755 << 16) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(centrals.length / 2, 8);
  end.writeUInt16LE(centrals.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  await new Promise((resolve) => server.close(resolve));
  if (!address || typeof address === "string") throw new Error("no port");
  return address.port;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForFile(path: string, timeoutMs: number): Promise<string> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await readFile(path, "utf8");
    } catch (error) {
      if (Date.now() > end) throw error;
      await sleep(200);
    }
  }
}

/** A minimal WebDriver client for the few commands used here. */
class WebDriver {
  constructor(
    private readonly base: string,
    private session = "",
  ) {}

  private async command(method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json()) as { value: unknown };
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  async start(binary: string): Promise<void> {
    const value = (await this.command("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    })) as { sessionId: string };
    this.session = value.sessionId;
  }

  /**
   * Finds the enabled button whose text is `label`, waiting for it to appear; not one of the
   * first screen's still picture, which is inert until the page draws its own in its place.
   */
  async findButton(label: string, timeoutMs = 60_000): Promise<string> {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        const element = (await this.command("POST", `/session/${this.session}/element`, {
          using: "xpath",
          value: `//button[normalize-space(.)='${label}' and not(@disabled) and not(ancestor::*[@inert])]`,
        })) as Record<string, string>;
        return Object.values(element)[0];
      } catch (error) {
        if (Date.now() > end) throw error;
        await sleep(300);
      }
    }
  }

  async click(element: string): Promise<void> {
    await this.command("POST", `/session/${this.session}/element/${element}/click`, {});
  }

  /** Runs an async function body in the page and returns what it returns. */
  async run(body: string): Promise<unknown> {
    const script = `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done({ thrown: String(e) }));`;
    return this.command("POST", `/session/${this.session}/execute/async`, { script, args: [] });
  }

  async end(): Promise<void> {
    if (this.session)
      await this.command("DELETE", `/session/${this.session}`).catch(() => undefined);
  }
}

/**
 * In the page: a check, then a download of the found update with a channel of its own. Gives the
 * answer's member names, its text, and each progress message as text, in the order received.
 */
const CHECK_AND_DOWNLOAD = `
  const bridge = window.__SHELL_INTERNALS__;
  const answer = await bridge.invoke("plugin:updater|check", {});
  const messages = [];
  let received = 0;
  let count = -1;
  let ended;
  const finished = new Promise((resolve) => (ended = resolve));
  const channel = bridge.transformCallback((event) => {
    if ("end" in event) count = event.index;
    else {
      messages[event.index] = JSON.stringify(event.message);
      received++;
    }
    if (received === count) ended();
  });
  const bytes = await bridge.invoke("plugin:updater|download", {
    onEvent: "__CHANNEL__:" + channel,
    rid: answer.rid,
  });
  await finished;
  await bridge.invoke("plugin:resources|close", { rid: bytes });
  await bridge.invoke("plugin:resources|close", { rid: answer.rid });
  return { names: Object.keys(answer), rawJson: JSON.stringify(answer.rawJson), messages };`;

describe("self-update of the desktop program", () => {
  let service: RunningService;
  let work: string;
  let driverProcess: ChildProcess | undefined;
  let driver: WebDriver | undefined;
  let manifest: unknown;

  beforeAll(async () => {
    work = await mkdtemp(join(tmpdir(), "e2e-update-"));
    await run("minisign", [
      "-G",
      "-f",
      "-W",
      "-p",
      join(work, "key.pub"),
      "-s",
      join(work, "key.sec"),
    ]);
    const pubkey = (await readFile(join(work, "key.pub"))).toString("base64");
    service = await startService({ httpPort: 0, httpsPort: 0, log: () => undefined });

    const setup = '#!/bin/sh\nprintf \'%s\\n\' "$@" > "$UPDATE_RECORD"\n';
    const zip = storedZip({ "readme.txt": "更新包", "setup.exe": setup });
    await writeFile(join(work, "package.zip"), zip);
    await run("minisign", [
      "-S",
      "-s",
      join(work, "key.sec"),
      "-m",
      join(work, "package.zip"),
      "-x",
      join(work, "package.zip.minisig"),
      "-t",
      "timestamp:1765612800\tfile:package.zip\tversion:0.2.8",
    ]);
    const signature = (await readFile(join(work, "package.zip.minisig"))).toString("base64");
    service.setUpdateFile("velmoc-w_0.2.8_x64-setup.nsis.zip", zip);
    // Members deliberately out of alphabetical order: the page must see them as written.
    manifest = {
      version: "v0.2.8",
      notes: "识别更快\n导出更稳",
      pub_date: "2026-12-13T08:00:00Z",
      platforms: {
        "windows-x86_64-nsis": {
          url: `${service.httpsOrigin}/updates/velmoc-w_0.2.8_x64-setup.nsis.zip`,
          signature,
        },
      },
    };
    service.setUpdateManifest(manifest);

    await run(
      "cmake",
      [
        "-S",
        root,
        "-B",
        buildDir,
        "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
        "-DSHELL_BUILD_TESTS=OFF",
        "-DSHELL_BUILD_BENCHMARKS=OFF",
        `-DSHELL_UPDATE_ORIGIN=${service.httpsOrigin}`,
        `-DSHELL_UPDATE_PUBKEY=${pubkey}`,
      ],
      { maxBuffer: 64 * 1024 * 1024 },
    );
    await run("cmake", ["--build", buildDir, "-j", String(cpus().length), "--target", "velmoc-w"], {
      maxBuffer: 256 * 1024 * 1024,
    });
  });

  afterAll(async () => {
    await driver?.end();
    if (driverProcess?.pid) {
      try {
        process.kill(-driverProcess.pid);
      } catch {
        // already gone
      }
    }
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  it("checks, offers, downloads, verifies, starts setup.exe with the update switches and exits 0", async () => {
    const temp = join(work, "tmp");
    await mkdir(temp);
    const wrapper = join(work, "program.sh");
    // WebKitWebDriver starts this; it runs the program and keeps its exit status.
    await writeFile(wrapper, '#!/bin/sh\n"$PROGRAM" "$@"\necho $? > "$STATUS_FILE"\n');
    await chmod(wrapper, 0o755);
    const port = await freePort();
    driverProcess = spawn("xvfb-run", ["-a", "WebKitWebDriver", `--port=${port}`], {
      detached: true,
      stdio: "ignore",
      env: {
        ...process.env,
        SHELL_WEBVIEW_AUTOMATION: "true",
        SSL_CERT_FILE: service.certificatePath,
        XDG_DATA_HOME: join(work, "data"),
        TMPDIR: temp,
        PROGRAM: program,
        STATUS_FILE: join(work, "status"),
        UPDATE_RECORD: join(work, "installer-arguments"),
      },
    });
    driver = new WebDriver(`http://127.0.0.1:${port}`);
    const end = Date.now() + 60_000;
    for (;;) {
      try {
        await driver.start(wrapper);
        break;
      } catch (error) {
        if (Date.now() > end) throw error;
        await sleep(500);
      }
    }

    // What the page receives: the record's members in their documented order, the endpoint's
    // answer in its own order, and each progress message as {event, data}.
    const seen = (await driver.run(CHECK_AND_DOWNLOAD)) as {
      names: string[];
      rawJson: string;
      messages: string[];
    };
    expect(seen.names).toEqual(["rid", "currentVersion", "version", "date", "body", "rawJson"]);
    expect(seen.rawJson).toBe(JSON.stringify(manifest));
    expect(seen.messages[0]).toMatch(
      /^\{"event":"Started","data":\{"contentLength":(\d+|null)\}\}$/,
    );
    expect(seen.messages.slice(1, -1).length).toBeGreaterThan(0);
    for (const message of seen.messages.slice(1, -1))
      expect(message).toMatch(/^\{"event":"Progress","data":\{"chunkLength":\d+\}\}$/);
    expect(seen.messages.at(-1)).toBe('{"event":"Finished"}');

    await driver.click(await driver.findButton("我已了解，开始使用"));
    await driver.click(await driver.findButton("知道了"));
    // The program ends as soon as the installer has started, often before the click's answer.
    await driver.click(await driver.findButton("安装更新")).catch(() => undefined);

    expect(await waitForFile(join(work, "installer-arguments"), 120_000)).toBe(
      "/P\n/UPDATE\n/R\n/ARGS\n",
    );
    expect((await waitForFile(join(work, "status"), 60_000)).trim()).toBe("0");
    const folders = (await readdir(temp)).filter((name) => name.includes("-updater-"));
    expect(folders).toHaveLength(1);
    expect(folders[0]).toMatch(/^澄禾显微AI-0\.2\.8-updater-[A-Za-z0-9]{6}$/);
    expect((await readdir(join(temp, folders[0]))).sort()).toEqual(["readme.txt", "setup.exe"]);
  });
});
