import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import { appTheme } from "./theme";

/** The root of the front end; the frame with its pages grows around this. */
export function App() {
  return (
    <ThemeProvider theme={appTheme}>
      <CssBaseline />
      <div className="app-shell">
        <main className="main-content">澄禾显微AI</main>
      </div>
    </ThemeProvider>
  );
}
