"""Mutations of VELDRA's inputs by their structure: the run-parameter items,
the sequence files, the pattern file and the synapse file, and combinations
that switch a whole mode on with data to match, so that a run gets past the
checks into the schedules."""
import param_layout as pl
import sequence_file as sf
import synapse_file
import values
from mutable_input import MutableInput
from param_layout import INT32_MAX

BUILDS = ("VELDRA", "VELDRA55", "VELDRA51")
# Limits by build: window, letters of one sequence, weights.
LIMITS = {"VELDRA": (71, 6000, 300000), "VELDRA55": (55, 4000, 100000), "VELDRA51": (51, 4000, 100000)}
AMINO = b"ACDEFGHIKLMNPQRSTVWYX"
CATEGORIES = b"HELGTSBC"
OUTPUT_FLAGS = ["PCTOUT", "SEQOUT", "ANSDIST", "SAMPLEDIST", "FIRSTDEV", "CORREL", "WINACT", "LOCMATCH",
                "LOCQUAL", "WRITELEVELS", "WRITEASSIGN", "WRITESUBSEQ", "DMOUT"]
MAX_CYCLES = 3  # epochs a mutated run may take: input handling, not training, is under test


class Input(MutableInput):
    """One VELDRA input being mutated: parameters, files and build."""

    def __init__(self, case):
        super().__init__(case.program if case.program in BUILDS else "VELDRA", case.stdin, pl.VELDRA_TABLE,
                         case.files)

    def sizes(self):
        """Cells per layer and weights of the input's own build, or None where a check refuses them."""
        return derived_sizes(self, self.program)

    def letters(self, key, count_key):
        it = self.params.item(key)
        n = self.i(count_key)
        return it.values[0][:max(n, 0)] if it.values else b""

    def seq_context(self, learning):
        itmode = self.i("ITMODE", 1)
        idist = self.i("IDIST") > 0
        return {"letin": self.letters("LETIN", "NIALPH") or b"ACDE",
                "letout": self.letters("LETOUT", "NOALPH") or b"HL",
                "has_cats": learning or itmode in (1, 2),
                "has_dm": idist and (learning or itmode == 2),
                "maxlet": LIMITS[self.program][1],
                "window": max(self.i("NWSIZE", 5), 1)}

    def seq_file(self, learning):
        name = self.name("LEARNFILE" if learning else "TESTFILE")
        if name is None or name not in self.files:
            return None, None
        ctx = self.seq_context(learning)
        return name, sf.parse(self.files[name], ctx["has_cats"], ctx["has_dm"])


def derived_sizes(inp, build):
    """Cells per layer and weights as the program derives them, or None where a check refuses them."""
    i = inp.i
    mnws, _, mnsyn = LIMITS[build]
    nialph, noalph, nwsize = i("NIALPH"), i("NOALPH"), i("NWSIZE")
    hidden = [i("N2HID"), i("N3HID"), i("N4HID")]
    nlayer = i("NLAYER")
    if not (1 <= nialph <= 21 and 1 <= noalph <= 21 and 0 <= nwsize <= mnws and 0 <= hidden[0] <= 100):
        return None
    if hidden[1] or hidden[2] or not 2 <= nlayer <= 5 or nlayer != 2 + sum(1 for h in hidden if h):
        return None
    lenpat = i("LENPAT")
    if lenpat > 0:
        c1 = lenpat * nwsize
    else:
        c1 = nialph * nwsize + (2 if i("LENPOS") > 0 else 0) + (2 if i("LSIZE") > 0 else 0)
    c1 += 20 if i("LCOMPO") > 0 else 0
    cells = [c1] + hidden[:nlayer - 2] + [noalph]
    nsyn = sum((cells[k - 1] + 1) * cells[k] for k in range(1, len(cells)))
    return (cells, nsyn) if nsyn <= mnsyn else None


# --- mutations of single items -------------------------------------------------

def alphabet_text(rng, n, pool):
    r = rng.random()
    if r < 0.5:
        return bytes(pool[k % len(pool)] for k in range(n))
    if r < 0.7:  # repeated letters
        return bytes(rng.choice(pool[:3]) for _ in range(n))
    return bytes(rng.choice(pool + sf.ODD_LETTERS) for _ in range(rng.choice([n, n - 1, n + 1, 0, 80, 81])))


