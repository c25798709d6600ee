// The StreamElements import section: the chosen export, its preview, which of its items are chosen, and the
// import itself, through injected services.

import { errorText } from '../api/errors';
import type { CollisionMode, ImportResult, SePreview, StreamElementsSelection } from '../api/records';

export type SeKind = 'commands' | 'timers' | 'variables' | 'automations';

export const SE_KINDS: readonly SeKind[] = ['commands', 'timers', 'variables', 'automations'];

export const SE_FILTER = { name: 'StreamElements export', extensions: ['zip'] };

export type SeChoice = Record<SeKind, ReadonlySet<string>>;

export interface SeImportState {
  path: string | null;
  preview: SePreview | null;
  chosen: SeChoice;
  collision: CollisionMode;
  message: string | null;
  error: string | null;
}

export interface SeImportServices {
  chooseZip(): Promise<string | null>;
  parse(path: string): Promise<SePreview>;
  importSelected(selection: StreamElementsSelection): Promise<ImportResult>;
}

export function noneChosen(): SeChoice {
  return { commands: new Set(), timers: new Set(), variables: new Set(), automations: new Set() };
}

export function initialSeImportState(): SeImportState {
  return { path: null, preview: null, chosen: noneChosen(), collision: 'skip', message: null, error: null };
}

// A list that the reply lacks counts as empty.
export function normalizePreview(preview: Partial<SePreview> | null | undefined): SePreview {
  const list = <T>(items: T[] | null | undefined): T[] => (Array.isArray(items) ? items : []);
  return {
    commands: list(preview?.commands),
    timers: list(preview?.timers),
    variables: list(preview?.variables),
    automations: list(preview?.automations),
  };
}

export function idsOf(preview: SePreview, kind: SeKind): Set<string> {
  return new Set(preview[kind].map((item) => item.id));
}

export function chooseAll(preview: SePreview): SeChoice {
  return {
    commands: idsOf(preview, 'commands'),
    timers: idsOf(preview, 'timers'),
    variables: idsOf(preview, 'variables'),
    automations: idsOf(preview, 'automations'),
  };
}

// Every item of one kind; the other kinds stay as they are.
export function chooseKind(chosen: SeChoice, preview: SePreview, kind: SeKind): SeChoice {
  return { ...chosen, [kind]: idsOf(preview, kind) };
}

// Clicking an item adds its id, or removes it when it is chosen (items that share an id go together).
export function toggleItem(chosen: SeChoice, kind: SeKind, id: string): SeChoice {
  const next = new Set(chosen[kind]);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return { ...chosen, [kind]: next };
}

export function selectionFor(path: string, chosen: SeChoice, collision: CollisionMode): StreamElementsSelection {
  return {
    path,
    commandIds: [...chosen.commands],
    timerIds: [...chosen.timers],
    variableIds: [...chosen.variables],
    automationIds: [...chosen.automations],
    onCollision: collision,
  };
}

export function importedMessage(r: ImportResult): string {
  return (
    `Imported ${r.importedCommands} commands, ${r.importedTimers} timers, ${r.importedVariables} variables, ` +
    `${r.importedAutomations} automations (skipped ${r.skipped}).`
  );
}

export class SeImportController {
  #state = initialSeImportState();
  readonly #listeners = new Set<(state: SeImportState) => void>();
  #alive = true;

  constructor(private readonly services: SeImportServices) {}

  get state(): SeImportState {
    return this.#state;
  }

  subscribe(listener: (state: SeImportState) => void): () => void {
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  }

  close(): void {
    this.#alive = false;
  }

  #set(change: Partial<SeImportState>): void {
    if (!this.#alive) return;
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener(this.#state);
  }

  // A new export replaces the preview and chooses every one of its items; one that cannot be read drops it.
  async chooseZip(): Promise<void> {
    this.#set({ error: null, message: null });
    let path: string | null;
    try {
      path = await this.services.chooseZip();
    } catch (e) {
      this.#set({ error: errorText(e) });
      return;
    }
    if (path === null) return;
    this.#set({ path });
    try {
      const preview = normalizePreview(await this.services.parse(path));
      if (this.#state.path === path) this.#set({ preview, chosen: chooseAll(preview) });
    } catch (e) {
      if (this.#state.path === path) this.#set({ error: errorText(e), preview: null, chosen: noneChosen() });
    }
  }

  chooseKind(kind: SeKind): void {
    const { preview, chosen } = this.#state;
    if (preview) this.#set({ chosen: chooseKind(chosen, preview, kind) });
  }

  chooseNone(): void {
    this.#set({ chosen: noneChosen() });
  }

  toggle(kind: SeKind, id: string): void {
    this.#set({ chosen: toggleItem(this.#state.chosen, kind, id) });
  }

  setCollision(collision: CollisionMode): void {
    this.#set({ collision });
  }

  // The preview and the choices stay, so the same export can be imported again with other choices.
  async importSelected(): Promise<void> {
    const { path, preview, chosen, collision } = this.#state;
    if (path === null || preview === null) return;
    this.#set({ error: null, message: null });
    try {
      const result = await this.services.importSelected(selectionFor(path, chosen, collision));
      this.#set({ message: importedMessage(result) });
    } catch (e) {
      this.#set({ error: errorText(e) });
    }
  }
}
