import { autocompleteClasses as classes } from "@mui/material/Autocomplete";
import IconButton from "@mui/material/IconButton";
import Paper from "@mui/material/Paper";
import TextField from "@mui/material/TextField";
import useAutocomplete from "@mui/material/useAutocomplete";
import ArrowDropDownIcon from "@mui/icons-material/ArrowDropDown";
import CloseIcon from "@mui/icons-material/Close";
import { memo, useEffect, useMemo, useRef, useState } from "react";
import type {
  CSSProperties,
  HTMLAttributes,
  KeyboardEvent,
  MouseEvent,
  ReactElement,
  Ref,
} from "react";
import { findTaxon } from "../../model/taxa";
import type { Taxon } from "../../model/taxa";
import { taxonOptionLabel } from "./labels";
import { PickerPopper, PickerRoot } from "./pickerStyles";
import type WindowedListbox from "./WindowedListbox";
import type { WindowedListboxHandle } from "./WindowedListbox";

let windowed: { default: typeof WindowedListbox } | null = null;
/** The windowed list's script, fetched once; the picker shows plain options until it has come. */
export const loadWindowedListbox = () =>
  import("./WindowedListbox").then((module) => (windowed = module));
/** Options shown while the windowed list's script is still on its way. */
const FIRST_OPTIONS = 50;
/** How far PageUp and PageDown move the auto-complete logic's highlight. */
const PAGE = 5;

const DETAIL_STYLE: CSSProperties = { fontSize: "0.75rem", color: "rgba(0, 0, 0, 0.6)" };

/** What the typed text is looked for in: names and id, without aliases, lower-cased. */
function searchText(taxon: Taxon): string {
  return `${taxon.name_zh ?? ""} ${taxon.scientific_name ?? ""} ${taxon.taxon_id}`.toLowerCase();
}

/**
 * The taxa that stay in the list for the typed text, in catalogue order. `texts` holds each
 * taxon's search text, made once per catalogue rather than once per keystroke.
 */
export function matchingTaxa(
  taxa: readonly Taxon[],
  texts: readonly string[],
  typed: string,
): Taxon[] {
  if (typed === "") return taxa.slice();
  const query = typed.toLowerCase();
  const kept: Taxon[] = [];
  for (let i = 0; i < taxa.length; i += 1) if (texts[i].includes(query)) kept.push(taxa[i]);
  return kept;
}

const sameTaxon = (one: Taxon, other: Taxon) => one.taxon_id === other.taxon_id;

/**
 * Where a key moves the auto-complete logic's highlight from the option at `from` (-1: none) in
 * a list of `count` options, or null for a key that does not move it.
 */
function keyTarget(key: string, from: number, count: number): number | null {
  const last = count - 1;
  switch (key) {
    case "Home":
      return 0;
    case "End":
      return last;
    case "PageUp":
      return Math.max(from - PAGE, 0);
    case "PageDown":
      return Math.min(from + PAGE, last);
    case "ArrowUp":
      return from <= 0 ? last : from - 1;
    case "ArrowDown":
      return from >= last ? 0 : from + 1;
    default:
      return null;
  }
}

/** The option's second line: scientific name, whether it is confirmed, and its coverage. */
export function taxonOptionDetail(taxon: Taxon, coverage: string): string {
  const unverified = taxon.verification_status !== "verified" ? " · 待核实" : "";
  return `${taxon.scientific_name ?? ""}${unverified} · ${coverage}`;
}

export interface TaxonPickerProps {
  taxa: readonly Taxon[];
  taxonId: string | null | undefined;
  coverageOf: (taxonId: string | null | undefined) => string;
  onChange: (taxonId: string | null) => void;
}

/**
 * The selected region's taxon, chosen from the catalogue: the widget set's auto-complete logic
 * (typing, keys, choosing, clearing) with a list drawn here, which makes only the options in
 * view. The widget set's own field would make every option of a catalogue of tens of thousands
 * at each opening and keystroke, though its list shows a dozen. Drawn again only when one of its
 * values changes, not when a commit draws the region editor again.
 */
