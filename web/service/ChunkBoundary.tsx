// Parts of the page whose code comes in a chunk of its own, and the boundary that keeps a chunk
// that cannot be loaded (or a part that fails to render) from taking the whole page down.

import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import { Component, createContext, lazy, useContext } from "react";
import type { ComponentType, ReactNode } from "react";

export const CHUNK_FAILED_TEXT = "内容加载失败，请重试";

/** A component fetched at its first render or at `preload`. */
export interface Chunk<P extends object> {
  (props: P): ReactNode;
  /** Starts the fetch early, so that the component is ready when it is first shown. */
  preload(): void;
}

/** How often the nearest boundary has been told to try again. */
const Attempt = createContext(0);

/**
 * A component whose code `load` fetches once. A failed fetch is forgotten, and a part shown again
 * after "重试" asks for it anew: a component of React's `lazy` keeps its failure for good, so each
 * attempt of the boundary waits through one of its own. Once fetched, it renders at once.
 */
export function chunk<P extends object>(load: () => Promise<ComponentType<P>>): Chunk<P> {
  let pending: Promise<ComponentType<P>> | null = null;
  let loaded: ComponentType<P> | null = null;
  const fetchOnce = () =>
    (pending ??= load().then(
      (component) => (loaded = component),
      (failure: unknown) => {
        pending = null;
        throw failure;
      },
    ));
  const waitingPart = () => lazy(() => fetchOnce().then((component) => ({ default: component })));
  let waiting = { attempt: 0, part: waitingPart() };
  function Part(props: P) {
    const attempt = useContext(Attempt);
    if (!loaded && waiting.attempt !== attempt) waiting = { attempt, part: waitingPart() };
    const Shown = loaded ?? waiting.part;
    return <Shown {...props} />;
  }
  Part.preload = () => void fetchOnce().catch(() => undefined);
  return Part;
}

export interface ChunkBoundaryProps {
  children: ReactNode;
  /** A change clears a failure on show, e.g. another page chosen. */
  resetKey?: unknown;
  /** Places the failure's alert, e.g. inside a dialog; by default it stands in the content's place. */
  frame?: (alert: ReactNode) => ReactNode;
}

interface ChunkBoundaryState {
  failed: boolean;
  resetKey: unknown;
  attempt: number;
}

/** Shows a failure of its content in Chinese with "重试" (an error boundary has to be a class). */
export class ChunkBoundary extends Component<ChunkBoundaryProps, ChunkBoundaryState> {
  override state: ChunkBoundaryState = { failed: false, resetKey: this.props.resetKey, attempt: 0 };

  static getDerivedStateFromError(): Partial<ChunkBoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(
    props: ChunkBoundaryProps,
    state: ChunkBoundaryState,
  ): Partial<ChunkBoundaryState> | null {
    if (props.resetKey === state.resetKey) return null;
    return { failed: false, resetKey: props.resetKey, attempt: state.attempt + 1 };
  }

  override render(): ReactNode {
    const { failed, attempt } = this.state;
    if (!failed) return <Attempt value={attempt}>{this.props.children}</Attempt>;
    const alert = (
      <Alert
        severity="error"
        sx={{ m: 3 }}
        action={
          <Button
            color="inherit"
            size="small"
            onClick={() => this.setState({ failed: false, attempt: attempt + 1 })}
          >
            重试
          </Button>
        }
      >
        {CHUNK_FAILED_TEXT}
      </Alert>
    );
    return this.props.frame ? this.props.frame(alert) : alert;
  }
}