def mutate_item(rng, inp):
    it = rng.choice(inp.params.items)
    key, kind = it.key, it.kind
    if kind == pl.INT:
        inp.set(key, values.spaced(rng, values.int_value(rng, inp.i(key, None))) if rng.random() < 0.2
                else values.int_value(rng, inp.i(key, None)))
    elif kind == pl.REAL:
        inp.set(key, values.real_value(rng))
    elif kind == pl.TEXT:
        inp.set(key, values.text_value(rng, [n.encode("latin-1") for n in inp.files]))
    elif kind in (pl.ALPHA_IN, pl.ALPHA_OUT):
        count = inp.i("NIALPH" if kind == pl.ALPHA_IN else "NOALPH", 3)
        inp.set(key, alphabet_text(rng, max(count, 0), AMINO if kind == pl.ALPHA_IN else CATEGORIES))
    elif kind == pl.LETTER:
        inp.set(key, bytes([rng.choice(CATEGORIES + sf.ODD_LETTERS)]) + rng.choice([b"", b"XYZ"]))
    elif kind == pl.RULES:
        set_rules(rng, inp)
    elif kind == pl.REPEATS:
        n = max(inp.i("NOALPH", 3), 0)
        vals = [str(rng.choice([1, 1, 2, 3, 0, -1, 99, INT32_MAX])).encode() for _ in range(max(n, 1))]
        shape = rng.randrange(5)
        if shape == 0:
            vals = vals[:-1]
        elif shape == 1:
            vals += [b"1"]
        elif shape == 2:
            vals[rng.randrange(len(vals))] = rng.choice(values.WRONG_INTS)
        if shape == 3 and len(vals) > 1:  # spread over records
            inp.set(key, *vals)
        else:
            inp.set(key, b" ".join(vals))
    return "item %s" % key


RULE_LINES = [b"G H", b"G H   comment", b"GH", b"G", b"", b"  H", b"G\tH", b"\xff \x00", b"X -", b"- X", b"H G",
              b"E L", b"L E", b"GGH"]


def set_rules(rng, inp):
    n = rng.choice([0, 1, 2, 3, 20, 21, -1, INT32_MAX])
    inp.set("NRULES", n)
    lines = [rng.choice(RULE_LINES) for _ in range(min(max(n, 0), 22) + rng.choice([0, 0, 0, -1, 1]))]
    it = inp.params.item("RULES")
    it.values = lines
    it.missing = False


def mutate_structure(rng, inp):
    return pl.mutate_records(rng, inp.params, [b"7", b"", b"* extra", b"1 2 3", b"ABC"],
                             [b" 9", b",9", b" , ", b" /", b" abc", b"\t-1", b" 2*5"])


# --- whole modes with their data ---------------------------------------------

def regenerate_files(rng, inp, learning_too=True):
    """Rewrites the sequence files for the current parameters (categories and
    distance-matrix records as the modes read them)."""
    for learning in ([True] if learning_too else []) + [False]:
        key = "LEARNFILE" if learning else "TESTFILE"
        name = inp.name(key)
        if not name:
            continue
        ctx = inp.seq_context(learning)
        old = sf.parse_any(inp.files.get(name, b""))
        count = max(len(old.seqs), 1)
        seqs = []
        for s in old.seqs or [None] * count:
            n = (sf.header_length(s.header) or 20) if s else rng.randint(10, 60)
            t = sf.random_sequence(rng, n, ctx["letin"], ctx["letout"], ctx["has_cats"], ctx["has_dm"],
                                   s.header[7:] if s else b"NEW")
            if s:
                t.letters = s.letters
                if ctx["has_cats"] and s.cats:
                    t.cats = s.cats
            seqs.append(t)
        inp.files[name] = sf.SequenceFile(seqs, []).to_bytes()


def mode_schedule(rng, inp):
    inp.set("MODE", rng.choice([1, 1, -1, 0, 2, -3]))
    inp.set("NORMAL", rng.choice([1, -1, 0]))
    inp.set("IPIECE", rng.choice([1, 2, 3, 4, 0, -1, max(inp.i("LEARNC"), 0) + 1]))
    inp.set("CYCLES", rng.randint(0, MAX_CYCLES))
    inp.set("LIMSEC", rng.choice([b"0", b"50", b"95.0", b"100", b"101", b"-1"]))
    inp.set("TESTFREQ", rng.choice([1, 2, 3, -1, -2, 9]))
    return "schedule MODE %d NORMAL %d" % (inp.i("MODE"), inp.i("NORMAL"))


