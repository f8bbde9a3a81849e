// The benchmark pages also run inside the program's own page, whose first screen stays under
// them. Its welcome dialog opens as that page first renders, which may come after this script
// has run: it would then cover the view (its backdrop painted with every frame) and make every
// other top-level element, the benchmark's own among them, inert, so that nothing in it could
// take focus.

const DIALOGS = ":scope > .MuiDialog-root, :scope > .plain-dialog";

/**
 * Hides whatever the page holds, and the dialogs it opens later, and returns a mount of the
 * benchmark's own at the top of the page that no dialog makes inert.
 */
export function mountOverPage(): HTMLElement {
  for (const element of document.body.children) (element as HTMLElement).style.display = "none";
  const mount = document.createElement("div");
  document.body.style.margin = "0";
  document.body.prepend(mount);
  const uncover = () => {
    for (const dialog of document.body.querySelectorAll<HTMLElement>(DIALOGS)) {
      dialog.style.display = "none";
    }
    if (mount.hasAttribute("inert")) mount.removeAttribute("inert");
  };
  const observer = new MutationObserver(uncover);
  observer.observe(document.body, { childList: true });
  observer.observe(mount, { attributes: true, attributeFilter: ["inert"] });
  return mount;
}
