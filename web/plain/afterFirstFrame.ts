/**
 * Runs `work` once the next frame has been painted (a task queued from the frame's animation
 * callback runs after that frame's paint), so work the first screen does not need stays out of
 * its way. Returns a function that cancels it.
 */
export function afterFirstFrame(work: () => void): () => void {
  let timer: number | undefined;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(work, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
}
