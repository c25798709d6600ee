// What the shell hands every page: the last bot status and a routine that reads it again.

import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

import type { BotStatus } from '../api/records';

export interface AppContextValue {
  status: BotStatus | null;
  refreshStatus(): Promise<void>;
}

export const AppContext = createContext<AppContextValue>({
  status: null,
  refreshStatus: () => Promise.resolve(),
});

export function useAppContext(): AppContextValue {
  return useContext(AppContext);
}
