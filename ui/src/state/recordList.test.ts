import { describe, expect, test } from 'vitest';

import { RecordListController } from './recordList';

interface Rec {
  id: string;
  name: string;
  enabled: boolean;
}

// A controller over a fake "database" whose commands can be made to fail; records every call.
function harness(rows: Rec[], fail: { list?: boolean; upsert?: boolean; remove?: boolean } = {}) {
  const db = rows.map((r) => ({ ...r }));
  const calls: string[] = [];
  const c = new RecordListController<Rec>({
    list: async () => {
      calls.push('list');
      if (fail.list) throw 'list failed';
      return db.map((r) => ({ ...r }));
    },
    upsert: async (r) => {
      calls.push(`upsert ${r.id}:${r.enabled}`);
      if (fail.upsert) throw 'save failed';
      const at = db.findIndex((d) => d.id === r.id);
      if (at >= 0) db[at] = { ...r };
      else db.push({ ...r, id: `new${db.length}` });
      return r;
    },
    remove: async (id) => {
      calls.push(`delete ${id}`);
      if (fail.remove) throw 'delete failed';
      db.splice(
        db.findIndex((d) => d.id === id),
        1,
      );
      return null;
    },
  });
  return { c, db, calls, fail };
}

const A: Rec = { id: 'a', name: 'alpha', enabled: true };
const B: Rec = { id: 'b', name: 'beta', enabled: true };

describe('the record-page pattern', () => {
  test('a failing first load leaves the empty state; a later one shows the list', async () => {
    const h = harness([A], { list: true });
    await h.c.load();
    expect(h.c.state.list).toBeNull();
    h.fail.list = false;
    await h.c.load();
    expect(h.c.state.list).toEqual([A]);
  });

  test('the switch flips at once and stays when the save works', async () => {
    const h = harness([A, B]);
    await h.c.load();
    const pending = h.c.toggle(B, false);
    expect(h.c.state.list).toEqual([A, { ...B, enabled: false }]);
    await pending;
    expect(h.calls).toEqual(['list', 'upsert b:false']);
    expect(h.db[1].enabled).toBe(false);
  });

  test('a failing switch save reads the list again, which flips it back', async () => {
    const h = harness([A, B], { upsert: true });
    await h.c.load();
    const pending = h.c.toggle(A, false);
    expect(h.c.state.list?.[0].enabled).toBe(false);
    await pending;
    expect(h.calls).toEqual(['list', 'upsert a:false', 'list']);
    expect(h.c.state.list?.[0].enabled).toBe(true);
  });

  test('a load that was under way when the switch flipped does not flip it back', async () => {
    const h = harness([A]);
    await h.c.load();
    const stale = h.c.load(); // answers with the old row after the switch
    await h.c.toggle(A, false);
    await stale;
    expect(h.c.state.list?.[0].enabled).toBe(false);
  });

  test('save closes the editor and reads the list; a failing save keeps the editor with its edits', async () => {
    const h = harness([A], { upsert: true });
    await h.c.load();
    h.c.open({ id: '', name: '', enabled: true });
    h.c.edit({ name: 'gamma' });
    expect(await h.c.save()).toBe(false);
    expect(h.c.state.editing).toEqual({ id: '', name: 'gamma', enabled: true });
    expect(h.calls).toEqual(['list', 'upsert :true']);

    h.fail.upsert = false;
    expect(await h.c.save()).toBe(true);
    expect(h.c.state.editing).toBeNull();
    expect(h.c.state.list?.map((r) => r.name)).toEqual(['alpha', 'gamma']);
  });

  test('delete asks nothing and reads the list again; a failing delete changes nothing', async () => {
    const h = harness([A, B], { remove: true });
    await h.c.load();
    await h.c.remove('a');
    expect(h.calls).toEqual(['list', 'delete a']);
    expect(h.c.state.list).toEqual([A, B]);
    h.fail.remove = false;
    await h.c.remove('a');
    expect(h.c.state.list).toEqual([B]);
  });
});
