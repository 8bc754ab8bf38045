#!/usr/bin/python3
"""The terminal harness concludes that a program waits for input only when it
truly does: blocked reading its standard input, with nothing unread there and
nothing it wrote left unread on its standard output.

Each case starts a real child (a few lines of Python standing in for the
uninstaller) through TerminalRun, with the harness's look at the pipe made to
come at a chosen moment: a select() that answers "nothing yet" once the child
has done what the case says, as a harness put aside by a busy machine would
have seen it.

    terminal_test.py
"""

import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import terminal  # noqa: E402

# A child that shows a prompt and then waits for one answer line.
PROMPT_THEN_READ = "import os\nos.write(1, b'Move Kellix to the Trash?\\n')\nos.read(0, 100)\n"


class Machine:
    """What TerminalRun needs of a sandbox, on this machine itself."""

    def start(self, argv, **options):
        return subprocess.Popen(argv, **options)

    def proc(self, inside):
        return f"/proc/{inside}"


def blocked_in_read(pid):
    with open(f"/proc/{pid}/syscall") as file:
        return file.read().split()[:2] == ["0", "0x0"]


class LateLook:
    """select.select for terminal.py: the first look at the program's output
    waits until the program is blocked reading its input, then answers that
    nothing had been ready (the look began before the program wrote)."""

    def __init__(self, run_of):
        self.run_of = run_of
        self.first = True

    def select(self, readers, writers, errors, timeout=None):
        if self.first:
            self.first = False
            pid = self.run_of().process.pid
            # A minute is a hang guard for a busy machine, not a measurement.
            for _ in range(6000):
                if blocked_in_read(pid):
                    return [], [], []
                time.sleep(0.01)
            raise RuntimeError("the child never read its input")
        return select.select(readers, writers, errors, timeout)


def run_case(child, wanted, plan_look):
    """Starts `child` and reads until `wanted`; answers the AssertionError's
    text, or None when the text appeared."""
    run = None
    look = LateLook(lambda: run)
    terminal.select = look if plan_look else select
    try:
        run = terminal.TerminalRun(Machine(), sys.executable, argv=[sys.executable, "-c", child])
        try:
            run.read_until(wanted)
            return None
        except AssertionError as error:
            return str(error)
        finally:
            run.process.kill()
            run.process.wait()
    finally:
        terminal.select = select


# name, child, awaited text, whether the first look comes late, expected:
# None (the text is read) or the start of the harness's failure.
CASES = [
    ("a prompt written just before the read, after the harness last looked, is read",
     PROMPT_THEN_READ, "Move Kellix to the Trash?\n", True, None),
    ("a program that waits for input before the awaited text is said to wait",
     PROMPT_THEN_READ, "Moved to Trash", True, "the program waits for input before 'Moved to Trash'"),
    ("a program that waits without writing anything is said to wait",
     "import os\nos.read(0, 100)\n", "Move Kellix", False,
     "the program waits for input before 'Move Kellix'"),
]


def main():
    failures = []
    for name, child, wanted, late, expected in CASES:
        outcome = run_case(child, wanted, late)
        if expected is None and outcome is not None:
            failures.append(f"{name}: failed with {outcome!r}")
        elif expected is not None and (outcome is None or not outcome.startswith(expected)):
            failures.append(f"{name}: expected a failure starting {expected!r}, got {outcome!r}")
    for failure in failures:
        print("FAILED", failure)
    print(f"{len(CASES)} cases, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
