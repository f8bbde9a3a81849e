import { act, render, renderHook, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { RecognitionWorkspace } from "../RecognitionWorkspace";
import { fakeService, json, testServices } from "../testing/fakeService";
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
