import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useFakeBridge } from '../test-support/setup';
import { NotificationChime, type ChimeAudioContext } from './chime';
import { NotificationAggregator } from './notification-aggregator';
import { FakeSources } from './test-sources';

// A recording audio graph: every oscillator with its frequency, its gain's automation and its timing.

type Automation = Array<[kind: 'set' | 'ramp', value: number, time: number]>;

class RecordingParam {
  readonly events: Automation = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push(['ramp', value, time]);
  }
}

class RecordingNode extends EventTarget {
  readonly connections: unknown[] = [];
  disconnected = false;
  connect(node: unknown) {
    this.connections.push(node);
    return node;
  }
  disconnect() {
    this.disconnected = true;
  }
}

class RecordingOscillator extends RecordingNode {
  type = 'square';
  readonly frequency = new RecordingParam();
  started: number | null = null;
  stopped: number | null = null;
  start(time: number) {
    this.started = time;
  }
  stop(time: number) {
    this.stopped = time;
  }
}

class RecordingGain extends RecordingNode {
  readonly gain = new RecordingParam();
}

class RecordingContext {
  state: 'running' | 'suspended' | 'closed' = 'running';
  currentTime = 4;
  readonly destination = { name: 'speakers' };
  readonly oscillators: RecordingOscillator[] = [];
  readonly gains: RecordingGain[] = [];
  /** Whether the browser lets this context run yet (autoplay rules). */
  mayRun = true;
  failing = false;
  createOscillator() {
    if (this.failing) throw new Error('no more voices');
    const oscillator = new RecordingOscillator();
    this.oscillators.push(oscillator);
    return oscillator;
  }
  createGain() {
    const gain = new RecordingGain();
    this.gains.push(gain);
    return gain;
  }
  async resume() {
    if (!this.mayRun) throw new Error('not allowed to start');
    this.state = 'running';
  }
  async close() {
    this.state = 'closed';
  }
  /** Strikes sounded so far (three partials each). */
  get strikes() {
    return this.oscillators.length / 3;
  }
}

