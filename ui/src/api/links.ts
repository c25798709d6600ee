// Fixed outside addresses, and the rule for addresses that come from outside (an update manifest, Twitch's
// device-code reply): those are opened only when they are plain https addresses.

// The maker's downloads page, beside the update manifest that the native update check reads.
export const DOWNLOADS_PAGE = 'https://quorvane.app/Quorvane/downloads.html';

export const TWITCH_CONSOLE = 'https://dev.twitch.tv/console';
export const TWITCH_CONSOLE_APPS = 'https://dev.twitch.tv/console/apps';
export const TWITCH_CONSOLE_NEW_APP = 'https://dev.twitch.tv/console/apps/create';
export const TWITCH_SIGNUP = 'https://www.twitch.tv/signup';

// The site that turns a StreamElements account's bot settings into a ZIP (StreamElements itself offers no
// download), and the StreamElements account page whose channel secrets that site can take.
export const SE_EXPORT_SITE_NAME = 'SE Export';
export const SE_EXPORT_SITE = 'https://quorvane.app/se-export/';
export const SE_ACCOUNT_CHANNELS = 'https://streamelements.com/dashboard/account/channels';

// The OAuth redirect address the Twitch application is registered with: https and the loopback host name,
// with no port and no path.
export const OAUTH_REDIRECT_URL = 'https://localhost';

// True for an absolute https address with a host, written without white space or control characters (the
// native opener refuses those too) and without user credentials.
export function isHttpsUrl(text: unknown): text is string {
  if (typeof text !== 'string' || text.length === 0) return false;
  if (/[\s\u0000-\u001f\u007f]/.test(text)) return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return url.protocol === 'https:' && url.hostname !== '' && url.username === '' && url.password === '';
}

// Where "Go to downloads" leads: the update's own address when it is https, else the fixed downloads page.
export function downloadTarget(downloadUrl: unknown): string {
  return isHttpsUrl(downloadUrl) ? downloadUrl : DOWNLOADS_PAGE;
}
