// Replaced by the bridge's save-file dialog module.
export function saveFileDialog(_options: { defaultPath?: string }): Promise<string | null> {
  return Promise.reject("host bridge not available");
}
