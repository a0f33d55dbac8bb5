// Built as its own small module and loaded on demand: the path operations of the host.

type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export function createPathService(call: Invoke) {
  return {
    homeDir: () => text(call('path.home_dir')),
    appLocalDataDir: () => text(call('path.app_local_data_dir')),
    join: (...parts: string[]) => text(call('path.join', { parts })),
  };
}

async function text(answer: Promise<unknown>): Promise<string> {
  const value = await answer;
  if (typeof value !== 'string' || value === '') throw new Error('The launcher could not provide a folder path.');
  return value;
}
