import Autocomplete from "@mui/material/Autocomplete";
import TextField from "@mui/material/TextField";
import { Children, createContext, lazy, Suspense, use, useEffect, useRef, useState } from "react";
import type { CSSProperties, HTMLAttributes, ReactNode, Ref } from "react";
import { findTaxon } from "../../model/taxa";
import type { Taxon } from "../../model/taxa";
import { taxonOptionLabel } from "./labels";

const loadWindowedListbox = () => import("./WindowedListbox");
const WindowedListbox = lazy(loadWindowedListbox);
/** Options shown while the windowed list's script is still on its way. */
const FIRST_OPTIONS = 50;

type ListboxProps = HTMLAttributes<HTMLElement> & {
  children?: ReactNode;
  ref?: Ref<HTMLUListElement>;
};

/** The option the keyboard has reached, as an index into the shown options; -1 for none. */
const HighlightedOption = createContext(-1);

/** The list of options: windowed once its script has come, the first options until then. */
function Listbox({ children, ...props }: ListboxProps) {
  const highlighted = use(HighlightedOption);
  return (
    <Suspense fallback={<ul {...props}>{Children.toArray(children).slice(0, FIRST_OPTIONS)}</ul>}>
      <WindowedListbox {...props} highlighted={highlighted}>
        {children}
      </WindowedListbox>
    </Suspense>
  );
}

const OPTION_STYLE: CSSProperties = { flexDirection: "column", alignItems: "flex-start" };
const DETAIL_STYLE: CSSProperties = { fontSize: "0.75rem", color: "rgba(0, 0, 0, 0.6)" };

/** Whether a taxon stays in the list for the typed text: names and id, without aliases. */
export function taxonMatches(taxon: Taxon, typed: string): boolean {
  const text = `${taxon.name_zh ?? ""} ${taxon.scientific_name ?? ""} ${taxon.taxon_id}`;
  return text.toLowerCase().includes(typed.toLowerCase());
}

/** The option's second line: scientific name, whether it is confirmed, and its coverage. */
export function taxonOptionDetail(taxon: Taxon, coverage: string): string {
  const unverified = taxon.verification_status !== "verified" ? " · 待核实" : "";
  return `${taxon.scientific_name ?? ""}${unverified} · ${coverage}`;
}

type TaxonOptionProps = HTMLAttributes<HTMLLIElement> & {
  ref?: Ref<HTMLLIElement>;
  taxon: Taxon;
  coverageOf: (taxonId: string | null | undefined) => string;
};

/**
 * One option. Its texts are made when it is shown: the picker hands every taxon's option to the
 * list, which shows only those near its view.
 */
function TaxonOption({ taxon, coverageOf, ...props }: TaxonOptionProps) {
  return (
    <li {...props} style={OPTION_STYLE}>
      <span>{taxonOptionLabel(taxon)}</span>
      <span style={DETAIL_STYLE}>{taxonOptionDetail(taxon, coverageOf(taxon.taxon_id))}</span>
    </li>
  );
}

export interface TaxonPickerProps {
  taxa: readonly Taxon[];
  taxonId: string | null | undefined;
  coverageOf: (taxonId: string | null | undefined) => string;
  onChange: (taxonId: string | null) => void;
}

/** The selected region's taxon, chosen from the catalogue. */
export function TaxonPicker({ taxa, taxonId, coverageOf, onChange }: TaxonPickerProps) {
  const value = findTaxon(taxa, taxonId) ?? null;
  const [highlighted, setHighlighted] = useState(-1);
  const shown = useRef<Taxon[]>([]);
  // Fetched while the editor shows, so that the list is ready when it first opens.
  useEffect(() => void loadWindowedListbox().catch(() => undefined), []);
  return (
    <HighlightedOption value={highlighted}>
      <Autocomplete<Taxon>
        slotProps={{ listbox: { component: Listbox } }}
        onHighlightChange={(_event, option, reason) => {
          if (reason === "keyboard") setHighlighted(option ? shown.current.indexOf(option) : -1);
        }}
        options={taxa}
        value={value}
        filterOptions={(options, state) => {
          shown.current = options.filter((t) => taxonMatches(t, state.inputValue));
          return shown.current;
        }}
        getOptionLabel={taxonOptionLabel}
        isOptionEqualToValue={(option, chosen) => option.taxon_id === chosen.taxon_id}
        onChange={(_event, chosen) => {
          if ((chosen?.taxon_id ?? null) === (value?.taxon_id ?? null)) return;
          onChange(chosen ? chosen.taxon_id : null);
        }}
        renderOption={({ key, ...props }, taxon) => (
          <TaxonOption key={key} {...props} taxon={taxon} coverageOf={coverageOf} />
        )}
        renderInput={(params) => (
          <TextField
            {...params}
            label="个体类别"
            placeholder="未知 / 待确认"
            helperText={taxonId ? coverageOf(taxonId) : undefined}
          />
        )}
      />
    </HighlightedOption>
  );
}
