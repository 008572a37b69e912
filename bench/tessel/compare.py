#!/usr/bin/env python3
"""Window throughput of several builds of bench_tessel_windows, side by side.

    bench/tessel/compare.py [--core N] [--rounds R] [--iterations I] [--filter REGEX] \\
        new=build/bench/bench_tessel_windows old=/path/to/other/bench_tessel_windows

Runs every build once per round, pinned to one core (taskset), the order of the builds
turning each round so that none always runs first; each run does each benchmark I times
(TESSEL_BENCH_ONCE). Prints per build and benchmark the median MB/s over the rounds, its
range, and the median of its ratio to the plain C loop (PlainWindows of the same window
length) measured in the same process: that ratio shows the cost of the library whatever
load the machine carries at the time."""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys


def run(binary, core, iterations, pattern):
    env = dict(os.environ, TESSEL_BENCH_ONCE=str(iterations))
    cmd = ["taskset", "-c", str(core), binary, "--benchmark_format=json", "--benchmark_filter=" + pattern]
    out = subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        name = re.sub(r"/iterations:\d+$", "", b["name"])
        rates[name] = b["bytes_per_second"] / 1e6
    return rates


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--iterations", type=int, default=3)
    ap.add_argument("--filter", default="TesselWindowsMany|TesselWindowsOnly|PlainWindows")
    ap.add_argument("builds", nargs="+", help="LABEL=PATH of a bench_tessel_windows binary")
    args = ap.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    rates = {label: {} for label, _ in builds}  # label -> benchmark -> [MB/s per round]
    ratios = {label: {} for label, _ in builds}  # label -> benchmark -> [ratio to plain per round]
    for r in range(args.rounds):
        for i in range(len(builds)):
            label, path = builds[(i + r) % len(builds)]
            got = run(path, args.core, args.iterations, args.filter)
            for name, mbs in got.items():
                rates[label].setdefault(name, []).append(mbs)
                plain = got.get("PlainWindows/" + name.rsplit("/", 1)[-1])
                if plain and not name.startswith("PlainWindows"):
                    ratios[label].setdefault(name, []).append(mbs / plain)
            print(f"round {r + 1}/{args.rounds} {label}: " + " ".join(f"{n}={v:.0f}" for n, v in got.items()),
                  file=sys.stderr, flush=True)
    names = sorted({n for label in rates for n in rates[label]}, key=lambda n: (n.split("/")[0], int(n.split("/")[-1])))
    print(f"{args.rounds} rounds, core {args.core}, {args.iterations} iterations per run; MB/s of letters, "
          "median [min-max]; x plain = median ratio to the plain loop of the same process")
    for name in names:
        for label, _ in builds:
            v = rates[label].get(name)
            if not v:
                continue
            line = f"{name:24} {label:10} {statistics.median(v):7.1f} [{min(v):.0f}-{max(v):.0f}]"
            if ratios[label].get(name):
                line += f"  x plain {statistics.median(ratios[label][name]):.2f}"
            print(line)


if __name__ == "__main__":
    main()
