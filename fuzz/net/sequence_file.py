"""VELDRA's sequence files as records: a header (the length in columns 1-6,
the name in columns 8-27), the residues 80 to a line, the category letters in
the same way when the file carries them, and one record of two distance-matrix
digits per residue when it carries those. Mutations work on the records and
keep the rest of the file where the program reads it."""
import re
from dataclasses import dataclass, field

from param_layout import split_lines
import values

PER_LINE = 80


def header_length(line):
    """The I6 field as the program reads it (blanks ignored), or None when it does not read."""
    field_ = line[:6].replace(b" ", b"")
    if field_ == b"":
        return 0
    if re.fullmatch(rb"[+-]?[0-9]+", field_):
        return int(field_)
    return None


def chunks(text):
    return [text[i:i + PER_LINE] for i in range(0, len(text), PER_LINE)] or [b""]


def records_for(n):
    return (n + PER_LINE - 1) // PER_LINE


@dataclass
class Sequence:
    header: bytes
    letters: list
    cats: list = field(default_factory=list)
    dm: list = field(default_factory=list)

    def lines(self):
        return [self.header] + self.letters + self.cats + self.dm


@dataclass
class SequenceFile:
    seqs: list
    tail: list
    final_newline: bool = True

    def to_bytes(self):
        lines = [line for s in self.seqs for line in s.lines()] + self.tail
        if not lines:
            return b""
        return b"\n".join(lines) + (b"\n" if self.final_newline else b"")


def parse(data, has_cats, has_dm):
    """The records of the file as far as their headers read and give a positive length."""
    lines, final = split_lines(data)
    pos, seqs = 0, []
    while pos < len(lines):
        n = header_length(lines[pos])
        if n is None or n <= 0 or n > 100000:
            break
        rec = records_for(n)
        need = 1 + rec * (2 if has_cats else 1) + (n if has_dm else 0)
        if pos + need > len(lines):
            break
        s = Sequence(lines[pos], lines[pos + 1:pos + 1 + rec])
        at = pos + 1 + rec
        if has_cats:
            s.cats = lines[at:at + rec]
            at += rec
        if has_dm:
            s.dm = lines[at:at + n]
            at += n
        seqs.append(s)
        pos = at
    return SequenceFile(seqs, lines[pos:], final)


def parse_any(data):
    """The records of a file whose layout is not known: the reading that takes the most of it."""
    readings = [parse(data, cats, dm) for cats in (True, False) for dm in (False, True)]
    return min(readings, key=lambda f: len(f.tail))


def header(n, name):
    return b"%6d %s" % (n, name)


def random_sequence(rng, n, letin, letout, has_cats, has_dm, name=b"FUZZ"):
    letin = letin or b"ACDE"
    letout = letout or b"HL"
    s = Sequence(header(n, name), chunks(bytes(rng.choice(letin) for _ in range(n))))
    if has_cats:
        # Runs of one category, as real data has them.
        out, c = bytearray(), rng.choice(letout)
        for _ in range(n):
            if rng.random() < 0.2:
                c = rng.choice(letout)
            out.append(c)
        s.cats = chunks(bytes(out))
    if has_dm:
        s.dm = [dm_record(rng) for _ in range(n)]
    return s


def dm_record(rng):
    return bytes(rng.choice(b"01") for _ in range(2))


