"""Plain byte-level mutations of one file, mixed in with the structural ones."""
import values


def mutate(rng, data):
    """One byte-level change; returns the new bytes and a note."""
    b = bytearray(data)
    op = rng.randrange(9)
    if not b:
        return bytes([rng.randrange(256)]) + b"\n", "byte into an empty file"
    k = rng.randrange(len(b))
    if op == 0:
        b[k] ^= 1 << rng.randrange(8)
        return bytes(b), "bit flip at %d" % k
    if op == 1:
        b[k:k] = values.odd_byte(rng)
        return bytes(b), "byte inserted at %d" % k
    if op == 2:
        del b[k:k + rng.choice([1, 1, 2, 8, 80])]
        return bytes(b), "bytes deleted at %d" % k
    if op == 3:
        b[k] = values.odd_byte(rng)[0]
        return bytes(b), "byte replaced at %d" % k
    lines = bytes(b).split(b"\n")
    j = rng.randrange(len(lines))
    if op == 4:
        lines.insert(j, lines[j])
        note = "line %d doubled" % j
    elif op == 5:
        del lines[j]
        note = "line %d deleted" % j
    elif op == 6 and len(lines) > 1:
        i = rng.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
        note = "lines %d and %d swapped" % (i, j)
    elif op == 7:
        return bytes(b).replace(b"\n", b"\r\n"), "CR-LF line ends"
    else:
        return bytes(b[:k]), "cut at byte %d" % k
    return b"\n".join(lines), note
