"""The random draws of the example generators: a linear congruential generator
of our own, so that the generated files are the same on every machine and
Python version."""


class Draws:
    def __init__(self, seed):
        self.state = seed

    def uniform(self):
        """The next number in [0, 1)."""
        self.state = (1103515245 * self.state + 12345) % 2**31
        return self.state / 2**31
