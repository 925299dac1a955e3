"""The library interface from Python through ctypes: python3 ctypes_test.py <library>."""
import ctypes
import os
import sys
import tempfile
import unittest

LIB = None
E_UNEXPECTED = -0x7FFF0001  # 0x8000FFFF as a signed 32-bit value
VT_STRING = 8
PARAM_OUT = 2
PARAM_RETVAL = 8

# The structures as the Python package declares them, from the source tree.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
from eolvestrasoap._native import U16P, InterfaceInfo, MethodInfo, ParamInfo, Variant  # noqa: E402,F401


def w(text):
    """A NUL-terminated UTF-16 argument."""
    data = text.encode("utf-16-le") + b"\0\0"
    return ctypes.cast(ctypes.create_string_buffer(data, len(data)), U16P)


def read(pointer):
    """A NUL-terminated UTF-16 text at the address."""
    raw = ctypes.cast(pointer, U16P)
    n = 0
    while raw[n] != 0:
        n += 1
    return ctypes.string_at(pointer, 2 * n).decode("utf-16-le")


def take(pointer):
    """Reads and frees a text the library handed out."""
    if not pointer:
        return None
    text = read(pointer)
    LIB.eolv_FreeString(pointer)
    return text


def error_info():
    d, s, i = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    code = LIB.eolv_GetErrorInfo(ctypes.byref(d), ctypes.byref(s), ctypes.byref(i))
    return code, take(d.value), take(s.value), take(i.value)


def new_func():
    obj = ctypes.c_void_p()
    LIB.GetOlvestraFunc(ctypes.byref(obj))
    return obj


class LibraryInterface(unittest.TestCase):
    def test_coding_round_trip(self):
        func = new_func()
        coded = ctypes.c_void_p()
        self.assertEqual(LIB.eOlvestraFunc_zakodiraj(func, w("Šifra 42"), w("geslo"), ctypes.byref(coded)), 0)
        coded_text = take(coded.value)
        self.assertTrue(coded_text and set(coded_text) <= set("abcdefghijklmnop"))
        decoded = ctypes.c_void_p()
        self.assertEqual(LIB.eOlvestraFunc_odkodiraj(func, w(coded_text), w("geslo"), ctypes.byref(decoded)), 0)
        self.assertEqual(take(decoded.value), "Šifra 42")
        self.assertEqual(LIB.eolv_Release(func), 0)

    def test_failure_sets_the_error_record(self):
        func = new_func()
        self.assertEqual(LIB.eOlvestraFunc_useTest(func, w("ja")), E_UNEXPECTED)
        self.assertEqual(error_info(), (0, "'ja' is not a valid boolean value", "eOlvestraSOAP.eOlvestraFunc",
                                        "{545ED7D4-65BC-4DE9-906A-51400F15B974}"))
        self.assertEqual(error_info()[0], 1)
        LIB.eolv_Release(func)

    def test_pack_write_without_pack_keeps_the_file(self):
        pack = ctypes.c_void_p()
        LIB.GetOlvestraPack(ctypes.byref(pack))
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "pack.zip")
            with open(target, "wb") as f:
                f.write(b"old")
            self.assertEqual(LIB.eOlvestraPack_getPackFN(pack, w(target)), E_UNEXPECTED)
            self.assertIn("There is no pack", error_info()[1])
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"old")
        LIB.eolv_Release(pack)

    def test_description_lists_methods_and_late_binding_calls_them(self):
        func = new_func()
        info = LIB.eolv_GetObjectInterface(func).contents
        self.assertEqual(info.interfaceName, b"IeOlvestraFunc")
        methods = {info.methods[i].name.decode(): info.methods[i] for i in range(info.methodCount)}
        self.assertEqual(len(methods), 23)
        coding = methods["odkodiraj"]
        self.assertEqual([coding.params[p].name for p in range(coding.paramCount)],
                         [b"inText", b"inPassword", b"Result"])
        self.assertTrue(coding.params[2].flags & PARAM_RETVAL)

        dispid = ctypes.c_int32()
        self.assertEqual(LIB.eolv_GetIDsOfNames(func, w("ZAKODIRAJ"), ctypes.byref(dispid)), 0)
        self.assertEqual(dispid.value, 218)
        keep = [w("pw"), w("secret"), w("inPassword"), w("inText")]  # alive for the call
        address = [ctypes.cast(k, ctypes.c_void_p).value for k in keep]
        args = (Variant * 2)(Variant(VT_STRING, 0, 0, address[0]), Variant(VT_STRING, 0, 0, address[1]))
        names = (ctypes.c_void_p * 2)(address[2], address[3])
        result = Variant()
        self.assertEqual(LIB.eolv_Invoke(func, 218, args, 2, names, ctypes.byref(result)), 0)
        self.assertEqual(result.vt, VT_STRING)
        by_name = read(result.strVal)
        direct = ctypes.c_void_p()
        LIB.eOlvestraFunc_zakodiraj(func, w("secret"), w("pw"), ctypes.byref(direct))
        self.assertEqual(take(direct.value), by_name)
        self.assertTrue(by_name)
        LIB.eolv_VariantClear(ctypes.byref(result))
        self.assertEqual(result.vt, 0)
        self.assertEqual(LIB.eolv_Invoke(func, 216, None, 0, None, None), -0x7FFDFFFD)  # 0x80020003
        LIB.eolv_Release(func)

    def test_message_handler_gets_utf16_text(self):
        seen = []
        handler_type = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)

        def on_message(text, _context):
            seen.append(read(text))

        handler = handler_type(on_message)
        LIB.eolv_SetMessageHandler(handler, None)
        pack = ctypes.c_void_p()
        LIB.GetOlvestraPack(ctypes.byref(pack))
        with tempfile.NamedTemporaryFile(suffix=".zip") as not_zip:
            not_zip.write(b"plain text")
            not_zip.flush()
            self.assertEqual(LIB.eOlvestraPack_setPackFN(pack, w(not_zip.name)), 0)
        LIB.eolv_SetMessageHandler(None, None)
        LIB.eolv_Release(pack)
        self.assertEqual(len(seen), 1)
        self.assertTrue(seen[0])


def main():
    global LIB
    LIB = ctypes.CDLL(sys.argv[1])
    for name in ("eolv_GetObjectInterface",):
        getattr(LIB, name).restype = ctypes.POINTER(InterfaceInfo)
    for name in ("eolv_AddRef", "eolv_Release"):
        getattr(LIB, name).restype = ctypes.c_uint32
        getattr(LIB, name).argtypes = [ctypes.c_void_p]
    LIB.eolv_FreeString.argtypes = [ctypes.c_void_p]
    LIB.eolv_FreeString.restype = None
    LIB.eolv_SetMessageHandler.restype = None
    LIB.eolv_Invoke.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32,
                                ctypes.c_void_p, ctypes.c_void_p]
    unittest.main(argv=[sys.argv[0]], verbosity=2)


if __name__ == "__main__":
    main()