export const TaxonPicker = memo(function TaxonPicker({
  taxa,
  taxonId,
  coverageOf,
  onChange,
}: TaxonPickerProps) {
  // Looked up again only for another taxon: a commit that moves the region keeps it, and a look-up
  // walks the catalogue (20,000 taxa took WebKit's engine about 5 ms).
  const value = useMemo(() => findTaxon(taxa, taxonId) ?? null, [taxa, taxonId]);
  const [windowedList, setWindowedList] = useState(windowed);
  const texts = useMemo(() => taxa.map(searchText), [taxa]);
  // Fetched while the editor shows, so that the list is ready when it first opens.
  useEffect(() => {
    if (windowedList) return;
    let mounted = true;
    loadWindowedListbox().then(
      (module) => mounted && setWindowedList(module),
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, [windowedList]);

  const field = useAutocomplete<Taxon, false, false, false>({
    options: taxa as Taxon[],
    value,
    // The catalogue itself is filtered: the hook hands over a copy of it.
    filterOptions: (_options, state) => matchingTaxa(taxa, texts, state.inputValue),
    getOptionLabel: taxonOptionLabel,
    getOptionKey: (taxon) => taxon.taxon_id,
    isOptionEqualToValue: sameTaxon,
    onChange: (_event, chosen) => {
      if ((chosen?.taxon_id ?? null) === (value?.taxon_id ?? null)) return;
      onChange(chosen ? chosen.taxon_id : null);
    },
  });
  const options = field.groupedOptions as Taxon[];
  const { ref: inputRef, ...inputProps } = field.getInputProps();
  const listOpen = field.popupOpen && field.anchorEl !== null;
  const chosenIndex =
    listOpen && value ? options.findIndex((option) => sameTaxon(option, value)) : -1;
  const windowedHandle = useRef<WindowedListboxHandle>(null);
  // The windowed list makes the option a key is about to highlight, for the logic highlights only
  // options the list has made. Its highlight is read where the logic marks it for assistive
  // technology.
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const active = event.currentTarget.getAttribute("aria-activedescendant") ?? "";
    const prefix = `${field.id}-option-`;
    const from = active.startsWith(prefix) ? Number(active.slice(prefix.length)) : -1;
    const to = listOpen && options.length > 0 ? keyTarget(event.key, from, options.length) : null;
    if (to !== null) windowedHandle.current?.make(to);
    inputProps.onKeyDown?.(event);
  };

  // Each option is made when the list shows it, keyed also by its place (a catalogue may list an
  // id twice).
  const renderOption = (index: number): ReactElement<Record<string, unknown>> => {
    const { key, ...props } = field.getOptionProps({ option: options[index], index });
    return (
      <TaxonOption
        key={`${String(key)}:${index}`}
        {...props}
        className={classes.option}
        taxon={options[index]}
        coverageOf={coverageOf}
      />
    );
  };
  const listboxProps = {
    ...field.getListboxProps(),
    className: classes.listbox,
  } as HTMLAttributes<HTMLUListElement> & { ref: Ref<HTMLUListElement> };
  const Windowed = windowedList?.default;

  return (
    <PickerRoot
      {...field.getRootProps()}
      className={field.focused ? `${classes.root} ${classes.focused}` : classes.root}
    >
      <TextField
        id={field.id}
        fullWidth
        label="个体类别"
        placeholder="未知 / 待确认"
        helperText={taxonId ? coverageOf(taxonId) : undefined}
        slotProps={{
          inputLabel: field.getInputLabelProps(),
          input: {
            ref: field.setAnchorEl,
            className: field.dirty
              ? `${classes.inputRoot} ${classes.hasClearIcon}`
              : classes.inputRoot,
            onMouseDown: (event) => {
              // A press beside the text opens and closes the list, as one on the text does.
              if (event.target === event.currentTarget) {
                inputProps.onMouseDown?.(event as unknown as MouseEvent<HTMLInputElement>);
              }
            },
            endAdornment: (
              <div className={classes.endAdornment}>
                {field.dirty && (
                  <IconButton
                    tabIndex={-1}
                    onClick={field.getClearProps().onClick}
                    className={classes.clearIndicator}
                    aria-label="Clear"
                    title="Clear"
                  >
                    <CloseIcon fontSize="small" />
                  </IconButton>
                )}
                <IconButton
                  tabIndex={-1}
                  onClick={field.getPopupIndicatorProps().onClick}
                  className={
                    field.popupOpen
                      ? `${classes.popupIndicator} ${classes.popupIndicatorOpen}`
                      : classes.popupIndicator
                  }
                  aria-label={field.popupOpen ? "Close" : "Open"}
                  title={field.popupOpen ? "Close" : "Open"}
                >
                  <ArrowDropDownIcon />
                </IconButton>
              </div>
            ),
          },
          htmlInput: { ...inputProps, onKeyDown, ref: inputRef, className: classes.input },
        }}
      />
      {listOpen && (
        <PickerPopper
          open
          anchorEl={field.anchorEl}
          placement="bottom-start"
          role="presentation"
          style={{ width: field.anchorEl?.clientWidth }}
        >
          <Paper className={classes.paper}>
            {options.length === 0 ? (
              <div className={classes.noOptions} onMouseDown={(event) => event.preventDefault()}>
                No options
              </div>
            ) : Windowed ? (
              <Windowed
                {...listboxProps}
                count={options.length}
                renderOption={renderOption}
                chosen={chosenIndex}
                handle={windowedHandle}
              />
            ) : (
              <ul {...listboxProps}>
                {options.slice(0, FIRST_OPTIONS).map((_option, index) => renderOption(index))}
              </ul>
            )}
          </Paper>
        </PickerPopper>
      )}
    </PickerRoot>
  );
});

type TaxonOptionProps = HTMLAttributes<HTMLLIElement> & {
  ref?: Ref<HTMLLIElement>;
  taxon: Taxon;
  coverageOf: (taxonId: string | null | undefined) => string;
};

/** One option: the taxon's label, and below it its scientific name, status and coverage. */
function TaxonOption({ taxon, coverageOf, ...props }: TaxonOptionProps) {
  return (
    <li {...props}>
      <span>{taxonOptionLabel(taxon)}</span>
      <span style={DETAIL_STYLE}>{taxonOptionDetail(taxon, coverageOf(taxon.taxon_id))}</span>
    </li>
  );
}
