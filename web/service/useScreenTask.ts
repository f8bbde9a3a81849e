import { useCallback, useState } from "react";
import { failureMessage } from "./failure";

/**
 * A screen's wrapper around its service calls: busy while one runs, the previous error cleared
 * at the start, a failure's message kept until the next call.
 */
export function useScreenTask() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const run = useCallback(async (action: () => Promise<void>) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(failureMessage(failure));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, setError, run };
}
