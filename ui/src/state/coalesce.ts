// Reloads that answer events. A burst of events (a giveaway entry burst, a run of status changes) costs at
// most two reloads, not one per event: the first event starts one at once, and every event that comes while
// it runs asks for one more, which starts when it ends and reads what they changed.

export function coalesced(reload: () => Promise<unknown>): () => void {
  let running = false;
  let again = false;
  const run = (): void => {
    if (running) {
      again = true;
      return;
    }
    running = true;
    again = false;
    Promise.resolve()
      .then(reload)
      .catch(() => undefined)
      .finally(() => {
        running = false;
        if (again) run();
      });
  };
  return run;
}
