"""eOlvestraSOAP from Python: the function and pack objects over the library's C ABI.

    import eolvestrasoap as eo

    with eo.settings(test_host="127.0.0.1:18089"), eo.Function() as func:
        guid = func.login("demo", "demo")
        number = func.sendDocumentFN("invoice.xml", True)
        func.receiveDocumentFN(int(number), "copy.xml")

Texts go in and come out as str; failures raise eo.Error, or the subclass of its failure
category (eo.ConnectError, eo.TLSError, eo.TimeoutError, eo.SoapFault, ...), with the
library's description and result code; an argument of the wrong type raises TypeError.
Settings, handlers and the service session are process-wide: they hold for every object
and every thread. The library is found through $EOLVESTRA_LIBRARY, else the system's
library search, when the package is imported; eo.load(path) names it explicitly.
"""
from ._errors import (CancelledError, ConnectError, Error, FileError, HTTPStatusError,
                      InputError, InvalidAnswerError, SoapFault, TimeoutError, TLSError,
                      UnknownHostError)
from ._native import load
from ._objects import Function, Pack
from ._settings import (message_handler, progress_handler, set_ca_bundle, set_code_page,
                        set_message_handler, set_progress_handler, set_service_hosts,
                        set_timeouts, set_trace_file, set_trace_handler, set_trace_options,
                        settings, trace, version_info)

__version__ = "1.0.0"

# Not TimeoutError: a star import would hide the built-in one from the importing module.
__all__ = ["CancelledError", "ConnectError", "Error", "FileError", "Function",
           "HTTPStatusError", "InputError", "InvalidAnswerError", "Pack", "SoapFault",
           "TLSError", "UnknownHostError", "load", "message_handler", "progress_handler",
           "set_ca_bundle", "set_code_page", "set_message_handler", "set_progress_handler",
           "set_service_hosts", "set_timeouts", "set_trace_file", "set_trace_handler",
           "set_trace_options", "settings", "trace", "version_info"]

# Tracebacks and help name them as users import them.
for _public in (CancelledError, ConnectError, Error, FileError, HTTPStatusError, InputError,
                InvalidAnswerError, SoapFault, TimeoutError, TLSError, Function, Pack):
    _public.__module__ = __name__
del _public

try:
    load()
except OSError:
    pass  # eo.load(path) may still name it; until then the objects have no methods
