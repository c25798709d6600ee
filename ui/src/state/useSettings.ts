// The settings page's controllers as the page uses them: the real commands, the shell's dialogs, and the
// sign-in events while the page is shown.

import { useEffect, useRef, useState } from 'preact/hooks';

import {
  checkForUpdate,
  connectBot,
  disconnectBot,
  exportBackup,
  getAppVersion,
  getSettings,
  getStreamDeckStatus,
  importStreamElements,
  installStreamDeckPlugin,
  LOGIN_SCOPES,
  logout,
  parseStreamElementsZip,
  previewBackup,
  resetApp,
  restoreBackup,
  saveSettings,
  setStreamDeckControl,
  startDeviceLogin,
  startStreamerAdsLogin,
} from '../api/commands';
import { onEvent } from '../api/events';
import {
  confirmDialog,
  disableAutostart,
  enableAutostart,
  isAutostartEnabled,
  openDownloads,
  openFileDialog,
  openHttps,
  saveFileDialog,
} from '../api/platform';
import type { AppSettings } from '../api/records';
import { SE_FILTER, SeImportController, type SeImportState } from './seImport';
import {
  BACKUP_DEFAULT_NAME,
  BACKUP_FILTER,
  RESTORE_FILTER,
  SettingsController,
  type SettingsState,
} from './settings';
import { StreamDeckController, type StreamDeckState } from './streamDeck';
import { applyPageTheme } from './theme';

// Subscribes the view to a controller and closes the controller when the view goes away.
function useController<S, C extends { state: S; subscribe(l: (s: S) => void): () => void; close(): void }>(
  make: () => C,
  start: (c: C) => () => void,
): [S, C] {
  const [controller] = useState(make);
  const [state, setState] = useState(controller.state);
  useEffect(() => {
    const unsubscribe = controller.subscribe(setState);
    const stop = start(controller);
    return () => {
      stop();
      unsubscribe();
      controller.close();
    };
  }, [controller]);
  return [state, controller];
}

export function useSettingsPage(): [SettingsState, SettingsController] {
  return useController(
    () =>
      new SettingsController({
        getSettings,
        saveSettings,
        startDeviceLogin: () => startDeviceLogin(LOGIN_SCOPES),
        startStreamerAdsLogin,
        logout,
        connectBot,
        disconnectBot,
        getAppVersion,
        checkForUpdate,
        exportBackup,
        previewBackup,
        restoreBackup,
        resetApp,
        isAutostartEnabled,
        setAutostart: (on) => (on ? enableAutostart() : disableAutostart()),
        saveBackupDialog: () => saveFileDialog({ filters: [BACKUP_FILTER], defaultName: BACKUP_DEFAULT_NAME }),
        openBackupDialog: () => openFileDialog({ filters: [RESTORE_FILTER] }),
        confirm: (message) => confirmDialog(message),
        openUrl: (url) => void openHttps(url),
        openDownloads: (url) => void openDownloads(url),
        applyTheme: (theme) => void applyPageTheme(theme),
        reload: () => window.location.reload(),
      }),
    (controller) => {
      const offs = [
        onEvent('auth-success', () => void controller.authSuccess()),
        onEvent('auth-error', (payload) => controller.authError(payload)),
        onEvent('ads-auth-success', () => void controller.adsAuthSuccess()),
        onEvent('ads-auth-error', (payload) => controller.adsAuthError(payload)),
      ];
      void controller.start();
      return () => offs.forEach((off) => off());
    },
  );
}

export function useSeImport(): [SeImportState, SeImportController] {
  return useController(
    () =>
      new SeImportController({
        chooseZip: () => openFileDialog({ filters: [SE_FILTER] }),
        parse: parseStreamElementsZip,
        importSelected: importStreamElements,
      }),
    () => () => undefined,
  );
}

// `onSettings` hands the stored settings to the settings page after each action.
export function useStreamDeck(onSettings: (settings: AppSettings) => void): [StreamDeckState, StreamDeckController] {
  const handBack = useRef(onSettings);
  handBack.current = onSettings;
  return useController(
    () =>
      new StreamDeckController({
        getStatus: getStreamDeckStatus,
        install: installStreamDeckPlugin,
        setControl: setStreamDeckControl,
        getSettings,
        onSettings: (settings) => handBack.current(settings),
      }),
    (controller) => {
      void controller.refresh();
      return () => undefined;
    },
  );
}
