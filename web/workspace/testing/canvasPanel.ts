// The canvas panel's properties for component tests: an empty workspace, every callback a mock.

import { vi } from "vitest";
import type { CanvasPanelProps } from "../canvas/CanvasPanel";
import { canvasPoint } from "../canvas/geometry";

export function canvasPanelProps(overrides: Partial<CanvasPanelProps> = {}): CanvasPanelProps {
  return {
    page: "recognize",
    currentImage: null,
    workingImage: null,
    regions: [],
    selectedRegionId: null,
    setSelectedRegionId: vi.fn(),
    commitRegions: vi.fn(),
    busy: false,
    dirty: false,
    statusText: "",
    undoHistory: [],
    undo: vi.fn(),
    viewScale: 1,
    viewOffset: canvasPoint(12, 12),
    setView: vi.fn(),
    stageSize: { width: 800, height: 560 },
    setStageSize: vi.fn(),
    stageSizeCurrent: true,
    ...overrides,
  };
}
