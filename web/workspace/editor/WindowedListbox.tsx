// The taxon picker's list of options as a windowed list: only the options near the list's view
// are made, so a catalogue of tens of thousands of taxa opens and scrolls at once. Loaded on
// demand with its library, so that the first paint does not carry them.
import { defaultRangeExtractor, useVirtualizer } from "@tanstack/react-virtual";
import type { Range } from "@tanstack/react-virtual";
import { cloneElement, useCallback, useImperativeHandle, useRef, useState } from "react";
import type { HTMLAttributes, ReactElement, Ref } from "react";
import { flushSync } from "react-dom";

export interface WindowedListboxHandle {
  /** Makes the option at an index at once, wherever the list's view stands. */
  make: (index: number) => void;
}

export interface WindowedListboxProps extends HTMLAttributes<HTMLUListElement> {
  /** How many options the list holds. */
  count: number;
  /** Makes the option at an index, when it comes into view. */
  renderOption: (index: number) => ReactElement<Record<string, unknown>>;
  /** The chosen option's index, or -1 for none. */
  chosen: number;
  /** Receives the list's handle. */
  handle?: Ref<WindowedListboxHandle>;
  ref?: Ref<HTMLUListElement>;
}

// The auto-complete logic moves its highlight only onto options the list has made (it passes over
// the others), and scrolls the option into view itself, upon which the list makes the ones around
// it. So the list also makes, wherever its view stands, the chosen option (highlighted as the list
// opens) and the option a key is about to highlight, which the picker asks for by the list's
// handle. The picker is not rendered again for a key: the logic takes the first render after the
// list opened or changed as its cue to move the highlight back.

/** Height of an option before it has been measured: two lines of text with their padding. */
const OPTION_ESTIMATE = 54;

export default function WindowedListbox({
  count,
  renderOption,
  chosen,
  handle,
  ref,
  ...props
}: WindowedListboxProps) {
  const scrollRef = useRef<HTMLUListElement | null>(null);
  const [asked, setAsked] = useState(-1);
  // The options around the view, and those two wherever they are.
  const rangeExtractor = useCallback(
    (range: Range) => {
      const kept = [chosen, asked].filter((index) => index >= 0 && index < range.count);
      return [...new Set([...defaultRangeExtractor(range), ...kept])].sort((a, b) => a - b);
    },
    [chosen, asked],
  );
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this page
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => OPTION_ESTIMATE,
    overscan: 6,
    rangeExtractor,
  });
  useImperativeHandle(
    handle,
    () => ({
      make: (index) => {
        if (scrollRef.current?.querySelector(`[data-index="${index}"]`)) return;
        flushSync(() => setAsked(index));
      },
    }),
    [],
  );
  const items = virtualizer.getVirtualItems();
  // The logic takes every call of its list's ref as a new list and moves the highlight back to the
  // chosen option, or off the list; so one function for as long as the list stands, but for one
  // change: when the list opens, the logic looks for the chosen option before the list, not yet
  // measured, has made any, and the list is handed to it anew once it has made its first ones.
  const made = items.length > 0;
  const setRef = useCallback(
    (node: HTMLUListElement | null) => {
      scrollRef.current = node;
      if (typeof ref === "function") ref(node);
      else if (ref) ref.current = node;
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a new function hands the list anew
    [ref, made],
  );
  // Options apart (one kept far from the view) stand with the room between them kept.
  const rows: ReactElement[] = [];
  let end = 0;
  for (const item of items) {
    if (item.start > end) {
      rows.push(<Space key={`space:${rows.length}`} height={item.start - end} />);
    }
    rows.push(
      cloneElement(renderOption(item.index), {
        "data-index": item.index,
        ref: virtualizer.measureElement,
      }),
    );
    end = item.end;
  }
  if (made && virtualizer.getTotalSize() > end) {
    rows.push(<Space key="space:end" height={virtualizer.getTotalSize() - end} />);
  }
  return (
    <ul {...props} ref={setRef}>
      {rows}
    </ul>
  );
}

/** Room for options not made. */
function Space({ height }: { height: number }) {
  return <li role="presentation" style={{ height }} />;
}
