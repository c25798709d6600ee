// The guide to the Twitch Developer Console: four sub-steps ending with the pasted Client ID.

import { OAUTH_REDIRECT_URL, TWITCH_CONSOLE, TWITCH_CONSOLE_APPS, TWITCH_CONSOLE_NEW_APP } from '../../api/links';
import { openHttps } from '../../api/platform';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Field';
import { Segments } from '../../components/Segments';
import {
  GUIDE_STEP_COUNT,
  guideAccount,
  guideMainLabel,
  guideProgressLabel,
  isBotMode,
  type WizardState,
} from '../../state/wizard';
import { BotProgressBar, Step, trim, type StepProps } from './common';

const open = (url: string) => void openHttps(url);

function OpenConsole({ s }: { s: WizardState }) {
  return (
    <>
      <h2>Open the Twitch Developer Console</h2>
      <p>You’ll land on the Console dashboard (Extensions, Organizations, Applications). That’s expected.</p>
      <ol class="steps-list">
        <li>Click the button below to open Twitch Developers.</li>
        <li>
          Log in as <strong>{guideAccount(s)}</strong>
          {isBotMode(s) ? ' — not your streamer account.' : ' if asked.'}
        </li>
        <li>You should see an Applications section on the dashboard.</li>
      </ol>
      <div class="row">
        <Button variant="accent" onClick={() => open(TWITCH_CONSOLE)}>
          Open Twitch Developer Console
        </Button>
      </div>
    </>
  );
}

function RegisterApp() {
  return (
    <>
      <h2>Register your application</h2>
      <p>
        On the dashboard, under Applications, click Register Your Application. Then fill the form with these values:
      </p>
      <dl class="info-card">
        <div>
          <dt>Name</dt>
          <dd>Pick any name you like</dd>
        </div>
        <div>
          <dt>OAuth Redirect URL</dt>
          <dd>
            <code>{OAUTH_REDIRECT_URL}</code>
          </dd>
        </div>
        <div>
          <dt>Category</dt>
          <dd>Chat Bot</dd>
        </div>
        <div>
          <dt>Client Type</dt>
          <dd>Public</dd>
        </div>
      </dl>
      <ul class="steps-list">
        <li>Choose Public, not Confidential.</li>
        <li>The name is only a Console label — it does not affect chat.</li>
        <li>When the form is complete, create the application at the bottom of the page.</li>
        <li>Already have an app? Skip ahead — find it in your Applications list.</li>
      </ul>
      <div class="row">
        <Button variant="accent" onClick={() => open(TWITCH_CONSOLE_NEW_APP)}>
          Open register form
        </Button>
        <Button variant="ghost" onClick={() => open(TWITCH_CONSOLE)}>
          Open dashboard
        </Button>
      </div>
    </>
  );
}

function CopyClientId() {
  return (
    <>
      <h2>Copy the Client ID</h2>
      <p>Back on the Console, find your app under Applications and click Manage.</p>
      <ul class="steps-list">
        <li>Copy Client ID only — do not copy Client Secret.</li>
        <li>Client ID is a long string of letters and numbers.</li>
      </ul>
      <div class="row">
        <Button variant="accent" onClick={() => open(TWITCH_CONSOLE_APPS)}>
          Open my applications list
        </Button>
      </div>
    </>
  );
}

function PasteHere({ s, w }: StepProps) {
  return (
    <>
      <h2>Paste it here</h2>
      <p>Paste the Client ID you copied from Twitch.</p>
      <TextField
        label="Client ID"
        value={s.settings.clientId}
        placeholder="Paste here"
        autoFocus
        transform={trim}
        onInput={(v) => w.setClientId(v)}
      />
    </>
  );
}

export function GuideStep({ s, w }: StepProps) {
  return (
    <Step
      left={
        <Button variant="ghost" onClick={() => w.back()}>
          Back
        </Button>
      }
      right={<Button onClick={() => void w.guideNext()}>{guideMainLabel(s)}</Button>}
    >
      <BotProgressBar s={s} />
      <Segments count={GUIDE_STEP_COUNT} lit={s.guideStep + 1} label={guideProgressLabel(s)} />
      {s.guideStep === 0 && <OpenConsole s={s} />}
      {s.guideStep === 1 && <RegisterApp />}
      {s.guideStep === 2 && <CopyClientId />}
      {s.guideStep >= 3 && <PasteHere s={s} w={w} />}
    </Step>
  );
}
