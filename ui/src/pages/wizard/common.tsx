import type { ComponentChildren } from 'preact';

import { Segments } from '../../components/Segments';
import { botProgress, type WizardController, type WizardState } from '../../state/wizard';

export interface StepProps {
  s: WizardState;
  w: WizardController;
}

export const trim = (text: string) => text.trim();

// The row of a step's buttons: "Back" and the like on the left, the main button on the right.
export function StepButtons({ left, right }: { left?: ComponentChildren; right?: ComponentChildren }) {
  return (
    <div class="step-buttons">
      <div class="row">{left}</div>
      <div class="row">{right}</div>
    </div>
  );
}

export function BotProgressBar({ s }: { s: WizardState }) {
  const p = botProgress(s);
  return p ? <Segments count={p.stages.length} lit={p.current} label={p.label} /> : null;
}
