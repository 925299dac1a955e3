"""The installed package against eolvestra-sandbox: EOLVESTRA_LIBRARY names the library,
EOLVESTRA_SANDBOX the sandbox program."""
import http.server
import os
import tempfile
import threading
import unittest
import zipfile

import eolvestrasoap as eo
from helpers import UNRESOLVABLE_HOST, SandboxTest, run_python


class Exchange(SandboxTest):
    def test_send_list_receive_keeps_every_octet(self):
        guid = self.func.login("demo", "demo")
        self.assertRegex(guid, r"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
        octets = bytes(range(256)) * 3
        with open(self.path("out.bin"), "wb") as f:
            f.write(octets)
        number = self.func.sendDocumentFN(self.path("out.bin"), True)
        listing = self.func.getDocumentList("", "")
        self.assertIn(f'id="{number}"', listing)
        self.assertIn('archived="true"', listing)
        self.func.receiveDocumentFN(int(number), self.path("in.bin"))
        with open(self.path("in.bin"), "rb") as f:
            self.assertEqual(f.read(), octets)
        self.assertIsNone(self.func.receiveDocumentCommit(int(number), False))

    def test_texts_travel_as_unicode_both_ways(self):
        self.func.login("demo", "demo")
        found = self.func.findELocations(filter="Maribor")
        self.assertIn("Partner d.o.o.", found)
        self.assertEqual(self.func.version(), "eolvestra-sandbox 1.0.0")
        coded = self.func.zakodiraj("Šifra čšž €", "geslo")
        self.assertEqual(self.func.odkodiraj(coded, "geslo"), "Šifra čšž €")

    def test_failures_raise_with_description_and_category(self):
        self.func.login("demo", "demo")
        missing = self.path("missing.xml")

        def unreachable():
            with eo.settings(test_host="127.0.0.1:1"):
                self.func.version()

        def unknown_host():
            with eo.settings(test_host=UNRESOLVABLE_HOST + ":1"):
                self.func.version()
        cases = [
            (lambda: self.func.receiveDocumentFN(999999, self.path("none")),
             "Document 999999 not found", "soap-fault", eo.SoapFault, 500),
            (lambda: self.func.sendDocumentFN(missing, False), None, "file", eo.FileError, 0),
            (unreachable, None, "connect", eo.ConnectError, 0),
            (unknown_host, None, "unknown-host", eo.UnknownHostError, 0),
        ]
        for call, description, category, kind, status in cases:
            with self.subTest(category):
                with self.assertRaises(kind) as raised:
                    call()
                error = raised.exception
                self.assertIsInstance(error, eo.Error)
                if description:
                    self.assertEqual(error.description, description)
                self.assertTrue(error.description)
                self.assertEqual(error.code, 0x8000FFFF)
                self.assertEqual(error.source, "eOlvestraSOAP.eOlvestraFunc")
                self.assertEqual(error.category, category)
                self.assertEqual(error.http_status, status)
        self.assertEqual(self.func.version(), "eolvestra-sandbox 1.0.0")

    def test_login_failure_shows_its_message_and_keeps_working(self):
        messages = []
        with eo.message_handler(messages.append):
            self.assertEqual(self.func.login("demo", "wrong"), "")
        self.assertEqual(messages, ["Invalid user name or password"])
        self.assertTrue(self.func.login("demo", "demo"))

    def test_progress_handler_sees_the_transfer_and_can_stop_it(self):
        self.func.login("demo", "demo")
        with open(self.path("big.bin"), "wb") as f:
            f.write(os.urandom(1 << 20))
        seen = []
        with eo.progress_handler(lambda p: seen.append(p["sent"]) and False):
            self.func.sendDocumentFN(self.path("big.bin"), False)
        self.assertGreaterEqual(max(seen), 1 << 20)
        with eo.progress_handler(lambda p: True):
            with self.assertRaises(eo.CancelledError) as raised:
                self.func.sendDocumentFN(self.path("big.bin"), False)
        self.assertEqual(raised.exception.category, "cancelled")

        def broken(progress):
            raise KeyError("from the handler")
        with eo.progress_handler(broken):
            with self.assertRaises(eo.Error) as raised:
                self.func.sendDocumentFN(self.path("big.bin"), False)
        self.assertIsInstance(raised.exception.__cause__, KeyError)


class Trace(SandboxTest):
    options = ("--user", "ana:Marker-Pa55word:SI55555555")

    def test_trace_shows_the_exchange_without_secrets_unless_asked(self):
        for secrets in (False, True):
            with self.subTest(secrets=secrets):
                seen = []
                trace_file = self.path(f"trace-{secrets}.txt")
                with eo.trace(lambda kind, text: seen.append((kind, text)), trace_file,
                              secrets=secrets):
                    guid = self.func.login("ana", "Marker-Pa55word")
                    self.func.getMyRoles()
                self.func.version()  # after the block: not traced
                kinds = {kind for kind, _ in seen}
                self.assertLessEqual({"request", "answer"}, kinds)
                requests = "".join(text for kind, text in seen if kind == "request")
                self.assertIn('SOAPAction: "login"', requests)
                self.assertNotIn('SOAPAction: "version"', requests)
                with open(trace_file, encoding="utf-8") as f:
                    written = f.read()
                for shown in (requests, written):
                    self.assertEqual("Marker-Pa55word" in shown, secrets)
                    self.assertEqual(guid in shown, secrets)


class InjectedFaults(SandboxTest):
    options = ("--fail", "version:1:Service busy", "--drop", "echo")

    def test_a_retry_after_a_fault_succeeds(self):
        with self.assertRaises(eo.SoapFault) as raised:
            self.func.version()
        self.assertEqual(raised.exception.description, "Service busy")
        self.assertEqual(raised.exception.category, "soap-fault")
        self.assertEqual(self.func.version(), "eolvestra-sandbox 1.0.0")

    def test_a_cut_answer_is_an_invalid_answer(self):
        with self.assertRaises(eo.InvalidAnswerError):
            self.func.checkGUID("x")


class AnotherServer(unittest.TestCase):
    """A plain HTTP server that answers every request with 503."""

    @classmethod
    def setUpClass(cls):
        class Busy(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                self.send_response(503)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Busy)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.addClassCleanup(cls.server.server_close)
        cls.addClassCleanup(cls.server.shutdown)

    def test_an_error_status_raises_its_class(self):
        host = f"127.0.0.1:{self.server.server_address[1]}"
        with eo.settings(test_host=host), eo.Function() as func:
            with self.assertRaises(eo.HTTPStatusError) as raised:
                func.version()
        self.assertEqual(raised.exception.http_status, 503)

    def test_a_failed_handshake_raises_its_class(self):
        # In a new interpreter: useSSL and useTest fix the endpoint for the whole process.
        shown = run_python(
            "import os, eolvestrasoap as eo\n"
            "with eo.settings(test_host=os.environ['HOST']), eo.Function() as func:\n"
            "    func.useTest(True)\n"
            "    func.useSSL(True)\n"
            "    try:\n        func.version()\n"
            "    except eo.TLSError as e:\n        print(e.category)\n",
            HOST=f"127.0.0.1:{self.server.server_address[1]}")
        self.assertEqual(shown, "tls\n")


class SlowService(SandboxTest):
    options = ("--delay", "2000")

    def test_a_whole_request_limit_ends_a_slow_call(self):
        with eo.settings(total_timeout=0.3):
            with self.assertRaises(eo.TimeoutError) as raised:
                self.func.version()
        self.assertEqual(raised.exception.category, "timeout")


class _BytesPath:
    def __fspath__(self):
        return b"/a"


class Objects(unittest.TestCase):
    def test_closed_objects_refuse_calls(self):
        with eo.Function() as func:
            self.assertTrue(func.zakodiraj("a", "b"))
        with self.assertRaisesRegex(ValueError, "closed"):
            func.zakodiraj("a", "b")

    def test_arguments_are_checked_before_the_call(self):
        with eo.Function() as func:
            cases = [
                (lambda: func.zakodiraj("a"), TypeError, "misses inPassword"),
                (lambda: func.zakodiraj("a", "b", "c"), TypeError, "takes 2 arguments"),
                (lambda: func.zakodiraj("a", inText="b"), TypeError, "'inText' twice"),
                (lambda: func.zakodiraj("a", key="b"), TypeError, "no argument 'key'"),
                (lambda: func.zakodiraj(b"a", "b"), TypeError, "not bytes"),
                (lambda: func.zakodiraj(1, "b"), TypeError, "'inText' must be str.* not int"),
                (lambda: func.receiveDocumentFN("12", "x"), TypeError, "'docId' must be int"),
                (lambda: func.receiveDocumentFN(True, "x"), TypeError, "not bool"),
                (lambda: func.receiveDocumentCommit(1, "yes"), TypeError, "not str"),
                (lambda: func.receiveDocumentCommit(1, None), TypeError, "not NoneType"),
                (lambda: func.zakodiraj(os.fsencode("/a"), "b"), TypeError, "not bytes"),
                (lambda: func.zakodiraj(_BytesPath(), "b"), TypeError, "paths are str"),
                (lambda: func.receiveDocumentCommit(2**31, True), OverflowError, "32-bit"),
                (lambda: func.logout(), AttributeError, "no attribute 'logout'"),
            ]
            for call, kind, text in cases:
                with self.subTest(text):
                    with self.assertRaisesRegex(kind, text):
                        call()

    def test_pack_from_files(self):
        envelope = ('<?xml version="1.0" encoding="UTF-8"?><envelope><header>'
                    "<subject>Račun</subject></header></envelope>")
        files = {"envelope.xml": envelope, "racun.xml": "<Invoice/>", "priloga.txt": "ščž"}
        with tempfile.TemporaryDirectory() as folder, eo.Pack() as pack:
            for name, text in files.items():
                with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                    f.write(text)
            with self.assertRaises(eo.Error) as raised:
                pack.getPackFN(os.path.join(folder, "none.zip"))
            self.assertEqual(raised.exception.source, "eOlvestraSOAP.eOlvestraPack")
            pack.setEnvelopeFN(os.path.join(folder, "envelope.xml"))
            pack.addDocumentFN(os.path.join(folder, "racun.xml"))
            pack.addAttachmentFN(os.path.join(folder, "priloga.txt"))
            pack.getPackFN(os.path.join(folder, "pack.zip"))
            with zipfile.ZipFile(os.path.join(folder, "pack.zip")) as z:
                self.assertEqual(sorted(z.namelist()), ["envelope.xml", "priloga.txt", "racun.xml"])
                self.assertIn("<subject>Račun</subject>", z.read("envelope.xml").decode("utf-8"))
                self.assertEqual(z.read("priloga.txt").decode("utf-8"), "ščž")

    def test_bad_settings_raise_and_change_nothing(self):
        with self.assertRaises(eo.InputError) as raised:
            with eo.settings(test_host="not a host"):
                pass
        self.assertEqual(raised.exception.code, 0x80070057)
        with self.assertRaises(eo.FileError):
            eo.set_ca_bundle("/nonexistent/ca.pem")
        with self.assertRaises(eo.InputError):
            eo.set_timeouts(-1)
        with self.assertRaises(eo.InputError) as raised:
            eo.set_code_page("no-such-code-page")
        self.assertIn('Unknown code page "no-such-code-page"', str(raised.exception))

    def test_the_installed_package_is_tested(self):
        self.assertIn("site-packages", eo.__file__)

    def test_handler_exceptions_come_out_of_the_call(self):
        def broken(text):
            raise LookupError(text)
        with eo.message_handler(broken), eo.settings(test_host="127.0.0.1:1"):
            with eo.Function() as func:
                with self.assertRaises(LookupError):
                    func.login("demo", "demo")  # its failure is a message, not an error

    def test_version_names_the_library(self):
        info = eo.version_info()
        self.assertEqual(info["version"], eo.__version__)
        self.assertTrue(info["curlVersion"])


if __name__ == "__main__":
    unittest.main()
