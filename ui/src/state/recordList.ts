// The record pages' controller: one list of one record kind, the record open in the editor, and the list's
// commands through injected services, so the whole pattern runs without a page.
//
// Failures show nothing: a failing load leaves the list as it was, a failing save keeps the editor open, a
// failing delete changes nothing, and a failing switch reads the whole list again.

import { replaceById } from './records';

export interface RecordServices<T> {
  list(): Promise<T[]>;
  upsert(record: T): Promise<unknown>;
  remove(id: string): Promise<unknown>;
}

export interface RecordListState<T> {
  list: T[] | null; // null until the first load has answered (the page shows the empty state meanwhile)
  editing: T | null;
}

export class RecordListController<T extends { id: string }> {
  #state: RecordListState<T> = { list: null, editing: null };
  #listeners = new Set<(state: RecordListState<T>) => void>();
  // Loads answer out of order when they overlap; only the newest one's list is shown.
  #loadSeq = 0;

  constructor(private readonly services: RecordServices<T>) {}

  get state(): RecordListState<T> {
    return this.#state;
  }

  subscribe(listener: (state: RecordListState<T>) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #set(change: Partial<RecordListState<T>>): void {
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener(this.#state);
  }

  async load(): Promise<void> {
    const seq = ++this.#loadSeq;
    try {
      const list = await this.services.list();
      if (seq === this.#loadSeq) this.#set({ list });
    } catch {
      // The list stays as it was.
    }
  }

  open(record: T): void {
    this.#set({ editing: record });
  }

  // The editor's fields change the record it holds.
  edit(change: Partial<T>): void {
    if (this.#state.editing) this.#set({ editing: { ...this.#state.editing, ...change } });
  }

  close(): void {
    this.#set({ editing: null });
  }

  // Resolves true when saved (the editor is closed and the list read again); false keeps the editor open.
  async save(): Promise<boolean> {
    const record = this.#state.editing;
    if (!record) return false;
    try {
      await this.services.upsert(record);
    } catch {
      return false;
    }
    if (this.#state.editing === record) this.close();
    await this.load();
    return true;
  }

  // No question asked: the record goes at once, then the list is read again.
  async remove(id: string): Promise<void> {
    try {
      await this.services.remove(id);
    } catch {
      return;
    }
    await this.load();
  }

  // The "On" switch: the changed record is shown at once, then saved; a failing save reads the list again.
  async toggle(record: T & { enabled: boolean }, enabled: boolean): Promise<void> {
    const changed = { ...record, enabled };
    this.#loadSeq++; // a load under way would show the switch as it was
    if (this.#state.list) this.#set({ list: replaceById(this.#state.list, changed) });
    try {
      await this.services.upsert(changed);
    } catch {
      await this.load();
    }
  }
}
