import { describe, expect, test } from 'vitest';

import type { ImportResult, SePreview, StreamElementsSelection } from '../api/records';
import {
  chooseAll,
  chooseKind,
  importedMessage,
  noneChosen,
  normalizePreview,
  SeImportController,
  selectionFor,
  toggleItem,
} from './seImport';

const PREVIEW: SePreview = {
  commands: [
    { id: 'c1', name: 'hello', response: 'Hi', enabled: true },
    { id: 'c2', name: 'lurk', response: 'Lurking', enabled: false },
  ],
  // Two identical timers share an id in an export.
  timers: [
    { id: ':10', name: 'Timer 10', message: '', interval: 10, enabled: true },
    { id: ':10', name: 'Timer 10', message: '', interval: 10, enabled: true },
  ],
  variables: [{ id: 'v1', name: 'points', value: '7' }],
  automations: [],
};
const OTHER: SePreview = {
  commands: [{ id: 'x1', name: 'other', response: '', enabled: true }],
  timers: [],
  variables: [],
  automations: [{ id: 'se-alert:raid', name: 'SE raid', triggerType: 'raid', actionPayload: 'Raid!', enabled: true }],
};
const RESULT: ImportResult = {
  importedCommands: 2,
  importedTimers: 1,
  importedGiveaways: 0,
  importedAutomations: 0,
  importedVariables: 1,
  skipped: 3,
};

const ids = (choice: ReturnType<typeof noneChosen>) =>
  Object.fromEntries(Object.entries(choice).map(([k, v]) => [k, [...v]]));

describe('StreamElements choices', () => {
  test('a preview that lacks lists counts them as empty', () => {
    expect(normalizePreview({ commands: PREVIEW.commands })).toEqual({ ...PREVIEW, timers: [], variables: [] });
    expect(normalizePreview(null)).toEqual({ commands: [], timers: [], variables: [], automations: [] });
  });

  test('all, one kind, none, and a click that adds or removes an id', () => {
    const all = chooseAll(PREVIEW);
    expect(ids(all)).toEqual({ commands: ['c1', 'c2'], timers: [':10'], variables: ['v1'], automations: [] });
    const less = toggleItem(toggleItem(all, 'commands', 'c1'), 'timers', ':10');
    expect(ids(less)).toMatchObject({ commands: ['c2'], timers: [] });
    expect(ids(toggleItem(less, 'commands', 'c1')).commands).toEqual(['c2', 'c1']);
    const commandsAgain = chooseKind(noneChosen(), PREVIEW, 'commands');
    expect(ids(commandsAgain)).toEqual({ commands: ['c1', 'c2'], timers: [], variables: [], automations: [] });
  });

  test('the import sends each kind as a list and the collision mode', () => {
    expect(selectionFor('/e.zip', chooseAll(PREVIEW), 'overwrite')).toEqual({
      path: '/e.zip',
      commandIds: ['c1', 'c2'],
      timerIds: [':10'],
      variableIds: ['v1'],
      automationIds: [],
      onCollision: 'overwrite',
    });
    expect(importedMessage(RESULT)).toBe('Imported 2 commands, 1 timers, 1 variables, 0 automations (skipped 3).');
  });
});

function harness(previews: Record<string, SePreview | string>, paths: (string | null)[]) {
  const sent: StreamElementsSelection[] = [];
  let importError: string | null = null;
  const c = new SeImportController({
    chooseZip: async () => paths.shift() ?? null,
    parse: async (path) => {
      const p = previews[path];
      if (typeof p === 'string') throw p;
      return p;
    },
    importSelected: async (selection) => {
      sent.push(selection);
      if (importError !== null) throw importError;
      return RESULT;
    },
  });
  return { c, sent, failImport: (text: string) => (importError = text) };
}

describe('StreamElements import section', () => {
  test('a ZIP is previewed with every item chosen; another replaces it; None sends empty lists', async () => {
    const h = harness({ '/a.zip': PREVIEW, '/b.zip': OTHER }, ['/a.zip', '/b.zip']);
    await h.c.chooseZip();
    expect(h.c.state.preview).toEqual(PREVIEW);
    h.c.toggle('commands', 'c1');
    await h.c.chooseZip();
    expect(h.c.state.preview).toEqual(OTHER);
    expect(ids(h.c.state.chosen)).toEqual({
      commands: ['x1'],
      timers: [],
      variables: [],
      automations: ['se-alert:raid'],
    });
    h.c.chooseNone();
    h.c.setCollision('overwrite');
    await h.c.importSelected();
    expect(h.sent).toEqual([
      { path: '/b.zip', commandIds: [], timerIds: [], variableIds: [], automationIds: [], onCollision: 'overwrite' },
    ]);
    expect(h.c.state.message).toBe('Imported 2 commands, 1 timers, 1 variables, 0 automations (skipped 3).');
    expect(h.c.state.preview).toEqual(OTHER);
  });

  test('a ZIP with nothing importable shows the native text and drops the preview', async () => {
    const h = harness({ '/a.zip': PREVIEW, '/bad.zip': 'No importable data found.' }, ['/a.zip', '/bad.zip']);
    await h.c.chooseZip();
    await h.c.chooseZip();
    expect(h.c.state).toMatchObject({ preview: null, error: 'No importable data found.' });
  });

  test('a cancelled dialog changes nothing; a failing import keeps the preview and shows its text', async () => {
    const h = harness({ '/a.zip': PREVIEW }, ['/a.zip', null]);
    await h.c.chooseZip();
    await h.c.chooseZip();
    expect(h.c.state).toMatchObject({ path: '/a.zip', preview: PREVIEW, error: null });
    h.failImport('database is locked');
    await h.c.importSelected();
    expect(h.c.state).toMatchObject({ preview: PREVIEW, error: 'database is locked', message: null });
  });
});
