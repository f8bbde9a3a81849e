import "./fonts.css";

/**
 * Picks the page's font family before its first layout. The theme names Windows' own families;
 * elsewhere (the Linux program) neither is installed as a rule, and the engine looks each one up
 * again for every size and weight of text before it falls back to the generic family, which cost
 * the first screen's first layout there about half its time. Off Windows the page asks for the
 * generic family at once: where the named ones are missing, the glyphs it ends up with anyway.
 */
export function chooseFontFamily(root: HTMLElement, userAgent: string) {
  root.classList.toggle("generic-fonts", !/\bWindows\b/.test(userAgent));
}

// Chosen as the theme that names the family is first loaded, before anything is drawn with it. The
// build loads the theme without a document, to write the first screen's still picture.
if (typeof document !== "undefined")
  chooseFontFamily(document.documentElement, navigator.userAgent);
