// The program's first screen without the program: the sidebar, the sign-in page and the welcome
// dialog as the root draws them before any answer, with the front end's stylesheet, run by the
// start-up benchmark's bare view as the framework floor is. Its distance to the floor is the
// first screen's own page work, which the program's page does while its window already shows the
// page document's still picture of that screen.
import { ThemeProvider } from "@mui/material/styles";
import { createRoot } from "react-dom/client";
import { WelcomeDialog } from "../../../web/frame/dialogs";
import { AppShell } from "../../../web/frame/AppShell";
import { FIRST_PAGE } from "../../../web/frame/navItems";
import { appTheme } from "../../../web/frame/theme";
import { LoginPage } from "../../../web/service/LoginPage";
import baselineStyles from "../../../web/frame/baseline.css?inline";
import appStyles from "../../../web/frame/app.css?inline";

// The modules' own stylesheets come with their scripts; the page document's come in here.
const styles = document.createElement("style");
styles.textContent = baselineStyles + appStyles;
document.head.append(styles);

const ignore = () => {};
createRoot(document.getElementById("root")!).render(
  <ThemeProvider theme={appTheme}>
    <AppShell page={FIRST_PAGE} onNavigate={ignore}>
      <LoginPage onLogin={ignore} onLegal={ignore} />
    </AppShell>
    <WelcomeDialog open onClose={ignore} />
  </ThemeProvider>,
);
