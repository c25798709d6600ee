import { NotBuiltYet } from './NotBuiltYet';

export function CommandsPage() {
  return <NotBuiltYet title="Commands" />;
}
