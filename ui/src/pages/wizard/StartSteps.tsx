// The steps before the account signs in: welcome, account choice and pasting the Client ID.

import { TWITCH_CONSOLE_APPS } from '../../api/links';
import { Button } from '../../components/Button';
import { ExternalLink } from '../../components/ExternalLink';
import { TextField } from '../../components/Field';
import { accountMainLabel } from '../../state/wizard';
import { Choice } from './Choice';
import { Step, trim, type StepProps } from './common';

export function WelcomeStep({ w }: StepProps) {
  return (
    <Step>
      <p>
        Let’s get Quorvane talking to Twitch. We’ll help you create a free <strong>Client ID</strong> and connect
        your account — about two minutes, one time only.
      </p>
      <div class="choices">
        <Choice
          title="Walk me through getting started"
          text="Choose bot or your own account, then we’ll guide you step by step."
          onClick={() => w.chooseWalkthrough()}
        />
        <Choice title="I have a Client ID" text="Paste it and continue." onClick={() => w.choosePaste()} />
      </div>
    </Step>
  );
}

export function AccountStep({ s, w }: StepProps) {
  const mode = s.settings.accountMode;
  return (
    <Step
      left={
        <Button variant="ghost" onClick={() => w.back()}>
          Back
        </Button>
      }
      right={
        <Button disabled={s.busy || mode === ''} onClick={() => void w.accountContinue()}>
          {accountMainLabel(s)}
        </Button>
      }
    >
      <h2>Bot or your own account?</h2>
      <p class="muted">Who should appear in chat when Quorvane replies?</p>
      <div class="choices">
        <Choice
          title="A separate bot account"
          text="Replies show under a bot name. We’ll walk you through creating a second Twitch account if you need one."
          marked={mode === 'bot'}
          onClick={() => void w.chooseAccount('bot')}
        />
        <Choice
          title="My own account"
          text="Replies show as you. Log in with the same Twitch account you stream on — no extra account needed."
          marked={mode === 'streamer'}
          onClick={() => void w.chooseAccount('streamer')}
        />
      </div>
    </Step>
  );
}

export function PasteStep({ s, w }: StepProps) {
  return (
    <Step
      left={
        <>
          <Button variant="ghost" onClick={() => w.back()}>
            Back
          </Button>
          <Button variant="ghost" onClick={() => w.needHelp()}>
            Need help instead?
          </Button>
        </>
      }
      right={
        <Button disabled={s.settings.clientId === ''} onClick={() => void w.pasteContinue()}>
          Continue
        </Button>
      }
    >
      <p>Paste your Twitch Client ID below.</p>
      <TextField
        label="Client ID"
        value={s.settings.clientId}
        placeholder="Looks like: abcdefghijklmnopqrstuvwxyz1234"
        autoFocus
        transform={trim}
        onInput={(v) => w.setClientId(v)}
        hint={
          <>
            Find it at <ExternalLink href={TWITCH_CONSOLE_APPS}>Twitch Developer Console → Applications</ExternalLink>.
            Open your app and copy Client ID (not the secret).
          </>
        }
      />
    </Step>
  );
}
