// Signing in with the device code, and the last step.

import { Button } from '../../components/Button';
import { isBotMode, signedInAsChannel } from '../../state/wizard';
import { Step, type StepProps } from './common';

export function AuthorizeStep({ s, w }: StepProps) {
  const code = s.deviceCode;
  if (!code) return null;
  const channel = s.settings.channel.trim();
  return (
    <Step
      left={
        <Button variant="ghost" onClick={() => w.back()}>
          Back
        </Button>
      }
      right={
        <Button variant="accent" onClick={() => w.openVerification()}>
          Open Twitch again
        </Button>
      }
    >
      <p>Enter this code on Twitch, then click Authorize.</p>
      {isBotMode(s) ? (
        <p class="muted">
          Twitch must be signed in as <strong>{s.botName || 'your bot'}</strong>
          {channel && (
            <>
              {' — not '}
              <strong>{channel}</strong>
            </>
          )}
          . Switch accounts in the browser before authorizing, or replies will post as you.
        </p>
      ) : (
        <p class="muted">Authorize while logged in as your streamer account. Replies will show under that name.</p>
      )}
      {/* The code comes from Twitch: shown as text. */}
      <div class="code-box">
        {code.userCode}
      </div>
      <p class="waiting">Waiting for you to authorize…</p>
    </Step>
  );
}

export function DoneStep({ s, w, onFinish }: StepProps & { onFinish(): void }) {
  const { botLogin, channel } = s.settings;
  const mismatch = signedInAsChannel(s);
  return (
    <Step
      left={
        mismatch && (
          <Button variant="ghost" onClick={() => w.connectAsBotInstead()}>
            Connect as bot instead
          </Button>
        )
      }
      right={<Button onClick={onFinish}>Open Quorvane</Button>}
    >
      <p>
        Connected as <strong>{botLogin || 'Twitch user'}</strong>
        {channel && (
          <>
            {' · channel #'}
            <strong>{channel}</strong>
          </>
        )}
        . You can import StreamElements later from Settings.
      </p>
      {mismatch && (
        <p class="warning">
          Bot login matches your channel — you authorized as the streamer. Connect again while logged into Twitch as
          the bot.
        </p>
      )}
    </Step>
  );
}
