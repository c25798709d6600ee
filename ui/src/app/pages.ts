import type { FunctionComponent } from 'preact';

import { AutomationsPage } from '../pages/Automations';
import { CommandsPage } from '../pages/Commands';
import { DashboardPage } from '../pages/Dashboard';
import { GiveawaysPage } from '../pages/Giveaways';
import { MediaPage } from '../pages/Media';
import { SettingsPage } from '../pages/Settings';
import { TimersPage } from '../pages/Timers';
import { VariablesPage } from '../pages/Variables';
import type { RouteId } from '../state/routes';

// The page each route shows.
export const PAGES: Record<RouteId, FunctionComponent> = {
  dashboard: DashboardPage,
  commands: CommandsPage,
  timers: TimersPage,
  giveaways: GiveawaysPage,
  automations: AutomationsPage,
  media: MediaPage,
  variables: VariablesPage,
  settings: SettingsPage,
};
