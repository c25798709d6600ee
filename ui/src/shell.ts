// The desktop shell's own services for the page. They travel over the same bridge as the commands, under
// names of their own ("shell:…") that no application command uses.

import { invoke } from './bridge';

export interface FileFilter {
  name: string;
  extensions: string[]; // without the dot: ["quorvane", "zip"]
}

// Opens an http, https or mailto address with the system's default handler; other addresses are refused.
export function openUrl(url: string): Promise<null> {
  return invoke('shell:open_url', { url });
}

// The native file-open dialog for one file; the chosen path, or null when cancelled.
export function openFileDialog(options: { title?: string; filters?: FileFilter[] } = {}): Promise<string | null> {
  return invoke('shell:open_file', { title: options.title ?? null, filters: options.filters ?? [] });
}

// The native file-save dialog; the chosen path, or null when cancelled.
export function saveFileDialog(
  options: { title?: string; filters?: FileFilter[]; defaultName?: string } = {},
): Promise<string | null> {
  return invoke('shell:save_file', {
    title: options.title ?? null,
    filters: options.filters ?? [],
    defaultName: options.defaultName ?? null,
  });
}

// A native yes/no question; resolves when the user has answered.
export function confirmDialog(message: string, title?: string): Promise<boolean> {
  return invoke('shell:confirm', { message, title: title ?? null });
}

// A native message box with plain text; resolves when it is closed.
export function messageDialog(message: string, title?: string): Promise<null> {
  return invoke('shell:message', { message, title: title ?? null });
}

export function writeClipboard(text: string): Promise<null> {
  return invoke('shell:write_clipboard', { text });
}

// Starting Quorvane when the user signs in to the system.
export function isAutostartEnabled(): Promise<boolean> {
  return invoke('shell:autostart_is_enabled');
}
export function enableAutostart(): Promise<null> {
  return invoke('shell:autostart_enable');
}
export function disableAutostart(): Promise<null> {
  return invoke('shell:autostart_disable');
}
