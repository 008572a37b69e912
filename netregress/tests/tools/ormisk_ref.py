#!/usr/bin/env python3
"""An independent model of an ORMISK run, written from the program's rules alone
(not from its C++ code), used to check the numbers of the end-to-end cases by hand.

usage: ormisk_ref.py PARAMS [--weights FILE]

Reads the same parameter file (via make_params.py keys: see PARSE below) and the
numeric example files it names, and prints what ORMISK prints from the first
TEST on (the header and tables are left out), followed by the last synapse dump
after a line "=== synapse file". Numeric examples (USE SEQUENCE INPUT < 0) only.
Run-state values are single precision; sums inside a routine are double.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testing"))
from f2c_numbers import F, I, f32, ran  # noqa: E402


def read_values(path):
    vals = []
    for line in open(path):
        vals.append([float(x) for x in line.replace(",", " ").split()])
    return vals


class Run:
    def __init__(self, params):
        lines = open(params).read().split("\n")
        items = []
        # comment counts per item (see the parameter file layout)
        counts = [6, 4, 4, 1, 4, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 4, 1, 1, 4, 1, 1, 1]
        pos = 0
        for c in counts:
            pos += c
            items.append(lines[pos])
            pos += 1
        g = lambda n: int(items[n - 1].split()[0])
        r = lambda n: f32(float(items[n - 1].split()[0]))
        self.title = items[0]
        self.ivirgn, self.onnum, self.synfac, self.cutoff = g(2), r(4), r(5), r(6)
        self.logerr, self.eta, self.iceta, self.nbin = g(7), r(8), g(9), g(10)
        self.cycles, self.irpeat, self.testfreq, self.bplim = g(11), g(12), g(13), r(14)
        self.randomize, self.epochupd = g(15), g(16)
        self.nin, self.nh1, self.nh2, self.nout = g(17), g(18), g(19), g(20)
        self.learnc, self.skipl, self.testc, self.skipt = g(21), g(22), g(23), g(24)
        self.ccbest, self.dumpfreq, self.single = g(26), g(27), g(28)
        self.synfile, self.testfile, self.learnfile = items[28].strip(), items[29].strip(), items[30].strip()
        self.exin, self.extgt = [], []
        for path, skip, count in ((self.learnfile, self.skipl, self.learnc), (self.testfile, self.skipt, self.testc)):
            if count <= 0:
                continue
            recs = [v for v in read_values(path) if v][skip:]
            flat = [x for rec in recs for x in rec]
            # one example per READ; each begins on a new record
            k = 0
            for _ in range(count):
                need = self.nin + self.nout
                vals = []
                while len(vals) < need:
                    vals += recs[k]
                    k += 1
                self.exin.append([f32(x) for x in vals[: self.nin]])
                self.extgt.append([f32(x) for x in vals[self.nin : need]])
        self.out = []
        self.layers = [self.nin] + [n for n in (self.nh1, self.nh2) if n > 0] + [self.nout]
        # weights per layer: w[l][j] = list of weights + [threshold]
        self.nsyn = sum(self.layers[l] * (self.layers[l - 1] + 1) for l in range(1, len(self.layers)))
        self.ilearn = 0

    # --- network
    def flat(self):
        return [x for layer in self.w for cell in layer for x in cell]

    def set_flat(self, vals):
        it = iter(vals)
        self.w = [[[next(it) for _ in range(self.layers[l - 1] + 1)] for _ in range(self.layers[l])]
                  for l in range(1, len(self.layers))]

    def setnet(self):
        seed = 999876429
        vals = []
        for _ in range(self.nsyn):
            rr, seed = ran(seed)
            vals.append(-self.synfac if (rr > 0.5 if self.ivirgn > 0 else False) else self.synfac)
        if self.ivirgn < 0:
            toks = open(self.synfile).read().split("\n")
            nums = " ".join(toks[1 + len(self.layers) + 1 :]).split()
            vals = [f32(float(x)) for x in nums[: self.nsyn]]
        self.set_flat(vals)
        self.step = f32(self.cutoff / 10000)
        self.sig = [0.0] + [f32(1 / (1 + math.exp(-(i * self.step)))) for i in range(1, 10001)]

    def forward(self, x):
        acts = [list(x)]
        for layer in self.w:
            below = acts[-1]
            row = []
            for cell in layer:
                s = 0.0
                for a, wt in zip(below, cell[:-1]):
                    s += a * wt
                s += cell[-1]
                q = abs(s) / self.step + 1
                k = 10000 if not q < 10000 else int(q)
                row.append(self.sig[k] if s > 0 else f32(1 - self.sig[k]))
            acts.append(row)
        return acts

    def present(self, x, t, target_w):
        acts = self.forward(x)
        out = acts[-1]
        flag = 0
        d = []
        for i in range(self.nout):
            e = t[i] - out[i]
            term = e
            if self.logerr > 0:
                div = 1 - e * e
                term = e / (div if div != 0 else 1)
            d.append(f32(term))
            if abs(term) > self.bplim:
                flag = 1
        if flag != 1 or self.epochupd == 0:
            return
        W = self.w if self.epochupd < 0 else target_w
        L = len(self.w)
        d = [f32(d[i] * out[i] * (1 - out[i])) for i in range(self.nout)]
        for l in range(L - 1, -1, -1):  # layer index into self.w (0 = first non-input)
            below = acts[l]
            for j, dj in enumerate(d):
                ed = self.eta * dj
                cell = W[l][j]
                for k in range(len(below)):
                    cell[k] = f32(cell[k] + ed * below[k])
                cell[-1] = f32(cell[-1] + ed)
            if l == 0:
                break
            # hidden layer l (acts[l]) error sums from SYNAPS (self.w) as they stand
            nd = []
            for j in range(len(acts[l])):
                es = 0.0
                for m, dm in enumerate(d):
                    es += dm * self.w[l][m][j]
                es = f32(es)
                a = acts[l][j]
                nd.append(f32(es * a * (1 - a)))
            d = nd

    def ranseq(self, iway):
        if self.ilearn <= 1:
            self.oseed = 19999833
        if iway > 0:
            for i in range(self.learnc, 0, -1):
                rr, self.oseed = ran(self.oseed)
                j = 1 + int(i * rr)
                self.exord[i], self.exord[j] = self.exord[j], self.exord[i]
        else:
            self.exord = list(range(self.learnc + 1))

    def bin(self, t):
        b = self.nbin * t + 1
        if not b < self.nbin:
            return self.nbin
        return 1 if b < 1 else int(b)

    def train(self):
        if self.ilearn <= 1:
            self.sseed = 1977733
            if self.iceta > 0:
                acc = [0.0] * (self.nbin + 1)
                for t in self.extgt[: self.learnc]:
                    acc[self.bin(t[0])] = f32(acc[self.bin(t[0])] + 1)
                acc = [f32(a / self.learnc) for a in acc]
                m = min([a for a in acc[1:] if a != 0] + [10.0])
                self.accept = [f32(m / a) if a != 0 else 0.0 for a in acc]
        self.ranseq(self.randomize)
        for n in range(1, self.learnc + 1):
            ex = self.exord[n] - 1
            x, t = self.exin[ex], self.extgt[ex]
            dw = [[[0.0] * len(c) for c in layer] for layer in self.w]
            for _ in range(self.irpeat):
                if self.iceta > 0:
                    rr, self.sseed = ran(self.sseed)
                    if rr > self.accept[self.bin(t[0])]:
                        continue
                self.present(x, t, dw)
            if self.epochupd > 0:
                for layer, dl in zip(self.w, dw):
                    for cell, dc in zip(layer, dl):
                        for k in range(len(cell)):
                            cell[k] = f32(cell[k] + dc[k])

    # --- testing
    def pearsn(self, first, last):
        sums = [[0.0] * 5 for _ in range(self.nout)]
        for ex in range(first, last + 1):
            o = self.forward(self.exin[ex - 1])[-1]
            t = self.extgt[ex - 1]
            for i in range(self.nout):
                s = sums[i]
                s[0] += t[i] * o[i]; s[1] += t[i]; s[2] += t[i] * t[i]; s[3] += o[i]; s[4] += o[i] * o[i]
        n = float(last - first + 1)
        r1 = None
        for i in range(self.nout):
            tx, st, st2, so, so2 = sums[i]
            root = f32(math.sqrt(max((st2 - st * st / n) * (so2 - so * so / n), 0.0)))
            r = 0.0 if not root >= 0.0001 else f32((tx - st * so / n) / root)
            lab = "LEARNING" if last <= self.learnc else "TEST"
            self.out.append(" %s PEARSON CORRELATION FOR TARGET%s: %s" % (lab, I(i + 1, 2), F(r, 10, 6)))
            if i == 0:
                r1 = r
        return r1

    def cor(self, h1, h2, m1, m2):
        v = (h2 + m2) * (h2 + m1) * (h1 + m2) * (h1 + m1)
        return 0.0 if v == 0 else f32((h1 * h2 - m1 * m2) / f32(math.sqrt(v)))

    def test(self, kind, vals):
        cc, pe, terr = vals
        if kind != 3:
            if self.ilearn > 0:
                self.out += ["", " LEARNING CYCLE: " + I(self.ilearn, 7)]
            else:
                self.out.append(" PRELEARNING CYCLE: ")
        first = self.learnc + 1 if kind == 3 else 1
        last = self.learnc if kind == 1 else self.learnc + self.testc
        tot = 0.0
        c1 = [0, 0, 0, 0]  # low, lowhit, high, highhit
        snap, csnap = 0.0, [0, 0, 0, 0]
        for ex in range(first, last + 1):
            o = self.forward(self.exin[ex - 1])[-1]
            t = self.extgt[ex - 1]
            se = [f32(f32(t[i] - o[i]) ** 2) for i in range(self.nout)]
            tot += sum(se)
            if self.ccbest > 0 and self.nout == 1:
                th = self.onnum
                if t[0] < th:
                    c1[0] += 1; c1[1] += o[0] < th
                elif t[0] > th:
                    c1[2] += 1; c1[3] += o[0] > th
            if ex == self.learnc:
                snap, csnap = tot, list(c1)
            if self.single in (1, 2) and ex == self.learnc + 1:
                self.out += ["", " TEST SEQUENCES: "]
            if self.single == 1:
                for i in range(self.nout):
                    self.out.append(" #%s %s  TARGET%s: %s  OUTPUT: %s  ERROR: %s" % (
                        I(ex, 6), " " * 10, I(i + 1, 1), F(t[i], 10, 6), F(o[i], 10, 6), F(se[i], 12, 6)))
        def one(lbl, n, c):
            ok = c[1] + c[3]
            self.out.append(" %s SAMPLE OK: %s %s %s %s%s%s%s" % (lbl, I(n, 7), I(ok, 7), F(f32(100.0 * ok / n), 6, 2),
                            I(c[0], 8), I(c[1], 8), I(c[2], 8), I(c[3], 8)))
            r = self.cor(c[3], c[1], c[0] - c[1], c[2] - c[3])
            self.out.append(" %s CORRELATION: %s" % (lbl, F(r, 10, 6)))
            return r
        if kind in (1, 2) and self.learnc > 0:
            self.out += ["", " LEARNING SAMPLE ERROR: " + F(f32(snap), 20, 10),
                         " LEARNING SAMPLE AVERAGE EXAMPLE ERROR:     " + F(f32(snap / self.learnc), 20, 10)]
            pe = self.pearsn(1, self.learnc)
            if self.ccbest > 0 and self.nout == 1:
                cc = one("LEARNING", self.learnc, csnap)
        if kind in (2, 3) and self.testc > 0:
            e = tot - snap
            self.out += [" TEST SAMPLE ERROR:     " + F(f32(e), 20, 10),
                         " TEST SAMPLE AVERAGE EXAMPLE ERROR:     " + F(f32(e / self.testc), 20, 10)]
            terr = f32(e / self.testc)
            pe = self.pearsn(self.learnc + 1, self.learnc + self.testc)
            if self.ccbest > 0 and self.nout == 1:
                cc = one("TEST", self.testc, [a - b for a, b in zip(c1, csnap)])
        return [cc, pe, terr]

    def dump(self):
        self.out += ["", " I MAKE A DUMP NOW", ""]
        lines = [self.title[:100].ljust(100)]
        for l, n in enumerate(self.layers, 1):
            lines.append("%s  LAYER: %s" % (I(n, 8), I(l, 3)))
        lines.append("%s   :ILEARN" % I(self.ilearn, 8))
        vals = self.flat()
        for k in range(0, len(vals), 5):
            lines.append("".join(F(v, 13, 5) for v in vals[k : k + 5]))
        self.synapse = lines

    def main(self):
        self.synapse = None
        self.setnet()
        vals = [0.0, 0.0, 10.0]
        if self.learnc == 0:
            self.test(3, vals)
            return
        vals = self.test(2, vals)
        self.ranseq(-1)
        self.ilearn = 1
        best = [-10.0, -10.0, 10.0]
        ep = [0, 0, 0]
        for _ in range(self.cycles):
            self.train()
            if self.ilearn % self.testfreq == 0:
                vals = self.test(2, vals)
            if self.ccbest > 0:
                if vals[0] > best[0]:
                    best[0], ep[0] = vals[0], self.ilearn
                if vals[1] > best[1]:
                    best[1], ep[1] = vals[1], self.ilearn
                if vals[2] < best[2]:
                    self.dump()
                    best[2], ep[2] = vals[2], self.ilearn
            if self.ccbest < 0 and self.ilearn % self.dumpfreq == 0:
                self.dump()
            self.ilearn += 1
        if self.ccbest > 0:
            self.out += ["", "MAXIMAL TEST SET CORRELATION COEFFICIENT SUM = %s  IN EPOCH = %s" % (F(best[0], 7, 4), I(ep[0], 8)),
                         "", "MAXIMAL TEST SET PEARSON CORRELATION COEFFICIENT SUM = %s  IN EPOCH = %s" % (F(best[1], 7, 4), I(ep[1], 8)),
                         "", "MINIMAL PER EXAMPLE SQUARED ERROR = %s  IN EPOCH = %s" % (F(best[2], 7, 4), I(ep[2], 8))]


if __name__ == "__main__":
    run = Run(sys.argv[1])
    run.main()
    print("\n".join(run.out))
    if run.synapse:
        print("=== synapse file")
        print("\n".join(run.synapse))
