// Replaced by the bridge's file-writing module.
export function writeFile(_path: string, _data: Uint8Array): Promise<void> {
  return Promise.reject("host bridge not available");
}
