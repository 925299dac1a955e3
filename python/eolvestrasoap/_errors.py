"""The library's failures as Python exceptions, one class per failure category."""
import ctypes
import threading
from typing import Dict, Optional, Tuple, Type

from . import _native

_pending = threading.local()


def remember(error: BaseException) -> None:
    """Keeps an exception a handler raised inside a call, to raise it after the call."""
    _pending.error = error


def _take_pending() -> Optional[BaseException]:
    error = getattr(_pending, "error", None)
    _pending.error = None
    return error


class Error(Exception):
    """A failed call: the library's result code and error record, and the failure's detail.

    description is the library's message; category one of "unknown-host", "connect", "tls",
    "timeout", "cancelled", "http-status", "soap-fault", "invalid-answer", "file", "input",
    "other"
    (None when the library gave none); http_status the answer's status (0 when none was
    read); fault_code the SOAP fault's code; cause the reason in short. Each category but
    "other" raises its own subclass (ConnectError, TLSError, ...); catching Error catches
    them all.
    """

    def __init__(self, code: int, description: str, source: Optional[str] = None,
                 iid: Optional[str] = None, category: Optional[str] = None,
                 http_status: int = 0, fault_code: str = "", cause: str = "") -> None:
        super().__init__(description)
        self.code = code
        self.description = description
        self.source = source
        self.iid = iid
        self.category = category
        self.http_status = http_status
        self.fault_code = fault_code
        self.cause = cause

    def __reduce__(self) -> Tuple[type, Tuple[object, ...]]:
        # The default would call the class with the message alone.
        return type(self), (self.code, self.description, self.source, self.iid, self.category,
                            self.http_status, self.fault_code, self.cause)

    def __repr__(self) -> str:
        return (f"{type(self).__name__}(code=0x{self.code:08X}, "
                f"description={self.description!r}, category={self.category!r})")


class ConnectError(Error):
    """No connection to the service: refused, unreachable, request not sent, or (the
    subclass UnknownHostError) a name that does not resolve."""


class UnknownHostError(ConnectError):
    """The service's host name, or the proxy's, does not resolve."""


class TLSError(Error):
    """The TLS handshake or the check of the service's certificate failed."""


class TimeoutError(Error):  # eo.TimeoutError; the built-in one is an OSError
    """A time limit of settings() or set_timeouts() ran out."""


class CancelledError(Error):
    """The progress handler stopped the transfer."""


class HTTPStatusError(Error):
    """The service answered with an error status and no SOAP fault (see http_status)."""


class SoapFault(Error):
    """The service answered with a SOAP fault: description is its text, fault_code its code."""


class InvalidAnswerError(Error):
    """The answer was cut off, not SOAP, or could not be read."""


class FileError(Error):
    """A local file could not be opened, read or written."""


class InputError(Error):
    """An argument or a setting was not acceptable to the library."""


_BY_CATEGORY: Dict[str, Type[Error]] = {
    "unknown-host": UnknownHostError, "connect": ConnectError, "tls": TLSError, "timeout": TimeoutError,
    "cancelled": CancelledError, "http-status": HTTPStatusError, "soap-fault": SoapFault,
    "invalid-answer": InvalidAnswerError, "file": FileError, "input": InputError,
}


def error_class(category: Optional[str]) -> Type[Error]:
    """The exception class of a category; Error itself for "other" and names it lacks."""
    return _BY_CATEGORY.get(category or "", Error)


def failure_detail() -> Optional[Tuple[Optional[str], int, str, str]]:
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


def raise_for(code: int) -> None:
    """Raises the category's Error for a failing result code, with the thread's error
    record; an exception a handler raised during the call comes out too (as the cause)."""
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
    category, status, fault, cause = failure_detail() or (None, 0, "", "")
    error = error_class(category)(
        code, description or f"the library failed with 0x{code:08X}", source, iid, category,
        status, fault, cause)
    raise error from pending
