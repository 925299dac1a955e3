"""What Python sees of the objects before any call: methods, signatures, help, type hints,
the exception classes, and how the package finds the library."""
import builtins
import inspect
import os
import pathlib
import pickle
import pydoc
import shutil
import tempfile
import typing
import unittest

import eolvestrasoap as eo
from helpers import run_python


class Methods(unittest.TestCase):
    def test_methods_have_the_interface_parameters_and_types(self):
        cases = [
            (eo.Function.login, "(self, userName: str, password: str) -> str"),
            (eo.Function.receiveDocumentFN, "(self, docId: int, documentFN: str) -> None"),
            (eo.Function.receiveDocumentCommit, "(self, docId: int, isArchived: bool) -> None"),
            (eo.Function.isUserEDIEnabled,
             "(self, userName: str, password: str, TaxId: str) -> int"),
            (eo.Function.zakodiraj, "(self, inText: str, inPassword: str) -> str"),
            (eo.Function.getMyRoles, "(self) -> str"),
            (eo.Pack.setEnvelopeFN, "(self, EnvelopeFN: str) -> None"),
        ]
        for method, shown in cases:
            with self.subTest(method.__name__):
                signature = inspect.signature(method)
                self.assertEqual(str(signature), shown)
                self.assertEqual(set(typing.get_type_hints(method)),
                                 set(signature.parameters) - {"self"} | {"return"})
        with eo.Function() as func:
            self.assertEqual(str(inspect.signature(func.login)),
                             "(userName: str, password: str) -> str")

    def test_methods_are_the_classes_own(self):
        for cls in (eo.Function, eo.Pack):
            with self.subTest(cls.__name__):
                self.assertTrue(cls.method_names())
                for name in cls.method_names():
                    self.assertTrue(inspect.isfunction(vars(cls)[name]), name)
        self.assertNotIn("__getattr__", vars(eo.Function).keys() | vars(eo.Function.__base__))

    def test_help_shows_each_method_with_its_help_text(self):
        shown = pydoc.render_doc(eo.Function, renderer=pydoc.plaintext)
        self.assertIn("login(self, userName: str, password: str) -> str", shown)
        self.assertIn("Logs in and keeps the session GUID", shown)
        self.assertIn("Returns GUID.", shown)
        self.assertIn("useSSL(self, isSecure: str) -> None", shown)
        self.assertIn("process-wide", shown)
        self.assertIn("Writes the current pack to the file packFN.",
                      pydoc.render_doc(eo.Pack.getPackFN, renderer=pydoc.plaintext))

    def test_text_arguments_take_paths_and_booleans(self):
        with eo.Function() as func:
            coded = func.zakodiraj("True", "k")
            self.assertEqual(func.zakodiraj(True, "k"), coded)
            self.assertEqual(func.zakodiraj(pathlib.PurePosixPath("True"), "k"), coded)
            self.assertEqual(func.zakodiraj(inPassword="k", inText="True"), coded)