def resize(rng, s, n, letin, letout, has_cats, has_dm):
    """The sequence with n residues: its own letters repeated or cut, its name kept."""
    old = b"".join(s.letters)
    name = s.header[7:]
    t = random_sequence(rng, n, letin, letout, has_cats, has_dm, name)
    if old:
        t.letters = chunks((old * (n // max(len(old), 1) + 1))[:n])
    if has_cats and s.cats:
        oc = b"".join(s.cats)
        if oc:
            t.cats = chunks((oc * (n // len(oc) + 1))[:n])
    return t


HEADER_FIELDS = [b"     0", b"    -1", b"-99999", b"******", b"  12a ", b"   1.5", b"      ", b"  +  3", b" 1 2 3",
                 b"999999", b"\t   10", b"0x0010", b"  1e2 ", b"     -", b"000001"]

ODD_LETTERS = b"abcdexyzXBZJOU-*.? 0123456789\t\r\x00\x7f\x80\xff"


def mutate(rng, f, ctx):
    """One change to a sequence file; ctx: letin, letout, has_cats, has_dm, maxlet, window."""
    if not f.seqs:
        f.seqs.append(random_sequence(rng, rng.randint(1, 40), ctx["letin"], ctx["letout"], ctx["has_cats"],
                                      ctx["has_dm"]))
        return "sequence added to an empty file"
    i = rng.randrange(len(f.seqs))
    s = f.seqs[i]
    n = header_length(s.header) or 1
    op = rng.randrange(16)
    if op == 0:  # the length against the records that follow
        m = rng.choice([n - 1, n + 1, n - rng.randint(1, 100), n + rng.randint(1, 100), 0, -1, -n,
                        n + PER_LINE, max(n - PER_LINE, 1), 999999])
        s.header = header(m, s.header[7:]) if -99999 <= m <= 999999 else s.header
        return "header length %d for %d residues" % (m, n)
    if op == 1:
        s.header = rng.choice(HEADER_FIELDS) + s.header[6:]
        return "header length field garbled"
    if op == 2:
        name = rng.choice([b"", b"X" * 19, b"Y" * 20, b"Z" * 21, b"N" * 200, b"\t\x00\xff", b"name with * and #"])
        s.header = s.header[:6] + rng.choice([b" ", b"", b"x", b"  "]) + name
        return "name changed"
    if op in (3, 4):  # a residue or category letter outside the alphabets
        lines = s.letters if op == 3 or not s.cats else s.cats
        k = rng.randrange(len(lines))
        line = bytearray(lines[k])
        if line:
            line[rng.randrange(len(line))] = rng.choice(ODD_LETTERS)
        lines[k] = bytes(line)
        return "odd letter in %s" % ("residues" if lines is s.letters else "categories")
    if op == 5:  # record lengths other than 80
        lines = rng.choice([s.letters, s.cats]) or s.letters
        k = rng.randrange(len(lines))
        lines[k] = rng.choice([lines[k][:-1], lines[k] + lines[k][-1:], lines[k][:1], b"",
                               lines[k] + b" " * 5, lines[k] + b"\r"])
        return "letter record of another length"
    if op == 6:  # records missing or added
        part = rng.choice(["letters", "cats", "dm"])
        lines = getattr(s, part)
        if lines and rng.random() < 0.5:
            del lines[rng.randrange(len(lines))]
            return "one %s record removed" % part
        lines.insert(rng.randint(0, len(lines)), rng.choice(lines) if lines else b"AAAA")
        return "one %s record added" % part
    if op == 7 and s.dm:  # distance-matrix records
        k = rng.randrange(len(s.dm))
        s.dm[k] = rng.choice([b"", b"0", b"1", b"2", b"9 ", b"x1", b" 1", b"011", b"-1", b"1.", b"  ", b"\t1",
                              b"1e", b"**"])
        return "distance-matrix record changed"
    if op == 8:
        del f.seqs[i]
        return "sequence removed"
    if op == 9:
        f.seqs.insert(rng.randint(0, len(f.seqs)), Sequence(s.header, list(s.letters), list(s.cats), list(s.dm)))
        return "sequence duplicated"
    if op == 10:  # the file cut anywhere
        lines = [line for q in f.seqs for line in q.lines()] + f.tail
        cut = rng.randrange(len(lines) + 1)
        f.seqs, f.tail = [], lines[:cut]
        if rng.random() < 0.3 and f.tail:
            f.tail[-1] = f.tail[-1][:rng.randrange(len(f.tail[-1]) + 1)]
            f.final_newline = rng.random() < 0.5
        return "file cut after %d records" % cut
    if op == 11:  # new lengths at and past the limits
        maxlet = ctx["maxlet"]
        if rng.random() < 0.4:  # the build's limit, and a third of it for the DNA recoding
            m = rng.choice([maxlet, maxlet, maxlet - 1, maxlet + 1, maxlet // 3, maxlet // 3 + 1])
        else:
            m = rng.choice([1, 2, ctx["window"] - 1, ctx["window"], ctx["window"] + 1, 79, 80, 81, 160, 161,
                            rng.randint(1, 300)])
        m = max(1, min(m, 7000))
        f.seqs[i] = resize(rng, s, m, ctx["letin"], ctx["letout"], ctx["has_cats"], ctx["has_dm"])
        return "sequence resized to %d" % m
    if op == 12:  # categories dropped, or added where the file has none
        if s.cats:
            s.cats = []
            return "category records dropped"
        s.cats = list(s.letters)
        return "category records added"
    if op == 13:
        f.tail.append(rng.choice([b"", b"   ", b"    10 EXTRA", b"garbage", b"\x00"]))
        return "record after the last sequence"
    if op == 14:  # every category of the sequence one letter ('-' and 'X' are read specially)
        c = rng.choice(ctx["letout"] + b"-X " if ctx["letout"] else b"-X")
        s.cats = [bytes([c]) * len(line) for line in (s.cats or s.letters)]
        return "categories all %r" % chr(c)
    if op == 15:
        f.seqs = f.seqs[:rng.randint(0, len(f.seqs))]
        return "file keeps its first %d sequences" % len(f.seqs)
    return None


def garble_line(rng, line):
    if not line:
        return values.odd_byte(rng)
    b = bytearray(line)
    b[rng.randrange(len(b))] = values.odd_byte(rng)[0]
    return bytes(b)