def mode_distance(rng, inp):
    inp.set("IDIST", 1)
    for key in ("IDNA", "IREDUC", "IPRIM"):
        inp.set(key, 0)
    if inp.i("MODE") < 0:
        inp.set("MODE", 1)
    inp.set("ITMODE", rng.choice([1, 2]))
    inp.set("LIMDIST", rng.choice([b"0", b"50", b"95.0", b"100"]))
    inp.set("IEUP", rng.choice([-1, 0, 1]))
    inp.set("DMOUT", rng.choice([0, 1]))
    regenerate_files(rng, inp)
    return "distance-matrix mode"


def mode_dna(rng, inp):
    inp.set("IDNA", 1)
    inp.set("IDIST", 0)
    if rng.random() < 0.7:
        inp.set("NIALPH", 3)
        inp.set("LETIN", rng.choice([b"RYN", b"RY", b"RYNX", b"NYR"]))
    inp.set("LEARNC", min(max(inp.i("LEARNC"), 0), rng.randint(0, 5)))
    inp.set("TESTC", min(max(inp.i("TESTC"), 0), rng.randint(0, 3)))
    return "DNA recoding"


def mode_reduction(rng, inp):
    inp.set("IREDUC", rng.choice(list(range(1, 17)) + [0, 17, -1]))
    inp.set("ILEFT", rng.choice([0, 1, 2, 5, 10, 50, 51, 100, -1]))
    inp.set("IRIGHT", rng.choice([0, 1, 2, 5, 10, 50, 51, 100, -1]))
    letout = inp.letters("LETOUT", "NOALPH") or b"H"
    inp.set("LREDUC", bytes([rng.choice(letout + b"NMST-X")]))
    inp.set("IDIST", 0)
    # Residues the window reductions look for, and the categories that mark
    # exons (A...D), trimmed parts (E, f) and false sites (N, T).
    residues, cats = rng.random() < 0.5, rng.random() < 0.5
    for learning in (True, False):
        name, f = inp.seq_file(learning)
        if f:
            for s in f.seqs:
                if residues:
                    s.letters = [bytes(rng.choice(b"STNMA") if rng.random() < 0.3 else c for c in line)
                                 for line in s.letters]
                if cats:
                    s.cats = [bytes(rng.choice(b"ADEfNT" + letout) if rng.random() < 0.3 else c for c in line)
                              for line in s.cats]
            inp.files[name] = f.to_bytes()
    return "sequence reduction %d" % inp.i("IREDUC")


def pattern_file(rng, letin, lenpat):
    lines = [bytes([c]) + b" " + bytes(rng.choice(b"0123456789") for _ in range(lenpat)) for c in letin]
    return b"\n".join(lines) + b"\n"


def mode_patterns(rng, inp):
    nialph = max(inp.i("NIALPH", 4), 1)
    lenpat = rng.choice([1, 2, 3, 5, 10, 20, 40, 41, nialph])
    inp.set("LENPAT", lenpat)
    name = inp.name("PATTERNFILE")
    if not name or rng.random() < 0.2:
        name = "pattern.dat"
        inp.set("PATTERNFILE", name)
    inp.files[name] = pattern_file(rng, inp.letters("LETIN", "NIALPH") or b"ACDE", min(lenpat, 40))
    return "pattern coding LENPAT %d" % lenpat


def mutate_pattern_file(rng, inp):
    name = inp.name("PATTERNFILE")
    if not name or name not in inp.files:
        return mode_patterns(rng, inp)
    lines, final = pl.split_lines(inp.files[name])
    op = rng.randrange(7)
    if op == 0:
        lines = lines[:rng.randrange(len(lines) + 1)]
    elif op == 1 and lines:
        k = rng.randrange(len(lines))
        lines[k] = sf.garble_line(rng, lines[k])
    elif op == 2 and lines:
        k = rng.randrange(len(lines))
        lines[k] = lines[k][:rng.randrange(len(lines[k]) + 1)]
    elif op == 3 and lines:
        k = rng.randrange(len(lines))
        lines[k] = lines[k] + b"9" * rng.randint(1, 50)
    elif op == 4:
        lines.append(rng.choice([b"Z 111", b"", b"A 999", b"garbage"]))
    elif op == 5 and lines:
        k = rng.randrange(len(lines))
        lines[k] = rng.choice([b"A 1.5", b"A -1", b"A  ", b"A*****", b"AA111", b"\t 12", b"A 1e", b"A +1"])
    else:
        del inp.files[name]
        return "pattern file missing"
    inp.files[name] = b"\n".join(lines) + (b"\n" if final and lines else b"")
    return "pattern file changed"


