#!/usr/bin/env python3
"""An independent model of a VELDRA run, written from the program's rules alone
(not from its C++ code), used to check the schedules' end-to-end cases.

usage: veldra_ref.py CASEDIR...
       veldra_ref.py --check CASEDIR...

Runs the case's parameter file (CASEDIR/stdin) over the files in CASEDIR/files
(after its setup script, when it has one) and prints what VELDRA prints after its run header (the INCREM notices, the
sigmoid block, every test pass, dump notice and summary line), then for every
file the run writes a line "=== NAME" and the file's content, and a last line
"=== status N". With --check it compares that with the case's expected stdout
(from the line after the header's RUN IDENTIFICATION on), its expect/ files and
its status, and fails on any difference. Files listed under expect/ that the
run leaves as they were (a synapse file that is only read) are not modelled.

It covers what the schedule cases use: letter coding without position, size
or composition cells, holes or receptive fields; IPRIM <= 0, IDIST 0, MEVAL 1;
the report lines of SINGLE CODE PERCENTAGE OUTPUT, SINGLE CODE ANSWER
DISTRIBUTION, FIRST LETTER DEVIATION, SINGLE CODE SEQUENCE OUTPUT, LOCALIZATION
OF MATCH and OF QUALITY, SAMPLE ANSWER DISTRIBUTION and CORRELATION
COEFFICIENTS, and the assignment file. Anything else stops it with a message.

Numbers: every value of the run state is single precision, and so is every
addition to one of its arrays (the error sums of back-propagation included);
inside a routine, sums, products and local values are carried in double; the
correlation denominator and the sum of the coefficients are exact (wider than the program's extended precision, which is
exact for these small counts).
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_params  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testing"))
from f2c_numbers import F, I, f32, ran  # noqa: E402


class Stopped(Exception):
    """An error stop of the run: status 1."""


def fail(msg):
    sys.exit("veldra_ref.py: " + msg)


class Run:
    def __init__(self, case, files):
        self.case = case
        self.files = files
        self.out = []
        self.written = {}
        self.read_params(open(os.path.join(case, "stdin")).read().split("\n"))
        self.read_sequences()
        self.netset()

    # ---------------------------------------------------------------- input
    def read_params(self, lines):
        values = {}
        pos = 0
        for comments, key, _ in make_params.ITEMS:
            pos += comments
            if key == "RULES":
                n = int(values["NRULES"].split()[0])
                self.rules = [lines[pos + i].ljust(3) for i in range(n)]
                pos += n
                continue
            values[key] = lines[pos]
            pos += 1
        self.v = values
        g = lambda k: int(values[k].split()[0])
        r = lambda k: f32(float(values[k].split()[0]))
        self.g, self.r = g, r
        for k in ("N3HID", "N4HID", "ICOVER", "IHOLEL", "LENPOS", "LSIZE", "LCOMPO", "IDIST", "LENPAT", "IDNA",
                  "IREDUC", "WINACT", "WRITELEVELS", "WRITESUBSEQ"):
            if g(k) != 0:
                fail(k + " is not modelled")
        if g("IPRIM") > 0:
            fail("IPRIM > 0 is not modelled")
        if g("MEVAL") != 1:
            fail("MEVAL other than 1 is not modelled")
        self.momentum = r("ALPHA") > 0
        self.title = values["TITLE"].ljust(80)[:80]
        self.nia, self.noa, self.nws, self.n2 = g("NIALPH"), g("NOALPH"), g("NWSIZE"), g("N2HID")
        self.nlayer = g("NLAYER")
        self.mode, self.normal, self.iprim, self.ivirgn = g("MODE"), g("NORMAL"), g("IPRIM"), g("IVIRGN")
        self.letin = values["LETIN"].ljust(80)[: self.nia]
        self.letout = values["LETOUT"].ljust(80)[: self.noa]
        self.satmin, self.satmax, self.offnum, self.onnum = r("SATMIN"), r("SATMAX"), r("OFFNUM"), r("ONNUM")
        self.synfac, self.cutoff = r("SYNFAC"), r("CUTOFF")
        self.itmode, self.eta, self.iceta = g("ITMODE"), r("ETA"), g("ICETA")
        self.cycles = g("CYCLES")
        self.irpeat = [0] + [int(x) for x in values["IRPEAT"].split()[: self.noa]]
        self.testfreq, self.bplimit = g("TESTFREQ"), r("BPLIMIT")
        self.limsec, self.limdist = r("LIMSEC"), r("LIMDIST")
        self.randomize, self.ipiece, self.ieup, self.seed = g("RANDOMIZE"), g("IPIECE"), g("IEUP"), g("SEED")
        self.learnc, self.lskip, self.ifull = g("LEARNC"), g("LSKIP"), g("IFULL")
        self.testc, self.itskip = g("TESTC"), g("ITSKIP")
        self.dumpfreq, self.histfreq = g("DUMPFREQ"), g("HISTFREQ")
        self.pctout, self.seqout, self.ansdist = g("PCTOUT"), g("SEQOUT"), g("ANSDIST")
        self.sampledist, self.firstdev, self.correl = g("SAMPLEDIST"), g("FIRSTDEV"), g("CORREL")
        self.locmatch, self.locqual, self.wcaf = g("LOCMATCH"), g("LOCQUAL"), g("WRITEASSIGN")
        self.synfile = values["SYNFILE"].strip()
        self.testfile, self.learnfile = values["TESTFILE"].strip(), values["LEARNFILE"].strip()
        self.assignfile = values["ASSIGNFILE"].strip()
        # The run title carries the two alphabets from column 20 on.
        t = list(self.title)
        new = "IN: " + self.letin + "  OUT: " + self.letout
        t[19 : 19 + len(new)] = new
        self.title = "".join(t)

    def read_sequences(self):
        self.seqs = []  # [name, input letters, output letters]
        for name, skip, count, test in ((self.learnfile, self.lskip, self.learnc, False),
                                        (self.testfile, self.itskip, self.testc, True)):
            if count <= 0:
                continue
            lines = open(os.path.join(self.files, name)).read().split("\n")
            k = 0

            def take(n, k):
                recs = (n + 79) // 80
                text = "".join(lines[k + i].ljust(80)[:80] for i in range(recs))
                return text[:n], k + recs

            with_out = not test or self.itmode in (1, 2)
            for i in range(skip + count):
                head = lines[k]
                k += 1
                n = int(head[:6])
                seqname = head[7:27].ljust(20)
                letters, k = take(n, k)
                if with_out:
                    outs, k = take(n, k)
                else:
                    outs = self.letout[-1] * n
                if i >= skip:
                    merged = []
                    for c in outs:
                        for rule in self.rules:
                            if c == rule[0]:
                                c = rule[2]
                        merged.append(c)
                    self.seqs.append([seqname, letters, merged])

    def netset(self):
        f = self.ifull
        self.nbase = 0
        if abs(f) > 2:
            self.nbase = {3: 1, 4: 2}.get(abs(f), 0)
            f = 3 if f > 0 else -3
        self.ifull = f
        self.iskip = self.nws // 2 if f > 0 else 0
        self.ncell = [self.nia * self.nws] + ([self.n2] if self.nlayer == 3 else []) + [self.noa]
        self.nsyn = sum(self.ncell[l] * (self.ncell[l - 1] + 1) for l in range(1, len(self.ncell)))
        self.letidx = {c: i + 1 for i, c in enumerate(self.letin)}
        self.catidx = {c: i + 1 for i, c in enumerate(self.letout)}
        self.best_learn = self.best_test = 0.0
        self.best_learn_epoch = self.best_test_epoch = 0
        self.ilearn = 0
        self.stored = 0
        self.assign_made = False
        # CLEAN
        for s in self.seqs:
            s[2] = [c if c in "X-" or c in self.letout else self.letout[-1] for c in s[2]]

    # -------------------------------------------------------------- network
    def ransyn(self):
        seed = self.seed
        w = []
        for _ in range(self.nsyn):
            r, seed = ran(seed)
            w.append(-self.synfac if r < 0.5 else self.synfac)
        self.set_weights(w)

    def set_weights(self, flat):
        it = iter(flat)
        self.w = [[[next(it) for _ in range(self.ncell[l - 1] + 1)] for _ in range(self.ncell[l])]
                  for l in range(1, len(self.ncell))]
        self.dw = [[[0.0] * (self.ncell[l - 1] + 1) for _ in range(self.ncell[l])] for l in range(1, len(self.ncell))]

    def flat(self):
        return [x for layer in self.w for cell in layer for x in cell]

    def setnet(self, kind):
        if kind > 0:
            self.ransyn()
        elif self.ivirgn > 0:
            if not os.path.exists(os.path.join(self.files, self.synfile)):
                fail("the synapse file must exist")
            self.stored = 0
            self.ransyn()
        elif self.ivirgn < 0:
            text = open(os.path.join(self.files, self.synfile)).read().split("\n")
            nl = len(self.ncell)
            for l in range(nl):
                if int(text[1 + l].split()[0]) != self.ncell[l]:
                    fail("layer sizes differ")
            self.stored = int(text[1 + nl].split()[0])
            vals = " ".join(text[2 + nl :]).split()
            self.set_weights([f32(float(x)) for x in vals[: self.nsyn]])
        else:
            fail("IVIRGN 0")

    def sigtab(self):
        self.step = f32(self.cutoff / 10000.0)
        self.sig = [0.0] + [f32(1.0 / (1.0 + f32(math.exp(-(k * self.step))))) for k in range(1, 10001)]
        line1 = " SIGMOID FUNCTION: ".ljust(24) + "SIGFCT(1) = " + F(self.sig[1], 10, 5)
        line1 = line1.ljust(54) + "SIGFCT(NTABLE) = " + F(self.sig[10000], 6, 3)
        line2 = (" " * 24 + "CUTOFF = " + F(self.cutoff, 10, 5)).ljust(54) + "NTABLE = " + I(10000, 8)
        self.out += ["", line1, line2, ""]

    def dump(self):
        self.out += ["", " I MAKE A DUMP NOW", ""]
        lines = [self.title]
        for l, n in enumerate(self.ncell, 1):
            lines.append(I(n, 8) + "  LAYER: " + I(l, 3))
        lines.append(I(self.ilearn, 8) + " :ILEARN " + I(self.nws, 8) + " :NWSIZE " + I(0, 8) + " :ICOVER ")
        vals = self.flat()
        for i in range(0, len(vals), 5):
            lines.append("".join(F(x, 13, 5) for x in vals[i : i + 5]))
        self.written[self.synfile] = "\n".join(lines) + "\n"

    # --------------------------------------------------------------- coding
    def code(self, s, p):
        name, letters, outs = self.seqs[s - 1]
        L = len(letters)
        h = self.nws // 2
        for q in range(p - h, p + h + 1):
            if 1 <= q <= L and letters[q - 1] not in "Xx" and letters[q - 1] not in self.letidx:
                fail("a letter outside the input alphabet")
        act = [self.offnum] * (self.nia * self.nws)
        for j in range(1, self.nws + 1):
            q = p + h + 1 - j
            if 1 <= q <= L:
                c = letters[q - 1]
                if c not in "Xx":
                    act[(j - 1) * self.nia + self.letidx[c] - 1] = self.onnum
            else:
                act[j * self.nia - 1] = self.onnum
        target = [self.satmin] * self.noa
        c = outs[p - 1]
        if c not in "Xx":
            if c not in self.catidx:
                fail("an output letter outside the output alphabet")
            target[self.catidx[c] - 1] = self.satmax
        return act, target

    def counted(self, s, p):
        L = len(self.seqs[s - 1][1])
        return (self.iskip < p <= L - self.iskip and p % abs(self.ifull) == self.nbase
                and self.seqs[s - 1][2][p - 1] != "-")

    def catcnt(self, nl, nt):
        for s in range(1, nl + nt + 1):
            for p in range(1, len(self.seqs[s - 1][1]) + 1):
                if self.counted(s, p):
                    c = self.seqs[s - 1][2][p - 1]
                    for k in range(self.noa):
                        if self.letout[k] == c:
                            self.seqcat[s][k] += 1

    def catsum(self, nl, nt):
        self.cattot = [[0] * self.noa for _ in range(3)]
        for s in range(1, nl + 1):
            for k in range(self.noa):
                self.cattot[1][k] += self.seqcat[s][k]
        for s in range(nl + 1, nl + nt + 1):
            for k in range(self.noa):
                self.cattot[2][k] += self.seqcat[s][k]

    # ------------------------------------------------------------ learning
    def sigmoid(self, s):
        k = min(int(abs(s) / self.step) + 1, 10000)
        return self.sig[k] if s > 0 else f32(1.0 - self.sig[k])

    def forward(self, act):
        acts = [act]
        below = act
        for layer in self.w:
            row = []
            for cell in layer:
                s = 0.0
                for a, wt in zip(below, cell):
                    s += a * wt
                s += cell[-1]
                row.append(self.sigmoid(s))
            acts.append(row)
            below = row
        return acts

    def train(self, iseq):
        first, last = (iseq, iseq) if self.mode < 0 else (1, self.learnc)
        if self.ilearn < self.stored + 2:
            self.win = []
            for s in range(first, last + 1):
                L = len(self.seqs[s - 1][1])
                for p in range(self.iskip + 1, L - self.iskip + 1):
                    if self.seqs[s - 1][2][p - 1] != "-":
                        self.win.append((s, p))
            self.sseed = 1977733
            # FREQ and m are the routine's own: kept in double
            freq = [self.cattot[1][k] / len(self.win) if self.win else 0.0 for k in range(self.noa)]
            m = 10.0
            for fk in freq:
                if fk < m:
                    m = fk
            self.accept = [f32(m / fk) if fk != 0 else 0.0 for fk in freq]
        if self.randomize > 0:
            for i in range(len(self.win), 0, -1):
                r, self.sseed = ran(self.sseed)
                j = int(i * r)
                self.win[i - 1], self.win[j] = self.win[j], self.win[i - 1]
        for s, p in self.win:
            c = self.seqs[s - 1][2][p - 1]
            k = self.catidx.get(c, 0)
            if p % abs(self.ifull) != self.nbase or c == "-":
                continue
            if self.iceta > 0:
                r, self.sseed = ran(self.sseed)
                if k == 0 or r > self.accept[k - 1]:
                    continue
            act, target = self.code(s, p)
            for _ in range(self.irpeat[k] if k else 0):
                self.present(act, target)
            if self.ieup > 0:
                for layer, dlayer in zip(self.w, self.dw):
                    for cell, dcell in zip(layer, dlayer):
                        for i in range(len(cell)):
                            cell[i] = f32(cell[i] + dcell[i])
                            dcell[i] = 0.0

    def present(self, act, target):
        acts = self.forward(act)
        out = acts[-1]
        flag = False
        delta_out = []
        for t, a in zip(target, out):
            e = t - a
            den = 1.0 - e * e
            d = e if den == 0.0 else e / den
            delta_out.append(f32(d))
            if abs(d) > self.bplimit:
                flag = True
        if not flag or self.ieup == 0:
            return
        if self.momentum:
            self.out.append(" MOMENTUM NOT IMPLEMENTED IN THIS VERSION")
            raise Stopped()
        nl = len(self.w)
        deltas = [None] * nl
        deltas[nl - 1] = [f32(d * a * (1.0 - a)) for d, a in zip(delta_out, out)]
        for l in range(nl - 2, -1, -1):
            # hidden layer l+1 of acts; error through the weights of layer l+1
            n = len(acts[l + 1])
            err = [0.0] * n
            # ERRSUM is a stored array: every addition is rounded to single precision
            for j, cell in enumerate(self.w[l + 1]):
                dj = deltas[l + 1][j]
                for i in range(n):
                    err[i] = f32(err[i] + dj * cell[i])
            deltas[l] = [f32(e * a * (1.0 - a)) for e, a in zip(err, acts[l + 1])]
        target_w = self.w if self.ieup < 0 else self.dw
        for l in range(nl - 1, -1, -1):
            below = acts[l]
            for j, cell in enumerate(target_w[l]):
                g = self.eta * deltas[l][j]
                for i, a in enumerate(below):
                    if a != 0.0:
                        cell[i] = f32(cell[i] + g * a)
                cell[-1] = f32(cell[-1] + g)

    # -------------------------------------------------------------- testing
    def test(self, kind, icode):
        out = self.out
        if kind == 1:
            rng = [icode] if self.mode < 0 else list(range(1, self.learnc + 1))
        elif kind == 2:
            rng = list(range(1, self.learnc + self.testc + 1))
        else:
            rng = list(range(self.learnc + 1, self.learnc + self.testc + 1))
        if kind != 3:
            if self.ilearn >= 1:
                out += ["", " LEARNING CYCLE: " + I(self.ilearn, 10)]
            else:
                out.append(" PRELEARNING CYCLE: ")
        zero = lambda: [0.0] * self.noa
        pas = dict(windows=0.0, err=0.0, hits=0.0, dev=0.0, correct=zero(), assigned=zero())
        snap = dict(windows=0.0, err=0.0, hits=0.0, dev=0.0, correct=zero(), assigned=zero())
        hit = self.h_result
        for ic in rng:
            name, letters, outs = self.seqs[ic - 1]
            L = len(letters)
            windows, err, dev, hits = 0.0, 0.0, 0.0, 0
            correct = zero()
            prd, mat, qua = [" "] * (L + 1), [" "] * (L + 1), [" "] * (L + 1)
            for p in range(self.iskip + 1, L - self.iskip + 1):
                if p % abs(self.ifull) != self.nbase or outs[p - 1] == "-":
                    continue
                windows = f32(windows + 1)
                act, target = self.code(ic, p)
                a = self.forward(act)[-1]
                sq = 0.0
                for t, x in zip(target, a):
                    sq += (t - x) * (t - x)
                err = f32(err + sq)
                obs = outs[p - 1]
                if self.firstdev > 0 and obs == self.letout[0]:
                    dev = f32(dev + abs(a[0] - self.satmax))
                jout, champ, best = 0, 0, f32(-1000.0)
                for k in range(self.noa):
                    if obs == self.letout[k]:
                        jout = k + 1
                    if a[k] > best:
                        best, champ = a[k], k + 1
                if champ == 0 or jout == 0:
                    fail("identification failure")
                ihit = 1 if jout == champ else 0
                if ihit and self.letout[champ - 1] == obs:
                    correct[champ - 1] = f32(correct[champ - 1] + 1)
                pas["assigned"][champ - 1] = f32(pas["assigned"][champ - 1] + 1)
                hits += ihit
                if self.mode > 0 and (self.seqout > 0 or self.wcaf > 0):
                    prd[p] = self.letout[champ - 1]
                    if ihit and self.locmatch > 0:
                        mat[p] = "*"
                    if self.locqual > 0:
                        qua[p] = str(int(f32(9.9999) * a[champ - 1]))
            pas["windows"] = f32(pas["windows"] + windows)
            pas["err"] = f32(pas["err"] + err)
            pas["hits"] = f32(pas["hits"] + hits)
            pas["dev"] = f32(pas["dev"] + dev)
            for k in range(self.noa):
                pas["correct"][k] = f32(pas["correct"][k] + correct[k])
            if ic == self.learnc:
                snap = {k: (list(v) if isinstance(v, list) else v) for k, v in pas.items()}
            hit = f32(100.0 * hits / windows) if windows > 0 else 0.0
            if self.pctout > 0:
                if ic == self.learnc + 1:
                    out += ["", " TEST SEQUENCES: "]
                out.append(" #" + I(ic, 3) + ":" + name + "  LENGTH: " + I(int(windows), 7) + "  OK: " + I(hits, 5)
                           + " PRCENT: " + F(hit, 7, 3) + "  ERR: " + F(err, 12, 5))
                if self.ansdist > 0:
                    out += self.distribution([self.seqcat[ic][k] for k in range(self.noa)], correct)
                if self.firstdev > 0:
                    c1 = self.seqcat[ic][0] or 1
                    out.append("    FIRST LETTER SEQUENCE DEVIATION:  " + F(dev, 12, 5) + "    " + F(f32(dev / c1), 12, 5))
            if self.mode > 0 and ic > self.learnc and self.wcaf > 0:
                self.record(ic, prd)
            if self.mode > 0 and ic > self.learnc and self.seqout > 0:
                out.append("")
                lines = [letters, "".join(outs) if self.iprim < 0 else None, "".join(prd[1:]),
                         "".join(mat[1:]) if self.locmatch > 0 else None, "".join(qua[1:]) if self.locqual > 0 else None]
                for text in lines:
                    if text is None:
                        continue
                    part = text[self.iskip : L - self.iskip]
                    for i in range(0, len(part), 80):
                        out.append(" " + part[i : i + 80])
        self.h_result = hit
        if self.mode >= 0 and kind in (1, 2) and self.learnc > 0:
            self.h_result = self.summary("L", 1, snap)
        if kind in (2, 3) and self.testc >= 1:
            diff = {k: ([f32(a - b) for a, b in zip(v, snap[k])] if isinstance(v, list) else f32(v - snap[k]))
                    for k, v in pas.items()}
            self.summary("T", 2, diff)
        return self.h_result

    def distribution(self, counts, correct):
        groups = []
        for k in range(self.noa):
            c = counts[k] or 1
            groups.append(" " + self.letout[k] + ":" + I(counts[k], 8) + I(int(correct[k]), 8) + " "
                          + F(f32(100.0 * correct[k] / c), 5, 1))
        lines = ["    DISTRIBUTION:" + (" " * 4).join(groups[:2])]
        rest = groups[2:]
        while rest:
            lines.append(" " * 17 + (" " * 4).join(rest[:2]))
            rest = rest[2:]
        # the blanks after a group are written only when a literal follows
        if len(groups) % 2 == 1:
            lines[-1] += " " * 5
        return lines

    def summary(self, tag, kind, t):
        out = self.out
        pct = f32(100.0 * t["hits"] / t["windows"]) if t["windows"] else float("nan")
        out += ["", " " + tag + "*SAMPLE*  LENGTH: " + I(int(t["windows"]), 8) + "  OK: " + I(int(t["hits"]), 7)
                + "  PRCENT: " + F(pct, 7, 3) + "  ERROR: " + F(t["err"], 12, 5)]
        counts = self.cattot[kind]
        if self.sampledist > 0:
            out += self.distribution(counts, t["correct"])
        if self.correl > 0:
            coef = self.cor(kind, t["correct"], t["assigned"])
            total = f32(float(sum(Fraction(c) for c in coef)))
            if kind == 1 and total > self.best_learn:
                self.best_learn, self.best_learn_epoch = total, self.ilearn
            if kind == 2 and total > self.best_test:
                self.best_test, self.best_test_epoch = total, self.ilearn
            groups = [" " + self.letout[k] + ": " + F(coef[k], 6, 4) for k in range(self.noa)]
            line = "    CORRELATION: " + "  ".join(groups[:5])
            lines = [line]
            rest = groups[5:]
            while rest:
                lines.append(" " * 17 + "  ".join(rest[:5]))
                rest = rest[5:]
            if self.noa % 5 != 0:
                lines[-1] += "   "
            out += lines
        if self.firstdev > 0:
            c1 = counts[0] or 1
            out.append("    FIRST LETTER SAMPLE DEVIATION:    " + F(t["dev"], 12, 5) + "    " + F(f32(t["dev"] / c1), 12, 5))
        return pct

    def cor(self, kind, correct, assigned):
        coef = []
        n = self.cattot[kind]
        for k in range(self.noa):
            tp = correct[k]
            fp = f32(assigned[k] - tp)
            fn = f32(n[k] - tp)
            others = sum(n[j] for j in range(self.noa) if j != k)
            tn = f32(others - fp)
            d = Fraction(tn + fn) * Fraction(tn + fp) * Fraction(tp + fn) * Fraction(tp + fp)
            if d < 0:
                fail("negative correlation denominator")
            if d == 0:
                coef.append(0.0)
                continue
            root = f32(math.sqrt(d))
            coef.append(f32((tp * tn - fp * fn) / root))
        return coef

    def record(self, ic, prd):
        name, letters, _ = self.seqs[ic - 1]
        if self.iskip != 0:
            fail("the assignment file refusal is not modelled")
        L = len(letters)
        if ic == self.learnc + 1:
            self.assign = []
        self.assign.append(I(L, 5) + " " + name + "     (NEURAL NETWORK ASSIGNMENT)")
        text = "".join(prd[1:])
        for i in range(0, L, 80):
            self.assign.append(text[i : i + 80])
        if ic == self.learnc + self.testc:
            self.written[self.assignfile] = "\n".join(self.assign) + "\n"

    # ------------------------------------------------------------ schedules
    def epoch_range(self, routine, base):
        # the epoch counter holds 32-bit numbers
        if base + 1 + max(self.cycles, 0) > 2**31 - 1:
            self.out += ["", "  ***%s:" % routine, "  THE EPOCHS OF THIS RUN WOULD BE NUMBERED BEYOND",
                         "  THE LARGEST EPOCH NUMBER THE PROGRAM CAN COUNT.", "  STORED EPOCH COUNT =  %d" % base,
                         "  LEARNING CYCLES =  %d" % self.cycles, "  LARGEST EPOCH NUMBER =  %d" % (2**31 - 1), ""]
            raise Stopped()

    def learn(self):
        self.setnet(-1)
        self.epoch_range("LEARN", self.stored)
        self.sigtab()
        self.catcnt(self.learnc, self.testc)
        self.catsum(self.learnc, self.testc)
        self.ilearn = 0
        if self.learnc == 0:
            self.test(3, 0)
            return
        self.test(2, 0)
        best = 0.0
        self.ilearn = self.stored + 1
        for _ in range(max(self.cycles, 0)):
            self.train(0)
            if self.ilearn % self.testfreq == 0:
                self.test(2, 0)
            if self.dumpfreq < 0 and self.best_test > best:
                best = self.best_test
                self.dump()
            if self.dumpfreq > 0 and self.ilearn % self.dumpfreq == 0:
                self.dump()
            self.ilearn += 1
        self.ilearn -= 1
        if self.dumpfreq > 0:
            self.dump()
        if self.correl > 0:
            self.out.append("MAXIMAL TRAINING SET CORRELATION COEFFICIENT SUM = " + F(self.best_learn, 7, 4)
                            + "  IN EPOCH = " + I(self.best_learn_epoch, 8))
            self.out.append("MAXIMAL TEST SET CORRELATION COEFFICIENT SUM = " + F(self.best_test, 7, 4)
                            + "  IN EPOCH = " + I(self.best_test_epoch, 8))

    def increm(self):
        if self.learnc == 0:
            self.setnet(-1)
            self.sigtab()
            self.catcnt(0, self.testc)
            self.catsum(0, self.testc)
            self.test(3, 0)
            self.dump()
            return
        n = self.learnc
        if self.ipiece <= 0:
            self.out += ["", "  IN THE INCREMETAL LEARNING MODE IS THE", "  VALUE OF THE PARAMETER *IPIECE* NO GOOD.",
                         "  IPIECE =  %d" % self.ipiece, ""]
            raise Stopped()
        s = n // self.ipiece
        t = s * self.ipiece
        if s == 0:
            self.out += ["", "  IN THE INCREMETAL LEARNING MODE IS THE", "  INCREMENT IN THE LEARNING SAMPLE ZERO. THE",
                         "  FULL LEARNING SAMPLE IS TOO SMALL COMPARED", "  WITH THE VALUE OF THE PARAMETER *IPIECE*.",
                         "  LEARNC =  %d" % n, "  IPIECE =  %d" % self.ipiece, ""]
            raise Stopped()
        if t < n:
            self.out += ["", "  IN THE INCREMETAL LEARNING MODE WILL THE", "  VALUE OF THE PARAMETER *IPIECE* CAUSE A",
                         "  TRUNCATION OF THE LEARNING SAMPLE.", "  LEARNC =  %d" % n, "  TRUNCATED SIZE =  %d" % t,
                         "  IPIECE =  %d" % self.ipiece, ""]
        self.epoch_range("INCREM", 0)
        self.setnet(-1)
        self.sigtab()
        self.catcnt(n, 0)
        for k in range(1, self.ipiece + 1):
            self.learnc, self.testc = k * s, n - k * s
            self.catsum(self.learnc, self.testc)
            h = self.test(1, 0)
            if h < self.limsec:
                while True:
                    self.train(0)
                    self.ilearn += 1
                    if self.ilearn % self.testfreq == 0:
                        h = self.test(1, 0)
                    if not (self.ilearn <= self.cycles and h < self.limsec):
                        break
            self.test(3, 0)
            self.dump()
            self.ilearn = 0

    def homol(self):
        self.epoch_range("HOMOL", 0)
        self.setnet(-1)
        self.sigtab()
        self.catcnt(self.learnc, self.testc)
        self.catsum(self.learnc, self.testc)
        for i in range(1, self.learnc + 1):
            h = self.test(1, i)
            if h < self.limsec:
                while True:
                    self.train(i)
                    self.ilearn += 1
                    h = 0.0
                    if self.ilearn % self.testfreq == 0:
                        h = self.test(1, i)
                    if not (self.ilearn <= self.cycles and h < self.limsec):
                        break
                for _ in range(abs(self.testfreq) // 3 if self.testfreq > 0 else 0):
                    self.train(i)
            self.test(3, i)
            self.setnet(1)
            self.ilearn = 0

    def run(self):
        self.seqcat = [[0] * self.noa for _ in range(len(self.seqs) + 1)]
        self.h_result = 0.0
        try:
            if self.mode > 0 and self.normal > 0:
                self.learn()
            elif self.mode > 0 and self.normal < 0:
                self.increm()
            elif self.mode < 0:
                self.homol()
        except Stopped:
            return 1
        return 0


def expected(case):
    """The case's stdout after the run header, its written files and status."""
    text = open(os.path.join(case, "stdout")).read().split("\n")
    # a case of the set-up driver prints no header
    start = next((i + 1 for i, line in enumerate(text) if line.startswith(" RUN IDENTIFICATION:")), 0)
    result = "\n".join(text[start:])
    expect = os.path.join(case, "expect")
    if os.path.isdir(expect):
        for name in sorted(os.listdir(expect)):
            result += "=== " + name + "\n" + open(os.path.join(expect, name)).read()
    status = open(os.path.join(case, "status")).read().strip() if os.path.exists(os.path.join(case, "status")) else "0"
    return result + "=== status %s\n" % status


