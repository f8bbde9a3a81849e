// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DEFAULT_SERVICE_ORIGIN, serviceOrigin } from "./serviceOrigin";

describe("serviceOrigin", () => {
  it.each([
    [undefined, DEFAULT_SERVICE_ORIGIN],
    ["", DEFAULT_SERVICE_ORIGIN],
    ["https://api.example.test", "https://api.example.test"],
    ["https://api.example.test/", "https://api.example.test"],
    ["http://127.0.0.1:9000", "http://127.0.0.1:9000"],
    ["https://[::1]:8443", "https://[::1]:8443"],
  ])("%s → %s", (value, expected) => {
    expect(serviceOrigin({ SERVICE_ORIGIN: value })).toBe(expected);
  });

  // The shell's build uses the text as written: each of these would leave the page calling one
  // origin while the policy and the update endpoint name another.
  it.each([
    "https://api.example.test/v1",
    "https://api.example.test/?x=1",
    "not a url",
    "  ",
    "https://api.example.test ",
    " https://api.example.test",
    "HTTPS://api.example.test",
    "https://API.example.test",
    "https://api.example.test:443",
    "https://例子.中国",
    "https://user@api.example.test",
  ])(
    "refuses %j",
    (value) => {
      expect(() => serviceOrigin({ SERVICE_ORIGIN: value })).toThrow();
    },
  );
});
