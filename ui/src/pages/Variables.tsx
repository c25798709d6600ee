import { NotBuiltYet } from './NotBuiltYet';

export function VariablesPage() {
  return <NotBuiltYet title="Variables" />;
}
