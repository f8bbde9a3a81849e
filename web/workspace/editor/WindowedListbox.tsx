// The taxon picker's list of options as a windowed list: only the options near the list's view
// are made, so a catalogue of tens of thousands of taxa opens and scrolls at once. Loaded on
// demand with its library, so that the first paint does not carry them.
import { useVirtualizer } from "@tanstack/react-virtual";
import { cloneElement, useCallback, useRef } from "react";
import type { HTMLAttributes, ReactElement, Ref } from "react";

export interface WindowedListboxProps extends HTMLAttributes<HTMLUListElement> {
  /** How many options the list holds. */
  count: number;
  /** Makes the option at an index, when it comes into view. */
  renderOption: (index: number) => ReactElement<Record<string, unknown>>;
  ref?: Ref<HTMLUListElement>;
}

// The keys move the auto-complete logic's highlight only onto options the list has made (it
// passes over the others), and the logic scrolls the option into view itself, upon which the list
// makes the next ones. The picker is not rendered again for a key: the logic takes the first
// render after the list opened or changed as its cue to move the highlight back.

/** Height of an option before it has been measured: two lines of text with their padding. */
const OPTION_ESTIMATE = 54;

export default function WindowedListbox({
  count,
  renderOption,
  ref,
  ...props
}: WindowedListboxProps) {
  const scrollRef = useRef<HTMLUListElement | null>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- no compiler memoises this page
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => OPTION_ESTIMATE,
    overscan: 6,
  });
  const items = virtualizer.getVirtualItems();
  const before = items.length > 0 ? items[0].start : 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1].end : 0;
  // One function for as long as the list stands: the auto-complete logic takes every call of its
  // list's ref as a new list and moves the highlight back to the chosen option, or off the list.
  const setRef = useCallback(
    (node: HTMLUListElement | null) => {
      scrollRef.current = node;
      if (typeof ref === "function") ref(node);
      else if (ref) ref.current = node;
    },
    [ref],
  );
  return (
    <ul {...props} ref={setRef}>
      {before > 0 && <li role="presentation" style={{ height: before }} />}
      {items.map((item) =>
        cloneElement(renderOption(item.index), {
          "data-index": item.index,
          ref: virtualizer.measureElement,
        }),
      )}
      {after > 0 && <li role="presentation" style={{ height: after }} />}
    </ul>
  );
}
