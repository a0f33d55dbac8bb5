import { replaceBackendEnvironment } from '../backend/environment';
import { FakeClock } from './fake-clock';
import { FakeTransport } from './fake-transport';

/** The backend's transport and clock replaced by fakes until `restore` is called. */
export function fakeBackend(clock = new FakeClock()): { transport: FakeTransport; clock: FakeClock; restore: () => void } {
  const transport = new FakeTransport();
  const restore = replaceBackendEnvironment({ transport: transport.fetch, clock });
  return { transport, clock, restore };
}
