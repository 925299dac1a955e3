"""What the tests share: eolvestra-sandbox (EOLVESTRA_SANDBOX names the program) and a
new interpreter."""
import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

import eolvestrasoap as eo

PR_SET_PDEATHSIG = 1

# A label over 63 octets: the resolver refuses the name without asking a name server, so a
# test of an unknown host needs no network and cannot wait on one.
UNRESOLVABLE_HOST = "x" * 64 + ".invalid"


def _die_with_parent():
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Sandbox:
    """eolvestra-sandbox on a free loopback port, stopped when the test ends."""

    def __init__(self, *options):
        self.process = subprocess.Popen(
            [os.environ["EOLVESTRA_SANDBOX"], "--listen", "127.0.0.1:0", "--quiet", *options],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent,
            text=True)
        line = self.process.stdout.readline()
        match = re.fullmatch(r"listening on (127\.0\.0\.1:\d+)\n", line)
        if not match:
            self.stop()
            raise RuntimeError(f"the sandbox did not start: {line!r}")
        self.host = match.group(1)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class SandboxTest(unittest.TestCase):
    """One sandbox for the class: stopping one waits for the library's kept-alive
    connection to time out."""
    options = ()

    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox(*cls.options)
        cls.addClassCleanup(cls.sandbox.stop)

    def setUp(self):
        scope = eo.settings(test_host=self.sandbox.host)
        scope.__enter__()
        self.addCleanup(scope.__exit__, None, None, None)
        self.func = eo.Function()
        self.addCleanup(self.func.close)
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)


def run_python(code, **environment):
    """Runs code in a new interpreter with the environment changed; its standard output."""
    done = subprocess.run([sys.executable, "-c", code], env=dict(os.environ, **environment),
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return done.stdout
