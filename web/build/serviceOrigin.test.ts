// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DEFAULT_SERVICE_ORIGIN, serviceOrigin } from "./serviceOrigin";

describe("serviceOrigin", () => {
  it.each([
    [undefined, DEFAULT_SERVICE_ORIGIN],
    ["  ", DEFAULT_SERVICE_ORIGIN],
    ["https://api.example.test", "https://api.example.test"],
    ["https://api.example.test/", "https://api.example.test"],
    ["http://127.0.0.1:9000", "http://127.0.0.1:9000"],
  ])("%s → %s", (value, expected) => {
    expect(serviceOrigin({ SERVICE_ORIGIN: value })).toBe(expected);
  });

  it.each(["https://api.example.test/v1", "https://api.example.test/?x=1", "not a url"])(
    "refuses %s",
    (value) => {
      expect(() => serviceOrigin({ SERVICE_ORIGIN: value })).toThrow();
    },
  );
});
