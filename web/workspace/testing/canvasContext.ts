// jsdom draws nothing: a 2-D context whose drawing calls do nothing lets the canvas library run.

import { vi } from "vitest";

const DRAWING_CALLS = new Set(
  "save restore scale rotate translate transform setTransform resetTransform clearRect fillRect strokeRect beginPath closePath moveTo lineTo bezierCurveTo quadraticCurveTo arc arcTo ellipse rect roundRect fill stroke clip drawImage putImageData setLineDash fillText strokeText".split(
    " ",
  ),
);

function quietContext(canvas: HTMLCanvasElement): unknown {
  const state: Record<string | symbol, unknown> = {
    canvas,
    getLineDash: () => [],
    measureText: () => ({ width: 0 }),
    isPointInPath: () => false,
    getImageData: (_x: number, _y: number, w: number, h: number) => ({
      data: new Uint8ClampedArray(Math.max(1, w * h) * 4),
    }),
    createImageData: (w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4) }),
    createLinearGradient: () => ({ addColorStop: () => undefined }),
    createRadialGradient: () => ({ addColorStop: () => undefined }),
    createPattern: () => ({}),
  };
  return new Proxy(state, {
    get: (target, key) =>
      key in target ? target[key] : DRAWING_CALLS.has(String(key)) ? () => undefined : undefined,
    set: (target, key, value) => {
      target[key] = value;
      return true;
    },
  });
}

/** Gives every canvas the quiet context; the spy ends with the test (restoreMocks). */
export function stubCanvasContext(): void {
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (
    this: HTMLCanvasElement,
  ) {
    return quietContext(this) as RenderingContext;
  });
}
