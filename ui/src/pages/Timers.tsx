import { NotBuiltYet } from './NotBuiltYet';

export function TimersPage() {
  return <NotBuiltYet title="Timers" />;
}
