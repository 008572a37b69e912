"""The run-parameter files of VELDRA and ORMISK as items: the comment records
before each value and the records the program reads for it. A mutation then
changes one value, drops or adds records, and the file is written back with
every other record where the program looks for it.

The item tables come from the parameter-file writers of the tests
(make_params.py), so the layout is kept in one place.
"""
import os
import re
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "testing"))
import param_file  # noqa: E402

INT, REAL, TEXT, ALPHA_IN, ALPHA_OUT, RULES, REPEATS, LETTER = (
    "int", "real", "text", "alpha_in", "alpha_out", "rules", "repeats", "letter")

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1


_VELDRA_REALS = {"SATMIN", "SATMAX", "OFFNUM", "ONNUM", "SYNFAC", "CUTOFF", "ETA", "ALPHA", "BPLIMIT",
                 "LIMSEC", "LIMDIST", "EVAL"}
_VELDRA_TEXTS = {"TITLE", "SYNFILE", "TESTFILE", "LEARNFILE", "LEVELSFILE", "ASSIGNFILE", "SUBSEQFILE",
                 "PATTERNFILE"}
_VELDRA_SPECIAL = {"LETIN": ALPHA_IN, "LETOUT": ALPHA_OUT, "RULES": RULES, "IRPEAT": REPEATS, "LREDUC": LETTER}
_ORMISK_REALS = {"OFFNUM", "ONNUM", "SYNFAC", "CUTOFF", "ETA", "BPLIMIT"}
_ORMISK_TEXTS = {"TITLE", "SYNFILE", "TESTFILE", "LEARNFILE", "PLOTFILE"}


def _kinds(items, reals, texts, special):
    out = []
    for comments, key, _ in items:
        kind = special.get(key) or (REAL if key in reals else TEXT if key in texts else INT)
        out.append((comments, key, kind))
    return out


VELDRA_TABLE = _kinds(param_file.items_of(os.path.join(ROOT, "netpredict/tests/tools/make_params.py")),
                      _VELDRA_REALS, _VELDRA_TEXTS, _VELDRA_SPECIAL)
ORMISK_TABLE = _kinds(param_file.items_of(os.path.join(ROOT, "netregress/tests/tools/make_params.py")),
                      _ORMISK_REALS, _ORMISK_TEXTS, {})


# --- list-directed values, as the run-time library reads them -----------------

_SEPARATORS = re.compile(rb"[ \t,/]")


def is_blank(line):
    return line.strip(b" \t") == b""


def first_token(line):
    """The first value of a list-directed record, or None for a null value."""
    s = line.lstrip(b" \t")
    if not s or s[:1] in (b",", b"/"):
        return None
    token = _SEPARATORS.split(s, 1)[0]
    star = token.find(b"*")
    if star >= 0:
        token = token[star + 1:]  # r*c: the value c, and none at all for r*
        if not token:
            return None
    return token


def list_int(line):
    """(ok, value): the integer a list-directed read takes from the record;
    value None when the record holds a null value. A number past 32 bits is
    read as the smallest integer."""
    token = first_token(line)
    if token is None:
        return True, None
    if not re.fullmatch(rb"[+-]?[0-9]+", token):
        return False, None
    v = int(token)
    return True, (v if INT32_MIN <= v <= INT32_MAX else INT32_MIN)


def list_real(line):
    token = first_token(line)
    if token is None:
        return True, None
    try:
        return True, float(token.replace(b"d", b"e").replace(b"D", b"e"))
    except ValueError:
        return False, None


def count_values(line):
    """Values a list-directed record gives (r*c counts r), and whether it ends the list."""
    n = 0
    for token in re.split(rb"[ \t,]+", line.strip(b" \t")):
        if not token:
            continue
        if token.startswith(b"/"):
            return n, True
        star = token.find(b"*")
        if star > 0 and token[:star].isdigit():
            n += int(token[:star])
        else:
            n += 1
        if b"/" in token:
            return n, True
    return n, False


# --- the items --------------------------------------------------------------

@dataclass
class Item:
    key: str
    kind: str
    ncomments: int
    comments: list = field(default_factory=list)
    blanks: list = field(default_factory=list)  # blank records a list-directed read passes over
    values: list = field(default_factory=list)  # the records read for the value
    missing: bool = False  # the file ended before the value

    def lines(self):
        return self.comments + self.blanks + self.values


