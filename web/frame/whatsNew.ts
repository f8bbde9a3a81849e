import { APP_VERSION } from "./version";

export const LAST_VERSION_KEY = "tavirel-last-version";

/**
 * Decides, once the welcome dialog has closed, whether the what's-new dialog opens. The version is
 * stored at once, so the notes show once per version even when the program ends while they show.
 */
export function claimReleaseNotes(storage: Storage, version: string = APP_VERSION): boolean {
  if (storage.getItem(LAST_VERSION_KEY) === version) return false;
  storage.setItem(LAST_VERSION_KEY, version);
  return true;
}
