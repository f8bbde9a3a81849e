import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Suspense } from "react";
import { describe, expect, it, vi } from "vitest";
import { chunk, ChunkBoundary, CHUNK_FAILED_TEXT } from "./ChunkBoundary";

const Greeting = ({ name }: { name: string }) => <p>你好，{name}</p>;

function page(Part: (props: { name: string }) => React.ReactNode, resetKey = "a") {
  return (
    <>
      <nav>侧栏</nav>
      <ChunkBoundary resetKey={resetKey}>
        <Suspense fallback={<p>加载中</p>}>
          <Part name="林青" />
        </Suspense>
      </ChunkBoundary>
    </>
  );
}

describe("chunks and their boundary", () => {
  it("shows a failed fetch in place, keeps the rest of the page, and fetches again on 重试", async () => {
    const load = vi
      .fn<() => Promise<typeof Greeting>>()
      .mockRejectedValueOnce(new TypeError("Failed to fetch dynamically imported module"))
      .mockResolvedValue(Greeting);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const Part = chunk(load);
    render(page(Part));
    expect(await screen.findByText(CHUNK_FAILED_TEXT)).toBeInTheDocument();
    expect(screen.getByText("侧栏")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "重试" }));
    expect(await screen.findByText("你好，林青")).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("fetches once for every render and an early preload", async () => {
    const load = vi.fn(async () => Greeting);
    const Part = chunk(load);
    Part.preload();
    const { rerender } = render(page(Part));
    expect(await screen.findByText("你好，林青")).toBeInTheDocument();
    rerender(page(Part, "b"));
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("clears a failure when its reset key changes", async () => {
    let fail = true;
    const Broken = ({ name }: { name: string }) => {
      if (fail) throw new Error("render failed");
      return <Greeting name={name} />;
    };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { rerender } = render(page(Broken));
    expect(screen.getByText(CHUNK_FAILED_TEXT)).toBeInTheDocument();
    fail = false;
    rerender(page(Broken, "b"));
    expect(screen.getByText("你好，林青")).toBeInTheDocument();
  });
});
