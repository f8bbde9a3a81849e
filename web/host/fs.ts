// Writing a file through the desktop shell; only a path that the save dialog returned in this
// run may be written.
import { invoke } from "./core";

export interface WriteFileOptions {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
  mode?: number;
}

export async function writeFile(
  path: string | URL,
  data: Uint8Array,
  options?: WriteFileOptions,
): Promise<void> {
  if (path instanceof URL && path.protocol !== "file:") {
    throw new TypeError("Must be a file URL.");
  }
  await invoke<null>("plugin:fs|write_file", data, {
    headers: {
      path: encodeURIComponent(path instanceof URL ? path.toString() : path),
      options: String(JSON.stringify(options)),
    },
  });
}
