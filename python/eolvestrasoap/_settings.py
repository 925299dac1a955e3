"""Process-wide settings and handlers, each also as a context manager that puts back what
was there before.

They belong to the loaded library, not to a thread or an object: what one thread sets, or
sets for its with block, holds for the calls of every thread and every object meanwhile.
"""
import contextlib
import ctypes
from typing import Any, Callable, ContextManager, Dict, Iterator, Optional

from . import _errors, _native
from ._native import PathText

OnMessage = Callable[[str], Any]
OnProgress = Callable[[Dict[str, float]], Any]
OnTrace = Callable[[str, str], Any]

# What this package last set; the library's own defaults at first. Settings made through the
# C ABI directly are not seen here.
_state: Dict[str, Any] = {"production_host": "", "test_host": "", "ca_bundle": "",
                          "timeouts": (0, 0, 0)}
_handlers: Dict[str, Any] = {"message": None, "progress": None, "trace": None}
_trace: Dict[str, Any] = {"file": "", "flags": 0}


def set_service_hosts(production_host: Optional[str] = None,
                      test_host: Optional[str] = None) -> None:
    """"host" or "host:port"; None keeps the current value, "" restores the build's host.
    The hosts are process-wide: for every object and thread."""
    code = _native.lib().eolv_SetServiceHosts(*(
        None if h is None else _native.Text(h).pointer for h in (production_host, test_host)))
    _errors.raise_for(code)
    if production_host is not None:
        _state["production_host"] = production_host
    if test_host is not None:
        _state["test_host"] = test_host


def set_ca_bundle(path: Optional[PathText]) -> None:
    """A PEM file of trusted CA certificates for HTTPS; None or "" restores the system's."""
    _errors.raise_for(_native.lib().eolv_SetCABundle(_native.text_arg(path or "").pointer))
    _state["ca_bundle"] = path or ""


def set_timeouts(connect_seconds: float = 0, stall_seconds: float = 0,
                 total_seconds: float = 0) -> None:
    """Connect time-out, stall limit (no octet moving for that long) and the limit of a
    whole request, in seconds with fractions; 0 restores the built-in connect and stall
    values and means no limit for the whole request."""
    _errors.raise_for(_native.lib().eolv_SetTimeLimits(connect_seconds, stall_seconds,
                                                       total_seconds))
    _state["timeouts"] = (connect_seconds, stall_seconds, total_seconds)


def set_code_page(name: str) -> None:
    """The 8-bit code page of the library's text, by its iconv name ("windows-1250")."""
    _errors.raise_for(_native.lib().eolv_SetCodePage(_native.Text(name).pointer))


@contextlib.contextmanager
def settings(production_host: Optional[str] = None, test_host: Optional[str] = None,
             ca_bundle: Optional[PathText] = None, connect_timeout: Optional[float] = None,
             stall_timeout: Optional[float] = None,
             total_timeout: Optional[float] = None) -> Iterator[None]:
    """Applies the given settings for the with block and puts back, afterwards, the values
    this package had set before for those; the others are not touched.

    The settings are process-wide, not the thread's: while one thread is inside the block,
    the calls of every other thread use them too, and the end of the block puts back the
    earlier values for all. Threads that want different hosts or time limits need
    processes of their own.
    """
    saved = dict(_state)
    hosts = production_host is not None or test_host is not None
    limits = (connect_timeout, stall_timeout, total_timeout)
    timeouts = any(limit is not None for limit in limits)
    try:
        if hosts:
            set_service_hosts(production_host, test_host)
        if ca_bundle is not None:
            set_ca_bundle(ca_bundle)
        if timeouts:
            set_timeouts(*(now if limit is None else limit
                           for now, limit in zip(_state["timeouts"], limits)))
        yield
    finally:
        if hosts:
            set_service_hosts(saved["production_host"], saved["test_host"])
        if ca_bundle is not None:
            set_ca_bundle(saved["ca_bundle"])
        if timeouts:
            set_timeouts(*saved["timeouts"])


def _message_callback(handler):
    def receive(text, _context):
        try:
            handler(_native.read_text(text))
        except BaseException as e:  # must not unwind into the library
            _errors.remember(e)
    return _native.MessageHandler(receive)


def _progress_callback(handler):
    def receive(progress, _context):
        p = progress.contents
        try:
            return 1 if handler({name: getattr(p, name) for name, _ in p._fields_}) else 0
        except BaseException as e:  # stops the transfer; raised again after the call
            _errors.remember(e)
            return 1
    return _native.ProgressHandler(receive)


