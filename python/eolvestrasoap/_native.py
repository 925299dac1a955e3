"""The library's C ABI through ctypes: loading, declarations, strings and the error record."""
import ctypes
import ctypes.util
import os
import threading
from typing import Callable, List, Optional, Union

U16P = ctypes.POINTER(ctypes.c_uint16)
# A file name: a str or a path object.
PathText = Union[str, os.PathLike]

VT_EMPTY, VT_INT32, VT_STRING, VT_BOOL = 0, 3, 8, 11
PARAM_IN, PARAM_OUT, PARAM_RETVAL = 1, 2, 8
KIND_FUNC, KIND_PACK = 1, 2
E_UNEXPECTED = 0x8000FFFF
E_INVALIDARG = 0x80070057
DISP_E_EXCEPTION = 0x80020009


class Variant(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("boolVal", ctypes.c_int16),
                ("intVal", ctypes.c_int32), ("strVal", ctypes.c_void_p)]


class ParamInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_uint16), ("flags", ctypes.c_uint16)]


class MethodInfo(ctypes.Structure):
    _fields_ = [("dispid", ctypes.c_int32), ("name", ctypes.c_char_p),
                ("paramCount", ctypes.c_uint32), ("params", ctypes.POINTER(ParamInfo))]


class InterfaceInfo(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("interfaceName", ctypes.c_char_p),
                ("iid", ctypes.c_char_p), ("coclassName", ctypes.c_char_p),
                ("progId", ctypes.c_char_p), ("clsid", ctypes.c_char_p),
                ("methodCount", ctypes.c_uint32), ("methods", ctypes.POINTER(MethodInfo))]


class Progress(ctypes.Structure):
    _fields_ = [("sent", ctypes.c_uint64), ("sendTotal", ctypes.c_uint64),
                ("received", ctypes.c_uint64), ("receiveTotal", ctypes.c_uint64),
                ("currentSpeed", ctypes.c_double), ("overallSpeed", ctypes.c_double)]


class VersionInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_char_p) for name in (
        "version", "sourceRevision", "curlVersion", "tlsVersion", "libxml2Version",
        "libzipVersion", "productionHost", "testHost", "serviceNamespace")]


MessageHandler = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)
TraceHandler = ctypes.CFUNCTYPE(None, ctypes.c_int32, ctypes.c_void_p, ctypes.c_size_t,
                                ctypes.c_void_p)
TRACE_KINDS = {0: "info", 1: "request", 2: "answer"}
TRACE_SHOW_ATTACHMENTS, TRACE_SHOW_SECRETS = 1, 2
ProgressHandler = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.POINTER(Progress), ctypes.c_void_p)

_SIGNATURES = {
    "eolv_AddRef": (ctypes.c_uint32, [ctypes.c_void_p]),
    "eolv_Release": (ctypes.c_uint32, [ctypes.c_void_p]),
    "eolv_CreateObject": (ctypes.c_int32, [U16P, ctypes.POINTER(ctypes.c_void_p)]),
    "eolv_FreeString": (None, [ctypes.c_void_p]),
    "eolv_GetErrorInfo": (ctypes.c_int32, [ctypes.POINTER(ctypes.c_void_p)] * 3),
    "eolv_GetFailureDetail": (ctypes.c_int32, [ctypes.POINTER(ctypes.c_int32),
                                               ctypes.POINTER(ctypes.c_int32),
                                               ctypes.POINTER(ctypes.c_void_p),
                                               ctypes.POINTER(ctypes.c_void_p)]),
    "eolv_FailureCategoryName": (ctypes.c_char_p, [ctypes.c_int32]),
    "eolv_GetVersionInfo": (ctypes.POINTER(VersionInfo), []),
    "eolv_GetInterfaceInfo": (ctypes.POINTER(InterfaceInfo), [ctypes.c_int32]),
    "eolv_GetMethodHelp": (ctypes.c_char_p, [ctypes.c_int32, ctypes.c_int32]),
    "eolv_VariantClear": (None, [ctypes.POINTER(Variant)]),
    "eolv_Invoke": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(Variant),
                                     ctypes.c_uint32, ctypes.c_void_p, ctypes.POINTER(Variant)]),
    "eolv_SetMessageHandler": (None, [MessageHandler, ctypes.c_void_p]),
    "eolv_SetProgressHandler": (None, [ProgressHandler, ctypes.c_void_p]),
    "eolv_SetTraceHandler": (None, [TraceHandler, ctypes.c_void_p]),
    "eolv_SetTraceFile": (ctypes.c_int32, [U16P]),
    "eolv_SetTraceOptions": (ctypes.c_int32, [ctypes.c_int32]),
    "eolv_SetCodePage": (ctypes.c_int32, [U16P]),
    "eolv_SetServiceHosts": (ctypes.c_int32, [U16P, U16P]),
    "eolv_SetCABundle": (ctypes.c_int32, [U16P]),
    "eolv_SetTimeouts": (ctypes.c_int32, [ctypes.c_int32, ctypes.c_int32]),
    "eolv_SetTimeLimits": (ctypes.c_int32, [ctypes.c_double] * 3),
}

