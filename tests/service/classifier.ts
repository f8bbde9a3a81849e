// Classification suggestions: a deterministic function of the box and the model, spread over
// the model's classes, with candidates for family, genus and species.
import { createHash } from "node:crypto";
import { ancestorOfRank, taxonById, type ModelInfo } from "./catalogue.ts";

export interface Candidate {
  taxon_id: string;
  name: string;
  name_zh?: string;
  scientific_name?: string;
  rank: string;
  score: number;
}

export interface Suggestion {
  model_id: string;
  hierarchy: {
    rank: string;
    taxon_id: string | null;
    candidates: { family: Candidate[]; genus: Candidate[]; species: Candidate[] };
  };
}

/** A confident pick at a rank needs at least this score. */
const SETTLE_SCORE = 0.6;

function candidate(taxonId: string, score: number): Candidate {
  const entry = taxonById(taxonId);
  const result: Candidate = {
    taxon_id: taxonId,
    name: entry?.name_zh || entry?.scientific_name || taxonId,
    rank: entry?.rank ?? "species",
    score: Math.round(score * 1000) / 1000,
  };
  if (entry?.name_zh) result.name_zh = entry.name_zh;
  if (entry?.scientific_name) result.scientific_name = entry.scientific_name;
  return result;
}

/** Species the model can name (the species list, else every species-rank class). */
function modelSpecies(model: ModelInfo): string[] {
  const maps = model.classifier.rank_class_maps;
  const entries = maps ? maps.species : model.classifier.class_map;
  return [...new Set(entries.filter((e) => e.rank === "species").map((e) => e.taxon_id))];
}

/** Sums the species scores into their ancestors of a rank, highest first. */
function rollUp(species: Candidate[], rank: "family" | "genus"): Candidate[] {
  const totals = new Map<string, number>();
  for (const entry of species) {
    const ancestor = ancestorOfRank(entry.taxon_id, rank);
    if (ancestor) totals.set(ancestor.taxon_id, (totals.get(ancestor.taxon_id) ?? 0) + entry.score);
  }
  return [...totals]
    .map(([id, score]) => candidate(id, Math.min(0.99, score)))
    .sort((a, b) => b.score - a.score || a.taxon_id.localeCompare(b.taxon_id));
}

export function suggest(model: ModelInfo, bbox: readonly number[]): Suggestion {
  const species = modelSpecies(model);
  const key = `${model.id}|${bbox.map((v) => Math.round(v)).join(",")}`;
  const digest = createHash("sha256").update(key).digest();
  const empty = { family: [], genus: [], species: [] };
  if (species.length === 0) {
    return {
      model_id: model.id,
      hierarchy: { rank: "unknown", taxon_id: null, candidates: empty },
    };
  }
  // Three distinct species with falling scores that sum to less than one.
  const picks: string[] = [];
  for (let i = 0; picks.length < Math.min(3, species.length); i += 1) {
    const id = species[digest[i % digest.length] % species.length];
    if (!picks.includes(id)) picks.push(id);
    else if (i > 64) picks.push(species.find((s) => !picks.includes(s)) as string);
  }
  const lead = 0.35 + (digest[8] / 255) * 0.6;
  const rest = 1 - lead;
  const weights = [lead, rest * (0.5 + (digest[9] / 255) * 0.3), rest * 0.15];
  const speciesCandidates = picks.map((id, i) => candidate(id, weights[i]));
  const genus = rollUp(speciesCandidates, "genus");
  const family = rollUp(speciesCandidates, "family");

  let rank = "unknown";
  let taxonId: string | null = null;
  if (speciesCandidates[0].score >= SETTLE_SCORE)
    [rank, taxonId] = ["species", speciesCandidates[0].taxon_id];
  else if (genus[0] && genus[0].score >= SETTLE_SCORE)
    [rank, taxonId] = ["genus", genus[0].taxon_id];
  else if (family[0] && family[0].score >= SETTLE_SCORE)
    [rank, taxonId] = ["family", family[0].taxon_id];
  return {
    model_id: model.id,
    hierarchy: {
      rank,
      taxon_id: taxonId,
      candidates: { family, genus, species: speciesCandidates },
    },
  };
}
