"""Synapse files of both programs: a title record, one record per layer with
its cells, the epoch count, then the weights five to a record. Each layer
count and the epoch count is a read of its own (the rest of its record is
passed over); the weights are one list-directed read across records."""
import values
from param_layout import split_lines
from f2c_numbers import F  # testing/, on the path param_layout sets

ASTERISKS = b"*" * 13


def weight_text(w):
    """A weight as the programs' dumps write it: F13.5."""
    return F(w, 13, 5).encode()


def make(title, cells, epoch, nweights, rng, scale=0.5, epoch_format=b"%8d :ILEARN"):
    lines = [title]
    lines += [b"%8d  LAYER: %3d" % (c, l) for l, c in enumerate(cells, 1)]
    lines.append(epoch_format % epoch)
    ws = [weight_text(rng.uniform(-scale, scale)) for _ in range(nweights)]
    lines += [b"".join(ws[i:i + 5]) for i in range(0, len(ws), 5)]
    return b"\n".join(lines) + b"\n"


ODD_WEIGHTS = [ASTERISKS, b"1e7", b"-1e6", b"1e38", b"3.5e38", b"-1e39", b"nan", b"inf", b"-inf", b"abc", b"1.2.3",
               b"", b",", b"/", b"3*0.5", b"2*", b"1e", b"--1", b"9999999.99999", b"0.1d0", b"\x00", b"'x'",
               b"1" * 60, b"-.", b"+"]


def mutate(rng, data, nlayers):
    """One change to a synapse file of nlayers layers."""
    lines, final = split_lines(data)
    if not lines:
        return rng.choice([b"\n", b"title only\n", b"x\n1\n"]), "empty synapse file filled"
    first_weight = min(len(lines), 1 + nlayers + 1)
    op = rng.randrange(12)
    note = None
    if op == 0:  # cut short
        cut = rng.randrange(len(lines))
        lines = lines[:cut]
        if lines and rng.random() < 0.5:
            lines[-1] = lines[-1][:rng.randrange(len(lines[-1]) + 1)]
        note = "cut after %d records" % cut
    elif op == 1 and nlayers:  # a layer size
        k = 1 + rng.randrange(min(nlayers, len(lines) - 1)) if len(lines) > 1 else 0
        if k:
            v = rng.choice([0, -1, 1, 2, 3, 999999, 2**31 - 1]) if rng.random() < 0.5 else None
            lines[k] = (b"%8d  LAYER: %3d" % (v, k)) if v is not None else values.int_value(rng)
            note = "layer %d record changed" % k
    elif op == 2 and len(lines) > nlayers + 1:  # the epoch count
        v = rng.choice([b"2147483647", b"2147483646", b"2147483644", b"2147483643", b"-1", b"-2147483648",
                        b"0", b"abc", b"", b"1.5", b"99999999999", b"1 :ILEARN 2", b"*", b"/"])
        lines[nlayers + 1] = v
        note = "epoch count %r" % v
    elif op == 3 and len(lines) > first_weight:  # a weight
        k = rng.randrange(first_weight, len(lines))
        parts = lines[k].split()
        if parts:
            parts[rng.randrange(len(parts))] = rng.choice(ODD_WEIGHTS)
        lines[k] = b" ".join(parts)
        note = "odd weight"
    elif op == 4:  # values added
        lines.append(rng.choice([b"   1.00000", b"garbage", b"", b"1 2 3 4 5 6 7"]))
        note = "record added at the end"
    elif op == 5 and len(lines) > 1:
        del lines[rng.randrange(len(lines))]
        note = "a record removed"
    elif op == 6:
        lines.insert(rng.randrange(len(lines) + 1), rng.choice([b"", b"   ", b"\t"]))
        note = "blank record inserted"
    elif op == 7:
        del lines[0]
        note = "title record removed"
    elif op == 8 and len(lines) > first_weight:  # every weight huge
        for k in range(first_weight, len(lines)):
            lines[k] = b"".join(weight_text(rng.choice([1e7, -1e6, 3e38, 1e-40])) for _ in range(5))
        note = "huge weights"
    elif op == 9:
        lines[0] = rng.choice([b"", b"x" * 2000, b"\xff\x00", b"1 2 3"])
        note = "title changed"
    elif op == 10 and len(lines) > first_weight:  # one weight per record instead of five
        ws = b" ".join(lines[first_weight:]).split()
        lines = lines[:first_weight] + ws
        note = "one weight per record"
    else:
        k = rng.randrange(len(lines))
        lines.insert(k, lines[k])
        note = "a record doubled"
    out = b"\n".join(lines) + (b"\n" if final and lines else b"")
    return out, note


def mutate_named(rng, inp, read_weights):
    """One change to the synapse file the input names (a MutableInput with
    sizes()); where it has none yet, or an empty one, read_weights(rng, inp)
    makes one. Returns the note."""
    name = inp.name("SYNFILE")
    if not name or name not in inp.files or not inp.files[name]:
        return read_weights(rng, inp)
    sizes = inp.sizes()
    inp.files[name], note = mutate(rng, inp.files[name], len(sizes[0]) if sizes else 3)
    if inp.i("IVIRGN") > 0 and rng.random() < 0.7:
        inp.set("IVIRGN", -1)
    return "synapse file: %s" % note
