export type PageKey = "recognize" | "history" | "species" | "microscope" | "me";

export interface RecognitionWorkspaceProps {
  page: PageKey;
  onNavigate: (page: PageKey) => void;
  onDirty: (dirty: boolean) => void;
}

/** The recognition workspace; mounted by App under the session key. */
export function RecognitionWorkspace({ page }: RecognitionWorkspaceProps) {
  return <div data-page={page}>识别工作区</div>;
}
