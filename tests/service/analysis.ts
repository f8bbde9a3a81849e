// Candidate regions by image analysis: luminance, a threshold around the background level (the
// median, with a margin from its spread), then 8-connected components of the pixels beyond it.
import type { Pixels } from "./pixels.ts";

export interface Blob {
  bbox_xyxy: [number, number, number, number];
  /** Pixels of the component (in analysis pixels, before scaling back). */
  area: number;
  score: number;
}

export interface AnalysisOptions {
  /** Largest number of pixels analysed; bigger images are sampled on a coarser grid. */
  maxPixels?: number;
  /** At most this many blobs are returned, the largest first. */
  maxBlobs?: number;
}

/** Smallest difference from the background's luminance that counts as an object. */
const MIN_CONTRAST = 24;

function luminanceGrid(pixels: Pixels, step: number) {
  const gridWidth = Math.ceil(pixels.width / step);
  const gridHeight = Math.ceil(pixels.height / step);
  const luma = new Uint8Array(gridWidth * gridHeight);
  const { data, width } = pixels;
  for (let gy = 0; gy < gridHeight; gy += 1) {
    for (let gx = 0; gx < gridWidth; gx += 1) {
      const s = (gy * step * width + gx * step) * 4;
      const alpha = data[s + 3] / 255;
      // Transparent pixels read as white paper.
      const y = 0.299 * data[s] + 0.587 * data[s + 1] + 0.114 * data[s + 2];
      luma[gy * gridWidth + gx] = Math.round(y * alpha + 255 * (1 - alpha));
    }
  }
  return { luma, gridWidth, gridHeight };
}

/** The background level (median) and how far a pixel must stray from it to be an object. */
function backgroundModel(luma: Uint8Array): { background: number; reach: number } {
  const histogram = new Float64Array(256);
  for (const value of luma) histogram[value] += 1;
  const half = luma.length / 2;
  const medianOf = (counts: Float64Array) => {
    let seen = 0;
    for (let i = 0; i < counts.length; i += 1) {
      seen += counts[i];
      if (seen >= half) return i;
    }
    return counts.length - 1;
  };
  const background = medianOf(histogram);
  const deviations = new Float64Array(256);
  for (let i = 0; i < 256; i += 1) deviations[Math.abs(i - background)] += histogram[i];
  // 1.4826 × MAD estimates the standard deviation of the background's own variation.
  const spread = 1.4826 * medianOf(deviations);
  return { background, reach: Math.max(MIN_CONTRAST, 6 * spread) };
}

export function findBlobs(pixels: Pixels, options: AnalysisOptions = {}): Blob[] {
  const maxPixels = options.maxPixels ?? 4_000_000;
  const maxBlobs = options.maxBlobs ?? 5000;
  const step = Math.max(1, Math.ceil(Math.sqrt((pixels.width * pixels.height) / maxPixels)));
  const { luma, gridWidth, gridHeight } = luminanceGrid(pixels, step);
  const { background, reach } = backgroundModel(luma);
  const isObject = (value: number) => Math.abs(value - background) > reach;

  const total = gridWidth * gridHeight;
  const minArea = Math.max(4, Math.round(total * 2e-5));
  const label = new Int32Array(total);
  const stack = new Int32Array(total);
  const blobs: Blob[] = [];
  for (let start = 0; start < total; start += 1) {
    if (label[start] !== 0 || !isObject(luma[start])) continue;
    let top = 0;
    stack[top++] = start;
    label[start] = 1;
    let area = 0;
    let lumaSum = 0;
    let x1 = gridWidth;
    let y1 = gridHeight;
    let x2 = -1;
    let y2 = -1;
    while (top > 0) {
      const index = stack[--top];
      const x = index % gridWidth;
      const y = (index - x) / gridWidth;
      area += 1;
      lumaSum += luma[index];
      if (x < x1) x1 = x;
      if (x > x2) x2 = x;
      if (y < y1) y1 = y;
      if (y > y2) y2 = y;
      for (let dy = -1; dy <= 1; dy += 1) {
        const ny = y + dy;
        if (ny < 0 || ny >= gridHeight) continue;
        for (let dx = -1; dx <= 1; dx += 1) {
          const nx = x + dx;
          if ((dx === 0 && dy === 0) || nx < 0 || nx >= gridWidth) continue;
          const neighbour = ny * gridWidth + nx;
          if (label[neighbour] === 0 && isObject(luma[neighbour])) {
            label[neighbour] = 1;
            stack[top++] = neighbour;
          }
        }
      }
    }
    if (area < minArea || area > total / 2) continue;
    const boxArea = (x2 - x1 + 1) * (y2 - y1 + 1);
    const fill = area / boxArea;
    const depth = Math.min(1, Math.abs(lumaSum / area - background) / 128);
    const score = Math.round((0.35 + 0.4 * fill + 0.24 * depth) * 1000) / 1000;
    blobs.push({
      bbox_xyxy: [
        x1 * step,
        y1 * step,
        Math.min(pixels.width, (x2 + 1) * step),
        Math.min(pixels.height, (y2 + 1) * step),
      ],
      area,
      score,
    });
  }
  blobs.sort((a, b) => b.area - a.area);
  return blobs
    .slice(0, maxBlobs)
    .sort((a, b) => a.bbox_xyxy[1] - b.bbox_xyxy[1] || a.bbox_xyxy[0] - b.bbox_xyxy[0]);
}
