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
from under_wine import SUPERVISOR, TIMEOUT, WINE, wait_until  # noqa: E402
from end_to_end import CRASHED  # noqa: E402
from test_larkspan_under_wine import Folder, Supervisor, SupervisorCase, run_line  # noqa: E402

GUESSER = os.environ["PIPE_GUESSER_EXE"]
# How many relaunches the guesser watches; with the former names it took a pipe within two.
RELAUNCHES = 10


class ChildPipes(SupervisorCase):
    def test_a_program_that_guesses_the_pipe_names_takes_none_and_the_relaunches_go_on(self):
        folder = Folder(self)
        folder.stand_in()
        program_name = "larkspan_guessed.exe"
        shutil.copy2(SUPERVISOR, folder.join(program_name))
        # Every run of the worker crashes at once, so a new one is started at once.
        supervisor = Supervisor(self, folder, "exit:1", program=folder.join(program_name))
        supervisor.wait_for(run_line(2))
        # It guesses until it is ended, here or at the guard.
        guesser = subprocess.Popen([WINE, GUESSER, program_name, str(2 * TIMEOUT)],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self.addCleanup(guesser.wait)
        self.addCleanup(guesser.kill)
        found = guesser.stdout.readline()
        self.assertTrue(found.startswith("found "), found)
        crashes = supervisor.text().count(CRASHED)
        wait_until(lambda: supervisor.process.poll() is not None
                   or supervisor.text().count(CRASHED) >= crashes + RELAUNCHES,
                   lambda: f"{RELAUNCHES} relaunches in {supervisor.text()!r}")
        guesser.kill()
        taken, _ = guesser.communicate(timeout=TIMEOUT)
        text = supervisor.text()
        self.assertEqual(taken, "", text)
        self.assertNotIn("Unable to start veldrake", text)
        # It is not ended with a Ctrl-C, which would come while it starts a worker: the end of
        # the test kills it.
        self.assertIsNone(supervisor.process.poll(), text)


if __name__ == "__main__":
    unittest.main()
