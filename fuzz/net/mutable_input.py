"""The input a mutation works on: the parsed parameter file and the files of
the run's folder. Each program's module derives its own kind, which says how
wide the program reads a file name."""
import param_layout as pl
from cases import storable


class MutableInput:
    NAME_WIDTH = 80  # columns of a file-name record the program reads

    def __init__(self, program, stdin, table, files):
        self.program = program
        self.params = pl.parse(stdin, table)
        self.files = dict(files)

    def i(self, key, default=0):
        v = self.params.int_value(key, default)
        return default if v is None else v

    def name(self, key):
        """The file name of item key, or None where it cannot be a file of the run's folder."""
        return storable(self.params.text_value(key, self.NAME_WIDTH))

    def set(self, key, *values):
        self.params.set(key, *values)
