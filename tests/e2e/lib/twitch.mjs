// The device-code login against the host's fake Twitch.

export const SCOPES = [
  'chat:read',
  'chat:edit',
  'user:read:chat',
  'channel:read:subscriptions',
  'channel:read:ads',
  'moderator:read:followers',
];
export const VERIFICATION_URI = 'https://www.twitch.tv/activate';

// The device code is handed out and the token poll stays pending until approveLogin.
export async function scriptPendingLogin(host, userCode) {
  await host.scriptTwitch('device', 200, {
    device_code: `device-${userCode}`,
    expires_in: 1800,
    interval: 1,
    user_code: userCode,
    verification_uri: VERIFICATION_URI,
  });
  await host.scriptTwitch('token', 400, { status: 400, message: 'authorization_pending' });
}

// The user approves in the browser as `account` ({login, userId, displayName}).
export async function approveLogin(host, account) {
  const token = `token-${account.login}`;
  await host.acceptToken(token, account);
  await host.scriptTwitch('token', 200, {
    access_token: token,
    expires_in: 14400,
    refresh_token: `refresh-${account.login}`,
    scope: SCOPES,
    token_type: 'bearer',
  });
}

// The user refuses in the browser.
export function denyLogin(host) {
  return host.scriptTwitch('token', 400, { status: 400, message: 'authorization denied' }, { once: true });
}
