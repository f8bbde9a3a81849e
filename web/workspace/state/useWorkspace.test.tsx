import {
  act,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
  within,
} from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ChunkBoundary } from "../../service/ChunkBoundary";
import { RecognitionWorkspace } from "../RecognitionWorkspace";
import { stubCanvasContext } from "../testing/canvasContext";
import { bytes, fakeService, json, testServices } from "../testing/fakeService";
import { useWorkspace } from "./useWorkspace";

function service() {
  const fake = fakeService();
  fake.on("GET /api/taxa", []);
  fake.on("GET /api/images", [{ id: "i1", filename: "a.png", width: 1, height: 1 }]);
  fake.on("GET /api/health", { models: [] });
  return fake;
}

const region = {
  id: "r",
  taxon_id: null,
  bbox_xyxy: [0, 0, 5, 5],
  count_unit: "individual",
  flags: [],
} as const;

function beforeUnload(): Event {
  const event = new Event("beforeunload", { cancelable: true });
  window.dispatchEvent(event);
  return event;
}

/** The workspace of the recognition page over `fake`. */
const mount = (fake: ReturnType<typeof service>, onDirty = vi.fn()) =>
  renderHook(() =>
    useWorkspace({ page: "recognize", onNavigate: vi.fn(), onDirty, services: testServices(fake) }),
  );

describe("useWorkspace", () => {
  it("refreshes once at mount under the busy flag", async () => {
    const fake = service();
    const { result } = mount(fake);
    expect(result.current.busy).toBe(true);
    await waitFor(() => expect(result.current.busy).toBe(false));
    expect(result.current.images).toHaveLength(1);
    expect(fake.sent("GET /api/health")).toHaveLength(1);
  });

  it("reports the dirty flag at mount and at each change, and guards leaving while it is set", async () => {
    const onDirty = vi.fn();
    const { result, unmount } = mount(service(), onDirty);
    await waitFor(() => expect(result.current.busy).toBe(false));
    expect(onDirty.mock.calls).toEqual([[false]]);
    expect(beforeUnload().defaultPrevented).toBe(false);

    act(() => result.current.commitRegions([region]));
    expect(onDirty.mock.calls).toEqual([[false], [true]]);
    expect(beforeUnload().defaultPrevented).toBe(true);

    act(() => result.current.undo());
    expect(onDirty.mock.calls).toEqual([[false], [true]]);

    unmount();
    expect(beforeUnload().defaultPrevented).toBe(false);
  });

  it("shows a failed first refresh in the banner and keeps the lists empty", async () => {
    const fake = service();
    fake.on("GET /api/taxa", json({ error: "目录暂不可用" }, 500));
    const { result } = mount(fake);
    await waitFor(() => expect(result.current.errorText).toBe("目录暂不可用"));
    expect(result.current.images).toEqual([]);
  });
});

describe("RecognitionWorkspace", () => {
  it.each([
    ["recognize", "识别", "识别历史"],
    ["history", "识别历史", "识别"],
  ] as const)("on page %s shows %s and keeps %s built but hidden", async (page, shown, hidden) => {
    render(
      <RecognitionWorkspace
        page={page}
        onNavigate={vi.fn()}
        onDirty={vi.fn()}
        services={testServices(service())}
      />,
    );
    expect(await screen.findByRole("heading", { name: shown })).toBeVisible();
    expect(screen.getByRole("heading", { name: hidden, hidden: true })).not.toBeVisible();
  });

  it("shows a failure of the first refresh in the recognition view's banner", async () => {
    const fake = service();
    fake.on("GET /api/health", json({ error: "服务维护中" }, 503));
    render(
      <RecognitionWorkspace
        page="recognize"
        onNavigate={vi.fn()}
        onDirty={vi.fn()}
        services={testServices(fake)}
      />,
    );
    expect(await screen.findByRole("alert")).toHaveTextContent("服务维护中");
  });
});

describe("RecognitionWorkspace given an answer it cannot show", () => {
  // The page holds the workspace inside a boundary that replaces whatever fails to render.
  const candidateNamedByNumber = { candidates: [{ taxon_id: "z", name: 5, score: 0.5 }] };
  it.each([
    [
      "获取分类建议",
      "POST /api/images/i1/classify-region",
      { id: "run", suggestion: candidateNamedByNumber },
    ],
    [
      "为已添加框生成分类建议",
      "POST /api/images/i1/classify-regions",
      { id: "run", suggestions: [{ instance_id: "r", suggestion: candidateNamedByNumber }] },
    ],
    ["刷新", "GET /api/taxa", [{ taxon_id: "t0", rank: "species", alias_ids: 5 }]],
  ])("keeps the workspace and its corrections after %s", async (button, route, answer) => {
    stubCanvasContext();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const fake = service();
    fake.on("GET /api/health", {
      models: [{ id: "M1", available: true, classifier: { class_map: [] } }],
      default_model_id: "M1",
    });
    fake.on("GET /api/images/i1", {
      id: "i1",
      filename: "a.png",
      width: 100,
      height: 100,
      revision: { instances: [region] },
    });
    fake.on("GET /api/images/i1/file", () => bytes("PNG", "image/png"));
    const services = testServices(fake);
    const onPage = (page: "recognize" | "history") => (
      <ChunkBoundary>
        <RecognitionWorkspace
          page={page}
          onNavigate={vi.fn()}
          onDirty={vi.fn()}
          services={services}
        />
      </ChunkBoundary>
    );
    const { rerender } = render(onPage("history"));
    const open = await screen.findByRole("button", { name: "查看记录" });
    await waitFor(() => expect(open).toBeEnabled());
    fireEvent.click(open);
    rerender(onPage("recognize"));
    await screen.findByText("已读取版本 0");

    // A correction: the region's count unit, chosen in the editor of the selected region.
    const summary = screen.getByRole("heading", { name: "图中对象" }).parentElement as HTMLElement;
    fireEvent.click(within(summary).getByRole("button", { name: /1 个/ }));
    const unit = screen.getAllByRole("combobox").find((box) => box.textContent === "个体");
    fireEvent.mouseDown(unit as HTMLElement);
    fireEvent.click(await screen.findByRole("option", { name: "细胞" }));
    await screen.findByText("有未保存修改");

    fake.on(route, answer);
    // 刷新 is the history page's: the user goes there for it, and back.
    const elsewhere = button === "刷新";
    if (elsewhere) rerender(onPage("history"));
    fireEvent.click(screen.getByRole("button", { name: button }));
    if (elsewhere) {
      await waitFor(() => expect(fake.sent(route)).toHaveLength(2));
      rerender(onPage("recognize"));
    }
    expect(await screen.findByText("服务暂时不可用，请稍后重试")).toBeVisible();
    expect(screen.getByRole("heading", { name: "识别" })).toBeVisible();
    expect(screen.getByText("细胞")).toBeVisible();
    expect(screen.getByText("有未保存修改")).toBeVisible();
    await act(async () => undefined);
  });
});
