// What the workspace's operations need from outside: the service, the two direct downloads, the
// image decoder, the stored model choice and the place exports are saved to. Tests pass fakes.

import {
  apiRequest,
  createApiRequest,
  NETWORK_ERROR_TEXT,
  type ApiRequest,
} from "../../service/apiRequest";
import { API_BASE_URL } from "../../service/config";
import { getSessionToken } from "../../service/session";
import { browserSaveTarget, type SaveTarget } from "../formats/exports";
import { SELECTED_MODEL_KEY } from "./workspaceState";
import type { WorkingImage } from "./workspaceTypes";

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

export const IMAGE_READ_FAILED = "图片读取失败";
export const IMAGE_DECODE_FAILED = "图片解码失败";

export interface WorkspaceServices {
  /** Every JSON call and the upload. */
  readonly api: ApiRequest;
  /** A GET through the same client that answers the body's text, so its member order survives. */
  readonly requestText: (path: string) => Promise<string>;
  /** A direct GET whose only header is the bearer token, when one is stored. */
  readonly download: (path: string) => Promise<Response>;
  /** Decodes image bytes with their EXIF orientation applied; rejects when they do not decode. */
  readonly decodeImage: (data: Blob) => Promise<WorkingImage>;
  readonly readModelChoice: () => string | null;
  readonly storeModelChoice: (modelId: string) => void;
  readonly saveTarget: SaveTarget;
}

/**
 * The direct downloads: no content type, no other header, and no part in the forced sign-out. A
 * request that cannot be made fails with the service client's text, not the engine's own.
 */
export function createDirectDownload(
  baseUrl: string,
  fetchImpl: Fetch,
  token: () => string = getSessionToken,
): (path: string) => Promise<Response> {
  return async (path) => {
    const bearer = token();
    const headers: Record<string, string> = bearer ? { Authorization: `Bearer ${bearer}` } : {};
    try {
      return await fetchImpl(baseUrl + path, { headers });
    } catch {
      throw new Error(NETWORK_ERROR_TEXT);
    }
  };
}

/** A GET through the service client that answers the body's text (errors as the client's). */
export function createTextRequest(
  baseUrl: string,
  fetchImpl: Fetch,
): (path: string) => Promise<string> {
  return async (path) => {
    let text = "";
    const capture: Fetch = async (input, init) => {
      const response = await fetchImpl(input, init);
      if (response.ok) text = await response.clone().text();
      return response;
    };
    await createApiRequest(baseUrl, capture)(path);
    return text;
  };
}

/** Decodes through a temporary object URL, released once decoding has ended. */
export async function decodeWithObjectUrl(data: Blob): Promise<WorkingImage> {
  const url = URL.createObjectURL(data);
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    return image;
  } finally {
    URL.revokeObjectURL(url);
  }
}

function readStoredModel(): string | null {
  try {
    return localStorage.getItem(SELECTED_MODEL_KEY);
  } catch {
    return null;
  }
}

function storeModel(modelId: string): void {
  try {
    localStorage.setItem(SELECTED_MODEL_KEY, modelId);
  } catch {
    // Storage refused (private mode, full): the choice holds for this workspace only.
  }
}

const browserFetch: Fetch = (input, init) => fetch(input, init);

export function defaultWorkspaceServices(): WorkspaceServices {
  return {
    api: apiRequest,
    requestText: createTextRequest(API_BASE_URL, browserFetch),
    download: createDirectDownload(API_BASE_URL, browserFetch),
    decodeImage: decodeWithObjectUrl,
    readModelChoice: readStoredModel,
    storeModelChoice: storeModel,
    saveTarget: browserSaveTarget,
  };
}
