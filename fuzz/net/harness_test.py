#!/usr/bin/env python3
"""Checks of the input fuzzing itself: that it reads the parameter files as the
programs do, keeps file names inside the run's folder, and judges runs right
(on made-up runs and on a stand-in program)."""
import os
import random
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import generate  # noqa: E402
import oracle  # noqa: E402
import param_layout as pl  # noqa: E402

LIBRARY_ABORT = b"open: No such file or directory\napparent state: unit 2 named learn.seq\n" \
                b"lately reading sequential formatted external IO\n"


def run(status, out=b"", err=b"", before=None, after=None):
    before = before if before is not None else {b"learn.seq": b"1"}
    return oracle.Run(status, out, err, False, 0.1, before, after if after is not None else dict(before))


def kinds(program, r, names=None):
    return [f.kind for f in oracle.judge(cases.Case(program, b""), r, names or {})]


class ParameterFiles(unittest.TestCase):
    def test_every_seed_reads_whole_and_writes_back_the_same(self):
        for target, table in (("veldra", pl.VELDRA_TABLE), ("ormisk", pl.ORMISK_TABLE)):
            for case in cases.seeds(target):
                p = pl.parse(case.stdin, table)
                self.assertEqual(p.to_bytes(), case.stdin, case.origin)

    def test_values_where_the_program_reads_them(self):
        with open(os.path.join(pl.ROOT, "examples/veldra/run.params"), "rb") as f:
            p = pl.parse(f.read(), pl.VELDRA_TABLE)
        self.assertEqual(p.int_value("CYCLES"), 40)
        self.assertEqual(p.item("IRPEAT").values, [b"1 1 1"])
        self.assertEqual(p.text_value("SYNFILE"), b"veldra.syn")
        self.assertFalse(any(it.missing for it in p.items))

    def test_list_directed_integers(self):
        self.assertEqual(pl.list_int(b"  3*4 x"), (True, 4))
        self.assertEqual(pl.list_int(b"2*"), (True, None))
        self.assertEqual(pl.list_int(b"99999999999"), (True, pl.INT32_MIN))
        self.assertFalse(pl.list_int(b"1.5")[0])


class Names(unittest.TestCase):
    def test_no_name_leaves_the_folder(self):
        rng = random.Random(7)
        for _ in range(3000):
            line = bytes(rng.choice(b"/.a1 -*\t,e") for _ in range(rng.randint(1, 8)))
            for kept in generate.inside_folder(line).split(b"\n"):
                name = kept.strip(b" \t")
                self.assertFalse(name.startswith(b"/") and name != b"/", kept)
                self.assertFalse(b"/" in kept and b".." in kept, kept)

    def test_a_slash_that_ends_a_list_stays(self):
        self.assertEqual(generate.inside_folder(b"1 /\n/tmp/x\n"), b"1 /\n_tmp_x\n")


class Judgement(unittest.TestCase):
    def test_normal_ends(self):
        self.assertEqual(kinds("VELDRA", run(0, b" RUN\n")), [])
        self.assertEqual(kinds("VELDRA", run(1, b"\n  ***CHECK:\n  X\n")), [])
        self.assertEqual(kinds("ORMISK", run(1, b"", b"STOP VERSION NO GOOD FOR NOUT > 1 statement executed\n")), [])
        self.assertEqual(kinds("ORMISK", run(134, b"", LIBRARY_ABORT)), [])
        # The incremental schedule's notice is no error block.
        self.assertEqual(kinds("VELDRA", run(0, b"  IN THE INCREMETAL LEARNING MODE WILL THE\n")), [])

    def test_wrong_statuses(self):
        self.assertEqual(kinds("VELDRA", run(0, b"\n  ***INPUT:\n")), ["status"])
        self.assertEqual(kinds("ORMISK", run(0, b"\n  INPUT:\n")), ["status"])
        self.assertEqual(kinds("VELDRA", run(1, b" RUN\n")), ["status"])
        self.assertEqual(kinds("VELDRA", run(0, b"", b"STOP X statement executed\n")), ["status"])
        self.assertEqual(kinds("VELDRA", run(2)), ["status"])

    def test_crashes(self):
        self.assertEqual(kinds("VELDRA", run(139)), ["signal"])
        self.assertEqual(kinds("VELDRA", run(134)), ["abort"])
        self.assertEqual(kinds("VELDRA", run(134, b"\n  ***INPUT:\n", LIBRARY_ABORT)), ["abort"])
        self.assertEqual(kinds("VELDRA", run(134, b"", b"index check: letter index 1 outside 1..0\nIOT Trap\n")),
                         ["sanitizer"])
        self.assertEqual(kinds("ORMISK", run(1, b"\n  INPUT:\n", b"x.cpp:3:5: runtime error: signed overflow\n")),
                         ["sanitizer"])

    def test_files(self):
        before = {b"learn.seq": b"A", b"syn.dat": b""}
        names = {"synapse": b"syn.dat", "levels": b"levels.out"}
        changed_input = {**before, b"learn.seq": b"B"}
        self.assertEqual(kinds("VELDRA", run(0, b"", b"", before, changed_input), names), ["file"])
        dumped = {**before, b"syn.dat": b"W"}
        self.assertEqual(kinds("VELDRA", run(0, b" I MAKE A DUMP NOW\n", b"", before, dumped), names), [])
        self.assertEqual(kinds("VELDRA", run(0, b"", b"", before, dumped), names), ["file"])
        made = {**before, b"levels.out": b"1"}
        self.assertEqual(kinds("VELDRA", run(0, b"", b"", before, made), names), [])
        self.assertEqual(kinds("ORMISK", run(0, b"", b"", before, made), names), ["file"])
        removed = {b"syn.dat": b""}
        self.assertEqual(kinds("VELDRA", run(0, b"", b"", before, removed), names), ["file"])


class StandIn(unittest.TestCase):
    """execute() on a shell script in the place of the program."""

    def build(self, script):
        folder = tempfile.mkdtemp(prefix="netfuzz-test-")
        os.mkdir(os.path.join(folder, "netregress"))
        path = os.path.join(folder, "netregress", "ORMISK")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + script)
        os.chmod(path, stat.S_IRWXU)
        self.addCleanup(lambda: os.system("rm -rf '%s'" % folder))
        return folder

    def test_a_changed_file_and_a_new_one_are_seen(self):
        build = self.build("cat >/dev/null; echo x >>learn.dat; : >plot.dat\n")
        case = cases.Case("ORMISK", b"params\n", {"learn.dat": b"1 2\n"})
        r = oracle.execute(case, build, 10)
        self.assertEqual(sorted(f.signature for f in oracle.judge(case, r, {})), ["input file changed", "stray file"])

    def test_a_hang_is_cut_off(self):
        build = self.build("exec sleep 30\n")
        r = oracle.execute(cases.Case("ORMISK", b""), build, 0.5)
        self.assertTrue(r.timed_out)
        self.assertEqual(kinds("ORMISK", r), ["hang"])


if __name__ == "__main__":
    unittest.main()
