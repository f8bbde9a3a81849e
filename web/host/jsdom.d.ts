// The part of jsdom that the tests of the injected scripts use (the package has no types).
declare module "jsdom" {
  export class JSDOM {
    constructor(
      html?: string,
      options?: { runScripts?: "dangerously" | "outside-only"; url?: string },
    );
    readonly window: Window & typeof globalThis;
  }
}
