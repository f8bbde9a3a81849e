/** The front end's version; the shell's package version is the same text. */
export const APP_VERSION = "0.2.7";

export const RELEASE_NOTES: readonly string[] = [
  "新增 K-7.3 Sable，默认支持 42 科、66 属、104 种的人工辅助候选",
  "保留 K-7.2 及明确选模偏好，补充两代模型的指标与评测口径说明",
];
