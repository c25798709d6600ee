// The "Twitch" panel: the connection fields, the bot's sign-in and logout, and the streamer's authorization
// for ad-break triggers.

import type { ComponentChildren } from 'preact';

import { OAUTH_REDIRECT_URL, TWITCH_CONSOLE_APPS } from '../../api/links';
import type { AppSettings, DeviceCodeInfo } from '../../api/records';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Field';
import { ChoiceField } from '../../components/FormFields';
import { ExternalLink } from '../../components/ExternalLink';
import {
  adsButtonLabel,
  canAuthorizeAds,
  canConnect,
  channelOrYours,
  connectLabel,
  isBotMode,
  type SettingsController,
  type SettingsState,
} from '../../state/settings';

const ACCOUNT_MODES = [
  { label: 'Streamer account', value: 'streamer' },
  { label: 'Separate bot account', value: 'bot' },
];

interface Props {
  s: SettingsState;
  settings: AppSettings;
  c: SettingsController;
}

export function TwitchPanel({ s, settings, c }: Props) {
  const bot = isBotMode(settings);
  return (
    <div class="panel stack" aria-label="Twitch" role="region">
      <h2>Twitch</h2>
      <TextField
        label="Client ID"
        value={settings.clientId}
        onInput={(clientId) => c.edit({ clientId })}
        hint={
          <>
            Need one? Create a <strong>Public</strong> app named Quorvane, set redirect URL to{' '}
            <code>{OAUTH_REDIRECT_URL}</code>, then copy Client ID (not the secret) from{' '}
            <ExternalLink href={TWITCH_CONSOLE_APPS}>Twitch Developer Console</ExternalLink>.
          </>
        }
      />
      <TextField label="Channel" value={settings.channel} onInput={(channel) => c.edit({ channel })} />
      <TextField label="Bot login" value={settings.botLogin} onInput={(botLogin) => c.edit({ botLogin })} />
      <ChoiceField
        label="Account mode"
        value={settings.accountMode}
        choices={ACCOUNT_MODES}
        onChoose={(accountMode) => c.edit({ accountMode })}
      />
      <div class="row">
        <Button onClick={() => void c.save()}>
          Save
        </Button>
        <Button variant="accent" disabled={!canConnect(s)} onClick={() => void c.connectTwitch()}>
          {connectLabel(s)}
        </Button>
        <Button variant="ghost" onClick={() => void c.logout()}>
          Log out
        </Button>
      </div>
      {bot ? (
        <>
          <p class="field-hint">
            Separate bot mode: authorize while logged into Twitch as your<strong> bot</strong> account — not{' '}
            {channelOrYours(settings)}. Switch accounts in the browser first if needed.
          </p>
          <AdsBlock s={s} settings={settings} c={c} />
        </>
      ) : (
        <p class="field-hint">
          Ad break automations need a fresh Twitch connect after updating — use <strong>Connect with Twitch</strong>{' '}
          so <code>channel:read:ads</code> is granted. Only midroll ads fire (Run Ad / Ads Manager), not every
          preroll.
        </p>
      )}
      {s.botCode && (
        <CodeBlock code={s.botCode} onOpen={() => c.openBotAgain()} onCancel={() => c.cancelBot()}>
          Enter this code on Twitch, then click <strong>Authorize</strong>.
        </CodeBlock>
      )}
    </div>
  );
}

function AdsBlock({ s, settings, c }: Props) {
  return (
    <div class="settings-block stack" aria-label="Ad break triggers" role="group">
      <h3>Ad break triggers</h3>
      <p class="field-hint">
        Twitch only allows the <strong>streamer</strong> account to listen for midroll ads. Authorize{' '}
        {channelOrYours(settings)} separately (bot stays used for chat).
      </p>
      <div class="row">
        <Button variant="ghost" disabled={!canAuthorizeAds(s)} onClick={() => void c.authorizeAds()}>
          {adsButtonLabel(s)}
        </Button>
      </div>
      {settings.streamerAdsAuthorized && !s.adsCode && (
        <p class="success small">Streamer ads authorization is saved.</p>
      )}
      {s.adsCode && (
        <CodeBlock code={s.adsCode} onOpen={() => c.openAdsAgain()} onCancel={() => c.cancelAds()}>
          Log into Twitch as <strong>{settings.channel}</strong>, enter this code, then Authorize.
        </CodeBlock>
      )}
    </div>
  );
}

interface CodeBlockProps {
  code: DeviceCodeInfo;
  onOpen(): void;
  onCancel(): void;
  children: ComponentChildren;
}

// A running sign-in: what to do, the code from Twitch (shown as text) and the buttons.
function CodeBlock({ code, onOpen, onCancel, children }: CodeBlockProps) {
  return (
    <div class="stack device-code">
      <p>{children}</p>
      <div class="code-box">{code.userCode}</div>
      <div class="row">
        <Button variant="accent" onClick={onOpen}>
          Open Twitch again
        </Button>
        <Button variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
