import { NotBuiltYet } from './NotBuiltYet';

export function GiveawaysPage() {
  return <NotBuiltYet title="Giveaways" />;
}
