import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import { ThemeProvider } from "@mui/material/styles";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { type ComponentType, useState } from "react";
import { describe, expect, it } from "vitest";
import { appTheme } from "../frame/theme";
import { PlainButton } from "./PlainButton";
import { PlainDialog } from "./PlainDialog";

interface DialogProps {
  open: boolean;
  onClose: () => void;
}

const EXIT_MS = appTheme.transitions.duration.leavingScreen;

function Plain({ open, onClose }: DialogProps) {
  const transition = `opacity ${EXIT_MS}ms`;
  return (
    <PlainDialog
      open={open}
      title="提示"
      exit={{ transition, ms: EXIT_MS }}
      actions={
        <>
          <PlainButton>甲</PlainButton>
          <PlainButton onClick={onClose}>乙</PlainButton>
        </>
      }
    >
      内容
    </PlainDialog>
  );
}

// The widget set's dialog as the welcome dialog used it: only its buttons close it.
function Widget({ open, onClose }: DialogProps) {
  return (
    <Dialog open={open} maxWidth="xs" fullWidth transitionDuration={{ enter: 0, exit: EXIT_MS }}>
      <DialogTitle>提示</DialogTitle>
      <DialogContent>内容</DialogContent>
      <DialogActions>
        <Button>甲</Button>
        <Button onClick={onClose}>乙</Button>
      </DialogActions>
    </Dialog>
  );
}

/** A page with a button that opens the dialog and another control that could take focus. */
function Page({ Shown }: { Shown: ComponentType<DialogProps> }) {
  const [open, setOpen] = useState(false);
  return (
    <ThemeProvider theme={appTheme}>
      <button onClick={() => setOpen(true)}>打开</button>
      <input aria-label="页面上的输入框" />
      <Shown open={open} onClose={() => setOpen(false)} />
    </ThemeProvider>
  );
}

const focused = () => {
  const active = document.activeElement;
  if (active?.getAttribute("role") === "dialog") return "dialog";
  return active === document.body ? "body" : (active?.textContent ?? "");
};

type Step = "Tab" | "Shift+Tab" | "Escape" | "backdrop" | "Enter";
// Each sequence runs on the widget set's dialog too, so the table states its behaviour, not ours.
const CASES: [string, Step[], { focus: string; open: boolean }][] = [
  ["opening moves focus to the dialog", [], { focus: "dialog", open: true }],
  ["Tab runs through its buttons and wraps", ["Tab", "Tab", "Tab"], { focus: "甲", open: true }],
  ["Shift+Tab from the dialog goes to the last", ["Shift+Tab"], { focus: "乙", open: true }],
  ["Shift+Tab from the first wraps", ["Tab", "Shift+Tab"], { focus: "乙", open: true }],
  [
    "Escape and the backdrop leave it open",
    ["Tab", "Escape", "backdrop"],
    { focus: "甲", open: true },
  ],
  [
    "closing gives focus back to the opener",
    ["Tab", "Tab", "Enter"],
    { focus: "打开", open: false },
  ],
];

describe.each([
  ["widget", Widget],
  ["plain", Plain],
])("a modal dialog's keyboard and focus (%s)", (_, Shown) => {
  it.each(CASES)("%s", async (_, steps, expected) => {
    render(<Page Shown={Shown} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "打开" }));
    const dialog = screen.getByRole("dialog", { name: "提示" });
    for (const step of steps) {
      if (step === "backdrop") {
        fireEvent.mouseDown(dialog.parentElement!);
        fireEvent.click(dialog.parentElement!);
      } else await user.keyboard(`{${step === "Shift+Tab" ? "Shift>}{Tab}{/Shift" : step}}`);
    }
    await waitFor(() => {
      expect(focused()).toBe(expected.focus);
      expect(screen.queryAllByRole("dialog", { hidden: true })).toHaveLength(expected.open ? 1 : 0);
    });
  });
});

describe("PlainDialog", () => {
  it("while open leaves the page inert and still, and gives both back as it closes", async () => {
    document.body.style.overflow = "auto";
    render(<Page Shown={Plain} />);
    const user = userEvent.setup();
    const page = screen.getByRole("textbox", { name: "页面上的输入框" }).parentElement!;
    await user.click(screen.getByRole("button", { name: "打开" }));
    expect([page.hasAttribute("inert"), document.body.style.overflow]).toEqual([true, "hidden"]);
    await user.tab();
    await user.tab();
    await user.keyboard("{Enter}");
    expect([page.hasAttribute("inert"), document.body.style.overflow]).toEqual([false, "auto"]);
    // Still there while it fades out, focus in it rather than on the page.
    expect(screen.getByRole("dialog", { name: "提示" })).toHaveFocus();
    await waitFor(() => expect(screen.getByRole("button", { name: "打开" })).toHaveFocus());
    document.body.style.overflow = "";
  });
});