def mode_read_weights(rng, inp):
    """IVIRGN < 0 with a synapse file that fits the network, sometimes then mutated."""
    inp.set("IVIRGN", rng.choice([-1, -1, -5, pl.INT32_MIN]))
    sizes = inp.sizes()
    name = inp.name("SYNFILE")
    if not name:
        name = "syn.dat"
        inp.set("SYNFILE", name)
    if sizes is None or sizes[1] > 40000:
        inp.files.setdefault(name, b"")
        return "weights read from the file (sizes refused)"
    cells, nsyn = sizes
    epoch = rng.choice([0, 1, 17, INT32_MAX - 4, INT32_MAX - 3, INT32_MAX - 1, INT32_MAX, -1, -5])
    nweights = nsyn + (202 if inp.i("IDIST") > 0 else 0)
    data = synapse_file.make(b"FUZZ WEIGHTS", cells, epoch, nweights, rng,
                             scale=rng.choice([0.5, 5.0, 1e6, 1e7]),
                             epoch_format=b"%8d :ILEARN        5 :NWSIZE        0 :ICOVER ")
    inp.files[name] = data
    return "weights read from the file, epoch %d" % epoch


def mode_network(rng, inp):
    mnws = LIMITS[inp.program][0]
    nwsize = rng.choice([1, 2, 3, 4, 5, 7, 13, 17, mnws - 1, mnws, mnws + 1, 0, -1, rng.randint(1, mnws)])
    n2 = rng.choice([0, 1, 2, 5, 10, 30, 100, 101])
    n3 = rng.choice([0] * 9 + [1])
    n4 = rng.choice([0] * 19 + [1])
    inp.set("NWSIZE", nwsize)
    inp.set("N2HID", n2)
    inp.set("N3HID", n3)
    inp.set("N4HID", n4)
    nl = 2 + (n2 != 0) + (n3 != 0) + (n4 != 0)
    inp.set("NLAYER", nl if rng.random() < 0.8 else rng.choice([nl - 1, nl + 1, 1, 6]))
    icover = rng.choice([0, 0, 0, 1, 2, 3, nwsize, nwsize + 1, -1])
    inp.set("ICOVER", icover)
    if icover > 0 and rng.random() < 0.8:
        inp.set("N2HID", nwsize - icover + 1)
    holel = rng.choice([0, 0, 1, 2, nwsize, nwsize + 1, -1])
    inp.set("IHOLEL", holel)
    inp.set("IHOLER", rng.choice([0, holel, holel + 1, holel - 1, nwsize, nwsize + 1]))
    return "network window %d hidden %d/%d/%d" % (nwsize, n2, n3, n4)


def mode_outputs(rng, inp):
    for key in OUTPUT_FLAGS:
        if rng.random() < 0.6:
            inp.set(key, rng.choice([0, 1, 1, 2, -1]))
    inp.set("WINACT", rng.choice([0, 1, 2, 3]))
    inp.set("DUMPFREQ", rng.choice([1, -1, 0, 2, INT32_MAX, pl.INT32_MIN]))
    inp.set("HISTFREQ", rng.choice([1, -1, 2, pl.INT32_MIN]))
    if rng.random() < 0.5:
        inp.set("IFULL", -1)
    return "output options"


def mode_existing_output(rng, inp):
    """An output file that exists before the run: the run must not touch it."""
    key, flag = rng.choice([("LEVELSFILE", "WRITELEVELS"), ("ASSIGNFILE", "WRITEASSIGN"),
                            ("SUBSEQFILE", "WRITESUBSEQ")])
    name = inp.name(key)
    if not name:
        name = key.lower() + ".old"
        inp.set(key, name)
    inp.files[name] = b"left by an earlier run\n"
    inp.set(flag, rng.choice([1, 1, 0]))
    inp.set("MODE", 1)
    return "%s exists before the run" % name