_lock = threading.RLock()
_lib: Optional[ctypes.CDLL] = None
_used = False
_on_load: List[Callable[[ctypes.CDLL], None]] = []


def on_load(callback: Callable[[ctypes.CDLL], None]) -> None:
    """callback(library) runs for the library loaded now and each one loaded later, before
    it is handed out."""
    with _lock:
        _on_load.append(callback)
        if _lib is not None:
            callback(_lib)


def _candidates() -> List[str]:
    named = os.environ.get("EOLVESTRA_LIBRARY")
    if named:
        return [named]
    found = ctypes.util.find_library("eOlvestraSOAP")
    return [name for name in (found, "libeOlvestraSOAP.so.1", "libeOlvestraSOAP.so") if name]


def _open(names: List[str]) -> ctypes.CDLL:
    reasons = []
    for name in names:
        try:
            lib = ctypes.CDLL(name)
            break
        except OSError as e:
            reasons.append(str(e))
    else:
        raise OSError("cannot load the eOlvestraSOAP library (set EOLVESTRA_LIBRARY to its "
                      "path): " + "; ".join(reasons))
    for name, (restype, argtypes) in _SIGNATURES.items():
        function = getattr(lib, name, None)
        if function is not None:
            function.restype, function.argtypes = restype, argtypes
    return lib


def _same_file(a: str, b: str) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:  # a name for the system's search, not a path
        return a == b


def load(path: Optional[PathText] = None) -> ctypes.CDLL:
    """Loads the library: path, else $EOLVESTRA_LIBRARY, else the system's search.

    The package loads it when imported, if it finds one; a path given here replaces that
    one as long as nothing has used it yet (no object, setting or handler), and is refused
    after. Without a path, the library already loaded is returned.
    """
    global _lib
    with _lock:
        if _lib is not None:
            if path is None or _same_file(os.fspath(path), _lib._name):
                return _lib
            if _used:
                raise OSError(f"the eOlvestraSOAP library is in use from {_lib._name}; load "
                              f"{os.fspath(path)} before any object or setting, or name it "
                              "in EOLVESTRA_LIBRARY before the import")
        lib = _open([os.fspath(path)] if path is not None else _candidates())
        for callback in _on_load:
            callback(lib)
        _lib = lib
        return lib


def lib() -> ctypes.CDLL:
    """The library for a call, loading it if need be; from now on load(path) keeps it."""
    global _used
    native = load()
    _used = True
    return native


class Text:
    """A NUL-terminated UTF-16 copy of a str, alive as long as this object."""

    def __init__(self, text):
        data = text.encode("utf-16-le", "surrogatepass") + b"\0\0"
        self._buffer = ctypes.create_string_buffer(data, len(data))
        self.pointer = ctypes.cast(self._buffer, U16P)


def text_arg(value):
    """A Text for a str or path, None for None."""
    return None if value is None else Text(os.fspath(value))


def read_text(address):
    """The UTF-16 text at address (not freed)."""
    if not address:
        return ""
    units = ctypes.cast(address, U16P)
    n = 0
    while units[n]:
        n += 1
    return ctypes.string_at(address, 2 * n).decode("utf-16-le", "surrogatepass")


def take_text(pointer):
    """Reads and frees a text the library handed out."""
    if not pointer.value:
        return None
    try:
        return read_text(pointer.value)
    finally:
        lib().eolv_FreeString(pointer.value)
