"""Values for parameter items and data fields: at and around the limits, of
the wrong type, and malformed in the ways a list-directed or formatted read
treats differently."""
from param_layout import INT32_MAX, INT32_MIN

EDGE_INTS = [0, 1, -1, 2, 3, -2, 5, 10, 20, 21, 22, 40, 41, 50, 51, 52, 55, 56, 71, 72, 80, 81, 99, 100,
             101, 255, 256, 400, 401, 1000, 2000, 2001, 3999, 4000, 4001, 5999, 6000, 6001, 9999, 10000,
             65535, 65536, 90000, 90001, 99999, 100000, 100001, 199999, 200000, 200001, 300000, 300001,
             999999, 1000000, 2**24, 2**31 - 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, -1000000]

# Texts a list-directed integer read refuses, takes in part, or reads as a null value.
WRONG_INTS = [b"abc", b"1.5", b"1.", b".5", b"1e3", b"1E3", b"1d2", b"", b" ", b"\t", b"+", b"-", b"--1",
              b"1,2", b"0x10", b"1 2", b"3*4", b"2*", b"*", b",", b"/", b"1/", b"T", b"'x'", b"1-", b"12a",
              b"2147483648", b"-2147483649", b"99999999999999999999", b"\x00", b"\xff", b"1\r", b"(1)",
              b"=1", b"1*", b"0*5", b"-1*5", b"++1", b"1+1", b"\t7", b" ,", b"  1\t2"]

EDGE_REALS = [b"0", b"0.0", b"-0.0", b"1", b"-1", b"0.5", b"1e-30", b"-1e-30", b"1e-45", b"1e-50", b"1e30",
              b"-1e30", b"3.4e38", b"3.5e38", b"1e39", b"-1e39", b"1e308", b"1e400", b"nan", b"NaN", b"inf",
              b"-inf", b"Infinity", b"2.5", b"10.0", b"100", b"1e7", b"9999999", b"-1e6", b"0.0001", b"1.d0",
              b"1.5D3", b"+.5", b"-.5", b"5.", b"1e+38", b"123456789012345678901234567890"]

WRONG_REALS = [b"abc", b"1.2.3", b"1e", b"e5", b"E", b"", b" ", b".", b"-", b"+", b"1,5", b"1..", b"1e1e1",
               b"1.5x", b"'1'", b"2*", b"3*0.5", b"/", b",", b"1.0/", b"0x1p3", b"\xff", b"1e+", b"--1",
               b"1" * 400, b"0." + b"0" * 300 + b"1"]


def int_value(rng, current=None):
    """An integer text: an edge value, one beside the current value, or a wrong one."""
    r = rng.random()
    if r < 0.15:
        return rng.choice(WRONG_INTS)
    if r < 0.35 and current is not None:
        v = current + rng.choice([-2, -1, 1, 2, current, -current, -current - 1])
        return str(max(INT32_MIN, min(INT32_MAX, v))).encode()
    if r < 0.45:
        return str(rng.randint(-5, 30)).encode()
    return str(rng.choice(EDGE_INTS)).encode()


def real_value(rng):
    r = rng.random()
    if r < 0.2:
        return rng.choice(WRONG_REALS)
    if r < 0.4:
        return ("%g" % rng.uniform(-2, 2)).encode()
    return rng.choice(EDGE_REALS)


def spaced(rng, text):
    """The same value with blanks or a tab around it, as a list-directed read allows."""
    return rng.choice([b"", b" ", b"   ", b"\t"]) + text + rng.choice([b"", b" ", b"  ", b"\t"])


FILE_NAMES = [b"", b" ", b".", b"..", b"nonexistent.dat", b"x" * 79, b"y" * 80, b"z" * 81, b" syn.dat",
              b"syn.dat ", b"a b", b"\tname", b"name\r", b"fort.8", b"fort.2", b"\xff\xfe", b"-", b"*"]


def text_value(rng, names=()):
    r = rng.random()
    if names and r < 0.5:
        return rng.choice(list(names))
    if r < 0.8:
        return rng.choice(FILE_NAMES)
    return bytes(rng.choice(b" ABCXYZ*.-\t\xe9abc0123") for _ in range(rng.choice([1, 5, 20, 79, 80, 81, 200])))


def odd_byte(rng):
    return bytes([rng.choice([0, 9, 13, 32, 42, 45, 46, 47, 48, 49, 88, 120, 127, 128, 200, 255,
                              rng.randrange(256)])])
