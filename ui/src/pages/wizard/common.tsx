import type { ComponentChildren } from 'preact';

import { Segments } from '../../components/Segments';
import { botProgress, type WizardController, type WizardState } from '../../state/wizard';

export interface StepProps {
  s: WizardState;
  w: WizardController;
}

export const trim = (text: string) => text.trim();

interface StepLayout {
  children: ComponentChildren;
  // The row of buttons: "Back" and the like on the left, the main button on the right.
  left?: ComponentChildren;
  right?: ComponentChildren;
}

// One wizard step. In a window too short for it (the minimum is 900 × 600) the content scrolls inside the card
// while the buttons stay in view below it.
export function Step({ children, left, right }: StepLayout) {
  return (
    <div class="step">
      <div class="step-body">{children}</div>
      {(left !== undefined || right !== undefined) && (
        <div class="step-buttons">
          <div class="row">{left}</div>
          <div class="row">{right}</div>
        </div>
      )}
    </div>
  );
}

export function BotProgressBar({ s }: { s: WizardState }) {
  const p = botProgress(s);
  return p ? <Segments count={p.stages.length} lit={p.current} label={p.label} /> : null;
}
