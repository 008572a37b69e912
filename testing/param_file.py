"""Writes a run-parameter file of VELDRA or ORMISK from a table of items.

Each item is (comment lines, key, default value); every value stands on the
line after its comment lines, written verbatim. In a value, \\n starts a new
line; a value of None writes no line at all.
"""
import runpy
import sys


def write(items, argv, out=sys.stdout, program="make_params.py"):
    values = {key: default for _, key, default in items}
    for arg in argv:
        key, _, value = arg.partition("=")
        if key not in values:
            sys.exit(f"{program}: unknown key {key}")
        values[key] = value
    lines = []
    for n, (comments, key, _) in enumerate(items, 1):
        lines += [f"* item {n}: {key}"] + ["*"] * (comments - 1)
        if values[key] is not None:
            lines.append(values[key].replace("\\n", "\n"))
    out.write("\n".join(lines) + "\n")


def items_of(path):
    """The item table (ITEMS) of a parameter-file writer such as
    netpredict/tests/tools/make_params.py, read without running its main."""
    return runpy.run_path(path)["ITEMS"]