def model(case):
    # the run's folder, as the case runner makes it: files/, then the setup script
    with tempfile.TemporaryDirectory() as work:
        if os.path.isdir(os.path.join(case, "files")):
            shutil.copytree(os.path.join(case, "files"), work, dirs_exist_ok=True)
        if os.path.exists(os.path.join(case, "setup")):
            subprocess.run(["bash", os.path.abspath(os.path.join(case, "setup"))], cwd=work, check=True)
        return model_in(case, work)


def model_in(case, work):
    run = Run(case, work)
    status = run.run()
    result = "\n".join(run.out) + ("\n" if run.out else "")
    written = dict(run.written)
    expect = os.path.join(case, "expect")
    # a file the case expects and the run did not write is left as it was
    for name in os.listdir(expect) if os.path.isdir(expect) else []:
        if name not in written and os.path.exists(os.path.join(run.files, name)):
            written[name] = open(os.path.join(run.files, name)).read()
    for name in sorted(written):
        result += "=== " + name + "\n" + written[name]
    return result + "=== status %d\n" % status


def main(argv):
    check = argv[:1] == ["--check"]
    cases = argv[1:] if check else argv
    if not cases:
        sys.exit(__doc__)
    failed = 0
    for case in cases:
        got = model(case)
        if not check:
            sys.stdout.write(got)
            continue
        want = expected(case)
        if got != want:
            failed += 1
            import difflib
            print("--- %s: the model differs from the case" % case)
            sys.stdout.writelines(list(difflib.unified_diff(want.splitlines(True), got.splitlines(True), "case", "model"))[:60])
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
