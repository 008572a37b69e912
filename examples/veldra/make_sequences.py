#!/usr/bin/env python3
"""Writes the learning and test sequences of the VELDRA example.

usage: make_sequences.py [FOLDER]    (default: the folder of this script)

The sequences are protein-like but made up: each is a chain of segments of
helix (H), strand (E) and coil (L), and every residue is drawn from amino-acid
preferences of its segment's kind (helices rich in A, L, E, K; strands in V, I,
Y, F, T; coils in G, P, N, D, S), with now and then an unknown residue X. The
network is to learn the segment kind of each residue from its neighbours.

Short helices (up to 7 residues) are marked G, as a 3-10 helix would be; the
run-parameter file merges G into H.

Files, in VELDRA's sequence-file layout: per sequence a header line (the
length in columns 1-6, the name in columns 8-27), the residues 80 to a line,
then the category letters (H, G, E, L) in the same way.
    learn.seq   40 sequences
    test.seq    10 sequences
The draws (../draws.py) start from a fixed seed, so the files are the same
on every machine.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from draws import Draws as LinearDraws  # noqa: E402

AMINO = "ACDEFGHIKLMNPQRSTVWY"

# Relative weight of each residue in a segment of each kind (missing: 2).
PREFERENCE = {
    "H": {"A": 14, "L": 13, "E": 11, "K": 9, "M": 6, "Q": 7, "R": 7, "I": 4, "D": 3, "G": 1, "P": 0.5},
    "E": {"V": 14, "I": 12, "Y": 8, "F": 8, "T": 9, "W": 4, "L": 6, "C": 4, "G": 1, "P": 0.5},
    "L": {"G": 13, "P": 10, "N": 9, "D": 9, "S": 9, "T": 5, "K": 4, "E": 3},
}
LENGTHS = {"H": (6, 18), "E": (3, 9), "L": (2, 10)}
UNKNOWN = 0.003  # share of residues written as X


class Draws(LinearDraws):
    def between(self, low, high):
        return low + int(self.uniform() * (high - low + 1))

    def pick(self, weights):
        total = sum(weights.values())
        r = self.uniform() * total
        for key, w in weights.items():
            r -= w
            if r < 0:
                return key
        return key


def residue_weights(kind):
    return {a: PREFERENCE[kind].get(a, 2) for a in AMINO}


def sequence(draws):
    length = draws.between(50, 180)
    letters, kinds = [], []
    kind = "L"
    while len(letters) < length:
        n = draws.between(*LENGTHS[kind])
        weights = residue_weights(kind)
        mark = "G" if kind == "H" and n <= 7 else kind
        for _ in range(n):
            letters.append("X" if draws.uniform() < UNKNOWN else draws.pick(weights))
            kinds.append(mark)
        kind = "L" if kind != "L" else ("H" if draws.uniform() < 0.55 else "E")
    return "".join(letters[:length]), "".join(kinds[:length])


def record(name, letters, kinds):
    lines = [f"{len(letters):6d} {name}"]
    for text in (letters, kinds):
        lines += [text[i:i + 80] for i in range(0, len(text), 80)]
    return "\n".join(lines) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    draws = Draws(4711)
    for file_name, prefix, count in (("learn.seq", "LEARN", 40), ("test.seq", "TEST", 10)):
        with open(os.path.join(folder, file_name), "w") as out:
            for k in range(1, count + 1):
                out.write(record(f"{prefix}{k:03d}", *sequence(draws)))


if __name__ == "__main__":
    main()
