import Box from "@mui/material/Box";
import { Suspense } from "react";
import { chunk, ChunkBoundary } from "../service/ChunkBoundary";
import type { User } from "../service/session";
import { RecognitionWorkspace } from "../workspace/RecognitionWorkspace";
import type { PageKey } from "../model/pageKey";
import type { AboutCardProps } from "./AboutCard";

// Pages the first paint does not show load on their first visit.
const SpeciesCataloguePage = chunk(() =>
  import("../catalogue/SpeciesCataloguePage").then((m) => m.SpeciesCataloguePage),
);
const MicroscopePage = chunk(() => import("./MicroscopePage").then((m) => m.MicroscopePage));
const ProfilePage = chunk(() => import("./ProfilePage").then((m) => m.ProfilePage));

export interface SignedInPagesProps extends AboutCardProps {
  page: PageKey;
  sessionKey: number;
  user: User;
  onNavigate: (page: PageKey) => void;
  onDirty: (dirty: boolean) => void;
  onChange: (user: User) => void;
  onLogout: () => void;
}

const showsWorkspace = (page: PageKey) => page === "recognize" || page === "history";

/**
 * The pages of a signed-in user. The workspace stays mounted behind the other pages so an open
 * image and its unsaved corrections survive a visit elsewhere; the catalogue mounts per visit.
 */
export function SignedInPages(props: SignedInPagesProps) {
  const { page, sessionKey, user, onNavigate, onDirty, onChange, onLogout, ...about } = props;
  return (
    <>
      <Box sx={{ display: showsWorkspace(page) ? "block" : "none" }}>
        <RecognitionWorkspace
          key={sessionKey}
          page={page}
          onNavigate={onNavigate}
          onDirty={onDirty}
        />
      </Box>
      <ChunkBoundary resetKey={page}>
        <Suspense fallback={null}>
          {page === "species" && <SpeciesCataloguePage />}
          {page === "microscope" && <MicroscopePage onNavigate={onNavigate} />}
          {page === "me" && (
            <ProfilePage user={user} onChange={onChange} onLogout={onLogout} {...about} />
          )}
        </Suspense>
      </ChunkBoundary>
    </>
  );
}