def _trace_callback(handler):
    def receive(kind, text, length, _context):
        try:
            data = ctypes.string_at(text, length).decode("utf-8", "replace")
            handler(_native.TRACE_KINDS.get(kind, str(kind)), data)
        except BaseException as e:  # must not unwind into the library
            _errors.remember(e)
    return _native.TraceHandler(receive)


def set_trace_handler(handler: Optional[OnTrace]) -> None:
    """handler(kind, text) sees each request and answer as it goes and comes: kind is
    "request", "answer" or "info" (notes of the HTTP layer), text the start line, headers
    and body (UTF-8 decoded; attachments by their length, passwords and the session
    identifier masked, unless set_trace_options asks for them). None ends it."""
    callback = _trace_callback(handler) if handler else _native.TraceHandler()
    _native.lib().eolv_SetTraceHandler(callback, None)
    _handlers["trace"] = (handler, callback) if handler else None


def set_trace_file(path: Optional[PathText]) -> None:
    """Appends the same trace to the file; None or "" ends it."""
    _errors.raise_for(_native.lib().eolv_SetTraceFile(_native.text_arg(path or "").pointer))
    _trace["file"] = path or ""


def set_trace_options(attachments: bool = False, secrets: bool = False) -> None:
    """Whether a trace shows attachments' octets and the passwords and session identifier."""
    flags = ((_native.TRACE_SHOW_ATTACHMENTS if attachments else 0)
             | (_native.TRACE_SHOW_SECRETS if secrets else 0))
    _errors.raise_for(_native.lib().eolv_SetTraceOptions(flags))
    _trace["flags"] = flags


@contextlib.contextmanager
def trace(handler: Optional[OnTrace] = None, file: Optional[PathText] = None,
          attachments: bool = False, secrets: bool = False) -> Iterator[None]:
    """Context manager: traces the calls inside the with block to handler and/or file;
    the calls of every thread, since the trace is process-wide."""
    previous_handler, previous = _handlers["trace"], dict(_trace)
    try:
        set_trace_options(attachments, secrets)
        if file is not None:
            set_trace_file(file)
        if handler is not None:
            set_trace_handler(handler)
        yield
    finally:
        set_trace_handler(previous_handler[0] if previous_handler else None)
        set_trace_file(previous["file"])
        _errors.raise_for(_native.lib().eolv_SetTraceOptions(previous["flags"]))
        _trace["flags"] = previous["flags"]


def set_message_handler(handler: Optional[OnMessage]) -> None:
    """handler(text) receives what a message box would show; None restores the default
    (standard error)."""
    callback = _message_callback(handler) if handler else _native.MessageHandler()
    _native.lib().eolv_SetMessageHandler(callback, None)
    _handlers["message"] = (handler, callback) if handler else None


def set_progress_handler(handler: Optional[OnProgress]) -> None:
    """handler(progress) is called during transfers with a dict of sent, sendTotal,
    received, receiveTotal, currentSpeed and overallSpeed; a true result cancels the
    transfer. None removes it."""
    callback = _progress_callback(handler) if handler else _native.ProgressHandler()
    _native.lib().eolv_SetProgressHandler(callback, None)
    _handlers["progress"] = (handler, callback) if handler else None


@contextlib.contextmanager
def _handler_scope(kind: str, setter: Callable[[Any], None], handler: Any) -> Iterator[None]:
    previous = _handlers[kind]
    setter(handler)
    try:
        yield
    finally:
        setter(previous[0] if previous else None)


def message_handler(handler: Optional[OnMessage]) -> ContextManager[None]:
    """Context manager: handler receives the library's messages inside the with block,
    those of every thread's calls."""
    return _handler_scope("message", set_message_handler, handler)


def progress_handler(handler: Optional[OnProgress]) -> ContextManager[None]:
    """Context manager: handler sees the transfers inside the with block, those of every
    thread's calls."""
    return _handler_scope("progress", set_progress_handler, handler)


def version_info() -> Dict[str, str]:
    """The library's version, source revision, the versions of its libraries and the
    built-in hosts and namespace, as a dict."""
    native = _native.lib()
    if not hasattr(native, "eolv_GetVersionInfo"):
        return {}
    info = native.eolv_GetVersionInfo().contents
    return {name: (getattr(info, name) or b"").decode("ascii") for name, _ in info._fields_}
