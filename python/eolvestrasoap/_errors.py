"""The library's failures as Python exceptions."""
import ctypes
import threading

from . import _native

_pending = threading.local()


def remember(error):
    """Keeps an exception a handler raised inside a call, to raise it after the call."""
    _pending.error = error


def _take_pending():
    error = getattr(_pending, "error", None)
    _pending.error = None
    return error


class Error(Exception):
    """A failed call: the library's result code and error record, and the failure's detail.

    description is the library's message; category one of "connect", "tls", "timeout",
    "cancelled", "http-status", "soap-fault", "invalid-answer", "file", "input", "other"
    (None when the library gave none); http_status the answer's status (0 when none was
    read); fault_code the SOAP fault's code; cause the reason in short.
    """

    def __init__(self, code, description, source=None, iid=None, category=None,
                 http_status=0, fault_code="", cause=""):
        super().__init__(description)
        self.code = code
        self.description = description
        self.source = source
        self.iid = iid
        self.category = category
        self.http_status = http_status
        self.fault_code = fault_code
        self.cause = cause

    def __repr__(self):
        return (f"Error(code=0x{self.code:08X}, description={self.description!r}, "
                f"category={self.category!r})")


def failure_detail():
    """(category name, HTTP status, fault code, cause) of the thread's latest failure, or
    None when it had none."""
    native = _native.lib()
    if not hasattr(native, "eolv_GetFailureDetail"):
        return None
    category, status = ctypes.c_int32(), ctypes.c_int32()
    fault, cause = ctypes.c_void_p(), ctypes.c_void_p()
    found = native.eolv_GetFailureDetail(ctypes.byref(category), ctypes.byref(status),
                                         ctypes.byref(fault), ctypes.byref(cause))
    fault_text, cause_text = _native.take_text(fault) or "", _native.take_text(cause) or ""
    if found != 0:
        return None
    name = native.eolv_FailureCategoryName(category.value)
    return (name.decode("ascii") if name else None), status.value, fault_text, cause_text


def raise_for(code):
    """Raises Error for a failing result code, with the thread's error record; an
    exception a handler raised during the call comes out too (as the cause)."""
    pending = _take_pending()
    if code == 0:
        if pending is not None:
            raise pending
        return
    code &= 0xFFFFFFFF
    # Calls go through late binding; a method's own failure is its E_UNEXPECTED.
    if code == _native.DISP_E_EXCEPTION:
        code = _native.E_UNEXPECTED
    pointers = [ctypes.c_void_p() for _ in range(3)]
    _native.lib().eolv_GetErrorInfo(*(ctypes.byref(p) for p in pointers))
    description, source, iid = (_native.take_text(p) for p in pointers)
    detail = failure_detail() or (None, 0, "", "")
    error = Error(code, description or f"the library failed with 0x{code:08X}", source, iid,
                  *detail)
    raise error from pending
