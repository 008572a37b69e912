#!/usr/bin/env python3
"""End-to-end timing of vitrane: a generated model of about 100 states over DNA
and 10,000 generated sequences of 500 letters, decoded with the default
switches plus -viterbi -N 3 -PrintScore. Prints wall seconds and peak memory.

usage: e2e.py VITRANE WORKDIR [SEQUENCES [LENGTH]]
"""
import os
import random
import resource
import subprocess
import sys
import time


def write_model(path, rnd, nstates=100, labels="abc"):
    names = [f"q{i}" for i in range(nstates)]
    with open(path, "w") as f:
        f.write("# generated benchmark model\nheader {\n  alphabet ACGT;\n  wildcards N;\n}\n\n")
        starts = rnd.sample(names, 10)
        f.write("begin {\n  trans " + " ".join(f"{s}:{rnd.random():.4f}" for s in starts) + ";\n}\n")
        for i, name in enumerate(names):
            targets = {name} | set(rnd.sample(names, 5))
            trans = " ".join(f"{t}:{rnd.random() + 0.05:.4f}" for t in sorted(targets))
            letters = " ".join(f"{c}:{rnd.random() + 0.05:.4f}" for c in "ACGT")
            f.write(f"\n{name} {{\n  trans {trans};\n  letter {letters};\n"
                    f"  label {labels[i * len(labels) // nstates]};\n}}\n")


def write_sequences(path, rnd, count, length):
    with open(path, "w") as f:
        for k in range(count):
            seq = "".join(rnd.choice("ACGT") for _ in range(length))
            f.write(f">seq{k} generated\n")
            for i in range(0, length, 60):
                f.write(seq[i:i + 60] + "\n")


def main():
    vitrane, work = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    length = int(sys.argv[4]) if len(sys.argv) > 4 else 500
    os.makedirs(work, exist_ok=True)
    rnd = random.Random(500)
    model = os.path.join(work, "bench.hmm")
    data = os.path.join(work, f"bench_{count}x{length}.fa")
    write_model(model, rnd)
    if not os.path.exists(data):
        write_sequences(data, rnd, count, length)
    out = os.path.join(work, "bench.out")
    args = [vitrane, "-viterbi", "-N", "3", "-PrintScore", model, data]
    start = time.monotonic()
    with open(out, "w") as o, open(os.devnull, "w") as e:
        status = subprocess.run(args, stdout=o, stderr=e).returncode
    seconds = time.monotonic() - start
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"vitrane {' '.join(args[1:-2])}: {count} sequences x {length} letters, 100 states")
    print(f"  exit status {status}, {seconds:.2f} s wall, peak memory {peak_kib / 1024:.1f} MiB")
    print(f"  output {os.path.getsize(out)} bytes in {out}")
    return status


if __name__ == "__main__":
    sys.exit(main())
