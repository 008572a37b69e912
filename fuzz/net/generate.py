"""A new input from a parent: structural mutations of the program's own kind,
now and then byte-level ones on top, then the clamps that keep a run short and
the guard that keeps every file name inside the run's folder."""
import re

import byte_mutate
import ormisk_mutate
import param_layout as pl
import veldra_mutate
from cases import Case

MODULES = {"veldra": veldra_mutate, "ormisk": ormisk_mutate}
TABLES = {"veldra": pl.VELDRA_TABLE, "ormisk": pl.ORMISK_TABLE}


def mutate(target, parent, rng):
    """(child case, notes). A child that would still train for long after the
    clamps is made again; after a few tries it only reads and checks."""
    mod = MODULES[target]
    for _ in range(8):
        inp = mod.Input(parent)
        notes = []
        if target == "veldra" and rng.random() < 0.3:
            inp.program = rng.choice(veldra_mutate.BUILDS)
        for _ in range(1 + min(int(rng.expovariate(0.7)), 5)):
            note = mod.mutate_once(rng, inp)
            if note:
                notes.append(note)
        stdin = inp.params.to_bytes()
        if rng.random() < 0.15:
            names = ["<stdin>"] + sorted(inp.files)
            for _ in range(rng.randint(1, 3)):
                which = rng.choice(names)
                if which == "<stdin>":
                    stdin, note = byte_mutate.mutate(rng, stdin)
                else:
                    inp.files[which], note = byte_mutate.mutate(rng, inp.files[which])
                notes.append("%s: %s" % (which, note))
        inp.params = pl.parse(stdin, TABLES[target])
        if mod.settle(rng, inp):
            break
    else:
        mod.quiet(inp)
        notes.append("made quiet: too long a run")
    return Case(inp.program, inside_folder(inp.params.to_bytes()), inp.files, parent.origin), notes


_NUMBERS = re.compile(rb"[0-9+\-.,*eEdD/ \t]*")


def inside_folder(stdin):
    """Keeps every name the program could take from the parameter file inside
    its working folder: a '/' stays only in records that read as numbers (a
    slash ends a list there), never at the start or as a step up."""
    out = []
    for line in stdin.split(b"\n"):
        if b"/" in line:
            stripped = line.strip(b" \t")
            numeric = _NUMBERS.fullmatch(line) and b".." not in line and \
                (stripped == b"/" or not stripped.startswith(b"/"))
            if not numeric:
                line = line.replace(b"/", b"_")
        out.append(line)
    return b"\n".join(out)


def file_names(target, case):
    """The names the run takes from its parameter file, as the program reads them."""
    params = pl.parse(case.stdin, TABLES[target])
    width = MODULES[target].Input.NAME_WIDTH
    keys = {"synapse": "SYNFILE", "levels": "LEVELSFILE", "assignment": "ASSIGNFILE",
            "subsequence": "SUBSEQFILE"}
    names = {}
    for role, key in keys.items():
        try:
            names[role] = params.text_value(key, width)
        except KeyError:
            pass
    return names
