// A small holder of the workspace's state that the operations update and the hook follows.

import type { WorkspaceState } from "./workspaceTypes";

export interface WorkspaceStore {
  readonly get: () => WorkspaceState;
  /** Applies a transition; ignored once the workspace is gone, so late answers are dropped. */
  readonly update: (transition: (state: WorkspaceState) => WorkspaceState) => void;
  readonly subscribe: (listener: () => void) => () => void;
  /** Marks the workspace as mounted (true) or discarded (false). */
  readonly setActive: (active: boolean) => void;
}

export function createWorkspaceStore(initial: WorkspaceState): WorkspaceStore {
  let state = initial;
  let active = true;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    update: (transition) => {
      if (!active) return;
      const next = transition(state);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setActive: (value) => {
      active = value;
    },
  };
}
