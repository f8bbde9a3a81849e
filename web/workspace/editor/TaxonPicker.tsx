import Autocomplete from "@mui/material/Autocomplete";
import Box from "@mui/material/Box";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import { findTaxon } from "../taxa";
import type { Taxon } from "../taxa";
import { taxonOptionLabel } from "./labels";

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

export interface TaxonPickerProps {
  taxa: readonly Taxon[];
  taxonId: string | null | undefined;
  coverageOf: (taxonId: string | null | undefined) => string;
  onChange: (taxonId: string | null) => void;
}

/** The selected region's taxon, chosen from the catalogue. */
export function TaxonPicker({ taxa, taxonId, coverageOf, onChange }: TaxonPickerProps) {
  const value = findTaxon(taxa, taxonId) ?? null;
  return (
    <Autocomplete<Taxon>
      options={taxa}
      value={value}
      filterOptions={(options, state) => options.filter((t) => taxonMatches(t, state.inputValue))}
      getOptionLabel={taxonOptionLabel}
      isOptionEqualToValue={(option, chosen) => option.taxon_id === chosen.taxon_id}
      onChange={(_event, chosen) => {
        if ((chosen?.taxon_id ?? null) === (value?.taxon_id ?? null)) return;
        onChange(chosen ? chosen.taxon_id : null);
      }}
      renderOption={({ key, ...props }, taxon) => (
        <Box
          component="li"
          key={key}
          {...props}
          sx={{ flexDirection: "column", alignItems: "flex-start !important" }}
        >
          <span>{taxonOptionLabel(taxon)}</span>
          <Typography variant="caption" color="text.secondary">
            {taxonOptionDetail(taxon, coverageOf(taxon.taxon_id))}
          </Typography>
        </Box>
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
  );
}
