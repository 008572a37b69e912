"""Mutations of ORMISK's inputs by their structure: the run-parameter items,
the numeric and sequence example files and the synapse file, and combinations
that switch the example kind or the network with data to match."""
import param_layout as pl
import synapse_file
import values
from mutable_input import MutableInput
from param_layout import INT32_MAX, INT32_MIN

AMINO = b"ACDEFGHIKLMNPQRSTVWY"
MAX_CYCLES = 3


class Input(MutableInput):
    NAME_WIDTH = 1024  # texts are read as A1024

    def __init__(self, case):
        super().__init__("ORMISK", case.stdin, pl.ORMISK_TABLE, case.files)

    def sizes(self):
        """Cells per layer and weights, or None where the check refuses them."""
        nin, nh1, nh2, nout = (self.i(k) for k in ("NIN", "NH1", "NH2", "NOUT"))
        if not (0 <= nin <= 400 and 0 <= nh1 <= 2000 and 0 <= nh2 <= 2000 and 0 <= nout <= 10):
            return None
        if nh2 > 0 and nh1 == 0:
            return None
        cells = [nin] + [c for c in (nh1, nh2) if c] + [nout]
        nsyn = sum((cells[k - 1] + 1) * cells[k] for k in range(1, len(cells)))
        return (cells, nsyn) if nsyn <= 421310 and sum(cells) <= 2310 else None


def number_text(rng, x):
    return rng.choice([b"%.3f", b"%g", b"%.6e", b"%.1f"]) % x


def numeric_example(rng, nin, nout):
    vals = [number_text(rng, rng.uniform(-3, 3)) for _ in range(nin)]
    vals += [number_text(rng, rng.uniform(0, 1)) for _ in range(nout)]
    return b" ".join(vals)


def sequence_example(rng):
    return bytes(rng.choice(AMINO) for _ in range(10)) + b" " + b"%.8f" % rng.random()


def write_examples(rng, inp, count_key, file_key, most=300):
    name = inp.name(file_key)
    if not name:
        return
    n = max(0, min(inp.i(count_key), most)) + inp.i("SKIPLEARN" if file_key == "LEARNFILE" else "SKIPTEST") % 7
    if inp.i("USESEQ") > 0:
        lines = [sequence_example(rng) for _ in range(max(n, 1))]
    else:
        nin, nout = max(inp.i("NIN"), 0), max(inp.i("NOUT"), 0)
        lines = [numeric_example(rng, min(nin, 400), min(nout, 10)) for _ in range(max(n, 1))]
    inp.files[name] = b"\n".join(lines) + b"\n"


# --- single items -------------------------------------------------------------

LONG_NAMES = [b"n" * 254, b"n" * 255, b"n" * 256, b"n" * 300, b"n" * 1023, b"n" * 1024, b"n" * 1025, b"n" * 2000,
              b" " * 300 + b"syn.dat", b"syn.dat" + b" " * 1000]


def mutate_item(rng, inp):
    it = rng.choice(inp.params.items)
    key, kind = it.key, it.kind
    if kind == pl.INT:
        inp.set(key, values.int_value(rng, inp.i(key, None)))
    elif kind == pl.REAL:
        inp.set(key, values.real_value(rng))
    elif rng.random() < 0.3:
        inp.set(key, rng.choice(LONG_NAMES))
    else:
        inp.set(key, values.text_value(rng, [n.encode("latin-1") for n in inp.files]))
    return "item %s" % key


def mutate_structure(rng, inp):
    return pl.mutate_records(rng, inp.params, [b"7", b"", b"abc", b"1 2"],
                             [b" 9", b",9", b" /", b" abc", b"\t-1"])


# --- whole modes with their data ---------------------------------------------

def mode_examples(rng, inp):
    """Sequence or numeric examples, with files to match."""
    useseq = rng.choice([-1, -1, 1, 5, 10, 11, 0, INT32_MAX])
    inp.set("USESEQ", useseq)
    if useseq > 0:
        inp.set("NIN", rng.choice([20 * min(useseq, 10), 200, 20, 0, 400]))
    write_examples(rng, inp, "LEARNC", "LEARNFILE")
    write_examples(rng, inp, "TESTC", "TESTFILE")
    return "examples USE SEQUENCE INPUT %d" % useseq


def mode_network(rng, inp):
    inp.set("NIN", rng.choice([0, 1, 2, 5, 20, 400, 401, -1]))
    inp.set("NH1", rng.choice([0, 1, 3, 10, 100, 2000, 2001]))
    inp.set("NH2", rng.choice([0, 0, 1, 5, 2000]))
    inp.set("NOUT", rng.choice([0, 1, 1, 2, 3, 3, 10, 11]))
    if rng.random() < 0.7:
        write_examples(rng, inp, "LEARNC", "LEARNFILE")
        write_examples(rng, inp, "TESTC", "TESTFILE")
    return "network %d/%d/%d/%d" % tuple(inp.i(k) for k in ("NIN", "NH1", "NH2", "NOUT"))


