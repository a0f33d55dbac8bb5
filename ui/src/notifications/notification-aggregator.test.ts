import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeBridge } from '../test-support/fake-bridge';
import { useFakeBridge } from '../test-support/setup';
import { NOTIFICATIONS_FILE, NotificationAggregator, SEEN_UPDATE_KEY } from './notification-aggregator';
import { FakeSources } from './test-sources';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let bridge: FakeBridge;
let fake: FakeSources;

beforeEach(() => {
  bridge = useFakeBridge();
  fake = new FakeSources();
});

async function started(): Promise<NotificationAggregator> {
  const aggregator = new NotificationAggregator(fake.sources);
  aggregator.start();
  await settle();
  return aggregator;
}

describe('notification summary', () => {
  it('adds up the badge from the four sources', async () => {
    const aggregator = await started();
    fake.userId = 'user-1';
    fake.unread = 2;
    fake.ticketsEmitter.notify();
    fake.offerUpdate('1.1.0');
    fake.unseen = ['b', 'c'];
    fake.publish('a', 'b', 'c');
    fake.announcements = [
      { id: '1:linux:r1', season: 1, title: { en: 'One', es: 'Uno', de: 'Eins' }, unread: true },
      { id: '2:linux:r2', season: 2, title: { en: 'Two', es: 'Dos', de: 'Zwei' }, unread: false },
    ];
    fake.gamesEmitter.notify();
    expect(aggregator.getSummary()).toMatchObject({
      ticketUnreadCount: 2,
      updateVersion: '1.1.0',
      updateUnread: true,
      newsUnreadCount: 2,
      unreadNewsIds: ['b', 'c'],
      latestNewsId: 'b',
      latestNewsTitle: 'Post b',
      unreadGameUpdateIds: ['1:linux:r1'],
      badgeCount: 6,
    });
  });

  it('counts replies only for a confirmed user', async () => {
    const aggregator = await started();
    fake.unread = 3;
    fake.ticketsEmitter.notify();
    expect(aggregator.getSummary().ticketUnreadCount).toBe(0);
  });

  it.each([
    ['the running version', '1.0.8', {}],
    ['a development build', '1.1.0', { development: true }],
    ['an unknown build kind', '1.1.0', { development: undefined }],
    ['an invalid version', '1.1', {}],
    ['an up-to-date phase', '1.1.0', { phase: 'up-to-date' as const }],
  ])('never offers %s', async (_name, version, patch) => {
    const aggregator = await started();
    fake.offerUpdate(version, patch);
    expect(aggregator.getSummary().updateVersion).toBeNull();
  });

  it('tells subscribers only when the summary changed', async () => {
    const aggregator = await started();
    let calls = 0;
    aggregator.subscribe(() => (calls += 1));
    fake.updaterEmitter.notify();
    fake.newsEmitter.notify();
    expect(calls).toBe(0);
    fake.offerUpdate('1.1.0');
    expect(calls).toBe(1);
  });
});

describe('launcher update seen marker', () => {
  it('hides "New" after it was seen, also after a restart, and shows it again for a later version', async () => {
    let aggregator = await started();
    fake.offerUpdate('1.1.0');
    expect(aggregator.getSummary().updateUnread).toBe(true);
    await aggregator.markUpdateSeen('1.1.0');
    expect(aggregator.getSummary()).toMatchObject({ updateVersion: '1.1.0', updateUnread: false, badgeCount: 0 });
    expect(bridge.saved.get(NOTIFICATIONS_FILE)).toEqual({ [SEEN_UPDATE_KEY]: '1.1.0' });

    aggregator.stop();
    aggregator = await started();
    expect(aggregator.getSummary().updateUnread).toBe(false);

    fake.offerUpdate('1.2.0');
    expect(aggregator.getSummary().updateUnread).toBe(true);
  });

  it('is not unread before the marker has been read', () => {
    fake.offerUpdate('1.1.0');
    const aggregator = new NotificationAggregator(fake.sources);
    aggregator.start();
    expect(aggregator.getSummary()).toMatchObject({ updateVersion: '1.1.0', updateUnread: false });
  });

  it('takes only the version on offer, and puts the old marker back when saving fails', async () => {
    bridge.seed(NOTIFICATIONS_FILE, { [SEEN_UPDATE_KEY]: '1.0.9' });
    const aggregator = await started();
    fake.offerUpdate('1.1.0');
    await aggregator.markUpdateSeen('1.2.0');
    expect(bridge.files.get(NOTIFICATIONS_FILE)?.get(SEEN_UPDATE_KEY)).toBe('1.0.9');

    bridge.fail('store.save', 'read-only');
    await expect(aggregator.markUpdateSeen('1.1.0')).rejects.toThrow('read-only');
    expect(bridge.files.get(NOTIFICATIONS_FILE)?.get(SEEN_UPDATE_KEY)).toBe('1.0.9');
    expect(aggregator.getSummary().updateUnread).toBe(true);
  });

  it('treats a stored marker that is no version as none', async () => {
    bridge.seed(NOTIFICATIONS_FILE, { [SEEN_UPDATE_KEY]: 'latest' });
    const aggregator = await started();
    fake.offerUpdate('1.1.0');
    expect(aggregator.getSummary().updateUnread).toBe(true);
  });
});
