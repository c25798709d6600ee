// The separate bot account's steps: create the account, make it a moderator, name the channel.

import { TWITCH_SIGNUP } from '../../api/links';
import { openHttps } from '../../api/platform';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Field';
import { BotProgressBar, Step, trim, type StepProps } from './common';

// The bot-name reminder's example.
const EXAMPLE_BOT_NAME = 'YourNameBot';

export function BotCreateStep({ s, w }: StepProps) {
  return (
    <Step
      left={
        <>
          <Button variant="ghost" onClick={() => w.back()}>
            Back
          </Button>
          <Button variant="accent" onClick={() => void openHttps(TWITCH_SIGNUP)}>
            Open Twitch signup
          </Button>
        </>
      }
      right={<Button onClick={() => w.botCreateContinue()}>I have a bot account</Button>}
    >
      <BotProgressBar s={s} />
      <h2>Create the bot Twitch account</h2>
      <p>The bot needs its own Twitch login — separate from your streamer account. Skip ahead if you already have one.</p>
      <ol class="steps-list">
        <li>Open signup and register a new account (e.g. YourNameBot).</li>
        <li>Verify email if Twitch asks — you’ll need it to log in.</li>
        <li>Remember that username; you’ll use it next.</li>
      </ol>
      <TextField
        label="Bot username (optional reminder)"
        value={s.botName}
        placeholder={EXAMPLE_BOT_NAME}
        transform={trim}
        onInput={(v) => w.setBotName(v)}
      />
    </Step>
  );
}

export function BotModStep({ s, w }: StepProps) {
  return (
    <Step
      left={
        <Button variant="ghost" onClick={() => w.back()}>
          Back
        </Button>
      }
      right={<Button onClick={() => w.botModNext()}>Next</Button>}
    >
      <BotProgressBar s={s} />
      <h2>Make the bot a moderator</h2>
      <p>
        Log into Twitch as your <strong>streamer</strong> account, open your chat, and mod the bot so it can send
        messages reliably.
      </p>
      <div class="info-card info-row">
        <span class="muted">In your chat, type</span>
        <code>/mod {s.botName || 'BotName'}</code>
      </div>
      <p class="muted">You can also add the bot as a mod from Creator Dashboard → Community → Roles → Moderators.</p>
    </Step>
  );
}

export function BotChannelStep({ s, w }: StepProps) {
  const channel = s.settings.channel.trim();
  return (
    <Step
      left={
        <Button variant="ghost" onClick={() => w.back()}>
          Back
        </Button>
      }
      right={
        <Button disabled={s.busy || channel === ''} onClick={() => void w.connectAsBot()}>
          Connect as bot
        </Button>
      }
    >
      <BotProgressBar s={s} />
      <h2>Your stream channel</h2>
      <p>Enter the channel Quorvane should join — your streamer username, not the bot’s.</p>
      <TextField
        label="Channel (streamer username)"
        value={s.settings.channel}
        placeholder="yourchannel"
        autoFocus
        onInput={(v) => w.setChannel(v)}
      />
      <p class="muted">
        Next you’ll authorize while logged into Twitch as <strong>{s.botName || 'the bot'}</strong>
        {channel ? ` — not as ${channel}.` : ' — not as your streamer.'}
      </p>
    </Step>
  );
}
