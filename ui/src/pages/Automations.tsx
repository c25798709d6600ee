import { NotBuiltYet } from './NotBuiltYet';

export function AutomationsPage() {
  return <NotBuiltYet title="Automations" />;
}
