import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import Dialog from "@mui/material/Dialog";
import { Suspense, useCallback, useState } from "react";
import { apiRequest } from "../service/apiRequest";
import { chunk, ChunkBoundary } from "../service/ChunkBoundary";
import { LoginPage } from "../service/LoginPage";
import { UpdateDialog } from "../updates/UpdateDialog";
import { useUpdates } from "../updates/useUpdates";
import type { PageKey } from "../model/pageKey";
import { ReleaseNotesDialog, WelcomeDialog } from "./dialogs";
import { RootErrorAlert } from "./RootErrorAlert";
import { Sidebar } from "./Sidebar";
import { SignedInPages } from "./SignedInPages";
import { appTheme } from "./theme";
import { useSession } from "./useSession";
import { claimReleaseNotes } from "./whatsNew";

// The documents' text loads when one is first asked for.
const LegalDocumentDialog = chunk(() =>
  import("../service/LegalDocumentDialog").then((m) => m.LegalDocumentDialog),
);

/** The root of the front end: sidebar, main area by session state, and the app-wide dialogs. */
export function App() {
  const [page, setPage] = useState<PageKey>("recognize");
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

  let main;
  if (session.accountLoading) {
    main = (
      <Box sx={{ height: "70vh", display: "grid", placeItems: "center" }}>
        <CircularProgress />
      </Box>
    );
  } else if (session.user) {
    main = (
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
    );
  } else {
    main = <LoginPage onLogin={session.onLogin} onLegal={openLegal} />;
  }

  return (
    <ThemeProvider theme={appTheme}>
      <CssBaseline />
      <div className="app-shell">
        <Sidebar page={page} onNavigate={setPage} />
        <main className="main-content">
          {session.rootError && (
            <RootErrorAlert
              message={session.rootError}
              onClose={session.closeRootError}
              onRetry={() => void session.retry()}
            />
          )}
          {main}
        </main>
      </div>
      <WelcomeDialog open={welcomeOpen} onClose={closeWelcome} />
      <ReleaseNotesDialog open={releaseNotesOpen} onClose={() => setReleaseNotesOpen(false)} />
      <UpdateDialog
        open={Boolean(updates.pendingUpdate) && !welcomeOpen && !releaseNotesOpen}
        updates={updates}
      />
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
