import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import type { ApiRequest } from "../service/apiRequest";
import { SyntheticSceneDialog } from "./SyntheticSceneDialog";

const materials = [
  {
    taxon_id: "a",
    name: "草履虫",
    split: "train",
    imaging_group: "g1",
    source: { engineering_mixed_approved: true },
  },
  {
    taxon_id: "b",
    name: "轮虫",
    split: "train",
    imaging_group: "g2",
    source: { engineering_mixed_approved: false },
  },
];

type Call = { path: string; body?: unknown };

/** A workspace stand-in: a busy flag and a task wrapper that records failures. */
function Harness({
  api,
  onGenerated,
  open: initiallyOpen = true,
}: {
  api: ApiRequest;
  onGenerated: (id: string) => Promise<void>;
  open?: boolean;
}) {
  const [open, setOpen] = useState(initiallyOpen);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const task = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError((failure as Error).message);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <div data-testid="banner">{error}</div>
      <SyntheticSceneDialog
        open={open}
        onClose={() => setOpen(false)}
        api={api}
        task={task}
        onGenerated={onGenerated}
        busy={busy}
      />
    </>
  );
}

function fakeApi(answers: Record<string, (call: Call) => unknown>) {
  const calls: Call[] = [];
  const api = vi.fn(async (path: string, options?: RequestInit) => {
    const call = { path, body: options?.body ? JSON.parse(String(options.body)) : undefined };
    calls.push(call);
    return answers[path](call);
  }) as unknown as ApiRequest;
  return { api, calls };
}

const seedField = () => screen.getByLabelText("随机种子") as HTMLInputElement;
const countField = () => screen.getByLabelText("对象数量") as HTMLInputElement;

