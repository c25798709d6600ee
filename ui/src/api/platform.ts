// The desktop shell's services as the pages use them. Addresses go to the system browser only through
// openHttps and openDownloads, so an address from outside is never opened unless it is https.

import { openUrl } from '../shell';
import { downloadTarget, isHttpsUrl } from './links';

export {
  confirmDialog,
  disableAutostart,
  enableAutostart,
  isAutostartEnabled,
  messageDialog,
  openFileDialog,
  saveFileDialog,
  writeClipboard,
  type FileFilter,
} from '../shell';

// Opens an https address in the browser; anything else is not opened. Resolves true when the shell opened it;
// the shell's refusal or failure resolves false (nothing to show: the page stays as it was).
export async function openHttps(url: string): Promise<boolean> {
  if (!isHttpsUrl(url)) return false;
  try {
    await openUrl(url);
    return true;
  } catch {
    return false;
  }
}

// Opens an update's download address, or the fixed downloads page when that address is not https.
export function openDownloads(downloadUrl: string): Promise<boolean> {
  return openHttps(downloadTarget(downloadUrl));
}

interface EyeDropperLike {
  open(): Promise<{ sRGBHex: string }>;
}

// The screen colour picker, where the webview offers one (Chromium's EyeDropper; WebKitGTK has none): null
// when it offers none; otherwise a function that resolves with the picked colour as the picker writes it, or
// with null when the pick was cancelled or failed.
export function screenColourPicker(): (() => Promise<string | null>) | null {
  const Ctor = (window as unknown as { EyeDropper?: new () => EyeDropperLike }).EyeDropper;
  if (typeof Ctor !== 'function') return null;
  return async () => {
    try {
      return (await new Ctor().open()).sRGBHex;
    } catch {
      return null;
    }
  };
}