/** Gestures delivered as the browser would: trusted. */
class GestureTarget {
  readonly listeners = new Map<string, (event: Event) => void>();
  addEventListener(type: string, listener: (event: Event) => void) {
    this.listeners.set(type, listener);
  }
  removeEventListener(type: string) {
    this.listeners.delete(type);
  }
  dispatchEvent(): boolean {
    return true;
  }
  press(type = 'pointerdown', init: { repeat?: boolean } = {}) {
    this.listeners.get(type)?.({ type, isTrusted: true, ...init } as unknown as Event);
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let fake: FakeSources;
let context: RecordingContext;
let contextsCreated: number;
let timers: Array<() => void>;
let gestures: GestureTarget;
let chime: NotificationChime;

async function start(options: { audio?: boolean } = {}): Promise<void> {
  const aggregator = new NotificationAggregator(fake.sources);
  aggregator.start();
  await settle();
  chime = new NotificationChime({
    summaries: aggregator,
    createContext: () => {
      if (options.audio === false) return null;
      contextsCreated += 1;
      return context as unknown as ChimeAudioContext;
    },
    setTimer: (callback) => timers.push(callback),
    clearTimer: () => timers.splice(0),
    gestureTarget: gestures as unknown as EventTarget,
  });
  chime.start();
}

/** Fires the pending 180 ms timer, as the clock would. */
async function fireTimer(): Promise<void> {
  const pending = timers.splice(0);
  for (const callback of pending) callback();
  await settle();
}

beforeEach(() => {
  useFakeBridge();
  fake = new FakeSources();
  context = new RecordingContext();
  contextsCreated = 0;
  timers = [];
  gestures = new GestureTarget();
});

describe('chime', () => {
  it('strikes twice with three sine partials each, on the exact envelope', async () => {
    await start();
    fake.unseen = ['a'];
    fake.publish('a');
    expect(context.oscillators).toHaveLength(0);
    await fireTimer();

    expect(context.strikes).toBe(2);
    const expected = [
      [4.01, 0.09],
      [4.17, 0.045],
    ].flatMap(([at, peak]) =>
      [
        [1046.5, 1, 0.85],
        [2093, 0.3, 0.55],
        [2920, 0.12, 0.35],
      ].map(([frequency, factor, decay]) => ({ at: at!, peak: peak! * factor!, frequency: frequency!, decay: decay! })),
    );
    expected.forEach((partial, index) => {
      const oscillator = context.oscillators[index]!;
      const gain = context.gains[index]!;
      expect(oscillator.type).toBe('sine');
      expect(oscillator.frequency.events).toEqual([['set', partial.frequency, partial.at]]);
      expect(gain.gain.events.map(([kind]) => kind)).toEqual(['set', 'ramp', 'ramp']);
      const [start, rise, fall] = gain.gain.events;
      expect(start![1]).toBe(0.0001);
      expect(start![2]).toBeCloseTo(partial.at, 10);
      expect(rise![1]).toBeCloseTo(partial.peak, 10);
      expect(rise![2]).toBeCloseTo(partial.at + 0.008, 10);
      expect(fall![1]).toBe(0.0001);
      expect(fall![2]).toBeCloseTo(partial.at + partial.decay, 10);
      expect(oscillator.started).toBeCloseTo(partial.at, 10);
      expect(oscillator.stopped).toBeCloseTo(partial.at + partial.decay + 0.02, 10);
      expect(oscillator.connections).toEqual([gain]);
      expect(gain.connections).toEqual([context.destination]);
    });

    // Each voice lets go of the graph when it ends.
    context.oscillators[0]!.dispatchEvent(new Event('ended'));
    expect(context.oscillators[0]!.disconnected).toBe(true);
    expect(context.gains[0]!.disconnected).toBe(true);
  });

  it('chimes once per item: a second post chimes again for itself only', async () => {
    await start();
    fake.unseen = ['a'];
    fake.publish('a');
    await fireTimer();
    expect(context.strikes).toBe(2);

    fake.publish('a', 'x');
    expect(timers).toHaveLength(0);

    fake.unseen = ['b', 'a'];
    fake.publish('b', 'a');
    await fireTimer();
    expect(context.strikes).toBe(4);
  });

  it('does not chime for an item read before the chime was due', async () => {
    await start();
    fake.unseen = ['a'];
    fake.publish('a');
    fake.unseen = [];
    fake.publish('a');
    await fireTimer();
    expect(context.strikes).toBe(0);
  });

  it('holds a chime the browser refuses to play until the next user gesture', async () => {
    context.state = 'suspended';
    context.mayRun = false;
    await start();
    fake.offerUpdate('1.1.0');
    await fireTimer();
    expect(context.strikes).toBe(0);

    context.mayRun = true;
    gestures.press('keydown', { repeat: true });
    await settle();
    expect(context.strikes).toBe(0);
    gestures.press('click');
    await settle();
    expect(context.strikes).toBe(2);
    expect(contextsCreated).toBe(1);

    gestures.press('pointerdown');
    await settle();
    expect(context.strikes).toBe(2);
  });

  it('chimes whenever the unread replies of a confirmed user rise', async () => {
    await start();
    fake.userId = 'user-1';
    fake.unread = 1;
    fake.ticketsEmitter.notify();
    await fireTimer();
    expect(context.strikes).toBe(2);

    fake.unread = 0;
    fake.ticketsEmitter.notify();
    fake.unread = 1;
    fake.ticketsEmitter.notify();
    await fireTimer();
    expect(context.strikes).toBe(4);
  });

  it('stays silent without audio support, and for good after a failure while playing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await start({ audio: false });
    fake.unseen = ['a'];
    fake.publish('a');
    await fireTimer();
    expect(chime.enabled).toBe(false);
    chime.dispose();

    context.failing = true;
    fake = new FakeSources();
    await start();
    fake.unseen = ['a'];
    fake.publish('a');
    await fireTimer();
    expect(chime.enabled).toBe(false);
    context.failing = false;
    fake.unseen = ['a', 'b'];
    fake.publish('a', 'b');
    await fireTimer();
    expect(context.strikes).toBe(0);
  });

  it('closes its audio context and stops listening when disposed', async () => {
    await start();
    gestures.press('click');
    expect(contextsCreated).toBe(1);
    chime.dispose();
    expect(context.state).toBe('closed');
    expect(gestures.listeners.size).toBe(0);
  });
});