describe("SyntheticSceneDialog", () => {
  it("loads materials, preselects approved ones and orders with the same seed after a failure", async () => {
    let orders = 0;
    const { api, calls } = fakeApi({
      "/api/synthetic/materials": () => ({ materials }),
      "/api/synthetic": () => {
        orders += 1;
        if (orders === 1) throw new Error("生成失败");
        return { id: "img-9" };
      },
    });
    const onGenerated = vi.fn(async () => undefined);
    render(<Harness api={api} onGenerated={onGenerated} />);

    const dialog = await screen.findByRole("dialog");
    await waitFor(() => expect(within(dialog).getByText("草履虫")).toBeInTheDocument());
    expect(within(dialog).queryByText("轮虫")).not.toBeInTheDocument();
    expect(countField().value).toBe("12");

    const submit = within(dialog).getByRole("button", { name: "生成并打开" });
    await waitFor(() => expect(submit).toBeEnabled());
    fireEvent.click(submit);
    await waitFor(() => expect(screen.getByTestId("banner")).toHaveTextContent("生成失败"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "生成并打开" }));
    await waitFor(() => expect(onGenerated).toHaveBeenCalledWith("img-9"));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());

    const orderBodies = calls.filter((c) => c.path === "/api/synthetic").map((c) => c.body);
    expect(orderBodies[0]).toEqual(orderBodies[1]);
    expect(orderBodies[0]).toMatchObject({
      mode: "stress",
      taxon_ids: ["a"],
      width: 3840,
      height: 2160,
      instance_count: 12,
    });
  });

  it.each([
    [
      "an HTML page (the service client's fallback record)",
      { error: "服务暂时不可用，请稍后重试" },
    ],
    ["a null", null],
  ])("reports an order answered by %s and opens nothing", async (_, answer) => {
    const { api } = fakeApi({
      "/api/synthetic/materials": () => ({ materials }),
      "/api/synthetic": () => answer,
    });
    const onGenerated = vi.fn(async () => undefined);
    render(<Harness api={api} onGenerated={onGenerated} />);
    // The button reads "处理中…" while the materials load.
    const submit = await within(await screen.findByRole("dialog")).findByRole("button", {
      name: "生成并打开",
    });
    await waitFor(() => expect(submit).toBeEnabled());
    fireEvent.click(submit);
    await waitFor(() =>
      expect(screen.getByTestId("banner")).toHaveTextContent("服务暂时不可用，请稍后重试"),
    );
    expect(onGenerated).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("keeps size and count across openings, draws a new seed, and keeps everything when a reload fails", async () => {
    let loads = 0;
    const { api } = fakeApi({
      "/api/synthetic/materials": () => {
        loads += 1;
        if (loads === 3) throw new Error("素材加载失败");
        return { materials };
      },
    });
    render(<Harness api={api} onGenerated={async () => undefined} />);
    await waitFor(() =>
      expect(within(screen.getByRole("dialog")).getByText("草履虫")).toBeInTheDocument(),
    );
    fireEvent.change(countField(), { target: { value: "" } });
    expect(countField().value).toBe("0");
    fireEvent.change(countField(), { target: { value: "40" } });
    const firstSeed = seedField().value;

    const reopen = async () => {
      fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "取消" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
      fireEvent.click(screen.getByText("open"));
      await waitFor(() =>
        expect(
          within(screen.getByRole("dialog")).getByRole("button", { name: "取消" }),
        ).toBeEnabled(),
      );
    };
    await reopen();
    await waitFor(() => expect(loads).toBe(2));
    expect(countField().value).toBe("40");
    const secondSeed = seedField().value;
    // Two draws of 32 random bits are equal once in four billion.
    expect(secondSeed).not.toBe(firstSeed);

    await reopen();
    await waitFor(() => expect(screen.getByTestId("banner")).toHaveTextContent("素材加载失败"));
    expect(seedField().value).toBe(secondSeed);
    expect(within(screen.getByRole("dialog")).getByText("草履虫")).toBeInTheDocument();
  });

  it("cannot be closed while busy and shows the busy label", async () => {
    let release: (value: unknown) => void = () => undefined;
    const { api } = fakeApi({
      "/api/synthetic/materials": () => new Promise((resolve) => (release = resolve)),
    });
    render(<Harness api={api} onGenerated={async () => undefined} />);
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("button", { name: "处理中…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "取消" })).toBeDisabled();
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await act(async () => release({ materials: [] }));
    expect(await within(dialog).findByText("模拟素材暂不可用，请稍后重试。")).toBeInTheDocument();
    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  });

  it("switches to a single-taxon scene: first material, replaced by a new choice, its group sent", async () => {
    const library = [
      { ...materials[1], imaging_group: "phase-40x" },
      { ...materials[0], imaging_group: "bright-40x" },
    ];
    const { api, calls } = fakeApi({
      "/api/synthetic/materials": () => ({ materials: library }),
      "/api/synthetic": () => ({ id: "img-2" }),
    });
    render(<Harness api={api} onGenerated={async () => undefined} />);
    const dialog = await screen.findByRole("dialog");
    await waitFor(() => expect(within(dialog).getByText("草履虫")).toBeInTheDocument());
    expect(within(dialog).getByLabelText("包含类别")).toBeInTheDocument();

    fireEvent.mouseDown(within(dialog).getByRole("combobox", { name: "场景类型" }));
    fireEvent.click(screen.getByRole("option", { name: "单类场景" }));
    const picker = within(dialog).getByLabelText("选择类别");
    const chips = () =>
      Array.from(dialog.querySelectorAll(".MuiChip-root")).map((chip) => chip.textContent);
    // The first material, although it is not approved for mixing.
    expect(chips()).toEqual(["轮虫"]);

    fireEvent.mouseDown(picker);
    fireEvent.click(screen.getByRole("option", { name: "草履虫" }));
    expect(chips()).toEqual(["草履虫"]);

    fireEvent.click(within(dialog).getByRole("button", { name: "生成并打开" }));
    await waitFor(() => expect(calls.some((c) => c.path === "/api/synthetic")).toBe(true));
    expect(calls.find((c) => c.path === "/api/synthetic")?.body).toMatchObject({
      mode: "reasonable",
      taxon_ids: ["a"],
      imaging_group: "bright-40x",
    });
  });
});
