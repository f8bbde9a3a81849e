/// <reference types="vite/client" />

// Replaced at build time by the service origin (SERVICE_ORIGIN).
declare const __SERVICE_ORIGIN__: string;
