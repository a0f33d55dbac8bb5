#!/usr/bin/env python3
"""varkhold-publish against the standard tools on the same inputs.

Two builds of a season (about 640 MiB, 2400 files: packed game data and media that do not
compress, scripts that do; the second build changes a tenth of the files, adds some and removes
some) are made once in the work folder. Then, round by round and alternating:

  archive   `varkhold-publish season archive` (which also checks the archive with the
            installer's rules and hashes it) against `zip -r -q` and `bsdtar -a -cf x.zip`
  diff      `varkhold-publish game update` (both trees read, the manifest checked, the upload
            folder written) against `sha256sum` over both trees, in one process and in two
            (`xargs -P 2`)

Medians of each contender and the ratio (publish time / tool time) are printed with the load
average. Page caches are warm for every contender alike (each runs once before timing).

  bench/publish.py --publish build/dev/bin/varkhold-publish [--rounds 3] [--work DIR]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

SEASON = 3
EXECUTABLE = "Varkhold.exe"
URL_BASE = "https://storage.varkhold.localhost/varkhold-downloads/objects/"


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, mode)


def script_text(rng, size):
    words = [b"label", b"scene", b"show", b"harbour", b"lamp", b"tide", b"\"Varkhold\"", b"return", b"jump", b"menu:"]
    out = bytearray()
    while len(out) < size:
        out += b"    " + b" ".join(rng.choice(words) for _ in range(8)) + b"\n"
    return bytes(out[:size])


def make_builds(work):
    one, two = os.path.join(work, "build-1"), os.path.join(work, "build-2")
    if os.path.isdir(two):
        return one, two
    rng = random.Random(30)
    files = {}
    files[EXECUTABLE] = (os.urandom(8 << 20), 0o755)
    for i in range(12):
        files[f"game/archive_{i:02}.rpa"] = (os.urandom(32 << 20), 0o644)
    for i in range(600):
        files[f"game/images/bg_{i:03}.png"] = (os.urandom(rng.randint(100, 300) << 10), 0o644)
    for i in range(1800):
        files[f"game/scripts/s{i // 100:02}/script_{i:04}.rpy"] = (script_text(rng, rng.randint(4, 48) << 10), 0o644)
    for path, (data, mode) in files.items():
        write(os.path.join(one, path), data, mode)
    shutil.copytree(one, two)
    paths = sorted(files)
    for path in rng.sample(paths[1:], len(paths) // 10):
        data = files[path][0]
        write(os.path.join(two, path), data[:-1000] + os.urandom(1000), files[path][1])
    for path in rng.sample(paths[1:], 40):
        if os.path.exists(os.path.join(two, path)):
            os.remove(os.path.join(two, path))
    for i in range(60):
        write(os.path.join(two, f"game/chapter3/part_{i:02}.rpy"), script_text(rng, 20 << 10))
    return one, two


def timed(command, before=None):
    if before:
        before()
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def tree_size(root):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, names in os.walk(root) for f in names)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "varkhold-publish-bench"))
    args = parser.parse_args()
    publish = os.path.abspath(args.publish)
    work = args.work
    os.makedirs(work, exist_ok=True)
    one, two = make_builds(work)
    out = os.path.join(work, "out")
    print(f"inputs: build 1 {tree_size(one) / 2**20:.0f} MiB, build 2 {tree_size(two) / 2**20:.0f} MiB; "
          f"{os.cpu_count()} processors")

    def fresh_out():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    def all_files(*roots):
        return [os.path.join(d, f) for root in roots for d, _, names in os.walk(root) for f in names]

    contenders = {
        "archive": {
            "varkhold-publish": ([publish, "season", "archive", "--season", str(SEASON), "--from", one,
                                  "--out", os.path.join(out, "a.zip"), "--progress", "none"], None),
            "zip -r": (["sh", "-c", f'cd "{one}" && zip -r -q "{out}/b.zip" .'], None),
            "bsdtar": (["bsdtar", "-a", "-cf", os.path.join(out, "c.zip"), "-C", one, "."], None),
        },
        "diff": {
            "varkhold-publish": ([publish, "game", "update", "--season", str(SEASON), "--from", one, "--to", two,
                                  "--revision", "2", "--url-base", URL_BASE, "--out", os.path.join(out, "m.json"),
                                  "--upload-dir", os.path.join(out, "upload"), "--progress", "none"], None),
            "sha256sum": (["sh", "-c", f'find "{one}" "{two}" -type f -print0 | xargs -0 sha256sum'], None),
            "sha256sum x2": (["sh", "-c", f'find "{one}" "{two}" -type f -print0 | xargs -0 -n 200 -P 2 sha256sum'], None),
        },
    }
    for task, tools in contenders.items():
        times = {name: [] for name in tools}
        for name, (command, _) in tools.items():
            timed(command, fresh_out)  # warm caches, check it runs
        for _ in range(args.rounds):
            for name, (command, _) in tools.items():
                times[name].append(timed(command, fresh_out))
        medians = {name: statistics.median(values) for name, values in times.items()}
        ours = medians["varkhold-publish"]
        print(f"{task}: varkhold-publish {ours:.2f} s")
        for name, median in medians.items():
            if name != "varkhold-publish":
                print(f"  {name:14} {median:.2f} s   ratio {ours / median:.2f}")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    shutil.rmtree(out, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
