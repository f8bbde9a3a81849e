import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import { ThemeProvider } from "@mui/material/styles";
import Dialog from "@mui/material/Dialog";
import { Suspense, useCallback, useEffect, useState } from "react";
import { apiRequest } from "../service/apiRequest";
import { chunk, ChunkBoundary } from "../service/ChunkBoundary";
import { LoginPage } from "../service/LoginPage";
import { useUpdates } from "../updates/useUpdates";
import type { PageKey } from "../model/pageKey";
import { afterFirstFrame } from "../plain/afterFirstFrame";
import { AppShell } from "./AppShell";
import { ReleaseNotesDialog, WelcomeDialog } from "./dialogs";
import { RootErrorAlert } from "./RootErrorAlert";
import { FIRST_PAGE } from "./navItems";
import { appTheme } from "./theme";
import { useSession } from "./useSession";
import { claimReleaseNotes } from "./whatsNew";

// The first screen is the sign-in page or the account's progress indicator: the signed-in pages
// (the workspace with its canvas among them) and the new-version dialog come in chunks of their
// own, fetched once the first frame is on screen or when first shown.
const SignedInPages = chunk(() => import("./SignedInPages").then((m) => m.SignedInPages));
const UpdateDialog = chunk(() => import("../updates/UpdateDialog").then((m) => m.UpdateDialog));

// The documents' text loads when one is first asked for.
const LegalDocumentDialog = chunk(() =>
  import("../service/LegalDocumentDialog").then((m) => m.LegalDocumentDialog),
);

/** The root of the front end: sidebar, main area by session state, and the app-wide dialogs. */
export function App() {
  const [page, setPage] = useState<PageKey>(FIRST_PAGE);
  const [welcomeOpen, setWelcomeOpen] = useState(true);
  const [releaseNotesOpen, setReleaseNotesOpen] = useState(false);
  const [legalTitle, setLegalTitle] = useState("");
  const [legalLoaded, setLegalLoaded] = useState(false);
  // Order matters at mount: the session effect (and its account call) before the update triggers.
  const session = useSession(apiRequest);
  const updates = useUpdates(session.dirty);

  const closeWelcome = useCallback(() => {
    setWelcomeOpen(false);
    if (claimReleaseNotes(localStorage)) setReleaseNotesOpen(true);
  }, []);
  const openLegal = useCallback((title: string) => {
    setLegalLoaded(true);
    setLegalTitle(title);
  }, []);
  const { checkForUpdate } = updates;
  const checkManually = useCallback(() => void checkForUpdate(true), [checkForUpdate]);

  // Fetched once the first frame is on screen, so that signing in finds the pages ready.
  useEffect(() => afterFirstFrame(SignedInPages.preload), []);
  // The new-version dialog's code is fetched when a check first finds an update.
  const [updateFound, setUpdateFound] = useState(false);
  if (updates.pendingUpdate && !updateFound) setUpdateFound(true);

  const updateOpen = Boolean(updates.pendingUpdate) && !welcomeOpen && !releaseNotesOpen;
  const progress = (
    <Box sx={{ height: "70vh", display: "grid", placeItems: "center" }}>
      <CircularProgress />
    </Box>
  );
  let main;
  if (session.accountLoading) {
    main = progress;
  } else if (session.user) {
    main = (
      <ChunkBoundary resetKey={page}>
        <Suspense fallback={progress}>
          <SignedInPages
            page={page}
            sessionKey={session.sessionKey}
            user={session.user}
            onNavigate={setPage}
            onDirty={session.setDirty}
            onChange={session.setUser}
            onLogout={() => void session.logout()}
            updateStatus={updates.updateStatus}
            onCheckForUpdate={checkManually}
            onReleaseNotes={() => setReleaseNotesOpen(true)}
            onLegal={openLegal}
          />
        </Suspense>
      </ChunkBoundary>
    );
  } else {
    main = <LoginPage onLogin={session.onLogin} onLegal={openLegal} />;
  }

  return (
    <ThemeProvider theme={appTheme}>
      <AppShell page={page} onNavigate={setPage}>
        {session.rootError && (
          <RootErrorAlert
            message={session.rootError}
            onClose={session.closeRootError}
            onRetry={() => void session.retry()}
          />
        )}
        {main}
      </AppShell>
      <WelcomeDialog open={welcomeOpen} onClose={closeWelcome} />
      <ReleaseNotesDialog open={releaseNotesOpen} onClose={() => setReleaseNotesOpen(false)} />
      {updateFound && (
        <ChunkBoundary
          frame={(alert) => (
            <Dialog open={updateOpen} onClose={updates.dismissUpdate}>
              {alert}
            </Dialog>
          )}
        >
          <Suspense fallback={null}>
            <UpdateDialog open={updateOpen} updates={updates} />
          </Suspense>
        </ChunkBoundary>
      )}
      {legalLoaded && (
        <ChunkBoundary
          resetKey={legalTitle}
          frame={(alert) => (
            <Dialog open={legalTitle !== ""} onClose={() => setLegalTitle("")}>
              {alert}
            </Dialog>
          )}
        >
          <Suspense fallback={null}>
            <LegalDocumentDialog title={legalTitle} onClose={() => setLegalTitle("")} />
          </Suspense>
        </ChunkBoundary>
      )}
    </ThemeProvider>
  );
}
