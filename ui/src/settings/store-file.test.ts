import { describe, expect, it } from 'vitest';
import { useFakeBridge } from '../test-support/setup';
import { storeFile, STORE_FILES } from './store-file';

const NEWS = STORE_FILES.news;

describe('the key-value file protocol', () => {
  it('gives every module the same file and queue, in one saving mode', () => {
    expect(storeFile(NEWS.name, NEWS)).toBe(storeFile(NEWS.name, { autoSave: false }));
    expect(() => storeFile(NEWS.name, { autoSave: true })).toThrow(/another saving mode/);
  });

  it('opens a cache with saving off and saves each write explicitly', async () => {
    const bridge = useFakeBridge();
    await storeFile(NEWS.name, NEWS).write('state', { seen: ['a'] });
    expect(bridge.callsOf('store.load')).toEqual([{ path: NEWS.name, autoSave: false }]);
    expect(bridge.saved.get(NEWS.name)).toEqual({ state: { seen: ['a'] } });
  });

  it.each([
    ['a failed save of a changed key puts the old value back', { state: 1 }, 'store.save', (f: ReturnType<typeof storeFile>) => f.write('state', 2), { state: 1 }],
    ['a failed save of a new key deletes it', {}, 'store.save', (f: ReturnType<typeof storeFile>) => f.write('state', 2), {}],
    ['a failed set of a new key leaves no key', {}, 'store.set', (f: ReturnType<typeof storeFile>) => f.write('state', 2), {}],
    ['a failed save of a removal puts the value back', { state: 1 }, 'store.save', (f: ReturnType<typeof storeFile>) => f.remove('state'), { state: 1 }],
  ])('%s and reports the first failure', async (_name, seeded, failing, change, expected) => {
    const bridge = useFakeBridge().seed(NEWS.name, seeded);
    bridge.fail(failing, 'disk full');
    const file = storeFile(NEWS.name, NEWS);
    await expect(change(file)).rejects.toThrow('disk full');
    expect(Object.fromEntries(bridge.files.get(NEWS.name)!)).toEqual(expected);
    expect(bridge.saved.get(NEWS.name)).toEqual(expected);
  });

  it('runs the steps of one file one after another; a failed step or open does not block the next', async () => {
    const bridge = useFakeBridge();
    bridge.fail('store.load', 'not yet');
    const file = storeFile(NEWS.name, NEWS);
    const order: string[] = [];
    const first = file.run(async (f) => {
      order.push('first:start');
      await f.set('k', 1);
      order.push('first:end');
    });
    const second = file.run(async (f) => {
      order.push('second');
      return f.get('k');
    });
    await expect(first).rejects.toThrow('not yet');
    await expect(second).resolves.toBeUndefined();
    const third = file.run(async (f) => {
      await f.set('k', 3);
      order.push('third');
    });
    const fourth = file.read('k');
    await third;
    expect(await fourth).toBe(3);
    expect(order).toEqual(['second', 'third']);
  });
});
