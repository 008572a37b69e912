#!/usr/bin/env python3
"""Fuzzes the input files of VELDRA (its three builds) or ORMISK.

usage: netfuzz.py TARGET [--seconds S | --runs N] [--seed N] [--jobs N] [--build DIR]
                  [--corpus DIR] [--artifacts DIR] [--timeout T]
       netfuzz.py TARGET --replay FOLDER...

TARGET is veldra or ormisk. Every input is a whole run of the sanitizer build
in a fresh folder of its own. The saved inputs of the corpus (earlier
findings) run first, then mutants of the end-to-end cases and the shipped
example, each judged by oracle.py. A failing input is saved as a case folder in
the artifacts folder, once per distinct fault; the last line says what was
found. --seed makes the inputs repeatable (with --runs, the same run). The exit
status is 1 when anything was found.
"""
import argparse
import concurrent.futures as cf
import hashlib
import multiprocessing
import os
import random
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import generate  # noqa: E402
import oracle  # noqa: E402
from param_layout import ROOT  # noqa: E402

WINDOW = 32  # inputs in flight; a child's parent comes from the pool as it was WINDOW inputs before
POOL_CAP = 4000
CLEAN_WEIGHT = 4  # parents whose run ends normally are picked this much more often


def run_one(target, case, build, timeout):
    run = oracle.execute(case, build, timeout)
    if run.timed_out:  # a loaded machine, or a hang: once more with room to spare
        run = oracle.execute(case, build, timeout * 3)
    return run, oracle.judge(case, run, generate.file_names(target, case))


def work(target, parent, seed, index, build, timeout):
    """Worker: makes input `index` from its parent, runs and judges it."""
    rng = random.Random("%s:%d" % (seed, index))
    try:
        child, notes = generate.mutate(target, parent, rng)
        run, findings = run_one(target, child, build, timeout)
    except Exception:  # a fault of the harness: told, and the fuzzing goes on
        return traceback.format_exc()
    return child, notes, run, findings, oracle.features(child, run)


def replay(target, case, build, timeout):
    run, findings = run_one(target, case, build, timeout)
    return case, ["replayed from " + case.origin], run, findings, oracle.features(case, run)


class Report:
    def __init__(self, target, artifacts):
        self.target = target
        self.artifacts = artifacts
        self.faults = {}  # signature -> (folder, message, count)

    def add(self, case, notes, run, findings):
        for f in findings:
            key = f.kind + ": " + f.signature
            if key in self.faults:
                folder, message, count = self.faults[key]
                self.faults[key] = (folder, message, count + 1)
                continue
            slug = re.sub(r"[^a-z0-9]+", "-", f.kind.lower()).strip("-")
            name = "%s-%s-%s" % (self.target, slug, hashlib.sha1(key.encode()).hexdigest()[:8])
            folder = os.path.join(self.artifacts, name)
            reason = "%s: %s\nbuild: %s\nfrom: %s\nmutations:\n%s" % (
                f.kind, f.message, case.program, case.origin, "\n".join("  " + n for n in notes))
            cases.save(case, folder, run, reason)
            self.faults[key] = (folder, "%s (%s)" % (f.message, case.program), 1)
            log("found: %s -> %s" % (f.message, os.path.relpath(folder, ROOT)))


