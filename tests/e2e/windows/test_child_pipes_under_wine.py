"""End-to-end test of the worker's pipes under Wine: another program of the same user cannot
take them (child_pipe_win32.hpp).

The supervisor makes two named pipes for each worker that it starts, then connects the worker's
end of each to the pipe's one instance. Named as they once were, by the supervisor's process id
and a count, a program that guessed the next name and opened it first took that instance: the
supervisor's own connection failed with "Pipe busy", and the supervisor ended ("Unable to start
veldrake at ... Pipe busy"). pipe_guesser.exe does just that, as often as it can, while a worker
that exits at once is started again and again. Wine does not enforce the pipes' security, so
what this shows is the unpredictable names; the security descriptor is checked in the runtime's
process and child pipe tests.

The supervisor runs as a copy under a name of its own, by which the guesser finds its process
id among the programs of the Wine session, where other tests run supervisors side by side.
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from under_wine import SUPERVISOR, TIMEOUT, WINE  # noqa: E402
from end_to_end import CRASHED, TERMINATING  # noqa: E402
from test_larkspan_under_wine import Folder, Supervisor, SupervisorCase, run_line  # noqa: E402

GUESSER = os.environ["PIPE_GUESSER_EXE"]
# How long the guesser tries; the supervisor of the former names ended within a second.
GUESSING_SECONDS = 5


class ChildPipes(SupervisorCase):
    def test_a_program_that_guesses_the_pipe_names_takes_none_and_the_relaunches_go_on(self):
        folder = Folder(self)
        folder.stand_in()
        program_name = "larkspan_guessed.exe"
        shutil.copy2(SUPERVISOR, folder.join(program_name))
        # Every run of the worker crashes at once, so a new one is started at once.
        supervisor = Supervisor(self, folder, "exit:1", program=folder.join(program_name))
        supervisor.wait_for(run_line(2))
        guesser = subprocess.run([WINE, GUESSER, program_name, str(GUESSING_SECONDS)],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=TIMEOUT + GUESSING_SECONDS)
        lines = guesser.stdout.splitlines()
        self.assertEqual(guesser.returncode, 0, guesser.stdout)
        self.assertTrue(lines and lines[0].startswith("found "), lines)
        self.assertEqual(lines[1:], ["took 0 pipes"], supervisor.text())
        # The supervisor still starts new workers, each of which crashes.
        self.assertIsNone(supervisor.process.poll(), supervisor.text())
        supervisor.wait_for(CRASHED, supervisor.text().count(CRASHED) + 2)
        supervisor.ctrl_c()
        code, text = supervisor.finish()
        self.assertEqual(code, 0, text)
        self.assertNotIn("Unable to start veldrake", text)
        self.assertTrue(text.endswith(TERMINATING), text)


if __name__ == "__main__":
    unittest.main()