class Errors(unittest.TestCase):
    def test_every_failure_category_of_the_library_has_its_class(self):
        native = eo.load()
        categories = []
        while native.eolv_FailureCategoryName(len(categories) + 1):
            categories.append(native.eolv_FailureCategoryName(len(categories) + 1).decode())
        self.assertIn("connect", categories)
        classes = {eo._errors.error_class(name) for name in categories if name != "other"}
        self.assertEqual(len(classes), len(categories) - 1)
        for cls in classes:
            self.assertTrue(issubclass(cls, eo.Error))
            self.assertIsNot(cls, eo.Error)
            self.assertIs(getattr(eo, cls.__name__), cls)
        # An unknown host was a connect failure before it had a category of its own.
        self.assertTrue(issubclass(eo.UnknownHostError, eo.ConnectError))
        self.assertIs(eo._errors.error_class("other"), eo.Error)
        self.assertIs(eo._errors.error_class("a later one"), eo.Error)

    def test_errors_keep_their_fields_and_name_their_class(self):
        error = eo.SoapFault(0x8000FFFF, "Invalid session", "eOlvestraSOAP.eOlvestraFunc",
                             None, "soap-fault", 500, "soapenv:Client", "Invalid session")
        self.assertIsInstance(error, eo.Error)
        self.assertEqual(str(error), "Invalid session")
        self.assertEqual((error.http_status, error.fault_code), (500, "soapenv:Client"))
        self.assertTrue(repr(error).startswith("SoapFault(code=0x8000FFFF"))
        self.assertEqual(f"{type(error).__module__}.{type(error).__qualname__}",
                         "eolvestrasoap.SoapFault")
        self.assertFalse(issubclass(eo.TimeoutError, OSError))
        copy = pickle.loads(pickle.dumps(error))
        self.assertIs(type(copy), eo.SoapFault)
        self.assertEqual(vars(copy), vars(error))

    def test_a_star_import_hides_no_built_in_name(self):
        names = {}
        exec("from eolvestrasoap import *", names)
        self.assertFalse(set(names) - {"__builtins__"} & set(dir(builtins)))
        self.assertIn("SoapFault", names)


class TypeHints(unittest.TestCase):
    def test_public_functions_are_annotated(self):
        for name in eo.__all__:
            value = getattr(eo, name)
            if not inspect.isfunction(value):
                continue
            with self.subTest(name):
                signature = inspect.signature(value)
                hints = typing.get_type_hints(value)
                self.assertIn("return", hints)
                for parameter in signature.parameters:
                    self.assertIn(parameter, hints)

    def test_the_installed_package_is_marked_typed(self):
        folder = os.path.dirname(eo.__file__)
        self.assertTrue(os.path.isfile(os.path.join(folder, "py.typed")))


class Loading(unittest.TestCase):
    def test_a_library_named_after_the_import_brings_the_methods(self):
        shown = run_python(
            "import os, eolvestrasoap as eo\n"
            "print(hasattr(eo.Function, 'login'))\n"
            "eo.load(os.environ['REAL_LIBRARY'])\n"
            "print(hasattr(eo.Function, 'login'), eo.Function().zakodiraj('', 'k') == '')\n",
            EOLVESTRA_LIBRARY="/nonexistent/libeOlvestraSOAP.so.1",
            REAL_LIBRARY=os.environ["EOLVESTRA_LIBRARY"])
        self.assertEqual(shown.split(), ["False", "True", "True"])

    def test_without_a_library_objects_say_how_to_name_it(self):
        shown = run_python(
            "import eolvestrasoap as eo\n"
            "try:\n    eo.Function()\nexcept OSError as e:\n    print(e)\n",
            EOLVESTRA_LIBRARY="/nonexistent/libeOlvestraSOAP.so.1")
        self.assertIn("set EOLVESTRA_LIBRARY", shown)

    def test_a_library_named_before_any_use_replaces_the_one_found_at_import(self):
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "libeOlvestraSOAP.so.1")
            shutil.copyfile(os.environ["EOLVESTRA_LIBRARY"], copy)
            shown = run_python(
                "import os, eolvestrasoap as eo\n"
                "eo.load(os.environ['COPY'])\n"
                "print(eo.Function().zakodiraj('', 'k') == '')\n"
                "try:\n    eo.load(os.environ['EOLVESTRA_LIBRARY'])\n"
                "except OSError as e:\n    print(e)\n",
                COPY=copy)
        self.assertTrue(shown.startswith("True\n"), shown)
        self.assertIn(f"in use from {copy}", shown)

    def test_another_library_is_refused_once_one_is_in_use(self):
        with eo.Function() as func:
            func.zakodiraj("a", "b")
        with self.assertRaisesRegex(OSError, "in use from"):
            eo.load("/nonexistent/libeOlvestraSOAP.so.1")
        self.assertIs(eo.load(os.environ["EOLVESTRA_LIBRARY"]), eo.load())


if __name__ == "__main__":
    unittest.main()
