// The wizard's controller as a page uses it: the real commands, the auth events while the wizard is shown.

import { useEffect, useState } from 'preact/hooks';

import {
  completeSetup,
  connectBot,
  getSettings,
  LOGIN_SCOPES,
  saveSettings,
  startDeviceLogin,
} from '../api/commands';
import { onEvent } from '../api/events';
import { openHttps } from '../api/platform';
import { currentTheme } from './theme';
import { defaultSettings, WizardController, type WizardState } from './wizard';

export function useWizard(): [WizardState, WizardController] {
  const [controller] = useState(
    () =>
      new WizardController(
        {
          getSettings,
          saveSettings,
          startDeviceLogin: () => startDeviceLogin(LOGIN_SCOPES),
          completeSetup,
          connectBot,
          openUrl: (url) => void openHttps(url),
        },
        defaultSettings(currentTheme()),
      ),
  );
  const [state, setState] = useState(controller.state);

  useEffect(() => {
    const unsubscribe = controller.subscribe(setState);
    const offSuccess = onEvent('auth-success', () => void controller.authSuccess());
    const offError = onEvent('auth-error', (payload) => controller.authError(payload));
    void controller.start();
    return () => {
      unsubscribe();
      offSuccess();
      offError();
    };
  }, [controller]);

  return [state, controller];
}