@dataclass
class ParamFile:
    items: list
    tail: list  # records after the last item
    final_newline: bool = True

    def item(self, key):
        for it in self.items:
            if it.key == key:
                return it
        raise KeyError(key)

    def _number(self, key, read, zero, default):
        it = self.item(key)
        if it.missing or not it.values:
            return default
        ok, v = read(it.values[0])
        return v if ok and v is not None else (zero if ok else default)

    def int_value(self, key, default=None):
        return self._number(key, list_int, 0, default)

    def real_value(self, key, default=None):
        return self._number(key, list_real, 0.0, default)

    def text_value(self, key, width=80):
        """The text as a formatted A read takes it: `width` columns, trailing blanks off."""
        it = self.item(key)
        if it.missing or not it.values:
            return None
        return it.values[0][:width].rstrip(b" ")

    def set(self, key, *values):
        it = self.item(key)
        it.values = [v if isinstance(v, bytes) else str(v).encode() for v in values]
        it.blanks = []
        it.missing = False

    def to_bytes(self):
        lines = []
        for it in self.items:
            lines += it.lines()
        lines += self.tail
        if not lines:
            return b""
        return b"\n".join(lines) + (b"\n" if self.final_newline else b"")


def mutate_records(rng, params, added, appended):
    """Records missing or added around a random item of either program's file:
    a comment record gone or added, a value record gone or added (one of
    `added`), more on the value's record (one of `appended`), blank records
    before it, the file ending before some item, or a record after the last.
    Returns what it did."""
    items = params.items
    it = rng.choice(items)
    op = rng.randrange(8)
    if op == 0 and it.comments:
        del it.comments[rng.randrange(len(it.comments))]
        return "comment record of %s removed" % it.key
    if op == 1:
        it.comments.insert(rng.randint(0, len(it.comments)), rng.choice([b"* extra comment", b"", b"1"]))
        return "comment record added before %s" % it.key
    if op == 2 and it.values:
        del it.values[rng.randrange(len(it.values))]
        return "value record of %s removed" % it.key
    if op == 3:
        it.values.append(rng.choice(added))
        return "record added after %s" % it.key
    if op == 4 and it.values:
        it.values[0] = it.values[0] + rng.choice(appended)
        return "extra value on the record of %s" % it.key
    if op == 5:
        it.blanks = it.blanks + [rng.choice([b"", b"  ", b"\t"])]
        return "blank record before %s" % it.key
    if op == 6:
        k = rng.randrange(len(items))
        for later in items[k:]:
            later.comments, later.blanks, later.values = [], [], []
        params.tail = []
        if items[k].ncomments and rng.random() < 0.5:
            items[k].comments = [b"*"] * rng.randrange(items[k].ncomments)
        return "file ends before %s" % items[k].key
    params.tail.append(rng.choice([b"trailing", b"", b"999"]))
    return "record after the last item"

def split_lines(data):
    if not data:
        return [], True
    final = data.endswith(b"\n")
    lines = data.split(b"\n")
    if final:
        lines.pop()
    return lines, final


def parse(data, table):
    """The items of a parameter file as the program reads them, in order. Where
    the file runs out, the remaining items are marked missing."""
    lines, final = split_lines(data)
    pos = 0
    items = []
    ints = {}
    for ncomments, key, kind in table:
        it = Item(key, kind, ncomments)
        items.append(it)
        take = min(ncomments, len(lines) - pos)
        it.comments = lines[pos:pos + take]
        pos += take
        if take < ncomments:
            it.missing = True
            continue
        if kind in (INT, REAL) or (kind == REPEATS and ints.get("NOALPH", 0) > 0):
            while pos < len(lines) and is_blank(lines[pos]):
                it.blanks.append(lines[pos])
                pos += 1
        if kind == RULES:
            n = max(0, min(ints.get("NRULES", 0), len(lines) - pos))
        elif kind == REPEATS:
            n = _repeat_records(lines, pos, ints.get("NOALPH", 0))
        else:
            n = 1
        if pos + n > len(lines) or (n == 0 and kind != RULES):
            it.missing = True
            it.values = lines[pos:]
            pos = len(lines)
            continue
        it.values = lines[pos:pos + n]
        pos += n
        if kind == INT:
            ok, v = list_int(it.values[0])
            ints[key] = v if ok and v is not None else 0
    return ParamFile(items, lines[pos:], final)


def _repeat_records(lines, pos, want):
    if want <= 0:
        return 1
    got, n = 0, 0
    while pos + n < len(lines):
        count, ended = count_values(lines[pos + n])
        got += count
        n += 1
        if ended or got >= want:
            return n
    return len(lines) - pos + 1  # runs out: marked missing
