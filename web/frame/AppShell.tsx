import type { ReactNode } from "react";
import { Sidebar, type SidebarProps } from "./Sidebar";

/** The page's frame: the sidebar beside the main area, which holds `children`. */
export function AppShell({ children, ...sidebar }: SidebarProps & { children?: ReactNode }) {
  return (
    <div className="app-shell">
      <Sidebar {...sidebar} />
      <main className="main-content">{children}</main>
    </div>
  );
}
