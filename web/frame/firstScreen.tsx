import { renderToStaticMarkup } from "react-dom/server";
import { AppShell } from "./AppShell";
import { WelcomeDialog } from "./dialogs";
import { FIRST_PAGE } from "./navItems";

const nothing = () => {};

/**
 * A still picture of what the program's first frame shows whether or not an account is signed in:
 * the sidebar and the welcome dialog over an empty main area. The build writes it into the page
 * document, so that the window shows it as soon as the document and its stylesheet are in, while
 * the first-paint script is still on its way; the page's first render replaces it. It takes no
 * input (inert, and hidden from assistive technology): its buttons do nothing until the page's own
 * are drawn in its place.
 */
export function firstScreenMarkup(): string {
  return renderToStaticMarkup(
    <div className="first-screen" inert aria-hidden="true">
      <AppShell page={FIRST_PAGE} onNavigate={nothing} />
      <WelcomeDialog open onClose={nothing} inPlace />
    </div>,
  );
}