def log(text):
    print(text, file=sys.stderr, flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("target", choices=["veldra", "ormisk"])
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--runs", type=int, help="this many inputs instead of a time")
    ap.add_argument("--seed", type=int, help="default: from the clock (printed)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-fuzz", "net-gcc"))
    ap.add_argument("--corpus", help="default: fuzz/corpus/TARGET")
    ap.add_argument("--artifacts", default=os.path.join(ROOT, "build-fuzz", "artifacts"))
    ap.add_argument("--timeout", type=float, default=20, help="seconds per run before it counts as a hang")
    ap.add_argument("--stats", action="store_true", help="list the kinds of end and how many inputs had each")
    ap.add_argument("--replay", nargs="+", metavar="FOLDER", help="judge these saved inputs and stop")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)  # the runs start in folders of their own
    corpus = args.corpus or os.path.join(ROOT, "fuzz", "corpus", args.target)
    seed = args.seed if args.seed is not None else int(time.time()) % 1000000
    default_program = "ORMISK" if args.target == "ormisk" else "VELDRA"

    if args.replay:
        bad = 0
        for folder in args.replay:
            case = cases.load(folder, default_program)
            run, findings = run_one(args.target, case, args.build, args.timeout)
            print("%s (%s): status %s, %s" % (folder, case.program, "timeout" if run.timed_out else run.status,
                                              "; ".join(f.message for f in findings) or "passes"))
            bad |= bool(findings)
        return 1 if bad else 0

    seeds = cases.seeds(args.target)
    saved = [cases.load(d, default_program) for d in cases.case_folders(corpus)]
    pool = seeds + saved
    weights = [CLEAN_WEIGHT if c.clean else 1 for c in pool]
    log("fuzz %s: seed %d, %d seeds, %d corpus inputs, %d jobs, build %s" % (
        args.target, seed, len(seeds), len(saved), args.jobs, os.path.relpath(args.build, ROOT)))
    report = Report(args.target, args.artifacts)
    seen = set()
    pool_size_after = {}  # input index -> pool length once its result was taken in
    builds = {}
    ends = {}
    start = time.monotonic()
    deadline = start + args.seconds
    ctx = multiprocessing.get_context("fork")
    with cf.ProcessPoolExecutor(max_workers=max(args.jobs, 1), mp_context=ctx) as ex:
        # The corpus first: inputs that once found a fault must pass now.
        for fut in [ex.submit(replay, args.target, c, args.build, args.timeout) for c in saved]:
            case, notes, run, findings, feat = fut.result()
            seen.add(feat)
            report.add(case, notes, run, findings)
        inflight, done = {}, {}
        next_submit = next_take = 0
        taken = harness_errors = 0
        last_log = start

        def more():
            return next_submit < args.runs if args.runs is not None else time.monotonic() < deadline
        while True:
            while more() and next_submit < next_take + WINDOW:
                i = next_submit
                visible = pool_size_after.get(i - WINDOW, len(seeds) + len(saved))
                parent = random.Random("%s:parent:%d" % (seed, i)).choices(pool[:visible], weights[:visible])[0]
                inflight[i] = ex.submit(work, args.target, parent, seed, i, args.build, args.timeout)
                next_submit += 1
            if not inflight:
                break
            finished, _ = cf.wait(inflight.values(), return_when=cf.FIRST_COMPLETED, timeout=5)
            for i in [k for k, f in inflight.items() if f in finished]:
                done[i] = inflight.pop(i).result()
            while next_take in done:
                result = done.pop(next_take)
                if isinstance(result, str):
                    harness_errors += 1
                    if harness_errors <= 3:
                        log("harness error on input %d:\n%s" % (next_take, result))
                    pool_size_after[next_take] = len(pool)
                    next_take += 1
                    continue
                child, notes, run, findings, feat = result
                ends[feat] = ends.get(feat, 0) + 1
                taken += 1
                builds[child.program] = builds.get(child.program, 0) + 1
                report.add(child, notes, run, findings)
                if feat not in seen and not findings:
                    seen.add(feat)
                    if len(pool) < POOL_CAP:
                        child.clean = run.status == 0
                        pool.append(child)
                        weights.append(CLEAN_WEIGHT if child.clean else 1)
                pool_size_after[next_take] = len(pool)
                next_take += 1
            if time.monotonic() - last_log > 60:
                last_log = time.monotonic()
                log("fuzz %s: %d inputs, %d kinds of end, %d faults" % (args.target, taken, len(seen),
                                                                          len(report.faults)))
    elapsed = time.monotonic() - start
    shown = "%d" % round(elapsed) if args.runs is not None else "%g" % args.seconds
    log("fuzz %s: inputs per build: %s; %d kinds of end" % (
        args.target, ", ".join("%s %d" % kv for kv in sorted(builds.items())), len(seen)))
    if args.stats:
        for feat, n in sorted(ends.items(), key=lambda kv: -kv[1]):
            log("%6d  %r" % (n, feat))
    if harness_errors:  # what was not run was not tested
        print("fuzz %s: FAILED: %d of %d inputs not made or not run (harness errors, see the log)" % (
            args.target, harness_errors, taken + harness_errors))
        return 1
    if not report.faults:
        print("fuzz %s: %d inputs in %s s, nothing found" % (args.target, taken, shown))
        return 0
    print("fuzz %s: FAILED after %d inputs in %s s: %d distinct faults (seed %d)" % (
        args.target, taken, shown, len(report.faults), seed))
    for folder, message, count in sorted(report.faults.values()):
        print("  %s (%d inputs): %s" % (message, count, os.path.relpath(folder, ROOT)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