def mode_counts(rng, inp):
    def lines(key):
        n = inp.name(key)
        return len(inp.files.get(n, b"").splitlines()) if n else 0
    nl, nt = lines("LEARNFILE"), lines("TESTFILE")
    inp.set("LEARNC", rng.choice([0, 1, nl - 1, nl, nl + 1, 90000, 90001, -1, INT32_MAX]))
    inp.set("TESTC", rng.choice([0, 1, nt - 1, nt, nt + 1, 90000, -1, INT32_MAX]))
    inp.set("SKIPLEARN", rng.choice([0, 0, 1, nl, -1, INT32_MAX]))
    inp.set("SKIPTEST", rng.choice([0, 0, 1, nt, -1, INT32_MAX]))
    return "example counts"


def mode_read_weights(rng, inp):
    inp.set("IVIRGN", rng.choice([-1, -1, INT32_MIN]))
    name = inp.name("SYNFILE")
    if not name:
        name = "syn.dat"
        inp.set("SYNFILE", name)
    sizes = inp.sizes()
    if sizes is None or sizes[1] > 40000:
        inp.files.setdefault(name, b"")
        return "weights read from the file (sizes refused)"
    cells, nsyn = sizes
    epoch = rng.choice([0, 1, 17, INT32_MAX, -1])
    inp.files[name] = synapse_file.make(b"FUZZ WEIGHTS", cells, epoch, nsyn, rng,
                                        scale=rng.choice([0.5, 5.0, 1e6, 1e7]), epoch_format=b"%8d   :ILEARN")
    return "weights read from the file"


def mode_report(rng, inp):
    inp.set("CCBEST", rng.choice([1, -1, 0]))
    inp.set("DUMPFREQ", rng.choice([1, 2, -1, 0, INT32_MAX, INT32_MIN]))
    inp.set("SINGLE", rng.choice([0, 1, 2, 3, -1]))
    inp.set("NOUT", rng.choice([1, 3, inp.i("NOUT")]))
    inp.set("ONNUM", rng.choice([b"0.5", b"0", b"1", b"-1", b"nan"]))
    return "report options"


def mode_training(rng, inp):
    inp.set("ICETA", rng.choice([0, 1, -1]))
    inp.set("NBIN", rng.choice([0, 1, 10, 20, 21, -1, INT32_MAX]))
    inp.set("RANDOMIZE", rng.choice([1, 0, -1]))
    inp.set("EPOCHUPDATE", rng.choice([-1, 0, 1]))
    inp.set("LOGERR", rng.choice([0, 1, -1]))
    inp.set("TESTFREQ", rng.choice([1, 2, -1, 0, INT32_MAX, INT32_MIN]))
    for key in ("ETA", "SYNFAC", "CUTOFF", "BPLIMIT", "OFFNUM"):
        if rng.random() < 0.3:
            inp.set(key, rng.choice(values.EDGE_REALS))
    return "training parameters"


def mode_limits(rng, inp):
    """A network at the weight or cell limit on a few examples, or the most
    examples on a small network; every value printed."""
    inp.set("CYCLES", rng.choice([0, 1]))
    inp.set("SINGLE", rng.choice([0, 1, 2]))
    if rng.random() < 0.6:
        nin, nout = rng.choice([400, 399, 200]), rng.choice([10, 9, 3, 1])
        if rng.random() < 0.5:  # one hidden layer: the most weights, or one more
            nh1, nh2 = (421310 - nout) // (nin + 1 + nout) + rng.choice([0, 0, 1]), 0
        else:  # two: the most cells, or one more
            nh1 = rng.randint(1, 2310 - nin - nout - 1)
            nh2 = 2310 - nin - nout - nh1 + rng.choice([0, 0, 1])
        for key, v in (("NIN", nin), ("NH1", nh1), ("NH2", nh2), ("NOUT", nout), ("LEARNC", 2), ("TESTC", 1)):
            inp.set(key, v)
        inp.set("USESEQ", 10 if nin == 200 and rng.random() < 0.5 else -1)
    else:
        for key, v in (("NIN", 1), ("NH1", 0), ("NH2", 0), ("NOUT", 1), ("USESEQ", -1)):
            inp.set(key, v)
        learnc = rng.choice([89999, 90000, 45000])
        inp.set("LEARNC", learnc)
        inp.set("TESTC", 90000 - learnc + rng.choice([0, 0, 1]))
    for key in ("SKIPLEARN", "SKIPTEST"):
        inp.set(key, 0)
    write_examples(rng, inp, "LEARNC", "LEARNFILE", most=90000)
    write_examples(rng, inp, "TESTC", "TESTFILE", most=90000)
    return "limits: network %d/%d/%d/%d, %d+%d examples" % tuple(
        inp.i(k) for k in ("NIN", "NH1", "NH2", "NOUT", "LEARNC", "TESTC"))


