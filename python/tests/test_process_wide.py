"""Settings and the service session belong to the process: what one thread or one object
sets holds for every other."""
import threading
import unittest

import eolvestrasoap as eo
from helpers import SandboxTest


class ProcessWide(SandboxTest):
    def test_the_docstrings_say_so(self):
        for documented in (eo.settings, eo.trace, eo.Function, eo.set_service_hosts):
            with self.subTest(documented.__name__):
                self.assertIn("process-wide", documented.__doc__)

    def test_one_threads_settings_block_holds_for_every_thread(self):
        entered, leave = threading.Event(), threading.Event()

        def other():
            with eo.settings(test_host=self.sandbox.host):
                entered.set()
                leave.wait(30)
        with eo.settings(test_host="127.0.0.1:1"):
            with self.assertRaises(eo.ConnectError):
                self.func.version()
            thread = threading.Thread(target=other)
            thread.start()
            try:
                self.assertTrue(entered.wait(30))
                self.assertEqual(self.func.version(), "eolvestra-sandbox 1.0.0")
            finally:
                leave.set()
                thread.join(30)
            with self.assertRaises(eo.ConnectError):
                self.func.version()

    def test_a_login_in_one_thread_serves_every_object_of_every_thread(self):
        # Whatever session the process holds, it is not one of this sandbox.
        with self.assertRaises(eo.SoapFault):
            self.func.getMyRoles()
        guids = []

        def other():
            with eo.Function() as func:
                guids.append(func.login("demo", "demo"))
        thread = threading.Thread(target=other)
        thread.start()
        thread.join(30)
        self.assertTrue(guids and guids[0])
        self.assertIn('user="demo"', self.func.getMyRoles())


if __name__ == "__main__":
    unittest.main()
