#!/usr/bin/env python3
"""Applying a game update from a warm content store, against cp + sync of the same files.

The update replaces 200 MiB in 50 files and 500 small files of a season; every new content is
already verified in the season's content store, so the run measures planning, the journalled
transaction and every flush it makes, not the network. The baseline copies the same new files
over a copy of the old build with one `cp -r` and then runs `sync`.

  bench/apply_game_update.py --bridge build/dev/bin/varkhold-bridge [--bridge OTHER ...] [--runs 7] [--work DIR]

The work folder must be on a real disk (flushes on tmpfs cost nothing); by default it is made
in the build folder beside the first bridge. Given several bridges (say, one built before a
change and one after), each round runs every bridge and the baseline, in an order that turns
round by round, so a busy machine slows all of them alike. The one-minute load average is read
before every timed run and printed beside each figure.

A season's files and its content store are normally days old when an update runs, and the
engine trusts the digests it computed earlier in the same update only for files that had been
left alone for a few seconds before it read them; so each round waits until the fresh copies
are that old before timing either contender.
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

SEASON = "Season 1"
EXECUTABLE = "Varkhold_Chap_10_S1.exe"
BIG_FILES, BIG_SIZE = 50, 4 * 1024 * 1024
SMALL_FILES, SMALL_SIZE = 500, 4096
SETTLE_SECONDS = 3


def sha(data):
    return hashlib.sha256(data).hexdigest()


def make_layout(work, storage_host):
    """Old build, new contents and the manifest; returns (manifest, new_tree_folder, old_folder)."""
    old = os.path.join(work, "old-build")
    new = os.path.join(work, "new-files")
    store = os.path.join(work, "store")
    for folder in (old, new, store):
        os.makedirs(folder, exist_ok=True)
    paths = [f"game/data/big_{i:02}.rpa" for i in range(BIG_FILES)]
    paths += [f"game/scripts/s{i // 100}/script_{i:03}.rpyc" for i in range(SMALL_FILES)]
    files = []
    exe = os.urandom(64 * 1024)
    write(os.path.join(old, EXECUTABLE), exe)
    for path in paths:
        size = BIG_SIZE if path.endswith(".rpa") else SMALL_SIZE
        write(os.path.join(old, path), os.urandom(size))
        content = os.urandom(size)
        digest = sha(content)
        write(os.path.join(new, path), content)
        write(os.path.join(store, digest), content)
        files.append({"path": path, "bytes": size, "sha256": digest,
                      "url": f"https://{storage_host}/varkhold-downloads/bench/{digest}", "mode": None})
    manifest = {"schemaVersion": 1, "season": 1, "platform": "linux", "revision": "bench-2",
                "requiresNewGame": False,
                "identities": [{"path": EXECUTABLE, "bytes": len(exe), "sha256": sha(exe)}],
                "files": files, "removedFiles": []}
    return manifest, new, old, store


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def fresh_season(old, store, root):
    shutil.rmtree(root, ignore_errors=True)
    season = os.path.join(root, SEASON)
    shutil.copytree(old, season)
    workspace = os.path.join(season, ".vk-game-update")
    os.makedirs(os.path.join(workspace, "backup"))
    shutil.copytree(store, os.path.join(workspace, "cache"))
    write(os.path.join(workspace, "owner"), b"VARKHOLD_GAME_UPDATER_V1\n")
    copied = time.monotonic()
    subprocess.run(["sync"], check=True)
    time.sleep(max(0.0, copied + SETTLE_SECONDS - time.monotonic()))
    return season


def run_engine(bridge, root, manifest, data_home):
    request = {"id": 1, "cmd": "apply_game_update",
               "args": {"installationRoot": root, "season": 1, "manifest": manifest, "operationId": "bench"}}
    env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=data_home)
    start = time.perf_counter()
    done = subprocess.run([bridge], input=json.dumps(request) + "\n", capture_output=True, text=True, env=env)
    elapsed = time.perf_counter() - start
    answers = [json.loads(line) for line in done.stdout.splitlines() if '"id":1' in line]
    if not answers or "ok" not in answers[-1]:
        sys.exit(f"apply_game_update failed: {done.stdout[-2000:]} {done.stderr[-2000:]}")
    return elapsed


def run_baseline(new, season):
    start = time.perf_counter()
    subprocess.run(["cp", "-r", new + "/.", season], check=True)
    subprocess.run(["sync"], check=True)
    return time.perf_counter() - start


def loads_text(loads):
    return f"load {min(loads):.2f}-{max(loads):.2f} (median {statistics.median(loads):.2f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bridge", required=True, action="append",
                        help="a bridge to time; give it more than once to compare builds")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--work")
    parser.add_argument("--storage-host", default="storage.varkhold.localhost")
    args = parser.parse_args()
    bridges = [os.path.abspath(b) for b in args.bridge]
    work = args.work or os.path.join(os.path.dirname(os.path.dirname(bridges[0])), "bench-apply-update")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    manifest, new, old, store = make_layout(work, args.storage_host)
    root = os.path.join(work, "games")
    contenders = [*range(len(bridges)), "cp"]
    times = {who: [] for who in contenders}
    loads = {who: [] for who in contenders}
    for round_number in range(args.runs):
        shift = round_number % len(contenders)
        for who in contenders[shift:] + contenders[:shift]:
            season = fresh_season(old, store, root)
            loads[who].append(os.getloadavg()[0])
            if who == "cp":
                times[who].append(run_baseline(new, season))
            else:
                times[who].append(run_engine(bridges[who], root, manifest, os.path.join(work, "data")))
    baseline = statistics.median(times["cp"])
    print(f"{args.runs} rounds; update of {BIG_FILES}x{BIG_SIZE >> 20} MiB + {SMALL_FILES}x{SMALL_SIZE} B from a warm store")
    print(f"cp -r + sync of the same files: median {baseline:.3f} s, {loads_text(loads['cp'])} "
          f"(runs {', '.join(f'{x:.3f}' for x in times['cp'])})")
    for who, bridge in enumerate(bridges):
        median = statistics.median(times[who])
        print(f"apply_game_update ({bridge}): median {median:.3f} s, {loads_text(loads[who])} "
              f"(runs {', '.join(f'{x:.3f}' for x in times[who])})")
        print(f"  ratio engine / cp+sync: {median / baseline:.2f}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
