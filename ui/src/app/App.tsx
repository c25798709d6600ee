// The top of the UI: the loading card, then the setup wizard or the shell.

import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';

import { getSettings, getStatus } from '../api/commands';
import type { BotStatus } from '../api/records';
import { ToastProvider } from '../components/Toast';
import { SetupCard, WizardPage } from '../pages/wizard/Wizard';
import { AppContext } from '../state/appContext';
import { loadStart } from '../state/startup';
import { applyPageTheme } from '../state/theme';
import { Shell } from './Shell';

export function App() {
  const [loaded, setLoaded] = useState(false);
  const [setupComplete, setSetupComplete] = useState(false);
  const [status, setStatus] = useState<BotStatus | null>(null);

  useEffect(() => {
    let alive = true;
    void loadStart({ getStatus, getSettings }).then((start) => {
      if (!alive) return;
      if (start.theme !== null) applyPageTheme(start.theme);
      setStatus(start.status);
      setSetupComplete(start.setupComplete);
      setLoaded(true);
    });
    return () => {
      alive = false;
    };
  }, []);

  const refreshStatus = useCallback(async () => {
    try {
      setStatus(await getStatus());
    } catch {
      // The last status stays shown.
    }
  }, []);
  const context = useMemo(() => ({ status, refreshStatus }), [status, refreshStatus]);

  let view;
  if (!loaded) {
    view = (
      <SetupCard>
        <p class="muted">Loading…</p>
      </SetupCard>
    );
  } else if (!setupComplete) {
    view = (
      <WizardPage
        onDone={() => {
          setSetupComplete(true);
          void refreshStatus();
        }}
      />
    );
  } else {
    view = (
      <AppContext.Provider value={context}>
        <Shell />
      </AppContext.Provider>
    );
  }
  return <ToastProvider>{view}</ToastProvider>;
}
