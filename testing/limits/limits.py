#!/usr/bin/env python3
"""One table of end-to-end runs of VELDRA and ORMISK at every build limit and
one past it.

usage: limits.py list
       limits.py run ROW PROGRAM [--sanitized] [--keep DIR]
       limits.py update BUILD_DIR [ROW ...]

`list` prints "ROW PROGRAM" for every row and every program it runs against
(CTest registers one test each). `run` makes the row's inputs in a fresh
temporary folder, runs PROGRAM (a path; its file name says the build) there and
checks the outcome: a row at a limit must end with status 0, an empty standard
error and the report and files the programs' rules give, whose digests must
also equal those recorded for the build in digests.txt; a row one past a limit
must end with status 1, an empty standard error, exactly the refusal block on
standard output and no file written. --sanitized says that PROGRAM is a
sanitizer build (a fault mark may hold for one kind of build only); --keep
copies the run's folder, its report and standard error (.stdout, .stderr) to
DIR. `update` runs every row at a limit (or the rows named) against the
programs in BUILD_DIR, checks them the same way and rewrites their digests;
the Release and the sanitizer build must give the same ones.

A row listed in FAULTS is expected to fail, in the kinds of build named
there, while the fault it names is open: its run passes when the rule checks
fail, and fails when they pass, so that the mark is removed once the fault is
fixed. Its digests are not recorded.
"""
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))
DIGESTS = os.path.join(HERE, "digests.txt")

sys.path.insert(0, os.path.join(ROOT, "testing"))
import param_file  # noqa: E402
from f2c_numbers import F, I, f32  # noqa: E402


VELDRA_PARAMS = param_file.items_of(os.path.join(ROOT, "netpredict/tests/tools/make_params.py"))
ORMISK_PARAMS = param_file.items_of(os.path.join(ROOT, "netregress/tests/tools/make_params.py"))
VELDRA_DEFAULTS = {k: v for _, k, v in VELDRA_PARAMS}
ORMISK_DEFAULTS = {k: v for _, k, v in ORMISK_PARAMS}

# The limits each build is made with.
VELDRA_BUILDS = {
    "VELDRA": dict(MNWS=71, MAXLET=6000, MNSYN=300000),
    "VELDRA55": dict(MNWS=55, MAXLET=4000, MNSYN=100000),
    "VELDRA51": dict(MNWS=51, MAXLET=4000, MNSYN=100000),
}
for _b in VELDRA_BUILDS.values():
    _b.update(NCODES=2000, MAXDAT=200000, MAXRED=101, MN2H=100, MNOA=21)
ORMISK_LIMITS = dict(NCODES=90000, MAXLET=400, MAXOUT=10, MAXCELL=2310, MAXSYN=421310)


class Failed(Exception):
    pass


# ------------------------------------------------------------------ helpers
class Rand:
    """Draws from random.random on an integer seed, the one part of the module
    whose sequence Python keeps from version to version: the inputs, and so
    the recorded digests, stay the same."""

    def __init__(self, seed):
        self.random = random.Random(seed).random

    def below(self, n):
        return int(self.random() * n)

    def letters(self, alphabet, n):
        r, k = self.random, len(alphabet)
        return "".join([alphabet[int(r() * k)] for _ in range(n)])


def listed(*parts):
    """A list-directed record: a leading blank, texts as they are, integers
    after one blank."""
    out = " "
    for p in parts:
        out += p if isinstance(p, str) else " " + str(p)
    return out


def chunks(text, n):
    return [text[i:i + n] for i in range(0, len(text), n)]


