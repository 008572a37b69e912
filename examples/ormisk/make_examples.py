#!/usr/bin/env python3
"""Writes the learning and test examples of the ORMISK example.

usage: make_examples.py [FOLDER]    (default: the folder of this script)

Each example is a made-up peptide of ten residues and one target: its mean
hydropathy on the Kyte-Doolittle scale, moved from -4.5..4.5 to 0..1, plus a
little noise. The network is to learn the target from the ten residues.

Files, in ORMISK's sequence-example layout: one example per line, the ten
residues in columns 1-10, a blank, the target in columns 12-21.
    learn.dat   200 examples
    test.dat     50 examples
The draws (../draws.py) start from a fixed seed, so the files are the same
on every machine.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from draws import Draws  # noqa: E402

HYDROPATHY = {
    "A": 1.8, "C": 2.5, "D": -3.5, "E": -3.5, "F": 2.8, "G": -0.4, "H": -3.2, "I": 4.5, "K": -3.9, "L": 3.8,
    "M": 1.9, "N": -3.5, "P": -1.6, "Q": -3.5, "R": -4.5, "S": -0.8, "T": -0.7, "V": 4.2, "W": -0.9, "Y": -1.3,
}
AMINO = sorted(HYDROPATHY)


def example(draws):
    # Peptides lean one way or the other, so that targets spread over the range.
    lean = draws.uniform()
    residues = []
    for _ in range(10):
        pool = [a for a in AMINO if (HYDROPATHY[a] > 0) == (draws.uniform() < lean)]
        residues.append(pool[int(draws.uniform() * len(pool))])
    mean = sum(HYDROPATHY[a] for a in residues) / 10
    target = (mean + 4.5) / 9 + (draws.uniform() - 0.5) * 0.04
    return "".join(residues), min(max(target, 0.0), 1.0)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    draws = Draws(1234)
    for file_name, count in (("learn.dat", 200), ("test.dat", 50)):
        with open(os.path.join(folder, file_name), "w") as out:
            for _ in range(count):
                residues, target = example(draws)
                out.write(f"{residues} {target:10.8f}\n")


if __name__ == "__main__":
    main()
