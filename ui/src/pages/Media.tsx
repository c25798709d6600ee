import { NotBuiltYet } from './NotBuiltYet';

export function MediaPage() {
  return <NotBuiltYet title="Media" />;
}
