#!/usr/bin/env python3
"""A model with one emitting state of high order over ACGT, for timing how
fast a model's letter tables are read and filled.

  gen_order9.py --order 9 --out FILE [--full] [--seed S]

Without --full the state lists its four letters once (every context gets
them); with --full it lists every context of order+1 letters with its own
probabilities (4^(order+1) items, exact multiples of 1e-6 summing to 1 per
context). Standard library only.
"""
import argparse
import itertools
import random

LETTERS = "ACGT"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--order", type=int, default=9)
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    with open(a.out, "w") as f:
        f.write("header {\n\talphabet ACGT;\n}\n")
        f.write("begin {\n\ttrans s1: 1.0;\n}\n")
        f.write("s1 {\n\ttrans s1: 0.99 begin: 0.01;\n\torder %d;\n\tlabel X;\n" % a.order)
        if not a.full:
            f.write("\tletter A: 0.3 C: 0.2 G: 0.2 T: 0.3;\n")
        else:
            f.write("\tletter")
            for ctx in itertools.product(LETTERS, repeat=a.order):
                w = [rng.randint(50, 1000) for _ in LETTERS]
                ppm = [x * 1000000 // sum(w) for x in w]
                ppm[0] += 1000000 - sum(ppm)
                c = "".join(ctx)
                f.write("\n\t\t" + " ".join("%s%s: %d.%06d" % (c, l, p // 1000000, p % 1000000)
                                            for l, p in zip(LETTERS, ppm)))
            f.write(";\n")
        f.write("}\n")


if __name__ == "__main__":
    main()