def mode_alphabets(rng, inp):
    nialph = rng.choice([1, 2, 4, 20, 21, 22, 0, -1])
    noalph = rng.choice([1, 2, 3, 4, 21, 22, 0])
    inp.set("NIALPH", nialph)
    inp.set("LETIN", alphabet_text(rng, max(nialph, 0), AMINO))
    inp.set("NOALPH", noalph)
    inp.set("LETOUT", alphabet_text(rng, max(noalph, 0), CATEGORIES))
    inp.set("IRPEAT", b" ".join(str(rng.choice([1, 1, 2, 3, 0])).encode() for _ in range(max(noalph, 1))))
    if rng.random() < 0.5:
        regenerate_files(rng, inp)
    return "alphabets %d/%d" % (nialph, noalph)


def mode_cells(rng, inp):
    inp.set("LENPOS", rng.choice([0, 1, 2, 5, -1, INT32_MAX]))
    inp.set("LSIZE", rng.choice([0, 1, -1]))
    inp.set("MAXLEN", rng.choice([0, 1, 100, -1, pl.INT32_MIN]))
    inp.set("LCOMPO", rng.choice([0, 1]))
    return "position, size and composition cells"


def mode_counts(rng, inp):
    nl = len(inp.seq_file(True)[1].seqs) if inp.seq_file(True)[1] else 2
    nt = len(inp.seq_file(False)[1].seqs) if inp.seq_file(False)[1] else 1
    inp.set("LEARNC", rng.choice([0, 1, nl - 1, nl, nl + 1, 2000, 2001, -1]))
    inp.set("TESTC", rng.choice([0, 1, nt - 1, nt, nt + 1, 2000, -1]))
    inp.set("LSKIP", rng.choice([0, 0, 1, nl - 1, nl, -1, INT32_MAX]))
    inp.set("ITSKIP", rng.choice([0, 0, 1, nt - 1, nt, -1, INT32_MAX]))
    return "sequence counts"


def mode_test_input(rng, inp):
    inp.set("ITMODE", rng.choice([0, 1, 2, 3, -1]))
    regenerate_files(rng, inp, learning_too=False)
    return "test input mode %d" % inp.i("ITMODE")


def mode_evaluation(rng, inp):
    inp.set("MEVAL", rng.choice([1, 2, 3, 0, 4, -1]))
    inp.set("EVAL", rng.choice(values.EDGE_REALS))
    inp.set("IFULL", rng.choice([-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, pl.INT32_MIN, INT32_MAX]))
    inp.set("IPRIM", rng.choice([1, 0, -1]))
    return "evaluation MEVAL %d IFULL %d" % (inp.i("MEVAL"), inp.i("IFULL"))


def mode_training(rng, inp):
    for key in ("ETA", "ALPHA", "BPLIMIT", "SYNFAC", "CUTOFF", "SATMIN", "SATMAX", "OFFNUM", "ONNUM"):
        if rng.random() < 0.3:
            inp.set(key, rng.choice([b"0", b"0.0", b"0.05", b"0.5", b"1", b"-1", b"1e-30", b"1e30", b"nan",
                                     b"3.4e38"]))
    inp.set("ETA", rng.choice([b"0.05", b"1", b"-1", b"1e30", b"3.4e38", b"1e39", b"-1e39", b"0"]))
    inp.set("ICETA", rng.choice([0, 1, -1]))
    inp.set("RANDOMIZE", rng.choice([0, 1, -1]))
    inp.set("IEUP", rng.choice([-1, 0, 1]))
    inp.set("SEED", rng.choice([0, 1, -1, 4711, INT32_MAX, pl.INT32_MIN]))
    return "training parameters"


