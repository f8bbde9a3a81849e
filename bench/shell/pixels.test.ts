import { describe, expect, it } from "vitest";
import { showsContent } from "./pixels.ts";

const BLACK = 0x000000;
const WHITE = 0xffffff;
const TOOLKIT_GREY = 0xf6f5f4;
const TEAL = 0x006c75;
const PAGE_BACKGROUND = 0xf5f8f7;

/** A row of `width` pixels (ZPixmap, 4 bytes each) made of runs of colours. */
function row(...runs: [colour: number, count: number][]): Buffer {
  const pixels = runs.flatMap(([colour, count]) => Array<number>(count).fill(colour));
  const buffer = Buffer.alloc(pixels.length * 4);
  pixels.forEach((colour, i) => buffer.writeUInt32LE(colour, i * 4));
  return buffer;
}
const rows = (count: number, make: () => Buffer) => Array.from({ length: count }, make);

describe("showsContent", () => {
  it.each([
    ["the X server's black root", rows(15, () => row([BLACK, 200]))],
    [
      "the toolkit's grey painted over part of the black root",
      [...rows(14, () => row([BLACK, 200])), row([TOOLKIT_GREY, 200])],
    ],
    [
      "grey over most of the window, black rows left",
      [...rows(5, () => row([BLACK, 200])), ...rows(10, () => row([TOOLKIT_GREY, 200]))],
    ],
    ["the root pattern of black and white", rows(15, () => row([BLACK, 100], [WHITE, 100]))],
    ["too few pixels of another colour", rows(15, () => row([WHITE, 196], [TEAL, 4]))],
    [
      "the page's background painted over part of the toolkit's grey",
      [...rows(6, () => row([PAGE_BACKGROUND, 200])), ...rows(9, () => row([TOOLKIT_GREY, 200]))],
    ],
    [
      "the view's white over part of the toolkit's grey",
      [...rows(10, () => row([WHITE, 200])), ...rows(5, () => row([TOOLKIT_GREY, 200]))],
    ],
  ])("is false for %s", (_, sampled) => {
    expect(showsContent(sampled, new Set())).toBe(false);
  });

  it("is true for a page's element on its background, also before the page's own background", () => {
    expect(
      showsContent(
        rows(15, () => row([WHITE, 160], [TEAL, 40])),
        new Set(),
      ),
    ).toBe(true);
    expect(
      showsContent(
        rows(15, () => row([TOOLKIT_GREY, 160], [TEAL, 40])),
        new Set(),
      ),
    ).toBe(true);
  });

  it("counts a colour that once filled the window as blank", () => {
    const blank = new Set<number>();
    expect(
      showsContent(
        rows(15, () => row([TOOLKIT_GREY, 200])),
        blank,
      ),
    ).toBe(false);
    // Grey left beside an element on the page's background, in no row alone.
    const elementBesideGrey = rows(15, () => row([WHITE, 120], [TEAL, 40], [TOOLKIT_GREY, 40]));
    expect(showsContent(elementBesideGrey, blank)).toBe(true);
    const greyBesideWhite = rows(15, () => row([WHITE, 160], [TOOLKIT_GREY, 40]));
    expect(showsContent(greyBesideWhite, blank)).toBe(false);
    expect(showsContent(greyBesideWhite, new Set())).toBe(true);
  });
});
