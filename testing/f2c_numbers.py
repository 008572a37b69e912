"""What the reference models of the network programs share: single-precision
rounding, the run-time library's F and I editing, and the random-number
function RAN of both programs."""
import struct

_F = struct.Struct("f")


def f32(x):
    """x rounded to single precision."""
    return _F.unpack(_F.pack(x))[0]


def F(x, w, d):
    """Fw.d as the run-time library writes it: no leading zero, a minus sign only
    when a digit other than 0 is shown, asterisks when the field is too narrow."""
    s = "%.*f" % (d, x)
    neg = s.startswith("-")
    if neg:
        s = s[1:]
    if s.startswith("0."):
        s = s[1:]
    if neg and any(c in "123456789" for c in s):
        s = "-" + s
    return "*" * w if len(s) > w else s.rjust(w)


def I(v, w):
    """Iw: right-aligned, asterisks when the field is too narrow."""
    s = str(v)
    return "*" * w if len(s) > w else s.rjust(w)


def ran(seed):
    """RAN: the next number and the next seed."""
    k = ((seed & 0xFFFFFFFF) * 0xC839C457) & 0x7FFFFFFF
    t = k & 0x7FFFFF00
    ns = (k + 1) & 0xFFFFFFFF
    if ns >= 2**31:
        ns -= 2**32
    return t / 2**31, ns
