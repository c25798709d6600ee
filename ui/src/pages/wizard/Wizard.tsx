// The first-run setup wizard: one card with the brand, the current step and the wizard's error.

import type { ComponentChildren } from 'preact';

import { useWizard } from '../../state/useWizard';
import { BotChannelStep, BotCreateStep, BotModStep } from './BotSteps';
import { GuideStep } from './GuideStep';
import { AuthorizeStep, DoneStep } from './SignInSteps';
import { AccountStep, PasteStep, WelcomeStep } from './StartSteps';

import './wizard.css';

// The setup card, also shown while the app loads.
export function SetupCard({ children }: { children: ComponentChildren }) {
  return (
    <main class="setup-screen">
      <section class="setup-card panel" aria-labelledby="setup-title">
        <div class="setup-brand">
          <img src="/sentinel.svg" width={56} height={56} alt="" />
          <h1 id="setup-title">Quorvane</h1>
        </div>
        {children}
      </section>
    </main>
  );
}

export function WizardPage({ onDone }: { onDone(): void }) {
  const [s, w] = useWizard();

  if (!s.loaded) {
    return (
      <SetupCard>
        <p class="muted">Loading…</p>
      </SetupCard>
    );
  }

  const finish = async () => {
    if (await w.finish()) onDone();
  };

  const props = { s, w };
  let step: ComponentChildren;
  switch (s.step) {
    case 'welcome':
      step = <WelcomeStep {...props} />;
      break;
    case 'account':
      step = <AccountStep {...props} />;
      break;
    case 'guide':
      step = <GuideStep {...props} />;
      break;
    case 'paste':
      step = <PasteStep {...props} />;
      break;
    case 'bot-create':
      step = <BotCreateStep {...props} />;
      break;
    case 'bot-mod':
      step = <BotModStep {...props} />;
      break;
    case 'bot-channel':
      step = <BotChannelStep {...props} />;
      break;
    case 'authorize':
      step = <AuthorizeStep {...props} />;
      break;
    case 'done':
      step = <DoneStep {...props} onFinish={() => void finish()} />;
      break;
  }

  return (
    <SetupCard>
      {step}
      {/* Error texts may carry a server's reply: always shown as text. */}
      {s.error && (
        <p class="error wizard-error" role="alert">
          {s.error}
        </p>
      )}
    </SetupCard>
  );
}
