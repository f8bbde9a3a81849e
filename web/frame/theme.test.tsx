import Alert from "@mui/material/Alert";
import { ThemeProvider } from "@mui/material/styles";
import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { appTheme } from "./theme";

describe("appTheme", () => {
  it("names an alert's close button in Chinese, without a tooltip that could outlive it", () => {
    render(
      <ThemeProvider theme={appTheme}>
        <Alert onClose={() => undefined}>出错了</Alert>
      </ThemeProvider>,
    );
    const close = screen.getByRole("button", { name: "关闭" });
    expect(close).not.toHaveAttribute("title");
  });
});
