// One typed function per native command, with the argument keys the native side reads. Each resolves with the
// command's value and rejects with its error text unchanged (see errorText for showing it).

import { invoke } from '../bridge';
import type {
  ActiveGiveaway,
  AppNameCheck,
  AppSettings,
  Automation,
  BackupPreview,
  BotStatus,
  ChatCommand,
  ChatTimer,
  CustomVariable,
  DeviceCodeInfo,
  Giveaway,
  GiveawayHistoryRow,
  GiveawayWinner,
  ImportResult,
  MediaClip,
  OverlayInfo,
  RestoreOptions,
  SePreview,
  StreamDeckStatus,
  StreamElementsSelection,
  UpdateInfo,
} from './records';

// The scopes of every bot sign-in, from the wizard and from the settings page alike.
export const LOGIN_SCOPES: readonly string[] = [
  'chat:read',
  'chat:edit',
  'user:read:chat',
  'channel:read:subscriptions',
  'channel:read:ads',
  'moderator:read:followers',
];

// Status, settings and account.
export const getStatus = () => invoke<BotStatus>('get_status');
export const getSettings = () => invoke<AppSettings>('get_settings');
export const saveSettings = (settings: AppSettings) => invoke<null>('save_settings', { settings });
export const startDeviceLogin = (scopes: readonly string[] = LOGIN_SCOPES) =>
  invoke<DeviceCodeInfo>('start_device_login', { scopes: [...scopes] });
export const startStreamerAdsLogin = () => invoke<DeviceCodeInfo>('start_streamer_ads_login');
export const logout = () => invoke<null>('logout');
export const connectBot = () => invoke<null>('connect_bot');
export const disconnectBot = () => invoke<null>('disconnect_bot');
export const sendChat = (message: string) => invoke<null>('send_chat', { message });
export const checkAppName = (name: string) => invoke<AppNameCheck>('check_app_name', { name });

// Records.
export const listCommands = () => invoke<ChatCommand[]>('list_commands');
export const upsertCommand = (cmd: ChatCommand) => invoke<ChatCommand>('upsert_command', { cmd });
export const deleteCommand = (id: string) => invoke<null>('delete_command', { id });
export const listTimers = () => invoke<ChatTimer[]>('list_timers');
export const upsertTimer = (timer: ChatTimer) => invoke<ChatTimer>('upsert_timer', { timer });
export const deleteTimer = (id: string) => invoke<null>('delete_timer', { id });
export const listGiveaways = () => invoke<Giveaway[]>('list_giveaways');
export const upsertGiveaway = (gw: Giveaway) => invoke<Giveaway>('upsert_giveaway', { gw });
export const deleteGiveaway = (id: string) => invoke<null>('delete_giveaway', { id });
export const listAutomations = () => invoke<Automation[]>('list_automations');
export const upsertAutomation = (auto: Automation) => invoke<Automation>('upsert_automation', { auto });
export const deleteAutomation = (id: string) => invoke<null>('delete_automation', { id });
export const listMedia = () => invoke<MediaClip[]>('list_media');
export const upsertMedia = (clip: MediaClip) => invoke<MediaClip>('upsert_media', { clip });
export const deleteMedia = (id: string) => invoke<null>('delete_media', { id });
export const listVariables = () => invoke<CustomVariable[]>('list_variables');
export const upsertVariable = (v: CustomVariable) => invoke<CustomVariable>('upsert_variable', { var: v });
export const deleteVariable = (id: string) => invoke<null>('delete_variable', { id });

// Giveaways, automations and media at run time.
export const getActiveGiveaway = () => invoke<ActiveGiveaway | null>('get_active_giveaway');
export const listGiveawayHistory = (limit = 50) =>
  invoke<GiveawayHistoryRow[]>('list_giveaway_history', { limit });
export const startGiveaway = (id: string) => invoke<null>('start_giveaway', { id });
export const stopGiveaway = () => invoke<null>('stop_giveaway');
export const drawGiveaway = () => invoke<GiveawayWinner[]>('draw_giveaway');
export const testAutomation = (id: string) => invoke<null>('test_automation', { id });
export const getOverlayInfo = () => invoke<OverlayInfo>('get_overlay_info');
export const importMedia = (path: string) => invoke<MediaClip>('import_media', { path, name: null });
export const testMedia = (id: string) => invoke<null>('test_media', { id });

// Import, backup and application.
export const parseStreamElementsZip = (path: string) => invoke<SePreview>('parse_streamelements_zip', { path });
export const importStreamElements = (selection: StreamElementsSelection) =>
  invoke<ImportResult>('import_streamelements', { ...selection });
export const exportBackup = (path: string) => invoke<null>('export_backup', { path });
export const previewBackup = (path: string) => invoke<BackupPreview>('preview_backup', { path });
export const restoreBackup = (options: RestoreOptions) => invoke<ImportResult>('restore_backup', { ...options });
export const completeSetup = () => invoke<null>('complete_setup');
export const getAppVersion = () => invoke<string>('get_app_version');
export const checkForUpdate = () => invoke<UpdateInfo>('check_for_update');
export const dismissUpdate = (version: string) => invoke<null>('dismiss_update', { version });
export const resetApp = () => invoke<null>('reset_app');
export const getStreamDeckStatus = () => invoke<StreamDeckStatus>('get_streamdeck_status');
export const installStreamDeckPlugin = () => invoke<StreamDeckStatus>('install_streamdeck_plugin');
export const setStreamDeckControl = (enabled: boolean) =>
  invoke<StreamDeckStatus>('set_streamdeck_control', { enabled });
