import { createTheme } from "@mui/material/styles";
import "./fonts";

// The stylesheet's font family (fonts.css), so that the widgets' text and the page's own agree.
const FONT_FAMILY = "var(--app-font)";

/** The one widget theme of the front end; App provides it around every screen and dialog. */
export const appTheme = createTheme({
  palette: {
    primary: { main: "#006c75", contrastText: "#fff" },
    secondary: { main: "#49685c" },
    background: { default: "#f5f8f7", paper: "#fff" },
    text: {
      primary: "rgba(0, 0, 0, 0.87)",
      secondary: "rgba(0, 0, 0, 0.6)",
      disabled: "rgba(0, 0, 0, 0.38)",
    },
  },
  shape: { borderRadius: 10 },
  spacing: 8,
  typography: {
    fontFamily: FONT_FAMILY,
    h4: { fontSize: "34px", fontWeight: 400, lineHeight: 1.235, letterSpacing: 0 },
    h5: { fontSize: "24px", fontWeight: 400, lineHeight: 1.334, letterSpacing: 0 },
    h6: { fontSize: "20px", fontWeight: 500, lineHeight: 1.6, letterSpacing: 0 },
    subtitle1: { fontSize: "16px", fontWeight: 400, lineHeight: 1.75, letterSpacing: 0 },
    body1: { fontSize: "16px", fontWeight: 400, lineHeight: 1.5, letterSpacing: 0 },
    body2: { fontSize: "14px", fontWeight: 400, lineHeight: 1.43, letterSpacing: 0 },
    caption: { fontSize: "12px", fontWeight: 400, lineHeight: 1.66, letterSpacing: 0 },
    button: {
      fontSize: "14px",
      fontWeight: 650,
      lineHeight: 1.75,
      letterSpacing: 0,
      textTransform: "none",
    },
  },
  components: {
    MuiButton: {
      defaultProps: { disableElevation: true },
      styleOverrides: { root: { borderRadius: 8, padding: "9px 20px" } },
    },
    MuiPaper: {
      defaultProps: { elevation: 0 },
      styleOverrides: { root: { borderRadius: 10 } },
    },
    MuiTextField: { defaultProps: { size: "small" } },
    MuiAlert: {
      // The close button is named for assistive technology only: a title's tooltip, once shown,
      // can stay on screen after the alert has gone (seen in the shell's browser view).
      defaultProps: { closeText: "关闭", slotProps: { closeButton: { title: undefined } } },
    },
    MuiCssBaseline: {
      styleOverrides: {
        "@media print": { body: { backgroundColor: "#fff" } },
      },
    },
  },
});
