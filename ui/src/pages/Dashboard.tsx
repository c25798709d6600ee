import { NotBuiltYet } from './NotBuiltYet';

export function DashboardPage() {
  return <NotBuiltYet title="Dashboard" />;
}
