// The giveaways page's texts: the running giveaway, and the draw's toast.

import type { ActiveGiveaway, GiveawayWinner } from '../api/records';
import { localTimeOfDay } from './times';

// The giveaways page's "Running now" line.
export function runningLine(run: ActiveGiveaway): string {
  const base = `${run.giveaway.title} · ${run.entryCount} entered`;
  return run.endsAt ? `${base} · ends ${localTimeOfDay(run.endsAt)}` : base;
}

// The toast after "Pick winner now".
export function winnersToast(winners: readonly GiveawayWinner[]): string {
  return winners.length === 0 ? 'No winners' : `Winner: ${winners.map((w) => w.login).join(', ')}`;
}
