// Updates through the desktop shell: the check, and the download and installation of a found
// update, which ends the program when it succeeds.
import { Channel, Resource, invoke } from "./core";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson: Record<string, unknown>;
}

export interface DownloadOptions {
  headers?: HeadersInit;
  timeout?: number;
}

function headerList(headers?: HeadersInit): [string, string][] | undefined {
  return headers ? Array.from(new Headers(headers).entries()) : undefined;
}

/** An update that the update endpoint offers; holds the shell's handle until `close`. */
export class PendingUpdate extends Resource {
  readonly available = true;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null | undefined;
  readonly body: string | null | undefined;
  readonly rawJson: Record<string, unknown>;
  #downloadedBytes: Resource | undefined;

  constructor(metadata: UpdateMetadata) {
    super(metadata.rid);
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  async download(
    onEvent?: (event: DownloadEvent) => void,
    options?: DownloadOptions,
  ): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    const rid = await invoke<number>("plugin:updater|download", {
      onEvent: channel,
      rid: this.rid,
      headers: headerList(options?.headers),
      timeout: options?.timeout,
    });
    this.#downloadedBytes = new Resource(rid);
  }

  async install(): Promise<void> {
    if (!this.#downloadedBytes) throw new Error("Update.install called before Update.download");
    await invoke("plugin:updater|install", {
      updateRid: this.rid,
      bytesRid: this.#downloadedBytes.rid,
    });
    this.#downloadedBytes = undefined;
  }

  /** On success the shell starts the installer and the program ends. */
  async downloadAndInstall(
    onEvent?: (event: DownloadEvent) => void,
    options?: DownloadOptions,
  ): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    await invoke("plugin:updater|download_and_install", {
      onEvent: channel,
      rid: this.rid,
      headers: headerList(options?.headers),
      timeout: options?.timeout,
    });
  }

  override async close(): Promise<void> {
    await this.#downloadedBytes?.close();
    this.#downloadedBytes = undefined;
    await super.close();
  }
}

/** The update that the endpoint offers, or null when there is none. */
export async function checkUpdate(): Promise<PendingUpdate | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  return metadata ? new PendingUpdate(metadata) : null;
}