def mode_limits(rng, inp):
    """A sequence of the build's most letters (or a third of them, recoded),
    tested with every window a centre and the outputs on."""
    learning = rng.random() < 0.5
    name, f = inp.seq_file(learning)
    if f is None or not f.seqs:
        return None
    skip = max(inp.i("LSKIP" if learning else "ITSKIP"), 0)
    count = max(inp.i("LEARNC" if learning else "TESTC"), 1)
    k = min(skip + rng.randrange(count), len(f.seqs) - 1)
    maxlet = LIMITS[inp.program][1]
    n = rng.choice([maxlet, maxlet, maxlet - 1, maxlet // 3])
    ctx = inp.seq_context(learning)
    f.seqs[k] = sf.resize(rng, f.seqs[k], n, ctx["letin"], ctx["letout"], ctx["has_cats"], ctx["has_dm"])
    inp.files[name] = f.to_bytes()
    if n == maxlet // 3 and rng.random() < 0.5:  # the recoded store holds this one sequence
        inp.set("IDNA", 1)
        inp.set("LEARNC" if learning else "TESTC", 1)
        inp.set("TESTC" if learning else "LEARNC", 0)
        inp.set("LSKIP" if learning else "ITSKIP", k)
    inp.set("MODE", 1)
    inp.set("NORMAL", 1)
    inp.set("CYCLES", rng.choice([0, 0, 1]))
    inp.set("IFULL", rng.choice([-1, -1, 1, -3]))
    for key in OUTPUT_FLAGS:
        if rng.random() < 0.5:
            inp.set(key, rng.choice([1, 1, 2]))
    return "sequence %d of %s at %d letters" % (k + 1, name, n)


def mode_many_sequences(rng, inp):
    """As many sequences as the store takes (or one more), or as many letters
    in all, on a small network."""
    ncodes, maxdat = 2000, 200000
    more = rng.choice([0, 0, 1])
    if rng.random() < 0.5:
        nl = rng.randint(0, ncodes)
        nt, length = ncodes - nl + more, rng.choice([1, 2, 3])
        lengths = {True: [length] * nl, False: [length] * nt}
    else:  # 4000 letters at most in each, the build's smallest MAXLET
        lengths = {True: [4000] * 49 + [3999], False: [1 + more]}
        if rng.random() < 0.5:
            lengths = {True: lengths[True] + lengths[False], False: []}
        nl, nt = len(lengths[True]), len(lengths[False])
    inp.set("NWSIZE", rng.choice([1, 3]))
    inp.set("N2HID", 1)
    inp.set("NLAYER", 3)
    inp.set("ICOVER", 0)
    inp.set("IHOLEL", 0)
    inp.set("IHOLER", 0)
    inp.set("LEARNC", nl)
    inp.set("TESTC", nt)
    inp.set("LSKIP", 0)
    inp.set("ITSKIP", 0)
    inp.set("MODE", rng.choice([1, 0]))
    inp.set("NORMAL", 1)
    inp.set("CYCLES", 0)
    inp.set("IDNA", 0)
    for learning in (True, False):
        name = inp.name("LEARNFILE" if learning else "TESTFILE")
        if not name:
            continue
        ctx = inp.seq_context(learning)
        seqs = [sf.random_sequence(rng, n, ctx["letin"], ctx["letout"], ctx["has_cats"], ctx["has_dm"], b"S%d" % k)
                for k, n in enumerate(lengths[learning] or [1])]
        inp.files[name] = sf.SequenceFile(seqs, []).to_bytes()
    total = sum(lengths[True]) + sum(lengths[False])
    return "%d + %d sequences, %d letters (the store takes %d and %d)" % (nl, nt, total, ncodes, maxdat)


def mode_wide_window(rng, inp):
    """The build's widest window (or one narrower, even), with pattern coding or receptive fields."""
    mnws, _, mnsyn = LIMITS[inp.program]
    nwsize = rng.choice([mnws, mnws - 1])
    inp.set("NWSIZE", nwsize)
    inp.set("NLAYER", 3)
    inp.set("IHOLEL", 0)
    inp.set("IHOLER", 0)
    if rng.random() < 0.5:
        nialph = max(inp.i("NIALPH", 4), 1)
        lenpat = rng.choice([40, nialph, 1])
        inp.set("LENPAT", lenpat)
        inp.set("ICOVER", 0)
        inp.set("N2HID", max(1, min(100, mnsyn // (lenpat * nwsize + 1) - 1)))
        name = inp.name("PATTERNFILE") or "pattern.dat"
        inp.set("PATTERNFILE", name)
        inp.files[name] = pattern_file(rng, inp.letters("LETIN", "NIALPH") or b"ACDE", lenpat)
        return "window %d, patterns of %d" % (nwsize, lenpat)
    icover = rng.choice([1, 2, nwsize // 2, nwsize])
    inp.set("LENPAT", 0)
    inp.set("ICOVER", icover)
    inp.set("N2HID", min(nwsize - icover + 1, 100))
    return "window %d, receptive fields of %d" % (nwsize, icover)


MODES = [mode_limits, mode_many_sequences, mode_wide_window, mode_schedule, mode_distance, mode_dna,
         mode_reduction, mode_patterns, mode_read_weights, mode_network, mode_outputs, mode_existing_output,
         mode_alphabets, mode_cells, mode_counts, mode_test_input, mode_evaluation, mode_training]


def mutate_sequences(rng, inp):
    learning = rng.random() < 0.6
    name, f = inp.seq_file(learning)
    if f is None:
        name, f = inp.seq_file(not learning)
        learning = not learning
    if f is None:
        return None
    note = sf.mutate(rng, f, inp.seq_context(learning))
    inp.files[name] = f.to_bytes()
    return "%s: %s" % (name, note)


def mutate_once(rng, inp):
    r = rng.random()
    if r < 0.26:
        return mutate_item(rng, inp)
    if r < 0.34:
        return mutate_structure(rng, inp)
    if r < 0.66:
        return rng.choice(MODES)(rng, inp)
    if r < 0.88:
        return mutate_sequences(rng, inp)
    if r < 0.92:
        return mutate_pattern_file(rng, inp)
    if r < 0.98:
        return synapse_file.mutate_named(rng, inp, mode_read_weights)
    inp.program = rng.choice(BUILDS)
    return "build %s" % inp.program


# --- keeping a run short ------------------------------------------------------

BUDGET = 1.2e9  # letters x weights x passes: about a second in the sanitizer build


def settle(rng, inp):
    """Clamps the epoch counts and repeats; False when the run would still be long."""
    cycles = inp.i("CYCLES", 0)
    if MAX_CYCLES < cycles < INT32_MAX:
        inp.set("CYCLES", rng.randint(0, MAX_CYCLES))
    learnc = inp.i("LEARNC", 0)
    if 4 < inp.i("IPIECE", 0) <= learnc:
        inp.set("IPIECE", rng.randint(1, 4))
    it = inp.params.item("IRPEAT")
    if not it.missing and it.values:
        fixed = []
        for line in it.values:
            parts = line.split(b" ")
            for k, p in enumerate(parts):
                ok, v = pl.list_int(p)
                if ok and v is not None and v > 3:
                    parts[k] = str(rng.randint(1, 3)).encode()
                elif b"*" in p:
                    parts[k] = b"1"
            fixed.append(b" ".join(parts))
        it.values = fixed
    if inp.i("MODE") < 0 and abs(inp.i("TESTFREQ", 1)) > 9:
        inp.set("TESTFREQ", rng.choice([1, 3, 9]))
    return cost(inp) <= BUDGET


def cost(inp):
    sizes = inp.sizes()
    if sizes is None or inp.i("MODE") == 0 or inp.i("NORMAL") == 0:
        return 0
    nsyn = sizes[1]
    letters = {}
    for learning in (True, False):
        name = inp.name("LEARNFILE" if learning else "TESTFILE")
        letters[learning] = len(inp.files.get(name, b"")) if name else 0
    dna = 3 if inp.i("IDNA") > 0 else 1
    cycles = max(0, min(inp.i("CYCLES"), MAX_CYCLES))
    it = inp.params.item("IRPEAT")
    repeat = 1
    if it.values:
        for token in b" ".join(it.values).split():
            ok, v = pl.list_int(token)
            if ok and v:
                repeat = max(repeat, min(v, 3))
    train = 2 + 2 * repeat
    learn, test = letters[True] * dna, letters[False] * dna
    if inp.i("MODE") < 0:
        extra = max(inp.i("TESTFREQ", 1), 0) // 3
        return nsyn * (learn * (cycles + extra + 2) * train + max(inp.i("LEARNC"), 1) * test)
    passes = 2 + cycles * (train + 1)
    if inp.i("NORMAL") < 0:
        passes *= max(1, min(inp.i("IPIECE", 1), 4))
    return nsyn * (learn + test) * passes


def quiet(inp):
    """A run that only prints the header and the checks."""
    inp.set("MODE", 0)
    inp.set("CYCLES", 0)
