"""One run of a network program on an input, in a fresh folder of its own,
and the judgement of what it did.

A run passes when it ends normally (status 0, no error block, nothing on
standard error), stops on an error it reports (status 1 after an error block
or a stop text), or is aborted by the run-time library after its own report
(SIGABRT, status 134); and when it leaves every file it only reads as it was.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

# The first line of each error block, as the programs write it (leading blanks
# and trailing blanks aside). Exact lines, then line beginnings.
VELDRA_BLOCKS = {"***INPUT:", "INPUT:", "***CHECK:", "**RCODEW:", "**CODING:", "***COMPOS:", "***REDUCE:",
                 "***P2DNA:", "***RECORD:", "**CONTRL:", "**COR:", "TEST:", "DMBPAS:", "***INCREM:", "***HOMOL:",
                 "***LEARN:"}
VELDRA_BLOCK_STARTS = ("A CALL TO *SETNET* WENT WRONG", "A CALL TO *RANSEQ* WENT WRONG", "MOMENTUM NOT IMPLEMENTED",
                       "IN THE INCREMETAL LEARNING MODE IS THE", "IDENTIFICATION FAILURE IN *CONTRL*")
ORMISK_BLOCKS = {"INPUT:", "**RCODEW:", "TEST:"}
ORMISK_BLOCK_STARTS = ("A CALL TO *SETNET* WENT WRONG", "A CALL TO *RANSEQ* WENT WRONG")

DUMP_LINE = re.compile(rb"^ ?I MAKE A DUMP NOW\s*$", re.M)
STOP_TEXT = re.compile(rb"^STOP .* statement executed$", re.M)
# libf2c's own report before it aborts: "where: what", then the unit's state.
LIBRARY_REPORT = re.compile(
    rb"^[^\n]*: [^\n]*\napparent state: [^\n]*\n(last format: [^\n]*\n)?lately (reading|writing) ", re.M)
SANITIZER = re.compile(rb"ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:|"
                       rb"AddressSanitizer:DEADLYSIGNAL|^SUMMARY: \w+Sanitizer", re.M)
# Index checks of the sanitizer build and the standard library's own checks abort without libf2c's report.
OTHER_ABORTS = re.compile(rb"^index check: |Assertion .* failed|terminate called", re.M)

# The environment of every run: leaks are looked for in every run that ends
# through exit (status 0 and 1). A run the library aborts never reaches the
# leak check (abort skips it), so no run needs leak detection off.
SANITIZER_ENV = {"ASAN_OPTIONS": "detect_leaks=1:hard_rss_limit_mb=3072",
                 "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}


@dataclass
class Run:
    status: int  # as a shell shows it: 128 + the signal for a signal
    stdout: bytes
    stderr: bytes
    timed_out: bool
    seconds: float
    before: dict = field(default_factory=dict)  # the folder's files before the run
    after: dict = field(default_factory=dict)


def program_path(build_dir, program):
    sub = "netregress" if program == "ORMISK" else "netpredict"
    return os.path.join(build_dir, sub, program)


def read_tree(folder):
    """The folder's entries by their names as bytes (what a run made may be no text)."""
    out = {}
    folder = os.fsencode(folder)
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
        else:
            out[name] = None  # a folder or something else the run made
    return out


