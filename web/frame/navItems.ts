import type { PageKey } from "../model/pageKey";

/** An entry: its page, its label and its icon's outline (a 24 × 24 path of the widget icon set). */
export type NavItem = readonly [key: PageKey, label: string, iconPath: string];

/** The page shown when the program starts. */
export const FIRST_PAGE: PageKey = "recognize";

// The icon set's outlines of AutoAwesome, History, AccountTreeOutlined, ScienceOutlined and
// PersonOutlined, drawn as plain paths: the sidebar is on the first screen, where each icon
// component would cost style work of its own.
/** The sidebar's entries, in order; their keys are every page there is. */
export const NAV_ITEMS: readonly NavItem[] = [
  [
    "recognize",
    "识别",
    "m19 9 1.25-2.75L23 5l-2.75-1.25L19 1l-1.25 2.75L15 5l2.75 1.25zm-7.5.5L9 4 6.5 9.5 1 12l5.5 2.5L9 20l2.5-5.5L17 12zM19 15l-1.25 2.75L15 19l2.75 1.25L19 23l1.25-2.75L23 19l-2.75-1.25z",
  ],
  [
    "history",
    "历史",
    "M13 3c-4.97 0-9 4.03-9 9H1l3.89 3.89.07.14L9 12H6c0-3.87 3.13-7 7-7s7 3.13 7 7-3.13 7-7 7c-1.93 0-3.68-.79-4.94-2.06l-1.42 1.42C8.27 19.99 10.51 21 13 21c4.97 0 9-4.03 9-9s-4.03-9-9-9m-1 5v5l4.28 2.54.72-1.21-3.5-2.08V8z",
  ],
  [
    "species",
    "支持物种",
    "M22 11V3h-7v3H9V3H2v8h7V8h2v10h4v3h7v-8h-7v3h-2V8h2v3zM7 9H4V5h3zm10 6h3v4h-3zm0-10h3v4h-3z",
  ],
  [
    "microscope",
    "显微镜",
    "M13 11.33 18 18H6l5-6.67V6h2m2.96-2H8.04c-.42 0-.65.48-.39.81L9 6.5v4.17L3.2 18.4c-.49.66-.02 1.6.8 1.6h16c.82 0 1.29-.94.8-1.6L15 10.67V6.5l1.35-1.69c.26-.33.03-.81-.39-.81",
  ],
  [
    "me",
    "我的",
    "M12 6c1.1 0 2 .9 2 2s-.9 2-2 2-2-.9-2-2 .9-2 2-2m0 10c2.7 0 5.8 1.29 6 2H6c.23-.72 3.31-2 6-2m0-12C9.79 4 8 5.79 8 8s1.79 4 4 4 4-1.79 4-4-1.79-4-4-4m0 10c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4",
  ],
];
