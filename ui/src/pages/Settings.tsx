import { NotBuiltYet } from './NotBuiltYet';

export function SettingsPage() {
  return <NotBuiltYet title="Settings" />;
}
