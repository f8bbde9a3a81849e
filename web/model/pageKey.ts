/** The pages of the signed-in window, as the navigation names them. */
export type PageKey = "recognize" | "history" | "species" | "microscope" | "me";