def execute(case, build_dir, timeout):
    base = tempfile.mkdtemp(prefix="netfuzz-")
    try:
        work = os.path.join(base, "work")
        os.mkdir(work)
        for name, data in case.files.items():
            with open(os.path.join(os.fsencode(work), name.encode("latin-1")), "wb") as f:
                f.write(data)
        stdin_path = os.path.join(base, "stdin")
        with open(stdin_path, "wb") as f:
            f.write(case.stdin)
        before = read_tree(work)
        env = dict(os.environ, **SANITIZER_ENV)
        start = time.monotonic()
        timed_out = False
        with open(stdin_path, "rb") as stdin:
            proc = subprocess.Popen([program_path(build_dir, case.program)], cwd=work, stdin=stdin,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            try:
                out, err = proc.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
                timed_out = True
        seconds = time.monotonic() - start
        status = proc.returncode if proc.returncode >= 0 else 128 - proc.returncode
        after = read_tree(work)
        with open(stdin_path, "rb") as f:
            if f.read() != case.stdin:
                after[b"<standard input>"] = b"changed"
                before[b"<standard input>"] = b""
        return Run(status, out, err, timed_out, seconds, before, after)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def block_headers(stdout, program):
    exact = ORMISK_BLOCKS if program == "ORMISK" else VELDRA_BLOCKS
    starts = ORMISK_BLOCK_STARTS if program == "ORMISK" else VELDRA_BLOCK_STARTS
    found = []
    for raw in stdout.split(b"\n"):
        line = raw.decode("latin-1").strip()
        if line in exact or line.startswith(starts):
            found.append(line)
    return found


def header_name(stdout, label, width):
    """A file name as the run header prints it (column 25 on)."""
    m = re.search(rb"^ " + re.escape(label) + rb"[^\n]*$", stdout, re.M)
    if not m:
        return None
    return m.group(0)[24:24 + width].rstrip(b" ")


def name_forms(name):
    """The names the library may open for a name text: trailing blanks off, and cut at a NUL byte."""
    if name is None:
        return set()
    name = name.rstrip(b" ")
    return {name, name.split(b"\0")[0]}


@dataclass
class Finding:
    kind: str
    message: str
    signature: str


def _sanitizer_signature(stderr):
    text = stderr.decode("latin-1")
    for pattern in (r"^SUMMARY: .*$", r"^.*runtime error: .*$", r"^index check: .*$", r"^.*Assertion .* failed.*$"):
        m = re.search(pattern, text, re.M)
        if m:
            line = re.sub(r"0x[0-9a-f]+|\b\d+\b", "N", m.group(0))
            frame = re.search(r"#\d+ 0xN in (\S+) \S*/(net\w+/\S+)", re.sub(r"0x[0-9a-f]+", "0xN", text))
            return line + (" @ " + frame.group(1) if frame else "")
    return text.strip().split("\n")[0][:200]


def judge(case, run, names):
    """The findings of a run; names: the parameter file's file names as the
    program reads them (synapse, and for VELDRA the three result files)."""
    program = case.program
    out, err = run.stdout, run.stderr
    if run.timed_out:
        return [Finding("hang", "no end within the time limit (%.0f s)" % run.seconds, "hang " + program)]
    if SANITIZER.search(err) or OTHER_ABORTS.search(err):
        sig = _sanitizer_signature(err)
        return [Finding("sanitizer", sig, sig)]
    blocks = block_headers(out, program)
    stopped = STOP_TEXT.search(err)
    findings = []
    status = run.status
    if status == 128 + signal.SIGABRT:
        if not LIBRARY_REPORT.search(err):
            findings.append(Finding("abort", "SIGABRT without the run-time library's report",
                                    "abort " + err.decode("latin-1").strip()[:80]))
        elif blocks:
            findings.append(Finding("abort", "the library aborted after the error block %s" % blocks[0],
                                    "abort after " + blocks[0]))
    elif status > 128:
        try:
            sig = signal.Signals(status - 128).name
        except ValueError:
            sig = "signal %d" % (status - 128)
        findings.append(Finding("signal", "ended by %s" % sig, "signal %s" % sig))
    elif status == 0:
        if blocks:
            findings.append(Finding("status", "status 0 after the error block %s" % blocks[0],
                                    "status 0 after " + blocks[0]))
        elif stopped:
            findings.append(Finding("status", "status 0 after a stop text", "status 0 after stop text"))
        elif err.strip():
            findings.append(Finding("status", "status 0 with output on standard error: %r" % err[:120],
                                    "status 0 with stderr"))
    elif status == 1:
        # Every error stop writes its block or its stop text first, and a
        # sanitizer's own exit was looked for above: nothing else ends so.
        if not blocks and not stopped:
            findings.append(Finding("status", "status 1 without an error block or a stop text",
                                    "status 1 unexplained"))
    else:
        findings.append(Finding("status", "exit status %d" % status, "status %d" % status))
    findings += _file_findings(case, run, names)
    return findings


def _file_findings(case, run, names):
    out = run.stdout
    dumped = bool(DUMP_LINE.search(out))
    synapse = name_forms(names.get("synapse"))
    if case.program == "ORMISK":
        synapse |= name_forms(header_name(out, b"SYNAPS FILENAME:", 1024))
    else:
        synapse |= name_forms(header_name(out, b"SYNAPS FILE NAME:", 80))
    findings = []
    for name, data in run.before.items():
        if run.after.get(name, b"\0missing") == data:
            continue
        if name in synapse and dumped and name in run.after:
            continue
        what = "removed" if name not in run.after else "changed"
        role = "synapse file without a dump" if name in synapse else "input file"
        findings.append(Finding("file", "%s %s %s" % (role, name.decode("latin-1"), what), "%s %s" % (role, what)))
    made = set(run.after) - set(run.before)
    if made and case.program != "ORMISK":
        allowed = set()
        for key, label, unit in (("levels", b"LEVELS FILE NAME:", 10), ("assignment", b"ASSIGNMENT FILE NAME:", 4),
                                 ("subsequence", b"SUBSEQUENCE FILE NAME:", 11)):
            allowed |= name_forms(names.get(key)) | name_forms(header_name(out, label, 80))
            allowed.add(b"fort.%d" % unit)  # the library's name for a blank one
        made = {n for n in made if n not in allowed}
    for name in sorted(made):
        findings.append(Finding("file", "file %r written, which the run has no name for" % name, "stray file"))
    return findings


def features(case, run):
    """What kind of end a run had, to tell inputs that reach somewhere new."""
    err_first = run.stderr.split(b"\n", 1)[0][:40]
    markers = tuple(m for m in (b"PRELEARNING", b"L*SAMPLE*", b"T*SAMPLE*", b"I MAKE A DUMP NOW", b"MAXIMAL",
                                b"INCREMETAL LEARNING MODE WILL", b"LEARNING CYCLE:", b"DISTRIBUTION:",
                                b"CORRELATION:", b"PEARSON", b"SIGMOID FUNCTION") if m in run.stdout)
    return (case.program, run.status, tuple(sorted(set(block_headers(run.stdout, case.program)))), err_first, markers)
