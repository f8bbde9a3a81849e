/** The recognition service's origin, fixed at build time; no trailing slash. */
export const API_BASE_URL: string = __SERVICE_ORIGIN__;
