#!/usr/bin/env python3
"""Writes an ORMISK run-parameter file on standard output.

usage: make_params.py [NAME=VALUE ...]

Every value is preceded by its comment records, as ORMISK reads them; NAME is one
of the keys below and VALUE is written verbatim (so a malformed value can be
written on purpose). Used to make the stdin files of the end-to-end cases.
"""
import sys

# (comment records, key, default value), in file order.
ITEMS = [
    (6, "TITLE", "ormisk test run"),
    (4, "IVIRGN", "1"),
    (4, "OFFNUM", "0.0"),
    (1, "ONNUM", "0.5"),
    (4, "SYNFAC", "0.1"),
    (1, "CUTOFF", "10.0"),
    (4, "LOGERR", "0"),
    (1, "ETA", "0.05"),
    (1, "ICETA", "0"),
    (1, "NBIN", "10"),
    (1, "CYCLES", "2"),
    (1, "IRPEAT", "1"),
    (1, "TESTFREQ", "1"),
    (1, "BPLIMIT", "0.0"),
    (1, "RANDOMIZE", "1"),
    (1, "EPOCHUPDATE", "-1"),
    (4, "NIN", "2"),
    (1, "NH1", "3"),
    (1, "NH2", "0"),
    (1, "NOUT", "1"),
    (1, "LEARNC", "4"),
    (1, "SKIPLEARN", "0"),
    (1, "TESTC", "2"),
    (1, "SKIPTEST", "0"),
    (1, "USESEQ", "-1"),
    (4, "CCBEST", "1"),
    (1, "DUMPFREQ", "1"),
    (1, "SINGLE", "0"),
    (4, "SYNFILE", "syn.dat"),
    (1, "TESTFILE", "test.dat"),
    (1, "LEARNFILE", "learn.dat"),
    (1, "PLOTFILE", "plot.dat"),
]


def main(argv):
    values = {key: default for _, key, default in ITEMS}
    for arg in argv:
        key, _, value = arg.partition("=")
        if key not in values:
            sys.exit(f"make_params.py: unknown key {key}")
        values[key] = value
    out = []
    for n, (comments, key, _) in enumerate(ITEMS, 1):
        out += [f"* item {n}: {key}"] + ["*"] * (comments - 1)
        out.append(values[key])
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
