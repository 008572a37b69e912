#!/usr/bin/env python3
"""Writes a VELDRA run-parameter file on standard output.

usage: make_params.py [KEY=VALUE ...]

Every item is preceded by its comment lines, as VELDRA reads them; KEY is one of
the keys below and VALUE is written verbatim (so a malformed value can be written
on purpose). In a VALUE, \\n starts a new line: the merge rules (RULES) and a
value spread over several lines use it. Used to make the stdin files of the
end-to-end cases.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testing"))
import param_file  # noqa: E402

# (comment lines, key, default value), in file order: 80 items, 117 comment lines.
ITEMS = [
    (6, "TITLE", "TEST RUN"),
    (4, "NIALPH", "4"),
    (1, "NOALPH", "2"),
    (1, "NWSIZE", "5"),
    (1, "N2HID", "3"),
    (1, "N3HID", "0"),
    (1, "N4HID", "0"),
    (1, "NLAYER", "3"),
    (1, "ICOVER", "0"),
    (1, "IHOLEL", "0"),
    (1, "IHOLER", "0"),
    (1, "LENPOS", "0"),
    (1, "LSIZE", "0"),
    (1, "MAXLEN", "0"),
    (1, "LCOMPO", "0"),
    (4, "MODE", "1"),
    (1, "NORMAL", "1"),
    (1, "IPRIM", "0"),
    (1, "IDIST", "0"),
    (1, "IVIRGN", "1"),
    (4, "LETIN", "ACDE"),
    (3, "LETOUT", "HL"),
    (1, "NRULES", "0"),
    (1, "RULES", None),  # no line at all by default
    (1, "SATMIN", "0.1"),
    (1, "SATMAX", "0.9"),
    (1, "OFFNUM", "0.0"),
    (1, "ONNUM", "1.0"),
    (1, "LENPAT", "0"),
    (4, "SYNFAC", "0.1"),
    (1, "CUTOFF", "10.0"),
    (4, "IDNA", "0"),
    (1, "ITMODE", "1"),
    (4, "ETA", "0.05"),
    (1, "ICETA", "0"),
    (1, "ALPHA", "0.0"),
    (1, "CYCLES", "0"),
    (1, "IRPEAT", "1 1"),
    (1, "TESTFREQ", "1"),
    (1, "BPLIMIT", "0.1"),
    (1, "LIMSEC", "95.0"),
    (1, "LIMDIST", "95.0"),
    (1, "RANDOMIZE", "0"),
    (1, "IPIECE", "1"),
    (1, "IEUP", "-1"),
    (1, "SEED", "1"),
    (4, "LEARNC", "2"),
    (1, "LSKIP", "0"),
    (1, "IFULL", "1"),
    (1, "IREDUC", "0"),
    (1, "ILEFT", "0"),
    (1, "IRIGHT", "0"),
    (1, "LREDUC", "H"),
    (1, "TESTC", "1"),
    (1, "ITSKIP", "0"),
    (4, "MEVAL", "1"),
    (1, "EVAL", "0.5"),
    (1, "IWIN", "1"),
    (4, "DUMPFREQ", "1"),
    (1, "HISTFREQ", "1"),
    (1, "PCTOUT", "0"),
    (1, "SEQOUT", "0"),
    (1, "ANSDIST", "0"),
    (1, "SAMPLEDIST", "0"),
    (1, "FIRSTDEV", "0"),
    (1, "CORREL", "0"),
    (1, "WINACT", "0"),
    (1, "LOCMATCH", "0"),
    (1, "LOCQUAL", "0"),
    (1, "WRITELEVELS", "0"),
    (1, "WRITEASSIGN", "0"),
    (1, "WRITESUBSEQ", "0"),
    (1, "DMOUT", "0"),
    (4, "SYNFILE", "syn.dat"),
    (1, "TESTFILE", "test.seq"),
    (1, "LEARNFILE", "learn.seq"),
    (1, "LEVELSFILE", "levels.dat"),
    (1, "ASSIGNFILE", "assign.dat"),
    (1, "SUBSEQFILE", "subseq.dat"),
    (1, "PATTERNFILE", "pattern.dat"),
]


def main(argv):
    param_file.write(ITEMS, argv)


if __name__ == "__main__":
    main(sys.argv[1:])
