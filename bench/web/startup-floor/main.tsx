// The framework's own floor of a cold start: React with the widget theme, the baseline and one
// contained button, the least that any screen of the program is made of, in the same coloured box
// as the bare view's page. The start-up benchmark has the bare view serve it.
import Button from "@mui/material/Button";
import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import { createRoot } from "react-dom/client";
import { appTheme } from "../../../web/frame/theme";

createRoot(document.getElementById("root")!).render(
  <ThemeProvider theme={appTheme}>
    <CssBaseline />
    <div style={{ margin: 80, width: 480, height: 320, background: "#006c75" }}>
      <Button variant="contained">开始使用</Button>
    </div>
  </ThemeProvider>,
);
