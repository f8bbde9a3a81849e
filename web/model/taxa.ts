/** An entry of the service's taxon catalogue (GET /api/taxa). */
export interface Taxon {
  taxon_id: string;
  alias_ids?: (string | null)[] | null;
  name_zh?: string | null;
  scientific_name?: string | null;
  rank: string;
  parent_id?: string | null;
  verification_status: string;
  [extra: string]: unknown;
}

export const UNKNOWN_TAXON_TEXT = "未知 / 待确认";

/** The first taxon in list order whose id, or one of whose aliases, equals `id`. */
export function findTaxon(
  taxa: readonly Taxon[],
  id: string | null | undefined,
): Taxon | undefined {
  const wanted = id ?? "";
  return taxa.find(
    (taxon) =>
      taxon.taxon_id === wanted || (taxon.alias_ids ?? []).some((alias) => alias === wanted),
  );
}

/** The display text of a taxon: Chinese and scientific names, or what exists of them. */
export function taxonLabel(
  taxon: Taxon | null | undefined,
  fallback: string = UNKNOWN_TAXON_TEXT,
): string {
  if (!taxon) return fallback;
  const zh = (taxon.name_zh ?? "").trim();
  const sci = (taxon.scientific_name ?? "").trim();
  if (zh && sci && zh !== sci) return `${zh} · ${sci}`;
  if (zh) return zh;
  if (sci) return `${sci}（中文名待补）`;
  return fallback;
}
