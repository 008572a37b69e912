#!/usr/bin/env python3
"""Writes an ORMISK run-parameter file on standard output.

usage: make_params.py [NAME=VALUE ...]

Every value is preceded by its comment records, as ORMISK reads them; NAME is one
of the keys below and VALUE is written verbatim (so a malformed value can be
written on purpose). Used to make the stdin files of the end-to-end cases.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testing"))
import param_file  # noqa: E402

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
    param_file.write(ITEMS, argv)


if __name__ == "__main__":
    main(sys.argv[1:])
