// The hook that owns one workspace: its store, its operations, the first refresh at mount, the
// report of the unsaved-corrections flag and the guard against leaving the page with it set.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { PageKey } from "../../model/pageKey";
import { createWorkspaceOperations } from "./workspaceOperations";
import { defaultWorkspaceServices, type WorkspaceServices } from "./workspaceServices";
import {
  deriveClassifier,
  initialWorkspaceState,
  selectedRegionOf,
  withStageMeasured,
  withStageSizeStale,
} from "./workspaceState";
import { createWorkspaceStore } from "./workspaceStore";
import type { StageSize, WorkspaceController } from "./workspaceTypes";

export interface UseWorkspaceOptions {
  readonly page: PageKey;
  readonly onNavigate: (page: PageKey) => void;
  readonly onDirty: (dirty: boolean) => void;
  /** Replaced by tests; the real service, downloads and storage otherwise. */
  readonly services?: WorkspaceServices;
}

function useUnsavedGuard(dirty: boolean): void {
  useEffect(() => {
    if (!dirty) return;
    const guard = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      // Older engines ask only when a return value is set.
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", guard);
    return () => window.removeEventListener("beforeunload", guard);
  }, [dirty]);
}

export function useWorkspace({
  page,
  onNavigate,
  onDirty,
  services,
}: UseWorkspaceOptions): WorkspaceController {
  const [engine] = useState(() => {
    const used = services ?? defaultWorkspaceServices();
    const store = createWorkspaceStore(initialWorkspaceState(used.readModelChoice()));
    return { store, services: used, operations: createWorkspaceOperations(store, used) };
  });
  const { store, operations } = engine;
  const state = useSyncExternalStore(store.subscribe, store.get, store.get);

  // The first refresh runs once per workspace; a late answer after unmount is dropped.
  const refreshed = useRef(false);
  useEffect(() => {
    store.setActive(true);
    if (!refreshed.current) {
      refreshed.current = true;
      void operations.runTask(operations.refreshCatalog);
    }
    return () => store.setActive(false);
  }, [store, operations]);

  const onDirtyRef = useRef(onDirty);
  useEffect(() => {
    onDirtyRef.current = onDirty;
  });
  useEffect(() => {
    onDirtyRef.current(state.dirty);
  }, [state.dirty]);

  useUnsavedGuard(state.dirty);

  // The canvas panel measures the stage afresh after each page change (it reports only while the
  // recognition view is shown); an image opened before that is fitted at the measurement.
  useEffect(() => store.update(withStageSizeStale), [store, page]);

  const setters = useMemo(() => {
    const set = (patch: Partial<ReturnType<typeof store.get>>) =>
      store.update((current) => ({ ...current, ...patch }));
    return {
      setSelectedRegionId: (selectedRegionId: string | null) => set({ selectedRegionId }),
      setView: (viewScale: number, viewOffset: { x: number; y: number }) =>
        set({ viewScale, viewOffset, fitPending: false }),
      setStageSize: (size: StageSize) => store.update((now) => withStageMeasured(now, size)),
      setStatusText: (statusText: string) => set({ statusText }),
      clearError: () => set({ errorText: "" }),
      setSyntheticOpen: (syntheticOpen: boolean) => set({ syntheticOpen }),
      setModelDialogOpen: (modelDialogOpen: boolean) => set({ modelDialogOpen }),
    };
  }, [store]);

  // Each worked out again only when its own inputs change: finding the selected region scans every
  // region, which a zoom step or a pan must not pay.
  const { regions, selectedRegionId, modelList, selectedModelId, healthClassifier } = state;
  const selectedRegion = useMemo(
    () => selectedRegionOf({ regions, selectedRegionId }),
    [regions, selectedRegionId],
  );
  const classifier = useMemo(
    () => deriveClassifier({ modelList, selectedModelId, healthClassifier }),
    [modelList, selectedModelId, healthClassifier],
  );
  const derived = useMemo(() => ({ selectedRegion, ...classifier }), [selectedRegion, classifier]);

  return useMemo(
    () => ({
      ...state,
      ...derived,
      ...operations,
      ...setters,
      page,
      onNavigate,
      api: engine.services.api,
    }),
    [state, derived, operations, setters, page, onNavigate, engine.services.api],
  );
}
