// The records that cross the bridge, as their JSON forms (camelCase keys, every key always present; an absent
// optional value arrives as null). Integers arrive as plain JSON numbers.

export type Theme = 'dark' | 'light';

// The settings form: get_settings answers it, save_settings takes it whole.
export interface AppSettings {
  clientId: string;
  channel: string;
  botLogin: string;
  accountMode: string; // "streamer" or "bot"
  setupComplete: boolean;
  confirmGiveawayEntry: boolean;
  timersLiveOnly: boolean;
  theme: string; // "dark" or "light"
  streamDeckControlEnabled: boolean;
  streamDeckControlPort: number;
  streamDeckToken: string;
  streamerAdsAuthorized: boolean;
}

// get_status fills setupComplete, channel and botLogin from the settings; a "status-changed" payload carries
// the held values (setupComplete always false there), so the UI reads get_status again on each event.
export interface BotStatus {
  connected: boolean;
  connecting: boolean;
  botLogin: string | null;
  channel: string | null;
  live: boolean;
  lastError: string | null;
  chatLines: number;
  setupComplete: boolean;
  adsListening: boolean;
  adsError: string | null;
}

export interface UpdateInfo {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  dismissed: boolean;
  downloadUrl: string; // from the manifest: outside input
  notes: string | null; // from the manifest: outside input
}

// The reply of start_device_login and start_streamer_ads_login; the device code itself never reaches the page.
export interface DeviceCodeInfo {
  userCode: string;
  verificationUri: string; // from Twitch: outside input
  interval: number;
  expiresIn: number;
}

export interface HelixUser {
  id: string;
  login: string;
  displayName: string;
}

export interface AppNameCheck {
  ok: boolean;
  status: 'invalid' | 'unchecked' | 'unknown' | 'taken' | 'available';
  message: string;
  suggested: string | null;
}

export interface ChatCommand {
  id: string;
  name: string;
  aliases: string;
  response: string;
  enabled: boolean;
  permission: string; // "everyone", "sub", "vip", "mod" or "broadcaster"
  globalCooldown: number;
  userCooldown: number;
  mediaId: string | null;
}

export interface ChatTimer {
  id: string;
  name: string;
  message: string;
  intervalMins: number;
  minChatLines: number;
  enabled: boolean;
  liveOnly: boolean;
}

export interface Giveaway {
  id: string;
  title: string;
  prize: string;
  entryCommand: string;
  drawCommand: string;
  durationMins: number | null;
  winnerCount: number;
  eligibility: string; // "everyone" or "sub"
  excludeMods: boolean;
  confirmEntry: boolean;
  announceTemplate: string;
  enabled: boolean;
}

export interface GiveawayWinner {
  userId: string;
  login: string;
}

export interface ActiveGiveaway {
  giveaway: Giveaway;
  runId: string;
  status: string;
  startedAt: string;
  endsAt: string | null;
  entryCount: number;
  winners: GiveawayWinner[];
}

export interface GiveawayHistoryRow {
  runId: string;
  giveawayId: string;
  title: string;
  prize: string;
  startedAt: string;
  endsAt: string | null;
  entryCount: number;
  winners: GiveawayWinner[];
}

export interface Automation {
  id: string;
  name: string;
  triggerType: string;
  actionType: string;
  actionPayload: string;
  enabled: boolean;
  cooldownSecs: number;
}

export interface CustomVariable {
  id: string;
  name: string;
  value: string;
}

export interface MediaClip {
  id: string;
  name: string;
  mediaType: string; // "sound", "image", "gif" or "video"
  fileName: string;
  durationMs: number;
  volume: number;
  overlayX: number;
  overlayY: number;
  overlayW: number;
  overlayH: number;
  alwaysShow: boolean;
  chromaKey: string;
  chromaTolerance: number;
}

export interface ActivityEntry {
  id: string;
  at: string;
  kind: string;
  title: string;
  detail: string;
  path: string;
  entityId: string | null;
}

// The payload of "chat-message": what a viewer typed and their display name (outside input).
export interface ChatMessage {
  message: string;
  user: string;
}

export interface OverlayInfo {
  url: string;
  port: number;
  running: boolean;
}

export interface ImportResult {
  importedCommands: number;
  importedTimers: number;
  importedGiveaways: number;
  importedAutomations: number;
  importedVariables: number;
  skipped: number;
}

export interface BackupPreview {
  commands: number;
  timers: number;
  giveaways: number;
  automations: number;
  variables: number;
  exportedAt: string;
}

export interface SePreviewCommand {
  id: string;
  name: string;
  response: string;
  enabled: boolean;
}

export interface SePreviewTimer {
  id: string;
  name: string;
  message: string;
  interval: number;
  enabled: boolean;
}

export interface SePreviewAutomation {
  id: string;
  name: string;
  triggerType: string;
  actionPayload: string;
  enabled: boolean;
}

export interface SePreview {
  commands: SePreviewCommand[];
  timers: SePreviewTimer[];
  variables: CustomVariable[];
  automations: SePreviewAutomation[];
}

export interface StreamDeckStatus {
  installed: boolean;
  installPath: string | null;
  controlEnabled: boolean;
  controlPort: number;
  controlRunning: boolean;
  hasToken: boolean;
  supported: boolean;
  message: string;
}

export type CollisionMode = 'skip' | 'overwrite';

export interface StreamElementsSelection {
  path: string;
  commandIds: string[];
  timerIds: string[];
  variableIds: string[];
  automationIds: string[];
  onCollision: CollisionMode;
}

export interface RestoreOptions {
  path: string;
  includeCommands: boolean;
  includeTimers: boolean;
  includeGiveaways: boolean;
  includeAutomations: boolean;
  includeVariables: boolean;
  replace: boolean;
}