MODES = [mode_limits, mode_examples, mode_network, mode_counts, mode_read_weights, mode_report, mode_training]


# --- the example files --------------------------------------------------------

BAD_NUMBERS = [b"abc", b"1.2.3", b"1e", b"", b"-", b"nan", b"inf", b"1e39", b"-1e39", b"1e-50", b"3*0.5", b"2*", b"/",
               b",", b",,", b"1,2", b"'x'", b"1d0", b"\x00", b"\t", b"1" * 100, b"0x1", b"1/2", b"*"]
BAD_TARGETS = [b"", b"  ", b"abc", b"1.2.3", b"12345678901", b"-1", b"1e5", b"nan", b".", b"1,5", b"\t0.5", b"-"]


def mutate_examples(rng, inp):
    key = rng.choice(["LEARNFILE", "TESTFILE"])
    name = inp.name(key)
    if not name or name not in inp.files:
        return None
    lines, final = pl.split_lines(inp.files[name])
    if not lines:
        lines = [b""]
    k = rng.randrange(len(lines))
    op = rng.randrange(10)
    if op == 0:  # fewer values on a record
        parts = lines[k].split()
        lines[k] = b" ".join(parts[:rng.randrange(len(parts) + 1)])
    elif op == 1:  # more
        lines[k] = lines[k] + b" " + b" ".join(rng.choice([b"1", b"0.5", b"-2"]) for _ in range(rng.randint(1, 5)))
    elif op == 2:  # a bad number
        parts = lines[k].split(b" ") or [b""]
        parts[rng.randrange(len(parts))] = rng.choice(BAD_NUMBERS)
        lines[k] = b" ".join(parts)
    elif op == 3:  # a sequence example's letters or target
        line = bytearray(lines[k].ljust(21))
        if rng.random() < 0.5:
            line[rng.randrange(10)] = rng.choice(b"acXBZJOU-* 0\t\x00\xff")
            lines[k] = bytes(line)
        else:
            lines[k] = bytes(line[:11]) + rng.choice(BAD_TARGETS)
    elif op == 4:
        lines[k] = lines[k][:rng.randrange(len(lines[k]) + 1)]
    elif op == 5:
        lines = lines[:k]
    elif op == 6:
        lines.insert(k, rng.choice([b"", b"   ", lines[k]]))
    elif op == 7:
        del lines[k]
    elif op == 8:
        lines[k] = rng.choice([b"\t".join(lines[k].split()), b",".join(lines[k].split()), lines[k] + b"\r"])
    else:
        lines = []
    inp.files[name] = b"\n".join(lines) + (b"\n" if final and lines else b"")
    return "%s changed" % name


def mutate_once(rng, inp):
    r = rng.random()
    if r < 0.32:
        return mutate_item(rng, inp)
    if r < 0.42:
        return mutate_structure(rng, inp)
    if r < 0.66:
        return rng.choice(MODES)(rng, inp)
    if r < 0.9:
        return mutate_examples(rng, inp)
    return synapse_file.mutate_named(rng, inp, mode_read_weights)


# --- keeping a run short ------------------------------------------------------

BUDGET = 1.2e9


def settle(rng, inp):
    if inp.i("CYCLES", 0) > MAX_CYCLES:
        inp.set("CYCLES", rng.randint(0, MAX_CYCLES))
    if inp.i("IRPEAT", 0) > 3:
        inp.set("IRPEAT", rng.randint(1, 3))
    return cost(inp) <= BUDGET


def cost(inp):
    sizes = inp.sizes()
    if sizes is None:
        return 0
    examples = 0
    for key in ("LEARNFILE", "TESTFILE"):
        name = inp.name(key)
        examples += len(inp.files.get(name, b"").splitlines()) if name else 0
    cycles = max(0, min(inp.i("CYCLES"), MAX_CYCLES))
    repeat = max(1, min(inp.i("IRPEAT"), 3))
    return sizes[1] * examples * (2 + cycles * (1 + 3 * repeat))


def quiet(inp):
    inp.set("CYCLES", 0)
    inp.set("LEARNC", 0)
