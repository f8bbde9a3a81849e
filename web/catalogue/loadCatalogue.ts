import { listAnswer, type ApiRequest } from "../service/apiRequest";
import { listOf, type HealthInfo } from "../model/records";
import type { Taxon } from "../model/taxa";

export const CATALOGUE_UNAVAILABLE_TEXT = "模型分类目录暂不可用，请稍后重试";

/** What one successful load of the page holds. */
export interface CatalogueData {
  taxa: Taxon[];
  health: HealthInfo;
}

/**
 * Fetches the taxon catalogue and the service status together. Fails with the first failure's
 * message, or when the service reports no classifier at all.
 */
export async function fetchCatalogue(api: ApiRequest): Promise<CatalogueData> {
  const [taxa, health] = await Promise.all([
    api("/api/taxa").then(listAnswer<Taxon>),
    api<HealthInfo | null>("/api/health"),
  ]);
  if (!health || !health.classifier) throw new Error(CATALOGUE_UNAVAILABLE_TEXT);
  return { taxa: listOf(taxa), health };
}
