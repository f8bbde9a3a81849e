// The framework's own floor of a cold start: React with the widget theme, the baseline and one
// contained button drawn as the first screen draws its controls, in the same coloured box as the
// bare view's page. The start-up benchmark has the bare view serve it.
import { ThemeProvider } from "@mui/material/styles";
import { createRoot } from "react-dom/client";
import { appTheme } from "../../../web/frame/theme";
import { PlainButton } from "../../../web/plain/PlainButton";
import baselineStyles from "../../../web/frame/baseline.css?inline";

const styles = document.createElement("style");
styles.textContent = baselineStyles;
document.head.append(styles);

createRoot(document.getElementById("root")!).render(
  <ThemeProvider theme={appTheme}>
    <div style={{ margin: 80, width: 480, height: 320, background: "#006c75" }}>
      <PlainButton variant="contained">开始使用</PlainButton>
    </div>
  </ThemeProvider>,
);