def records(count, per):
    return max(1, -(-count // per))


class Checks:
    """Collects the differences a run shows from its rules."""

    def __init__(self):
        self.problems = []

    def fail(self, msg):
        self.problems.append(msg)
        if len(self.problems) == 200:
            raise Failed("and more")

    def eq(self, what, got, want):
        if got != want:
            self.fail(f"{what}: got {got!r}, expected {want!r}")
        return got == want

    def true(self, what, cond):
        if not cond:
            self.fail(what)
        return cond


class Cursor:
    """Reads a report line by line."""

    def __init__(self, lines, start, checks):
        self.lines, self.i, self.c = lines, start, checks

    def take(self, what):
        if self.i >= len(self.lines):
            raise Failed(f"report ends where {what} should stand")
        line = self.lines[self.i]
        self.i += 1
        return line

    def expect(self, want, what=None):
        line = self.take(what or repr(want))
        if line != want:
            raise Failed(f"line {self.i}: {what or 'line'}: got {line!r}, expected {want!r}")
        return line

    def match(self, regex, what):
        line = self.take(what)
        m = re.fullmatch(regex, line)
        if not m:
            raise Failed(f"line {self.i}: {what}: {line!r} does not match {regex!r}")
        return m


def number(field):
    """A number as the run-time library wrote it (None for asterisks)."""
    try:
        return float(field)
    except ValueError:
        return None


# ---------------------------------------------------------------- VELDRA data
class Seq:
    """A sequence as a sequence file holds it: name, input letters, output
    letters and, in distance-matrix mode, two digits per position."""

    def __init__(self, name, letters, outs, dm=None):
        self.name, self.letters, self.outs, self.dm = name, letters, outs, dm

    def record(self, output_letters=True, dm=True):
        lines = [f"{len(self.letters):6d} {self.name}"]
        lines += chunks(self.letters, 80)
        if output_letters:
            lines += chunks(self.outs, 80)
        if dm and self.dm:
            lines += self.dm
        return "\n".join(lines) + "\n"


def random_seqs(rnd, lengths, first, letin, letout, dm, prefix="S"):
    seqs = []
    for k, n in enumerate(lengths):
        digits = [rnd.letters("01", 2) for _ in range(n)] if dm else None
        seqs.append(Seq(f"{prefix}{first + k}", rnd.letters(letin, n), rnd.letters(letout, n), digits))
    return seqs


class VCase:
    """The inputs of one VELDRA run."""

    def __init__(self, params, learn=(), test=(), patterns=None, rules=(), synapse=""):
        self.params = dict(params)
        self.synapse = synapse  # the synapse file's text before the run
        self.learn, self.test = list(learn), list(test)
        self.patterns = patterns  # [(letter, digits)] with LENPAT > 0
        self.rules = list(rules)  # [(letter, replacement)]
        if self.rules:
            self.params["NRULES"] = str(len(self.rules))
            self.params["RULES"] = "\\n".join(f"{a} {b}" for a, b in self.rules)

    def value(self, key):
        return self.params.get(key, VELDRA_DEFAULTS[key])

    def int(self, key):
        return int(self.value(key).split()[0])

    def write(self, folder):
        with open(os.path.join(folder, "run.params"), "w") as f:
            param_file.write(VELDRA_PARAMS, [f"{k}={v}" for k, v in self.params.items()], out=f)
        dm = self.int("IDIST") > 0
        learn = "".join(s.record(dm=dm) for s in self.learn)
        itmode = self.int("ITMODE")
        test = "".join(s.record(output_letters=itmode in (1, 2), dm=dm and itmode == 2) for s in self.test)
        files = {"learn.seq": learn, "test.seq": test, "syn.dat": self.synapse}
        if self.patterns:
            files["pattern.dat"] = "".join(f"{c} {d}\n" for c, d in self.patterns)
        for name, text in files.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        return "run.params"


# Every report line, every result file and one epoch of training.
EVERY_SWITCH = dict(MODE="1", NORMAL="1", IPRIM="0", IVIRGN="1", CYCLES="1", TESTFREQ="1", DUMPFREQ="1",
                    HISTFREQ="1", PCTOUT="1", SEQOUT="1", ANSDIST="1", SAMPLEDIST="1", FIRSTDEV="1", CORREL="1",
                    WINACT="1", LOCMATCH="1", LOCQUAL="1", WRITELEVELS="1", WRITEASSIGN="1", WRITESUBSEQ="1",
                    IFULL="-1", MEVAL="1", ITMODE="1")
# The distance-matrix units, where the mode allows them.
DM_UNITS = dict(IDIST="1", ITMODE="2", DMOUT="1")


def every_switch(dm=True, **more):
    p = dict(EVERY_SWITCH)
    if dm:
        p.update(DM_UNITS)
    p.update(more)
    return p


# ------------------------------------------------------------- VELDRA model
def reduce_store(seqs, learnc, opt, ileft, iright, lreduc):
    """The subsequences of reduction options 1 (flanks around LREDUC sites)
    and 3 (from an 'A' up to the letter before the next 'D', with flanks),
    and the number of them that come from learning sequences."""
    out, new_learnc = [], 0
    for i, s in enumerate(seqs, 1):
        n = len(s.letters)
        for p in range(1, n + 1):
            o = s.outs[p - 1]
            if p <= ileft or p + iright > n:
                continue
            if opt == 1 and o == lreduc:
                a, b = p - ileft, p + iright
            elif opt == 3 and o == "A":
                j = p + 1
                while j <= n and s.outs[j - 1] != "D":
                    j += 1
                if p < n and (j > n or j + iright > n):
                    continue
                a, b = p - ileft, (j - 1 if p < n else p) + iright
            else:
                continue
            out.append(Seq(s.name, s.letters[a - 1:b], s.outs[a - 1:b]))
        if i == learnc:
            new_learnc = len(out)
    return out, new_learnc


# Three letters out of R, Y and N for every residue.
CODONS = dict(A="RYN", C="YRY", D="RRY", E="RRR", F="YYY", G="RRN", H="YRY", I="RYN", K="RRR", L="YYN",
              M="RYR", N="RRY", P="YYN", Q="YRR", R="NRN", S="NNN", T="RYN", V="RYN", W="YRR", Y="YRY")


def recoded(s):
    return Seq(s.name, "".join(CODONS[c] for c in s.letters), "".join(o * 3 for o in s.outs))


class VModel:
    """What the rules make of a case: sizes, the sequences as the run sees
    them, and the windows of every sequence."""

    def __init__(self, case, limits):
        self.case, self.L = case, limits
        self.g = g = case.int
        self.nialph, self.noalph, self.nwsize = g("NIALPH"), g("NOALPH"), g("NWSIZE")
        self.lenpat, self.ifull, self.idist = g("LENPAT"), g("IFULL"), g("IDIST")
        self.letout = case.value("LETOUT")[:self.noalph]
        if self.lenpat > 0:
            c1 = self.lenpat * self.nwsize
        else:
            c1 = self.nialph * self.nwsize + 2 * (g("LENPOS") > 0) + 2 * (g("LSIZE") > 0)
        c1 += 20 * (g("LCOMPO") > 0)
        self.cells = [c1] + ([g("N2HID")] if g("NLAYER") == 3 else []) + [self.noalph]
        self.nsyn = sum((self.cells[k - 1] + 1) * self.cells[k] for k in range(1, len(self.cells)))
        self.ntcell = sum(self.cells)
        self.iskip = self.nwsize // 2 if self.ifull > 0 else 0
        assert abs(self.ifull) == 1, "the model steps one letter at a time"

        learn = [self.merged(s) for s in case.learn]
        test = [self.merged(s) for s in case.test]
        if g("IDNA") > 0:
            learn = [recoded(s) for s in learn]
            test = [recoded(s) for s in test]
        self.learnc, self.testc = len(learn), len(test)
        seqs = learn + test
        if g("IREDUC") > 0:
            seqs, self.learnc = reduce_store(seqs, len(learn), g("IREDUC"), g("ILEFT"), g("IRIGHT"),
                                             case.value("LREDUC")[0])
            self.testc = len(seqs) - self.learnc
        # Output letters outside the output alphabet become its last, but for 'X' and '-'.
        for s in seqs:
            s.outs = "".join(o if o in self.letout or o in "X-" else self.letout[-1] for o in s.outs)
        self.seqs = seqs
        self.windows = [[p for p in range(self.iskip + 1, len(s.letters) - self.iskip + 1) if s.outs[p - 1] != "-"]
                        for s in seqs]
        # The values of the activity lines and of the levels records are
        # compared at every position of a small run; of a large one at every
        # stride-th position and each sequence's first and last, keeping the
        # checks to some 20000 a pass (the digests hold the rest).
        self.stride = max(1, sum(len(w) for w in self.windows) // 20000)

    def sampled(self, p, n):
        return p % self.stride == 0 or p <= self.iskip + 1 or p >= n - self.iskip

    def merged(self, s):
        outs = []
        for o in s.outs:
            for a, b in self.case.rules:
                if o == a:
                    o = b
            outs.append(o)
        return Seq(s.name, s.letters, "".join(outs), s.dm)

    def stored_epochs(self):
        if self.g("IVIRGN") >= 0:
            return 0
        return int(self.case.synapse.split("\n")[len(self.cells) + 1].split()[0])

    def title(self):
        t = self.case.value("TITLE").ljust(80)[:80]
        tail = "IN: " + self.case.value("LETIN")[:self.nialph] + "  OUT: " + self.letout
        return t[:19] + tail + t[19 + len(tail):]

    def category_counts(self, i):
        s = self.seqs[i]
        return [sum(1 for p in self.windows[i] if s.outs[p - 1] == c) for c in self.letout]

    def dm_counts(self, i):
        s = self.seqs[i]
        low = sum(1 for p in self.windows[i] for d in s.dm[p - 1] if d == "0")
        return low, 2 * len(self.windows[i]) - low


# ------------------------------------------------------------ VELDRA checks
def header_checks(m, lines, c):
    """The lines of the run header that show the limits and the sizes."""
    body = set(lines)
    want = [" " * 24 + f"LAYER{l:2d}:  {n:4d} CELLS" for l, n in enumerate(m.cells, 1)]
    thresholds = m.ntcell - m.cells[0]
    want += [" " * 24 + f"NWSIZE = {m.nwsize:4d}", " " * 24 + f"SYNAPSES = {m.nsyn - thresholds:8d}",
             " " * 24 + f"THRESHOLDS = {thresholds:5d}", " " * 24 + f"LENPAT = {m.lenpat:8d}",
             (" " * 24 + f"NCODES = {m.L['NCODES']:6d}").ljust(54) + f"MAXLET = {m.L['MAXLET']:6d}",
             (" SEQUENCE SAMPLES:".ljust(24) + f"LEARNING SAMPLE = {m.learnc:6d}").ljust(54) +
             f"SKIPPED SEQUENCES = {m.g('LSKIP'):6d}",
             (" " * 24 + f"TEST SAMPLE = {m.testc:6d}").ljust(54) + f"SKIPPED SEQUENCES = {m.g('ITSKIP'):6d}",
             " RUN IDENTIFICATION:".ljust(24) + m.title()]
    if m.idist > 0:
        want += [" " * 24 + "DM LAYER:     2 CELLS", " " * 24 + "DM SYNAPSES =      200"]
    for line in want:
        c.true(f"run header lacks {line!r}", line in body)
    if m.lenpat > 0:
        for letter, digits in m.case.patterns:
            line = " " * 24 + letter + " " + " ".join(F(float(d), 3, 1) for d in digits[:m.lenpat])
            c.true(f"run header lacks the pattern line {line!r}", line in body)
    rules = [" " * 24 + "MERGE RULE " + f"{a} {b}".ljust(50) for a, b in m.case.rules]
    c.eq("merge rule lines", [line for line in lines if line.startswith(" " * 24 + "MERGE RULE ")], rules)


class SeqReport:
    """What one test pass showed of one sequence."""

    def __init__(self):
        self.windows = self.ok = None
        self.predicted = None  # per position: the predicted letter, blank where not evaluated
        self.activities = {}  # position -> output activities as shown
        self.dm_hits = None


def parse_values(text):
    try:
        return list(map(float, text.split()))
    except ValueError:
        return [number(v) for v in text.split()]


def check_percent(c, what, field, part, whole):
    want = F(f32(100.0 * part / whole) if whole else 0.0, len(field), 3 if len(field) == 7 else 1)
    c.eq(what, field, want)


def veldra_pass(m, cur, c, first, last, kind):
    """One test pass over sequences first..last (1-based); returns their reports."""
    g = m.g
    reports = {}
    noalph = m.noalph
    swoa = g("WINACT")
    hidden = m.cells[1]
    for i in range(first, last + 1):
        s, wins, r = m.seqs[i - 1], m.windows[i - 1], SeqReport()
        n = len(s.letters)
        is_test = i > m.learnc
        r.predicted = [" "] * (n + 1)
        if swoa == 2:
            for p in wins:
                mt = cur.match(r" (.{7}) (.{3}) (.) (.)  (.*)", f"window line of sequence {i}")
                around = "".join(s.letters[q - 1] if 1 <= q <= n else " " for q in (p - 1, p, p + 1))
                c.eq(f"window line of sequence {i}", (int(mt[1]), mt[2], mt[3]), (p, around, s.outs[p - 1]))
                c.true(f"sequence {i} position {p}: predicted {mt[4]!r} is no output letter", mt[4] in m.letout)
                r.predicted[p] = mt[4]
                values = parse_values(mt[5])
                for _ in range(records(hidden, 20) - 1):
                    values += parse_values(cur.take("window line"))
                c.eq(f"hidden activities at sequence {i} position {p}", len(values), hidden)
                c.true(f"hidden activities at sequence {i} position {p} within 0..1",
                       all(v is not None and 0 <= v <= 1 for v in values))
        if g("PCTOUT") > 0:
            if i == m.learnc + 1:
                cur.expect("")
                cur.expect(" TEST SEQUENCES: ")
            mt = cur.match(r" #(.{3}):(.{20})  LENGTH: (.{7})  OK: (.{5}) PRCENT: (.{7})  ERR: (.{12})",
                           f"line of sequence {i}")
            c.eq(f"sequence {i} number", mt[1], I(i, 3))
            c.eq(f"sequence {i} name", mt[2], s.name.ljust(20))
            c.eq(f"sequence {i} windows", int(mt[3]), len(wins))
            r.windows, r.ok = len(wins), int(mt[4])
            c.true(f"sequence {i}: OK {r.ok} above its windows", 0 <= r.ok <= len(wins))
            check_percent(c, f"sequence {i} percentage", mt[5], r.ok, len(wins))
            counts = m.category_counts(i - 1)
            if g("ANSDIST") > 0:
                distribution(m, cur, c, counts, r.ok, f"distribution of sequence {i}")
            if g("FIRSTDEV") > 0:
                deviation(cur, c, "    FIRST LETTER SEQUENCE DEVIATION:  ", counts[0], f"deviation of sequence {i}")
            if m.idist > 0 and i <= m.learnc:
                r.dm_hits = dm_lines(m, cur, c, 2 * n, m.dm_counts(i - 1), f"sequence {i}")
        if g("MODE") > 0 and is_test and g("SEQOUT") > 0:
            shown, dm_hits = sequence_output(m, cur, c, i, s, wins)
            if swoa == 2 and shown != r.predicted[m.iskip + 1:n - m.iskip + 1]:
                c.fail(f"sequence {i}: the sequence output predicts otherwise than its window lines")
            r.predicted[m.iskip + 1:n - m.iskip + 1] = shown
            if dm_hits is not None:
                r.dm_hits = dm_hits
        if swoa == 1:
            cur.expect("")
            cur.expect(" SINGLE WINDOW OUTPUT ACTIVITIES:")
            evaluated = set(wins)
            shown = g("SEQOUT") > 0 and is_test and g("MODE") > 0
            more = records(noalph, 20) - 1
            # A position without a window shows zeros: 20 values on the line, the rest on further ones.
            zeros = ["  ".join([" .000"] * len(group)) for group in chunks([0] * noalph, 20)]
            lines, k = cur.lines, cur.i
            letout = m.letout
            for p in range(m.iskip + 1, n - m.iskip + 1):
                if k + more >= len(lines):
                    raise Failed(f"report ends in the activity lines of sequence {i}")
                line = lines[k]
                # " position input observed predicted  activities", by column.
                prd = line[13:14]
                if line[:13] != f" {p:7d} {s.letters[p - 1]} {s.outs[p - 1]} " or line[14:16] != "  ":
                    raise Failed(f"line {k + 1}: activities of sequence {i} position {p}: {line!r}, expected "
                                 f"position {p} with {s.letters[p - 1]} and {s.outs[p - 1]}")
                rest = [line[16:]] + lines[k + 1:k + 1 + more]
                k += 1 + more
                if p not in evaluated:
                    if prd != " " or rest != zeros:
                        c.fail(f"activities of sequence {i} position {p} without a window: {rest!r}")
                elif prd not in letout:
                    c.fail(f"activities of sequence {i} position {p}: {prd!r} is no output letter")
                elif m.sampled(p, n):
                    values = [v for text in rest for v in parse_values(text)]
                    if len(values) != noalph:
                        c.fail(f"activities of sequence {i} position {p}: {len(values)} values")
                    elif values[letout.index(prd)] != max(values) or min(values) < 0 or max(values) > 1:
                        c.fail(f"activities of sequence {i} position {p}: {prd!r} is not the highest or a value "
                               f"lies outside 0..1: {rest!r}")
                    else:
                        r.activities[p] = values
                if shown and prd != r.predicted[p]:
                    c.fail(f"sequence {i} position {p}: {prd!r} against {r.predicted[p]!r} of the sequence output")
                r.predicted[p] = prd
            cur.i = k
            if r.ok is not None:
                hits = sum(1 for p in wins if r.predicted[p] == s.outs[p - 1])
                c.eq(f"sequence {i}: OK against its activity lines", hits, r.ok)
        reports[i] = r
    summaries(m, cur, c, reports, kind)
    return reports


def distribution(m, cur, c, counts, ok, what):
    items = []
    for k in range(records(m.noalph, 2)):
        line = cur.take(what)
        prefix = "    DISTRIBUTION:" if k == 0 else " " * 17
        c.true(f"{what}: line {line!r}", line.startswith(prefix))
        items += re.findall(r" (.):(.{8})(.{8}) (.{5})", line[17:])
    c.eq(f"{what}: letters and counts", [(a, int(b)) for a, b, _, _ in items], list(zip(m.letout, counts)))
    correct = [int(x) for _, _, x, _ in items]
    c.eq(f"{what}: correct windows in all", sum(correct), ok)
    for (a, b, x, pc), n in zip(items, counts):
        check_percent(c, f"{what}: percentage of {a}", pc, int(x), n or 1)


def deviation(cur, c, prefix, first_count, what):
    mt = cur.match(re.escape(prefix) + r"(.{12})    (.{12})", what)
    total, per = number(mt[1]), number(mt[2])
    if total is not None and per is not None:
        c.true(f"{what}: {per} is not {total} / {first_count or 1}", abs(per - total / (first_count or 1)) <= 2e-5)


def dm_lines(m, cur, c, values, counts, what):
    mt = cur.match(r"    DM ERROR: (.{10})   DM PRCENT: (.{7})     (.{8}) CORRECT OUT OF (.{8})", f"DM line of {what}")
    c.eq(f"DM values of {what}", int(mt[4]), values)
    hits = int(mt[3])
    check_percent(c, f"DM percentage of {what}", mt[2], hits, values)
    mt2 = cur.match(r" DM DISTRIBUTION: 0: (.{8})(.{8})   (.{5})   1: (.{8})(.{8})   (.{5})",
                    f"DM distribution of {what}")
    c.eq(f"DM value counts of {what}", (int(mt2[1]), int(mt2[4])), counts)
    c.eq(f"DM hits of {what}", int(mt2[2]) + int(mt2[5]), hits)
    return hits


def sequence_output(m, cur, c, i, s, wins):
    g = m.g
    n = len(s.letters)
    first, last = m.iskip + 1, n - m.iskip
    span = last - first + 1
    cur.expect("", f"line before the letters of sequence {i}")

    def letters(what):
        text = ""
        for _ in range(records(span, 80)):
            line = cur.take(what)
            c.true(f"{what}: no leading blank", line.startswith(" "))
            text += line[1:]
        c.eq(f"{what}: length", len(text), span)
        return text.ljust(span)

    c.eq(f"input letters of sequence {i}", letters(f"input letters of sequence {i}"), s.letters[first - 1:last])
    if g("IPRIM") < 0:
        c.eq(f"observed letters of sequence {i}", letters("observed letters"), s.outs[first - 1:last])
    predicted = letters(f"predicted letters of sequence {i}")
    evaluated = set(wins)
    for p in range(first, last + 1):
        prd = predicted[p - first]
        if p in evaluated:
            c.true(f"sequence {i} position {p}: predicted {prd!r}", prd in m.letout)
        else:
            c.eq(f"sequence {i} position {p}: prediction where no window", prd, " ")
    if g("LOCMATCH") > 0:
        match = letters(f"match line of sequence {i}")
        want = "".join("*" if p in evaluated and predicted[p - first] == s.outs[p - 1] else " "
                       for p in range(first, last + 1))
        c.eq(f"match line of sequence {i}", match, want)
    if g("LOCQUAL") > 0:
        quality = letters(f"quality line of sequence {i}")
        c.true(f"quality line of sequence {i}: a digit exactly where a window was evaluated",
               all((q.isdigit()) == (p in evaluated) for p, q in zip(range(first, last + 1), quality)))
    if m.idist > 0 and g("DMOUT") > 0:
        text = ""
        for _ in range(records(2 * n, 30)):
            text += cur.take("distance-matrix letters")[1:]
        text = text.ljust(2 * n)
        c.true(f"distance-matrix letters of sequence {i}: 0 or 1 exactly where a window was evaluated",
               all((text[2 * (p - 1):2 * p] in ("00", "01", "10", "11")) == (p in evaluated) for p in range(1, n + 1)))
        # A unit's letter is 1 above 0.5: a hit where it matches the value read (0 or not).
        dm_hits = sum(1 for p in wins for u in (0, 1)
                      if (s.dm[p - 1][u] == "0") == (text[2 * (p - 1) + u] == "0"))
        return list(predicted), dm_hits
    return list(predicted), None


def summaries(m, cur, c, reports, kind):
    g = m.g
    parts = []
    if g("MODE") >= 0 and kind in (1, 2) and m.learnc > 0:
        parts.append(("L", range(1, m.learnc + 1)))
    if kind in (2, 3) and m.testc >= 1:
        parts.append(("T", range(m.learnc + 1, m.learnc + m.testc + 1)))
    for tag, seqs in parts:
        what = f"{tag}*SAMPLE* summary"
        cur.expect("")
        mt = cur.match(rf" {tag}\*SAMPLE\*  LENGTH: (.{{8}})  OK: (.{{7}})  PRCENT: (.{{7}})  ERROR: (.{{12}})", what)
        wins = sum(len(m.windows[i - 1]) for i in seqs)
        c.eq(f"{what}: windows", int(mt[1]), wins)
        if all(reports[i].ok is not None for i in seqs):
            c.eq(f"{what}: OK against the sequence lines", int(mt[2]), sum(reports[i].ok for i in seqs))
        ok = int(mt[2])
        check_percent(c, f"{what}: percentage", mt[3], ok, wins)
        counts = [sum(x) for x in zip(*(m.category_counts(i - 1) for i in seqs))]
        if g("SAMPLEDIST") > 0:
            distribution(m, cur, c, counts, ok, f"{what} distribution")
        if g("CORREL") > 0:
            items = []
            for k in range(1 + records(max(m.noalph - 5, 0), 5) if m.noalph > 5 else 1):
                line = cur.take(f"{what} correlation")
                items += re.findall(r" (.): (.{6})  ", line + "  ")
            c.eq(f"{what} correlation letters", "".join(a for a, _ in items), m.letout)
            c.true(f"{what} correlations within -1..1", all(-1 <= float(v) <= 1 for _, v in items))
        if g("FIRSTDEV") > 0:
            deviation(cur, c, "    FIRST LETTER SAMPLE DEVIATION:    ", counts[0], f"{what} deviation")
        if m.idist > 0:
            low = sum(m.dm_counts(i - 1)[0] for i in seqs)
            hits = dm_lines(m, cur, c, 2 * wins, (low, 2 * wins - low), what)
            known = [reports[i].dm_hits for i in seqs]
            if all(h is not None for h in known):
                c.eq(f"{what}: DM hits against the sequences", hits, sum(known))


def dump_lines(cur):
    cur.expect("")
    cur.expect(" I MAKE A DUMP NOW")
    cur.expect("")


def check_veldra(m, out, files, c):
    """The report and the result files of a sample run at a limit."""
    g = m.g
    lines = out.split("\n")
    c.eq("the report ends with a full line", lines[-1], "")
    lines = lines[:-1]
    header_checks(m, lines, c)
    ident = [k for k, line in enumerate(lines) if line.startswith(" RUN IDENTIFICATION:")]
    if not ident:
        raise Failed("no run header")
    cur = Cursor(lines, ident[0] + 1, c)
    cur.expect("")
    cur.match(r" SIGMOID FUNCTION: .*", "sigmoid line")
    cur.match(r" {24}CUTOFF = .*", "sigmoid line")
    cur.expect("")
    assert g("MODE") > 0 and g("NORMAL") > 0
    cycles, tf, df = g("CYCLES"), g("TESTFREQ"), g("DUMPFREQ")
    n = len(m.seqs)
    passes = []  # (epoch, reports)
    dumps = 0
    # Weights read from a synapse file go on counting its epochs.
    stored = m.stored_epochs()
    if m.learnc == 0:
        passes.append((0, veldra_pass(m, cur, c, 1, n, 3)))
    else:
        cur.expect(" PRELEARNING CYCLE: ")
        passes.append((0, veldra_pass(m, cur, c, 1, n, 2)))
        for e in range(stored + 1, stored + cycles + 1):
            if e % tf == 0:
                cur.expect("")
                cur.expect(f" LEARNING CYCLE: {e:10d}")
                passes.append((e, veldra_pass(m, cur, c, 1, n, 2)))
            if df > 0 and e % df == 0:
                dump_lines(cur)
                dumps += 1
        if df > 0:
            dump_lines(cur)
            dumps += 1
        if g("CORREL") > 0:
            for which in ("TRAINING", "TEST"):
                cur.match(rf"MAXIMAL {which} SET CORRELATION COEFFICIENT SUM = (.{{7}})  IN EPOCH = (.{{8}})",
                          f"best {which.lower()} sum")
    if cur.i != len(lines):
        raise Failed(f"line {cur.i + 1}: unexpected {lines[cur.i]!r}")
    check_veldra_files(m, files, passes, dumps, stored + max(cycles, 0), c)


def check_veldra_files(m, files, passes, dumps, last_epoch, c):
    g = m.g
    written = {"syn.dat"} if dumps else set()
    if g("WRITELEVELS") > 0:
        written.add("levels.dat")
    if g("WRITESUBSEQ") > 0:
        written.add("subseq.dat")
    if g("WRITEASSIGN") > 0 and m.testc > 0:
        written.add("assign.dat")
    c.eq("files written", sorted(files), sorted(written))
    last = passes[-1][1]
    if "assign.dat" in files:
        want = []
        for i in range(m.learnc + 1, m.learnc + m.testc + 1):
            s = m.seqs[i - 1]
            want.append(f"{len(s.letters):5d} {s.name.ljust(20)}     (NEURAL NETWORK ASSIGNMENT)")
            want += chunks("".join(last[i].predicted[1:]), 80)
        c.eq("assignment file", files["assign.dat"].split("\n")[:-1], want)
    if "levels.dat" in files:
        per = records(m.noalph + 1, 5)
        lines = files["levels.dat"].split("\n")[:-1]
        expected = sum(len(w) for w in m.windows) * len(passes) if m.learnc else sum(
            len(m.windows[i - 1]) for i in last)
        c.eq("levels file lines", len(lines), expected * per)
        k = 0
        for _, reports in passes:
            for i, r in reports.items():
                n = len(m.seqs[i - 1].letters)
                for p in m.windows[i - 1]:
                    if k + per > len(lines):
                        break
                    k += per
                    if not m.sampled(p, n):
                        continue
                    values = list(map(float, " ".join(lines[k - per:k]).split()))
                    if len(values) != m.noalph + 1:
                        c.fail(f"levels record of sequence {i} position {p}: {len(values)} values")
                        continue
                    acts = values[:-1]
                    if abs(values[-1] - sum(acts)) > 1e-4 * len(acts) + 1e-4:
                        c.fail(f"levels record of sequence {i} position {p}: sum {values[-1]} of {acts}")
                    shown = r.activities.get(p)
                    if shown and any(abs(a - b) > 0.00051 for a, b in zip(acts, shown)):
                        c.fail(f"levels record of sequence {i} position {p}: {acts} against {shown}")
    if "subseq.dat" in files:
        # Per evaluated window of a test pass after epoch e >= 1: a hit not yet
        # marked is written (with e) and marked, except in epoch 1; a miss in the
        # last epoch is written as NL. A pass before learning voids the marks,
        # and the next pass after it clears those of the learning sequences.
        want = []
        h = m.nwsize // 2
        cycles = g("CYCLES")
        marks, valid = set(), False
        for epoch, reports in passes:
            if epoch <= 0:
                valid = False
                continue
            if not valid:
                marks = {(i, p) for i, p in marks if i > m.learnc}
                valid = True
            for i, r in reports.items():
                s = m.seqs[i - 1]
                name = s.name.ljust(20)
                texts = [(text, "X" * 30 + text + "X" * 30) for text in (s.letters, s.outs)]
                for p in m.windows[i - 1]:
                    hit = r.predicted[p] == s.outs[p - 1]
                    if hit and epoch != 1 and (i, p) not in marks:
                        marks.add((i, p))
                        head = f" {epoch:5d}"
                    elif epoch == cycles and not hit:
                        head = "    NL"
                    else:
                        continue
                    # Place k (1..50) shows position p + k - 26 when it lies within
                    # half a window of p, 'X' outside the sequence.
                    lo, hi = p - min(h, 25), p + min(h, 24)
                    for text, padded in texts:
                        places = " " * (lo - p + 25) + padded[lo + 29:hi + 30] + " " * (p + 24 - hi)
                        want.append(f"{head}  {name}  {p:6d}  {places[:25]} {places[25:]} OUT:{text[p - 1]}")
        got = files["subseq.dat"].split("\n")[:-1]
        c.eq("subsequence file lines", len(got), len(want))
        bad = [k for k, (a, b) in enumerate(zip(got, want)) if a != b]
        if bad:
            c.fail(f"subsequence file line {bad[0] + 1}: {got[bad[0]]!r}, expected {want[bad[0]]!r}")
    if "syn.dat" in files:
        lines = files["syn.dat"].split("\n")[:-1]
        want = [m.title()] + [f"{n:8d}  LAYER: {l:3d}" for l, n in enumerate(m.cells, 1)]
        want.append(f"{last_epoch:8d} :ILEARN {m.nwsize:8d} :NWSIZE {g('ICOVER'):8d} :ICOVER ")
        c.eq("synapse file head", lines[:len(want)], want)
        weights = records(m.nsyn, 5) + (records(202, 5) if m.idist > 0 else 0)
        c.eq("synapse file lines", len(lines), len(want) + weights)
        values = [v for line in lines[len(want):] for v in chunks(line, 13)]
        c.eq("synapse file weights", len(values), m.nsyn + (202 if m.idist > 0 else 0))
        c.true("synapse file weights are numbers", all(re.fullmatch(r" *-?\d*\.\d{5}", v) for v in values))


class Raw(str):
    """A formatted record of a block, written as it stands."""


def block(*items):
    """A block of list-directed records: None is an empty record, a text is
    written after the record's leading blank, a tuple is a text and a value."""
    out = []
    for x in items:
        if x is None:
            out.append("")
        elif isinstance(x, Raw):
            out.append(str(x))
        else:
            out.append(listed(*x) if isinstance(x, tuple) else listed(x))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- ORMISK data
class OCase:
    """The inputs of one ORMISK run: numeric examples (inputs, targets) or
    sequence examples (letters, target)."""

    def __init__(self, params, learn=(), test=(), sequence=False, synapse=""):
        self.params = dict(params)
        self.learn, self.test, self.sequence = list(learn), list(test), sequence
        self.synapse = synapse

    def int(self, key):
        return int(self.value(key).split()[0])

    def value(self, key):
        return self.params.get(key, ORMISK_DEFAULTS[key])

    def example_text(self, examples):
        if self.sequence:
            return "".join(f"{letters} {t:10.8f}\n" for letters, t in examples)
        out = []
        for inputs, targets in examples:
            out += [" ".join(f"{v:.3f}" for v in row) for row in chunks(list(inputs) + list(targets), 10)]
        return "\n".join(out) + "\n" if out else ""

    def write(self, folder):
        with open(os.path.join(folder, "run.params"), "w") as f:
            param_file.write(ORMISK_PARAMS, [f"{k}={v}" for k, v in self.params.items()], out=f)
        for name, ex in (("learn.dat", self.learn), ("test.dat", self.test)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(self.example_text(ex))
        with open(os.path.join(folder, "syn.dat"), "w") as f:
            f.write(self.synapse)
        return "run.params"


def numeric_examples(rnd, count, nin, nout):
    return [([rnd.below(1000) / 1000 for _ in range(nin)], [rnd.below(1000) / 1000 for _ in range(nout)])
            for _ in range(count)]


def check_ormisk(case, out, files, c):
    g = case.int
    nin, nh1, nh2, nout = g("NIN"), g("NH1"), g("NH2"), g("NOUT")
    learnc, testc, seo, cc = g("LEARNC"), g("TESTC"), g("SINGLE"), g("CCBEST")
    cycles, tf, df = g("CYCLES"), g("TESTFREQ"), g("DUMPFREQ")
    cells = [nin] + [n for n in (nh1, nh2) if n > 0] + [nout]
    below = cells[-2]
    nsyn = nh1 * (nin + 1) + nh2 * (nh1 + 1) + nout * (below + 1)
    ntot = sum(cells)
    lines = out.split("\n")
    c.eq("the report ends with a full line", lines[-1], "")
    lines = lines[:-1]
    head = set(lines)
    want = [(" NETWORK ARCHITECTURE: " if l == 1 else " " * 24).ljust(24) + f"LAYER{l:2d}:  {n:4d} CELLS"
            for l, n in enumerate(cells, 1)]
    want += [" " * 24 + f"WEIGHTS = {nsyn - (ntot - nin):8d}", " " * 24 + f"THRESHOLDS = {ntot - nin:5d}",
             " " * 24 + "NCODES =  90000", " " * 24 + "MAXLET =    400",
             " SAMPLES:".ljust(24) + f"LEARNING SAMPLE = {learnc:6d}", " " * 24 + f"TEST SAMPLE = {testc:6d}"]
    for line in want:
        c.true(f"run header lacks {line!r}", line in head)
    examples = case.learn + case.test
    start = [k for k, line in enumerate(lines) if line.startswith(" LINEAR FUNCTION:")]
    if not start:
        raise Failed("no run header")
    cur = Cursor(lines, start[0] + 4, c)
    cur.expect("")
    dumps, last_epoch = 0, 0
    state = {"terr": 10.0, "best": 10.0}

    def targets_of(ex):
        return [ex[1]] if case.sequence else list(ex[1])

    def one_pass(kind):
        first = 1 if kind == 2 else learnc + 1
        for ex in range(first, learnc + testc + 1):
            e = examples[ex - 1]
            tg = [f32(t) for t in targets_of(e)]
            if seo in (1, 2) and ex == learnc + 1:
                cur.expect("")
                cur.expect(" TEST SEQUENCES: ")
            if seo == 1:
                letters = e[0] if case.sequence else " " * 10
                for i in range(1, nout + 1):
                    # The output number has one column: 10 shows as '*'.
                    mt = cur.match(rf" #{ex:6d} {re.escape(letters)}  TARGET{re.escape(I(i, 1))}: (.{{10}})"
                                   r"  OUTPUT: (.{10})  ERROR: (.{12})", f"example {ex} output {i}")
                    c.eq(f"example {ex} target {i}", mt[1], F(tg[i - 1], 10, 6))
                    o, err = float(mt[2]), float(mt[3])
                    c.true(f"example {ex} output {i} within 0..1", 0 <= o <= 1)
                    c.true(f"example {ex} error {i}", abs(err - (tg[i - 1] - o) ** 2) <= 3e-6)
            elif seo == 2:
                values = []
                for k in range(records(nin + 2 * nout, 200)):
                    line = cur.take(f"example {ex}")
                    if k == 0:
                        c.eq(f"example {ex} number", line[:8], f" #{ex:6d}")
                        line = line[8:]
                    values += chunks(line, 11)
                c.eq(f"example {ex} values", len(values), nin + 2 * nout)
                inputs = [0.0] * nin if case.sequence else e[0]
                c.eq(f"example {ex} inputs and targets", [v[:10] for v in values[:nin + nout]],
                     [F(f32(x), 10, 5) for x in list(inputs) + tg])
        for part, n, lo in (("LEARNING", learnc, 1), ("TEST", testc, learnc + 1)):
            if n == 0 or (part == "LEARNING" and kind == 3):
                continue
            if part == "LEARNING":
                cur.expect("")
            cur.match(rf" {part} SAMPLE ERROR: +(.{{20}})", f"{part.lower()} error")
            mt = cur.match(rf" {part} SAMPLE AVERAGE EXAMPLE ERROR:     (.{{20}})", f"{part.lower()} average error")
            if part == "TEST":
                state["terr"] = float(mt[1])
            for i in range(1, nout + 1):
                mt = cur.match(rf" {part} PEARSON CORRELATION FOR TARGET{i:2d}: (.{{10}})", f"{part.lower()} Pearson")
                c.true(f"{part.lower()} Pearson {i} within -1..1", -1 <= float(mt[1]) <= 1)
            if cc > 0 and nout in (1, 3):
                tgs = [[f32(t) for t in targets_of(x)] for x in examples[lo - 1:lo - 1 + n]]
                mt = cur.match(rf" {part} SAMPLE OK: (.{{7}}) (.{{7}}) (.{{6}}) (.*)", f"{part.lower()} OK line")
                c.eq(f"{part.lower()} examples", int(mt[1]), n)
                ok = int(mt[2])
                c.eq(f"{part.lower()} percentage", mt[3], F(f32(100.0 * ok / n), 6, 2))
                counts = [int(v) for v in chunks(mt[4], 8)]
                if nout == 1:
                    theta = f32(float(case.value("ONNUM")))
                    want = (sum(1 for t in tgs if t[0] < theta), sum(1 for t in tgs if t[0] > theta))
                    c.eq(f"{part.lower()} low and high targets", (counts[0], counts[2]), want)
                    c.eq(f"{part.lower()} hits", counts[1] + counts[3], ok)
                    cur.match(rf" {part} CORRELATION: (.{{10}})", f"{part.lower()} correlation")
                else:
                    cls = [sum(1 for t in tgs if t[k] > t[(k + 1) % 3] and t[k] > t[(k + 2) % 3]) for k in range(3)]
                    c.eq(f"{part.lower()} target classes", counts[0::2], cls)
                    mt = cur.match(rf" MATRIX{part[0]}" + " ".join([r"(.{7})"] * 9), f"{part.lower()} matrix")
                    k = [int(mt[j]) for j in range(1, 10)]
                    c.eq(f"{part.lower()} matrix rows", [k[t] + k[t + 3] + k[t + 6] for t in range(3)], cls)
                    cur.match(rf" {part} CORRELATION: " + "  ".join([r"(.{10})"] * 3), f"{part.lower()} correlation")

    if learnc == 0:
        one_pass(3)
    else:
        cur.expect(" PRELEARNING CYCLE: ")
        one_pass(2)
        for e in range(1, cycles + 1):
            if e % tf == 0:
                cur.expect("")
                cur.expect(f" LEARNING CYCLE: {e:7d}")
                one_pass(2)
            # A new smallest test error per example (from 10 on), or every DUMP FREQUENCE epochs.
            if (cc > 0 and state["terr"] < state["best"]) or (cc < 0 and e % df == 0):
                state["best"] = state["terr"]
                cur.expect("")
                cur.expect(" I MAKE A DUMP NOW")
                cur.expect("")
                dumps += 1
                last_epoch = e
        if cc > 0:
            for what in ("CORRELATION COEFFICIENT SUM", "PEARSON CORRELATION COEFFICIENT SUM"):
                cur.expect("")
                cur.match(rf"MAXIMAL TEST SET {what} = (.{{7}})  IN EPOCH = (.{{8}})", what)
            cur.expect("")
            cur.match(r"MINIMAL PER EXAMPLE SQUARED ERROR = (.{7})  IN EPOCH = (.{8})", "smallest error")
    if cur.i != len(lines):
        raise Failed(f"line {cur.i + 1}: unexpected {lines[cur.i]!r}")
    c.eq("files written", sorted(files), ["syn.dat"] if dumps else [])
    if "syn.dat" in files:
        syn = files["syn.dat"].split("\n")[:-1]
        want = [case.value("TITLE").ljust(100)[:100]] + [f"{n:8d}  LAYER: {l:3d}" for l, n in enumerate(cells, 1)]
        want.append(f"{last_epoch:8d}   :ILEARN")
        c.eq("synapse file head", syn[:len(want)], want)
        c.eq("synapse file lines", len(syn), len(want) + records(nsyn, 5))
        values = [v for line in syn[len(want):] for v in chunks(line, 13)]
        c.eq("synapse file weights", len(values), nsyn)


def ormisk_refusal(*lines):
    """The whole report of a run whose parameters are refused."""
    return block(None, " INPUT:", *lines, None)


# ------------------------------------------------------------- VELDRA rows
LETIN, LETOUT = "ACDE", "HEL"
SMALL = dict(NIALPH="4", LETIN=LETIN, NOALPH="3", LETOUT=LETOUT, IRPEAT="1 1 1", NWSIZE="7", N2HID="3")


def limit(case, note=""):
    return ("limit", case, note)


def refused(case, report):
    return ("refused", case, report)


def sequence_at_the_limit(b, L):
    rnd = Rand(11)
    n = L["MAXLET"]
    learn = random_seqs(rnd, [n], 1, LETIN, LETOUT, True, "LONG LEARN ")
    test = random_seqs(rnd, [n], 2, LETIN, LETOUT, True, "LONG TEST ")
    return limit(VCase({**SMALL, **every_switch(), "LEARNC": "1", "TESTC": "1"}, learn, test))


def reported_case(b, L):
    # As reported: no learning set, one test sequence of MAXLET letters with
    # its category letters, an empty synapse file, no epoch, and the output
    # activities of every window.
    test = random_seqs(Rand(12), [L["MAXLET"]], 1, LETIN, LETOUT, False, "LONG ")
    return limit(VCase({**SMALL, "LEARNC": "0", "TESTC": "1", "ITMODE": "1", "CYCLES": "0", "WINACT": "1"},
                       [], test))


def learning_sequence_one_past(b, L):
    n = L["MAXLET"] + 1
    learn = random_seqs(Rand(13), [n], 1, LETIN, LETOUT, False, "LONG ")
    case = VCase({**SMALL, **every_switch(dm=False), "LEARNC": "1", "TESTC": "0"}, learn)
    return refused(case, block(None, " ***INPUT:", " A SEQUENCE IS TOO LONG - INCREASE",
                               " THE COMPILE-TIME PARAMETER *MAXLET*", (" SEQUENCE # = ", 1), (" LENGTH = ", n),
                               Raw(learn[0].name.ljust(20).rjust(80)), None))


def test_sequence_one_past(b, L):
    n = L["MAXLET"] + 1
    rnd = Rand(14)
    learn = random_seqs(rnd, [10], 1, LETIN, LETOUT, False)
    test = random_seqs(rnd, [n], 2, LETIN, LETOUT, False, "LONG ")
    case = VCase({**SMALL, **every_switch(dm=False), "LEARNC": "1", "TESTC": "1"}, learn, test)
    return refused(case, block(None, " ***INPUT:", " A SEQUENCE IS TOO LONG - INCREASE",
                               " THE COMPILE-TIME PARAMETER *MAXLET*", (" SEQUENCE # = ", 2), (" LENGTH = ", n),
                               Raw(test[0].name.ljust(20).rjust(80)), None))


# NCODES sequences of MAXDAT letters in all: 1, 80, 81, 160 and 178 letters in
# turn (one record, a full record, one letter over, two full records).
STORE_LENGTHS = [1, 80, 81, 160, 178] * 400


def store(lengths, learnc, dm, seed):
    rnd = Rand(seed)
    seqs = random_seqs(rnd, lengths, 1, LETIN, LETOUT, dm)
    return seqs[:learnc], seqs[learnc:]


def store_full(b, L):
    learn, test = store(STORE_LENGTHS, 1000, True, 15)
    return limit(VCase({**SMALL, **every_switch(), "LEARNC": "1000", "TESTC": "1000"}, learn, test))


def store_full_learning(b, L):
    # Every letter a learning letter: the training's window list holds MAXDAT
    # windows, shuffled each epoch and sampled by category. No test set, so
    # nothing for the switches of test sequences to show. The windows are
    # presented without back-propagation (EPOCH UPDATE 0), which store_full
    # has, to keep the run short.
    learn, _ = store(STORE_LENGTHS, 2000, True, 29)
    return limit(VCase({**SMALL, **every_switch(), "LEARNC": "2000", "TESTC": "0", "RANDOMIZE": "1", "ICETA": "1",
                        "IRPEAT": "1 2 1", "IEUP": "0"}, learn))


def one_sequence_past_the_store(b, L):
    learn, test = store(STORE_LENGTHS[:-1] + [1, 177], 1000, False, 16)
    case = VCase({**SMALL, **every_switch(dm=False), "LEARNC": "1000", "TESTC": "1001"}, learn, test)
    return refused(case, block(None, " INPUT:", " THE COMPILE-TIME PARAMETER *NCODES* IS TOO",
                               " SMALL COMPARED WITH *LEARNC* AND *TESTC*.", (" NCODES = ", 2000),
                               (" LEARNC = ", 1000), (" TESTC = ", 1001), None))


def one_letter_past_the_store(b, L):
    learn, test = store(STORE_LENGTHS[:-1] + [179], 1000, False, 17)
    case = VCase({**SMALL, **every_switch(dm=False), "LEARNC": "1000", "TESTC": "1000"}, learn, test)
    return refused(case, block(None, " ***INPUT:", " THE TOTAL LENGTH OF ALL SEQUENCES IS",
                               " TOO LARGE. INCREASE THE COMPILE-TIME", " PARAMETER *MAXDAT*",
                               (" MAXDAT = ", 200000), (" LTSUM = ", 200001), None))


IN21 = "ACDEFGHIKLMNPQRSTVWYB"
OUT21 = "ABCDEFGHIKLMNPQRSTVWY"
ALPHABETS21 = dict(NIALPH="21", LETIN=IN21, NOALPH="21", LETOUT=OUT21, IRPEAT=" ".join(["1"] * 21))


def window_at_the_limit(b, L):
    w = L["MNWS"]
    rnd = Rand(18)
    # Sequences shorter than, as long as and longer than the window: every
    # position is a window centre, the window reaching past both ends. Both
    # alphabets at their 21 letters too: the run title ends in column 72.
    learn = random_seqs(rnd, [w, 2 * w + 3], 1, IN21, OUT21, True)
    test = random_seqs(rnd, [w - 1, 3 * w], 3, IN21, OUT21, True)
    return limit(VCase({**SMALL, **every_switch(), **ALPHABETS21, "NWSIZE": str(w), "LEARNC": "2", "TESTC": "2"},
                       learn, test))


def window_full_windows(b, L):
    w = L["MNWS"]
    rnd = Rand(19)
    # Full windows only: a sequence of exactly NWSIZE letters has one window.
    learn = random_seqs(rnd, [w, w + 4], 1, LETIN, LETOUT, True)
    test = random_seqs(rnd, [w, 2 * w], 3, LETIN, LETOUT, True)
    return limit(VCase({**SMALL, **every_switch(), "NWSIZE": str(w), "IFULL": "1", "WRITEASSIGN": "0",
                        "WINACT": "2", "LEARNC": "2", "TESTC": "2"}, learn, test))


def window_one_past(b, L):
    w = L["MNWS"] + 1
    case = VCase({**SMALL, **every_switch(), "NWSIZE": str(w)})
    return refused(case, block(None, " ***INPUT:", " THE RUN-TIME PARAMETER *NWSIZE* IS TOO LARGE ",
                               " OR NEGATIVE. IF POSITIVE INCREASE THE ",
                               " CORRESPONDING COMPILE-TIME PARAMETER *MNWS*", (" NWSIZE = ", w),
                               (" MNWS = ", L["MNWS"])))


def patterns(rnd, letters, lenpat):
    return [(c, "".join(str(rnd.below(10)) for _ in range(lenpat))) for c in letters]


def network_at_the_limit(b, L):
    rnd = Rand(20)
    if L["MNSYN"] == 300000:
        # The largest network the other limits allow: 40 pattern values a
        # slot over 71 slots and the 20 composition cells (2860 inputs), 100
        # hidden cells and 21 outputs give 288221 weights and thresholds.
        shape = dict(NWSIZE="71", LENPAT="40", LCOMPO="1", N2HID="100", NOALPH="21", LETOUT=OUT21,
                     IRPEAT=" ".join(["1"] * 21))
        letout = OUT21
    else:
        # 27 slots of 37 pattern values, 99 hidden cells, 10 outputs: 100000.
        shape = dict(NWSIZE="27", LENPAT="37", N2HID="99", NOALPH="10", LETOUT=OUT21[:10],
                     IRPEAT=" ".join(["1"] * 10))
        letout = OUT21[:10]
    lenpat = int(shape["LENPAT"])
    learn = random_seqs(rnd, [5], 1, "ACGT", letout, True)
    test = random_seqs(rnd, [4], 2, "ACGT", letout, True)
    case = VCase({**SMALL, **every_switch(), "NIALPH": "4", "LETIN": "ACGT", **shape, "WINACT": "2",
                  "LEARNC": "1", "TESTC": "1"}, learn, test, patterns=patterns(rnd, "ACGT", lenpat))
    return limit(case)


def network_at_the_limit_batch(b, L):
    # The same network with the changes accumulated over every weight and applied after each window.
    case = network_at_the_limit(b, L)[1]
    case.params["IEUP"] = "1"
    return limit(case)


def weights_text(rnd, count):
    """count weights of -0.5 to 0.5 as the synapse files hold them, (5F13.5)."""
    values = [f"{(rnd.below(100001) - 50000) / 100000:13.5f}" for _ in range(count)]
    return "".join("".join(line) + "\n" for line in chunks(values, 5))


def veldra_synapse_file(m, epoch, rnd):
    head = [m.title()] + [f"{n:8d}  LAYER: {l:3d}" for l, n in enumerate(m.cells, 1)]
    head.append(f"{epoch:8d} :ILEARN {m.nwsize:8d} :NWSIZE {m.g('ICOVER'):8d} :ICOVER ")
    dm = weights_text(rnd, 202) if m.idist > 0 else ""
    return "\n".join(head) + "\n" + weights_text(rnd, m.nsyn) + dm


def network_read_back(b, L):
    # The network of network_at_the_limit with its weights read from a
    # synapse file written after 41 epochs: the epochs go on from 42.
    case = network_at_the_limit(b, L)[1]
    case.params["IVIRGN"] = "-1"
    case.synapse = veldra_synapse_file(VModel(case, L), 41, Rand(32))
    return limit(case)


def network_one_past(b, L):
    # 44 slots of 29 pattern values, 78 hidden cells and 5 outputs: 100001.
    case = VCase({**SMALL, **every_switch(), "NIALPH": "4", "LETIN": "ACGT", "NWSIZE": "44", "LENPAT": "29",
                  "N2HID": "78", "NOALPH": "5", "LETOUT": OUT21[:5], "IRPEAT": "1 1 1 1 1"})
    return refused(case, block(None, " ***INPUT:", " THE COMPILE-TIME PARAMETER *MNSYN*", " IS TOO SMALL",
                               (" NSYN = ", L["MNSYN"] + 1), (" MNSYN = ", L["MNSYN"]), None))


# Twenty merge rules: a chain a -> b -> ... -> j -> A read forwards, and a
# chain read backwards (t -> B first, then s -> t, ..., k -> l), so that k to s
# move one letter only and end in the last output letter.
RULES20 = [(chr(ord("a") + k), chr(ord("a") + k + 1)) for k in range(9)] + [("j", "A"), ("t", "B")] + \
          [(chr(ord("s") - k), chr(ord("t") - k)) for k in range(9)]


def range_one_past(b, L, name, limit_name, value, most, blank=" ", **shape):
    case = VCase({**SMALL, **every_switch(), **shape})
    return refused(case, block(None, " ***INPUT:", f" THE RUN-TIME PARAMETER *{name}* IS TOO LARGE{blank}",
                               f" OR NEGATIVE. IF POSITIVE INCREASE THE{blank}",
                               f" CORRESPONDING COMPILE-TIME PARAMETER *{limit_name}*", (f" {name} = ", value),
                               (f" {limit_name} = ", most)))


def input_alphabet_one_past(b, L):
    return range_one_past(b, L, "NIALPH", "MNIA", 22, 21, NIALPH="22", LETIN=IN21 + "Z")


def output_alphabet_one_past(b, L):
    # This block's first two message lines end without a blank.
    return range_one_past(b, L, "NOALPH", "MNOA", 22, 21, "", NOALPH="22", LETOUT=OUT21 + "Z")


def hidden_layer_one_past(b, L):
    return range_one_past(b, L, "N2HID", "MN2H", 101, 100, N2HID="101")


def second_hidden_layer_one_past(b, L):
    return range_one_past(b, L, "N3HID", "MN3H", 1, 0, N3HID="1")


def third_hidden_layer_one_past(b, L):
    return range_one_past(b, L, "N4HID", "MN4H", 1, 0, N4HID="1")


AMINO = "ACDEFGHIKLMNPQRSTVWY"


def dna_case(b, L, letters, seed):
    # The recoding triples every residue, and the total of all sequences
    # after it must fit MAXLET: 3 x (learning + test residues).
    rnd = Rand(seed)
    learn = random_seqs(rnd, [letters // 2], 1, AMINO, LETOUT, False)
    test = random_seqs(rnd, [letters - letters // 2], 2, AMINO, LETOUT, False)
    return VCase({**SMALL, **every_switch(dm=False), "IDNA": "1", "NIALPH": "3", "LETIN": "RYN", "NWSIZE": "9",
                  "LEARNC": "1", "TESTC": "1"}, learn, test)


def dna_recoding_at_the_limit(b, L):
    return limit(dna_case(b, L, L["MAXLET"] // 3, 30))


def dna_recoding_one_past(b, L):
    n = L["MAXLET"] // 3 + 1
    return refused(dna_case(b, L, n, 31), block(
        None, " ***P2DNA:", " THE ARRAYS FOR PRIMARY STRUCTURE AND", " SECONDARY STRUCTURE ARE TOO SMALL",
        " TO HOLD THE CONVERTED DNA FORMAT.", " INCREASE THE COMPILE-TIME PARAMETER *MAXLET*",
        (" MAXLET = ", L["MAXLET"]), (" MAXLET MUST BE AT LEAST = ", 3 * n), None))


def distance_units_one_past(b, L):
    # No hidden layer: the units take the 3 x 33 + 2 = 101 input cells.
    case = VCase({**SMALL, **every_switch(), "NIALPH": "3", "LETIN": "ACD", "NWSIZE": "33", "LENPOS": "1",
                  "N2HID": "0", "NLAYER": "2"})
    return refused(case, block(None, " ***INPUT:",
                               " DISTANCE MATRIX MODE TAKES AT MOST 100 CELLS BELOW THE OUTPUT LAYER",
                               (" NFEED = ", 101), None))


def learnt_windows_at_the_limit(b, L):
    # Two epochs: the windows that become hits in the second are written to
    # the subsequence file with their epoch, up to position MAXLET.
    rnd = Rand(28)
    n = L["MAXLET"]
    learn = random_seqs(rnd, [n], 1, LETIN, LETOUT, False, "LONG LEARN ")
    test = random_seqs(rnd, [n], 2, LETIN, LETOUT, False, "LONG TEST ")
    return limit(VCase({**SMALL, **every_switch(dm=False), "CYCLES": "2", "ETA": "0.5", "LEARNC": "1", "TESTC": "1"},
                       learn, test))


def patterns_and_rules_at_the_limit(b, L):
    rnd = Rand(21)
    outs = OUT21 + "abcdefghijklmnopqrst"
    learn = random_seqs(rnd, [120, 45], 1, "ACGT", outs, True)
    test = random_seqs(rnd, [81, 30], 3, "ACGT", outs, True)
    # The largest even window: the pattern coding fills one slot more than
    # the window, whose 40 values land in the 20 composition cells and beyond.
    case = VCase({**SMALL, **every_switch(), "NIALPH": "4", "LETIN": "ACGT", "LENPAT": "40",
                  "NWSIZE": str(L["MNWS"] - 1), "LCOMPO": "1", "N2HID": "5", "NOALPH": "21", "LETOUT": OUT21,
                  "IRPEAT": " ".join(["1"] * 21), "LEARNC": "2", "TESTC": "2"},
                 learn, test, patterns=patterns(rnd, "ACGT", 40), rules=RULES20)
    return limit(case)


def lenpat_one_past(b, L):
    case = VCase({**SMALL, **every_switch(), "NIALPH": "4", "LETIN": "ACGT", "LENPAT": "41"},
                 patterns=patterns(Rand(22), "ACGT", 41))
    return refused(case, block(None, " ***INPUT:", " A PATTERN RECORD HOLDS 40 VALUES: *LENPAT* IS TOO LARGE",
                               (" LENPAT = ", 41), None))


def rules_one_past(b, L):
    case = VCase({**SMALL, **every_switch()}, rules=RULES20 + [("u", "H")])
    return refused(case, block(None, " ***INPUT:", " THE MERGE-RULE TABLE HOLDS 20 RULES: *NRULES* IS TOO LARGE",
                               (" NRULES = ", 21), None))


def exon_sequence(rnd, name, pieces, flank):
    """One sequence whose output letters hold the given exon pieces ('A',
    letters that are neither 'A' nor 'D', then 'D') between flanks."""
    outs = rnd.letters("HEL", flank) + "".join(pieces) + rnd.letters("HEL", flank)
    return Seq(name, rnd.letters(LETIN, len(outs)), outs)


def exon_case(learn_pieces, test_pieces, flank, seed):
    # Option 3: a site is an 'A' with ILEFT letters before it; its window runs
    # from ILEFT letters before the 'A' to IRIGHT letters after the letter
    # before the next 'D': ILEFT + E + IRIGHT + 1 letters for an exon of E.
    rnd = Rand(seed)
    learn = [exon_sequence(rnd, "EXONS LEARN", learn_pieces, flank)]
    test = [exon_sequence(rnd, "EXONS TEST", test_pieces, flank)]
    return VCase({**SMALL, **every_switch(dm=False), "IREDUC": "3", "ILEFT": str(flank), "IRIGHT": str(flank),
                  "LEARNC": "1", "TESTC": "1"}, learn, test)


# 500 windows of 101 letters (exon of 2) and 500 of 99 (exon of 0) in each set:
# 2000 subsequences of 200000 letters in all with flanks of 49.
EXONS = ["AHHD", "AD"] * 500


def reduction_at_the_limit(b, L):
    return limit(exon_case(EXONS, EXONS, 49, 23))


def site_sequence(rnd, name, n, sites):
    outs = "".join("H" if p in sites else "EL"[rnd.below(2)] for p in range(1, n + 1))
    return Seq(name, rnd.letters(LETIN, n), outs)


def reduction_flanks_at_the_limit(b, L):
    rnd = Rand(24)
    # Option 1 with ILEFT + IRIGHT + 1 = MAXRED: a site 'H' needs 50 letters
    # before and after it (positions 50 and 81 of 130 are none), and takes 101.
    learn = [site_sequence(rnd, "SITES 1", 130, {50, 51, 60, 80, 81}), site_sequence(rnd, "SITES 2", 101, {1, 51, 101})]
    test = [site_sequence(rnd, "SITES 3", 103, {1, 51, 52, 53})]
    return limit(VCase({**SMALL, **every_switch(dm=False), "IREDUC": "1", "ILEFT": "50", "IRIGHT": "50",
                        "LREDUC": "H", "LEARNC": "2", "TESTC": "1"}, learn, test))


def reduction_count_one_past(b, L):
    # One window more than NCODES; with flanks of 40 the letters stay within MAXDAT.
    case = exon_case(EXONS, EXONS + ["AD"], 40, 25)
    return refused(case, block(None, " ***REDUCE:", " THE SIZE OF THE NEW TRAINING AND TEST SET OF",
                               " REDUCED SEQUENCES IS LARGER THAN *NCODES*.",
                               " INCREASE THE COMPILE-TIME PARAMETER *NCODES*", None,
                               (" (ORIGINAL) LEARNC = ", 1), (" (ORIGINAL) TESTC = ", 1),
                               (" (NEW) LEARNC = ", 1000), (" (NEW) TESTC = ", 1001), (" NCODES = ", 2000), None))


def reduction_letters_one_past(b, L):
    # One exon of 1 in place of one of 0: 200001 letters in 2000 subsequences.
    case = exon_case(EXONS, EXONS[:-1] + ["AHD"], 49, 26)
    return refused(case, block(None, " ***REDUCE:", " THE TOTAL LENGTH OF THE REDUCED SEQUENCES IS",
                               " TOO LARGE. INCREASE THE COMPILE-TIME", " PARAMETER *MAXDAT*",
                               (" MAXDAT = ", 200000), (" LTSUM = ", 200001), None))


def reduction_exon_one_past(b, L):
    # An exon of 3 with flanks of 49: a window of 102 letters, in the test sequence.
    case = exon_case(EXONS[:10], EXONS[:10] + ["AHHHD"], 49, 27)
    return refused(case, block(None, " ***REDUCE:", " THE COMPILE-TIME PARAMETER *MAXRED* ", " IS TOO SMALL",
                               " A REDUCED EXON SEQUENCE IS TOO LONG", " INCREASE *MAXRED* (IN REDUCE)", None,
                               (" MAXRED = ", 101), (" ICODE = ", 2), (" EXON LENGTH = ", 3), (" ILEFT = ", 49),
                               (" IRIGHT = ", 49), (" ILRAN = ", 0), (" IRRAN = ", 0), (" TOTAL LENGTH = ", 102),
                               None))


def reduction_random_flanks_one_past(b, L):
    case = reduction_flanks_at_the_limit(b, L)[1]
    case.params.update(IREDUC="2", ILEFT="25", IRIGHT="26")
    return refused(case, block(None, " ***REDUCE:", " THE COMPILE-TIME PARAMETER *MAXRED* ",
                               " IS TOO SMALL, SMALLER THAN ", " *2ILEFT* + *2IRIGHT* + 1 ",
                               " THE REDUCED SEQUENCES ARE THEREFORE TOO LONG", " INCREASE *MAXRED* (IN REDUCE)", None,
                               (" MAXRED = ", 101), (" ILEFT = ", 25), (" IRIGHT = ", 26), (" IREDUC = ", 2), None))


def reduction_flanks_one_past(b, L):
    case = reduction_flanks_at_the_limit(b, L)[1]
    case.params.update(ILEFT="50", IRIGHT="51")
    return refused(case, block(None, " ***REDUCE:", " THE COMPILE-TIME PARAMETER *MAXRED* ",
                               " IS TOO SMALL, SMALLER THAN ", " *ILEFT* + *IRIGHT* + 1 ",
                               " THE REDUCED SEQUENCES ARE THEREFORE TOO LONG", " INCREASE *MAXRED* (IN REDUCE)", None,
                               (" MAXRED = ", 101), (" ILEFT = ", 50), (" IRIGHT = ", 51), (" IREDUC = ", 1), None))


# -------------------------------------------------------------- ORMISK rows
ORMISK_RUN = dict(CYCLES="1", TESTFREQ="1", RANDOMIZE="1", EPOCHUPDATE="-1", USESEQ="-1")


def ormisk_numeric(nin, nh1, nh2, nout, learnc, testc, seed, **more):
    rnd = Rand(seed)
    p = {**ORMISK_RUN, "NIN": str(nin), "NH1": str(nh1), "NH2": str(nh2), "NOUT": str(nout),
         "LEARNC": str(learnc), "TESTC": str(testc), **more}
    return OCase(p, numeric_examples(rnd, learnc, nin, nout), numeric_examples(rnd, testc, nin, nout))


def inputs_and_outputs_at_the_limit(b, L):
    # Every value of an example on one report line (420 values over three
    # records); the synapse file dumped every epoch.
    return limit(ormisk_numeric(400, 5, 0, 10, 3, 2, 31, SINGLE="2", CCBEST="-1", DUMPFREQ="1"))


def inputs_and_outputs_at_the_limit_by_output(b, L):
    # A line per output cell (the output number overflows its one column at
    # 10), and the best values tracked; ten outputs give no class counts.
    return limit(ormisk_numeric(400, 5, 0, 10, 3, 2, 32, SINGLE="1", CCBEST="1"))


def three_classes_of_400_inputs(b, L):
    rnd = Rand(33)
    # Targets of one clear class each, and one without (two equal highest).
    tg = [(0.9, 0.1, 0.1), (0.1, 0.9, 0.1), (0.1, 0.1, 0.9), (0.5, 0.5, 0.1), (0.2, 0.8, 0.3), (0.7, 0.2, 0.1)]
    ex = [([rnd.below(1000) / 1000 for _ in range(400)], t) for t in tg + tg[:3]]
    p = {**ORMISK_RUN, "NIN": "400", "NH1": "4", "NH2": "0", "NOUT": "3", "LEARNC": "6", "TESTC": "3",
         "SINGLE": "1", "CCBEST": "1"}
    return limit(OCase(p, ex[:6], ex[6:]))


def sequence_examples_of_400_inputs(b, L):
    rnd = Rand(34)
    # Ten coded letters fill 200 of the 400 inputs; 'X' leaves its 20 at 0.
    aa = "ACDEFGHIKLMNPQRSTVWY"
    ex = [(rnd.letters(aa, 9) + "X", rnd.below(1000) / 1000) for _ in range(6)]
    p = {**ORMISK_RUN, "NIN": "400", "NH1": "3", "NH2": "0", "NOUT": "1", "LEARNC": "4", "TESTC": "2",
         "USESEQ": "10", "SINGLE": "1", "CCBEST": "1"}
    return limit(OCase(p, ex[:4], ex[4:], sequence=True))


def examples_at_the_limit(b, L):
    # 90000 examples of one input and one target through a network of two
    # hidden cells: the run takes a second or so. No per-example lines
    # (90000 a test), but the class counts; the learning examples sampled by
    # their target in 20 bins, the most there are.
    return limit(ormisk_numeric(1, 2, 0, 1, 60000, 30000, 35, SINGLE="0", CCBEST="1", ICETA="1", NBIN="20"))


def network_at_the_limit_ormisk(b, L):
    # 375 + 193 + 1735 + 7 = 2310 cells and 193 x 376 + 1735 x 194 + 7 x 1736
    # = 421310 weights and thresholds, both limits at once.
    # The changes are accumulated over every weight and applied after each example.
    return limit(ormisk_numeric(375, 193, 1735, 7, 2, 1, 36, SINGLE="1", CCBEST="-1", DUMPFREQ="1", EPOCHUPDATE="1"))


def layer_at_the_limit(b, L):
    # 2000 cells in one layer: 2000 x 200 + 10 x 2001 = 420010 weights and thresholds.
    return limit(ormisk_numeric(199, 2000, 0, 10, 2, 1, 39, SINGLE="2", CCBEST="1"))


def network_read_back_ormisk(b, L):
    # The network of network_at_the_limit_ormisk with its weights read from
    # a synapse file; the epoch it holds is not read on (epochs count from 1).
    case = network_at_the_limit_ormisk(b, L)[1]
    case.params.update(IVIRGN="-1", EPOCHUPDATE="-1")
    cells = [375, 193, 1735, 7]
    head = ["read back".ljust(100)] + [f"{n:8d}  LAYER: {l:3d}" for l, n in enumerate(cells, 1)] + ["      17   :ILEARN"]
    case.synapse = "\n".join(head) + "\n" + weights_text(Rand(40), 421310)
    return limit(case)


def ormisk_refused(rule, label, value, **shape):
    case = ormisk_numeric(shape.pop("nin", 2), shape.pop("nh1", 3), shape.pop("nh2", 0), shape.pop("nout", 1),
                          shape.pop("learnc", 4), shape.pop("testc", 2), 37, **shape)
    return refused(case, ormisk_refusal(rule, (label, value)))


def layer_one_past(b, L):
    return ormisk_refused(" THE PARAMETER *NH1* MUST LIE IN 0 TO 2000.", " NH1 = ", 2001, nh1=2001)


def bins_one_past(b, L):
    return ormisk_refused(" WITH *ICETA* > 0 THE PARAMETER *NBIN* MUST LIE IN 1 TO 20.", " NBIN = ", 21, ICETA="1",
                          NBIN="21")


def sequence_positions_one_past(b, L):
    return ormisk_refused(" THE PARAMETER *USE SEQUENCE INPUT* MUST NOT EXCEED 10.", " USE SEQUENCE INPUT = ", 11,
                          USESEQ="11")


def inputs_one_past(b, L):
    return ormisk_refused(" THE PARAMETER *NIN* MUST LIE IN 0 TO 400.", " NIN = ", 401, nin=401)


def outputs_one_past(b, L):
    return ormisk_refused(" THE PARAMETER *NOUT* MUST LIE IN 0 TO 10.", " NOUT = ", 11, nout=11)


def examples_one_past(b, L):
    case = ormisk_numeric(1, 2, 0, 1, 60000, 30001, 38)
    return refused(case, ormisk_refusal(" THE COMPILE-TIME PARAMETER *NCODES* IS TOO",
                                        " SMALL COMPARED WITH *LEARNC* AND *TESTC*.", (" NCODES = ", 90000),
                                        (" LEARNC = ", 60000), (" TESTC = ", 30001)))


def cells_one_past(b, L):
    # 400 + 100 + 1801 + 10 = 2311 cells; 240021 weights and thresholds.
    return ormisk_refused(" THE NETWORK HAS MORE THAN 2310 CELLS.", " CELLS = ", 2311, nin=400, nh1=100, nh2=1801,
                          nout=10)


def weights_one_past(b, L):
    # 1692 x 246 + 3 x 1693 = 421311 weights and thresholds in 1940 cells.
    return ormisk_refused(" THE NETWORK HAS MORE THAN 421310 WEIGHTS AND THRESHOLDS.", " WEIGHTS AND THRESHOLDS = ",
                          421311, nin=245, nh1=1692, nout=3)


# ------------------------------------------------------------------- table
V3 = ("VELDRA", "VELDRA55", "VELDRA51")
V2 = ("VELDRA55", "VELDRA51")
OR = ("ORMISK",)

# name, builds, case maker, what the row holds. A row with a fault mark
# (suites -> note) is expected to fail in those suites while the fault is open.
ROWS = [
    ("sequence_at_the_limit", V3, sequence_at_the_limit,
     "a learning and a test sequence of MAXLET letters, every switch"),
    ("reported_case", V3, reported_case,
     "LEARNC 0, one test sequence of MAXLET letters, empty synapse file, no epoch, window activities"),
    ("learnt_windows_at_the_limit", V3, learnt_windows_at_the_limit,
     "two sequences of MAXLET letters, two epochs: learnt windows up to position MAXLET (no distance matrix)"),
    ("learning_sequence_one_past", V3, learning_sequence_one_past, "a learning sequence of MAXLET + 1"),
    ("test_sequence_one_past", V3, test_sequence_one_past, "a test sequence of MAXLET + 1"),
    ("store_full", V3, store_full, "NCODES sequences of MAXDAT letters in all, every switch"),
    ("store_full_learning", V3, store_full_learning,
     "NCODES learning sequences of MAXDAT letters: a full window list, shuffled and sampled (no test set)"),
    ("one_sequence_past_the_store", V3, one_sequence_past_the_store, "NCODES + 1 sequences (check 16)"),
    ("one_letter_past_the_store", V3, one_letter_past_the_store, "MAXDAT + 1 letters in all"),
    ("window_at_the_limit", V3, window_at_the_limit, "NWSIZE = MNWS, every switch"),
    ("window_full_windows", V3, window_full_windows,
     "NWSIZE = MNWS with IFULL 1 (no assignment file: it needs IFULL < 0), window lines"),
    ("window_one_past", V3, window_one_past, "NWSIZE = MNWS + 1 (range check)"),
    ("dna_recoding_at_the_limit", V3, dna_recoding_at_the_limit,
     "recoded sequences of MAXLET letters in all (3999 where MAXLET is 4000; no distance matrix: it excludes recoding)"),
    ("dna_recoding_one_past", V3, dna_recoding_one_past, "one residue more than MAXLET / 3"),
    ("input_alphabet_one_past", V3, input_alphabet_one_past, "NIALPH = MNIA + 1"),
    ("output_alphabet_one_past", V3, output_alphabet_one_past, "NOALPH = MNOA + 1"),
    ("hidden_layer_one_past", V3, hidden_layer_one_past, "N2HID = MN2H + 1"),
    ("second_hidden_layer_one_past", V3, second_hidden_layer_one_past, "N3HID = MN3H + 1 (MN3H is 0)"),
    ("third_hidden_layer_one_past", V3, third_hidden_layer_one_past, "N4HID = MN4H + 1 (MN4H is 0)"),
    ("distance_units_one_past", V3, distance_units_one_past, "101 cells below the output layer in DM mode"),
    ("network_at_the_limit", V3, network_at_the_limit,
     "NSYN = MNSYN (100000 builds); 288221, the largest the other limits allow (default build); window lines"),
    ("network_at_the_limit_batch", V3, network_at_the_limit_batch,
     "the same with the batch update: the change accumulator in full"),
    ("network_read_back", V3, network_read_back,
     "the same read from a synapse file after 41 epochs: epoch 42 follows"),
    ("network_one_past", V2, network_one_past,
     "NSYN = MNSYN + 1 (check 14); out of reach of the default build's other limits"),
    ("patterns_and_rules_at_the_limit", V3, patterns_and_rules_at_the_limit,
     "LENPAT 40 over the largest even window (MNWS - 1) and 20 merge rules, 21 output letters, every switch"),
    ("lenpat_one_past", V3, lenpat_one_past, "LENPAT 41"),
    ("rules_one_past", V3, rules_one_past, "21 merge rules"),
    ("reduction_at_the_limit", V3, reduction_at_the_limit,
     "2000 subsequences of up to MAXRED letters, MAXDAT letters in all (no distance matrix: it excludes reduction)"),
    ("reduction_flanks_at_the_limit", V3, reduction_flanks_at_the_limit, "flanks of MAXRED letters in all"),
    ("reduction_count_one_past", V3, reduction_count_one_past, "2001 subsequences"),
    ("reduction_letters_one_past", V3, reduction_letters_one_past, "a reduced set of MAXDAT + 1 letters"),
    ("reduction_exon_one_past", V3, reduction_exon_one_past, "an exon window of MAXRED + 1"),
    ("reduction_flanks_one_past", V3, reduction_flanks_one_past, "flanks of MAXRED + 1"),
    ("reduction_random_flanks_one_past", V3, reduction_random_flanks_one_past,
     "random flanks of up to MAXRED + 2 (2 (ILEFT + IRIGHT) + 1 is odd)"),
    ("inputs_and_outputs_at_the_limit", OR, inputs_and_outputs_at_the_limit,
     "400 inputs, 10 outputs, one line of all values per example, dumps"),
    ("inputs_and_outputs_at_the_limit_by_output", OR, inputs_and_outputs_at_the_limit_by_output,
     "400 inputs, 10 outputs, a line per output, best values"),
    ("three_classes_of_400_inputs", OR, three_classes_of_400_inputs, "400 inputs, 3 outputs, class counts"),
    ("sequence_examples_of_400_inputs", OR, sequence_examples_of_400_inputs,
     "400 inputs of sequence examples, class counts"),
    ("examples_at_the_limit", OR, examples_at_the_limit,
     "90000 examples, class counts, 20 target bins; no per-example lines (90000 a test)"),
    ("network_at_the_limit_ormisk", OR, network_at_the_limit_ormisk,
     "2310 cells and 421310 weights, the changes accumulated"),
    ("network_read_back_ormisk", OR, network_read_back_ormisk, "the same read from a synapse file"),
    ("layer_at_the_limit", OR, layer_at_the_limit, "2000 cells in one layer"),
    ("inputs_one_past", OR, inputs_one_past, "401 inputs"),
    ("outputs_one_past", OR, outputs_one_past, "11 outputs"),
    ("examples_one_past", OR, examples_one_past, "90001 examples"),
    ("cells_one_past", OR, cells_one_past, "2311 cells"),
    ("weights_one_past", OR, weights_one_past, "421311 weights and thresholds"),
    ("layer_one_past", OR, layer_one_past, "2001 cells in one layer"),
    ("bins_one_past", OR, bins_one_past, "21 target bins"),
    ("sequence_positions_one_past", OR, sequence_positions_one_past, "11 coded letter positions"),
]

# Rows expected to fail while a fault is open: name -> (suites, note); the
# suites are "release", "sanitized" or both.
FAULTS = {}


# -------------------------------------------------------------------- runs
def row(name):
    for r in ROWS:
        if r[0] == name:
            return r
    sys.exit(f"limits.py: no row {name}")


def execute(name, program, keep=None):
    """Runs one row against one program; returns (checks, digests)."""
    _, builds, make, _ = row(name)
    build = os.path.basename(program)
    if build not in builds:
        sys.exit(f"limits.py: row {name} does not run against {build}")
    limits = VELDRA_BUILDS.get(build, ORMISK_LIMITS)
    kind, case, expected = make(build, limits)
    folder = tempfile.mkdtemp(prefix=f"limits.{name}.")
    program = os.path.abspath(program)
    c = Checks()
    digests = {}
    out = err = ""
    try:
        params = case.write(folder)
        before = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)}
        with open(os.path.join(folder, params), "rb") as stdin:
            run = subprocess.run([program], cwd=folder, stdin=stdin, capture_output=True)
        out = run.stdout.decode("latin-1")
        err = run.stderr.decode("latin-1")
        written = {}
        for f in sorted(os.listdir(folder)):
            data = open(os.path.join(folder, f), "rb").read()
            if before.get(f) != data:
                written[f] = data
        files = {f: data.decode("latin-1") for f, data in written.items()}
        c.eq("standard error", err[:2000], "")
        if kind == "refused":
            c.eq("exit status", run.returncode, 1)
            c.eq("files written", sorted(files), [])
            if out != expected:
                c.fail("report differs:\n" + "".join(
                    __import__("difflib").unified_diff(expected.splitlines(True), out.splitlines(True),
                                                       "expected", "report", n=1)))
        else:
            c.eq("exit status", run.returncode, 0)
            try:
                if isinstance(case, VCase):
                    check_veldra(VModel(case, limits), out, files, c)
                else:
                    check_ormisk(case, out, files, c)
            except Failed as e:
                c.problems.append(str(e))
            digests["stdout"] = hashlib.sha256(run.stdout).hexdigest()
            for f, data in written.items():
                digests[f] = hashlib.sha256(data).hexdigest()
    except Failed as e:
        c.problems.append(str(e))
    finally:
        if keep:
            if os.path.exists(keep):
                shutil.rmtree(keep)
            shutil.copytree(folder, keep)
            with open(os.path.join(keep, ".stdout"), "w", encoding="latin-1") as f:
                f.write(out)
            with open(os.path.join(keep, ".stderr"), "w", encoding="latin-1") as f:
                f.write(err)
        shutil.rmtree(folder)
    return kind, c, digests


def read_digests():
    table = {}
    if os.path.exists(DIGESTS):
        for line in open(DIGESTS):
            if line.strip() and not line.startswith("#"):
                name, build, what, digest = line.split()
                table.setdefault((name, build), {})[what] = digest
    return table


def write_digests(table):
    with open(DIGESTS, "w") as f:
        f.write("# sha256 of the report and of every file a run at a limit writes, per row and build;\n"
                "# rewritten by: testing/limits/limits.py update BUILD_DIR\n")
        for (name, build), files in sorted(table.items()):
            for what, digest in sorted(files.items()):
                f.write(f"{name} {build} {what} {digest}\n")


def command_run(name, program, sanitized, keep):
    kind, c, digests = execute(name, program, keep)
    build = os.path.basename(program)
    suite = "sanitized" if sanitized else "release"
    suites, note = FAULTS.get(name, ((), ""))
    if suite in suites:
        if c.problems:
            print(f"expected failure ({note}):")
            print("\n".join(c.problems[:20]))
            return 0
        print(f"{name} passes its checks although it is marked as a fault ({note}): remove the mark")
        return 1
    if kind == "limit" and not c.problems:
        recorded = read_digests().get((name, build))
        if recorded is None:
            c.fail(f"no digests recorded for {name} {build}: run limits.py update")
        elif recorded != digests:
            for what in sorted(set(recorded) | set(digests)):
                if recorded.get(what) != digests.get(what):
                    c.fail(f"digest of {what} differs from the recorded one")
    if c.problems:
        print("\n".join(c.problems[:50]))
        return 1
    print(f"{name} {build}: {kind}, as its rules say")
    return 0


def command_update(build_dir, names):
    programs = {b: os.path.join(build_dir, "netpredict", b) for b in VELDRA_BUILDS}
    programs["ORMISK"] = os.path.join(build_dir, "netregress", "ORMISK")
    jobs = [(n, programs[b]) for n, builds, _, _ in ROWS if not names or n in names for b in builds]
    table = read_digests()
    failed = False
    with ProcessPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for (n, prog), (kind, c, digests) in zip(jobs, pool.map(execute, *zip(*jobs))):
            build = os.path.basename(prog)
            if kind != "limit":
                if c.problems:
                    failed = True
                    print(f"{n} {build}:\n  " + "\n  ".join(c.problems[:10]))
                continue
            table.pop((n, build), None)
            if n in FAULTS:
                print(f"{n} {build}: marked as a fault, no digests recorded")
            elif c.problems:
                failed = True
                print(f"{n} {build}: not recorded:\n  " + "\n  ".join(c.problems[:10]))
            else:
                table[(n, build)] = digests
    write_digests(table)
    return 1 if failed else 0


def main(argv):
    if argv[:1] == ["list"]:
        for name, builds, _, _ in ROWS:
            for b in builds:
                print(name, b)
        return 0
    if argv[:1] == ["run"] and len(argv) >= 3:
        keep = argv[argv.index("--keep") + 1] if "--keep" in argv else None
        return command_run(argv[1], argv[2], "--sanitized" in argv, keep)
    if argv[:1] == ["update"] and len(argv) >= 2:
        return command_update(argv[1], argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
