"""Inputs as folders, the layout of the end-to-end cases (testing/run_case.sh):
args, stdin (the run-parameter file), files/ copied into the working folder,
an optional setup script run there; a saved input adds `program`, the build it
ran against, and what the run gave (observed-stdout, observed-stderr,
observed-status, reason)."""
import hashlib
import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field

from param_layout import ROOT


@dataclass
class Case:
    program: str
    stdin: bytes
    files: dict = field(default_factory=dict)
    origin: str = ""
    clean: bool = False  # its run ends normally: children of such inputs get further

    def digest(self):
        h = hashlib.sha256(self.program.encode() + b"\0" + self.stdin)
        for name in sorted(self.files):
            h.update(b"\0" + name.encode("latin-1") + b"\0" + self.files[name])
        return h.hexdigest()[:16]


def storable(name):
    """A file name as text, or None where it cannot be a file of the run's own folder."""
    if not name or len(name) > 200 or b"/" in name or b"\0" in name or name in (b".", b".."):
        return None
    return name.decode("latin-1")


def read_folder_files(folder):
    files = {}
    folder = os.fsencode(folder)
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                files[name.decode("latin-1")] = f.read()
    return files


def load(case_dir, program):
    """A case folder as an input: its setup, if any, is run to make the files."""
    def read(name, default=b""):
        path = os.path.join(case_dir, name)
        if not os.path.exists(path):
            return default
        with open(path, "rb") as f:
            return f.read()
    program = read("program", program.encode()).decode().strip()
    if os.path.isfile(os.path.join(case_dir, "setup")):
        with tempfile.TemporaryDirectory(prefix="netfuzz-setup-") as work:
            if os.path.isdir(os.path.join(case_dir, "files")):
                shutil.copytree(os.path.join(case_dir, "files"), work, dirs_exist_ok=True)
            subprocess.run(["bash", os.path.join(os.path.abspath(case_dir), "setup")], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            files = read_folder_files(work)
    elif os.path.isdir(os.path.join(case_dir, "files")):
        files = read_folder_files(os.path.join(case_dir, "files"))
    else:
        files = {}
    clean = read("status", b"0").strip() == b"0" and not os.path.exists(os.path.join(case_dir, "reason"))
    return Case(program, read("stdin"), files, os.path.relpath(case_dir, ROOT), clean)


def case_folders(parent):
    if not os.path.isdir(parent):
        return []
    return sorted(os.path.join(parent, d) for d in os.listdir(parent)
                  if os.path.isfile(os.path.join(parent, d, "stdin")))


def example(folder, program, synapse):
    """A shipped example: its data files and an empty synapse file, as scripts/example.sh runs it."""
    files = {n: d for n, d in read_folder_files(folder).items() if n.endswith((".seq", ".dat"))}
    files[synapse] = b""
    with open(os.path.join(folder, "run.params"), "rb") as f:
        return Case(program, f.read(), files, os.path.relpath(folder, ROOT), True)


def seeds(target):
    """The valid inputs a target starts from: the end-to-end cases that run the
    program itself, and the shipped example. (netpredict's veldra_setup cases
    drive single routines through a test driver, not a build, so they are left out.)"""
    out = []
    if target == "veldra":
        e2e = os.path.join(ROOT, "netpredict", "tests", "e2e")
        for build in ("VELDRA", "VELDRA55", "VELDRA51"):
            out += [load(d, build) for d in case_folders(os.path.join(e2e, build))]
        out += [load(d, "VELDRA") for d in case_folders(os.path.join(e2e, "every_build"))]
        out.append(example(os.path.join(ROOT, "examples", "veldra"), "VELDRA", "veldra.syn"))
    else:
        e2e = os.path.join(ROOT, "netregress", "tests", "e2e", "ORMISK")
        out += [load(d, "ORMISK") for d in case_folders(e2e)]
        out.append(example(os.path.join(ROOT, "examples", "ormisk"), "ORMISK", "ormisk.syn"))
    unique = {}
    for c in out:
        unique.setdefault(c.digest(), c)
    return list(unique.values())


def save(case, folder, run=None, reason=""):
    """Writes the input as a case folder; with the run's results beside it."""
    os.makedirs(os.path.join(folder, "files"), exist_ok=True)

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    write("args", b"")
    write("stdin", case.stdin)
    write("program", case.program.encode() + b"\n")
    for name, data in case.files.items():
        with open(os.path.join(os.fsencode(folder), b"files", name.encode("latin-1")), "wb") as f:
            f.write(data)
    if run is not None:  # named apart from a case's expected results
        write("observed-stdout", run.stdout)
        write("observed-stderr", run.stderr)
        write("observed-status", b"timeout\n" if run.timed_out else b"%d\n" % run.status)
    if reason:
        write("reason", reason.encode("utf-8", "replace") + b"\n")
