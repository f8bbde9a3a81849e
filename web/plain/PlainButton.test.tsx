import Button from "@mui/material/Button";
import { ThemeProvider } from "@mui/material/styles";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { appTheme } from "../frame/theme";
import { PlainButton } from "./PlainButton";

/** The ripples a button shows that are not on their way out: pulsing (focus) or pressed. */
function ripples(button: HTMLElement): string[] {
  return [...button.querySelectorAll(".MuiTouchRipple-ripple")]
    .filter((ripple) => !ripple.querySelector(".MuiTouchRipple-childLeaving"))
    .map((ripple) => (ripple.matches(".MuiTouchRipple-ripplePulsate") ? "pulse" : "press"));
}

type Step = (user: UserEvent, button: HTMLElement) => Promise<void>;
const tab: Step = (user) => user.tab();
const spaceDown: Step = (user) => user.keyboard("[Space>]");
const spaceUp: Step = (user) => user.keyboard("[/Space]");
const mouseDown: Step = async (_, button) => void fireEvent.mouseDown(button);
const mouseUp: Step = async (_, button) => void fireEvent.mouseUp(button);

// Each sequence runs on the widget set's button too, so the table states its behaviour, not ours.
// After each step the button settles to the ripples listed.
const CASES: [string, [Step, string[]][]][] = [
  [
    "keyboard focus pulses, Space presses from the centre, leaving ends it",
    [
      [tab, ["pulse"]],
      [spaceDown, ["press"]],
      [spaceUp, ["pulse"]],
      [tab, []],
    ],
  ],
  [
    "a pointer press ripples until released",
    [
      [mouseDown, ["press"]],
      [mouseUp, []],
    ],
  ],
];

const BUTTONS: [string, (label: string) => ReactNode][] = [
  ["widget", (label) => <Button variant="contained">{label}</Button>],
  ["plain", (label) => <PlainButton variant="contained">{label}</PlainButton>],
];

describe("PlainButton", () => {
  describe.each(BUTTONS)("ripples as the widget set's button (%s)", (_, draw) => {
    it.each(CASES)("%s", async (_, steps) => {
      render(<ThemeProvider theme={appTheme}>{draw("登录")}</ThemeProvider>);
      const button = screen.getByRole("button", { name: "登录" });
      // A user's first press comes after the first frame is on screen.
      await act(() => new Promise((frame) => requestAnimationFrame(() => setTimeout(frame))));
      const user = userEvent.setup();
      for (const [step, expected] of steps) {
        await step(user, button);
        await waitFor(() => expect(ripples(button)).toEqual(expected));
      }
    });
  });

  it.each([
    [undefined, false],
    ["submit", true],
  ] as const)("with type %s submits its form: %s", async (type, submits) => {
    const onSubmit = vi.fn((event: Event) => event.preventDefault());
    render(
      <form onSubmit={(event) => onSubmit(event.nativeEvent)}>
        <PlainButton type={type}>登录</PlainButton>
      </form>,
    );
    await userEvent.setup().click(screen.getByRole("button", { name: "登录" }));
    expect(onSubmit).toHaveBeenCalledTimes(submits ? 1 : 0);
  });

  it("when disabled is skipped by Tab and ignores clicks", async () => {
    const onClick = vi.fn();
    render(
      <PlainButton variant="contained" disabled onClick={onClick}>
        登录
      </PlainButton>,
    );
    const user = userEvent.setup();
    await user.tab();
    expect(document.body).toHaveFocus();
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(onClick).not.toHaveBeenCalled();
  });

  it("passes focus, key and pointer events on to the caller's own handlers", async () => {
    const onFocus = vi.fn();
    const onBlur = vi.fn();
    const onKeyDown = vi.fn();
    const onMouseDown = vi.fn();
    render(
      <PlainButton {...{ onFocus, onBlur, onKeyDown, onMouseDown }} aria-describedby="x">
        《用户协议》
      </PlainButton>,
    );
    const button = screen.getByRole("button", { name: "《用户协议》" });
    expect(button).toHaveAttribute("aria-describedby", "x");
    fireEvent.focus(button);
    fireEvent.keyDown(button, { key: "a" });
    fireEvent.mouseDown(button);
    fireEvent.blur(button);
    expect([onFocus, onBlur, onKeyDown, onMouseDown].map((f) => f.mock.calls.length)).toEqual([
      1, 1, 1, 1,
    ]);
  });
});
