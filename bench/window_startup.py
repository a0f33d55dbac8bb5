#!/usr/bin/env python3
"""Start-up time and idle memory of varkhold-launcher beside a minimal WebKitGTK page viewer.

Start-up: from exec to the page's first command (the launcher reports its commands on stderr
with VARKHOLD_TRACE_COMMANDS=1; the viewer reports its one message). Idle memory: PSS summed
over the program and its web processes, some seconds after start. Runs the contenders
alternately, each with fresh data folders, under the X server it is given (run it with
xvfb-run). The floor runs twice: as it comes, and painting without GL compositing as the
launcher's window does (`floor-sw`), which tells the engine's share of that choice from the
launcher's own. When the build has tests, the same window program on its small probe page is
measured too, which tells the host's own cost from the interface's.

    xvfb-run -a -s "-screen 0 1280x1024x24" bench/window_startup.py build/dev [runs]

Start-up times spread by a quarter between rounds even on a quiet machine: take 9 runs or more.
"""
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def descendants(pid):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f'/proc/{pid}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Pss:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(command, idle_seconds):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f'{home}/data', XDG_CACHE_HOME=f'{home}/cache',
                   XDG_CONFIG_HOME=f'{home}/config', VARKHOLD_TRACE_COMMANDS='1')
        start = time.monotonic()
        proc = subprocess.Popen(command, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                start_new_session=True)
        first = None
        buffer = b''
        deadline = start + 60
        while first is None and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stderr], [], [], 0.5)
            if ready:
                chunk = os.read(proc.stderr.fileno(), 4096)
                if not chunk:
                    break
                buffer += chunk
                if b'command ' in buffer:
                    first = time.monotonic() - start
        time.sleep(idle_seconds)
        memory = pss_kib(descendants(proc.pid))
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return first, memory


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build/dev'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    floor = f'{build}/bin/bench-minimal-webview'
    programs = {'launcher': [f'{build}/bin/varkhold-launcher'], 'floor': [floor], 'floor-sw': [floor, '--software']}
    if os.path.exists(f'{build}/bin/varkhold-launcher-probe'):
        programs['probe'] = [f'{build}/bin/varkhold-launcher-probe']
    results = {name: {'start': [], 'pss': []} for name in programs}
    for _ in range(runs):
        for name, program in programs.items():
            first, memory = measure(program, idle_seconds=8)
            if first is None:
                sys.exit(f'{name}: no first command within 60 s')
            results[name]['start'].append(first)
            results[name]['pss'].append(memory)
    for name in programs:
        s, m = results[name]['start'], results[name]['pss']
        print(f'{name:8}  start to first command: median {statistics.median(s):.3f} s '
              f'(min {min(s):.3f}, max {max(s):.3f})   idle PSS: median {statistics.median(m) / 1024:.1f} MiB '
              f'(min {min(m) / 1024:.1f}, max {max(m) / 1024:.1f})')
    def ratio(name, base):
        start = statistics.median(results[name]['start']) / statistics.median(results[base]['start'])
        pss = statistics.median(results[name]['pss']) / statistics.median(results[base]['pss'])
        print(f'ratio {name}/{base}: start {start:.2f}x, idle PSS {pss:.2f}x')

    # The floor as it comes is the goal's reference; beside the software-painted floor the
    # launcher's own cost shows without the engine's saving from painting in software.
    for name in ('launcher', 'probe', 'floor-sw'):
        if name in results:
            ratio(name, 'floor')
    for name in ('launcher', 'probe'):
        if name in results:
            ratio(name, 'floor-sw')
    print('load average: ' + ' '.join(f'{value:.2f}' for value in os.getloadavg()))

if __name__ == '__main__':
    main()
