"""eOlvestraSOAP from Python: the function and pack objects over the library's C ABI.

    import eolvestrasoap as eo

    with eo.settings(test_host="127.0.0.1:18089"), eo.Function() as func:
        guid = func.login("demo", "demo")
        number = func.sendDocumentFN("invoice.xml", True)
        func.receiveDocumentFN(int(number), "copy.xml")

Texts go in and come out as str; failures raise eo.Error with the library's description,
result code and failure category. The library is found through $EOLVESTRA_LIBRARY, else
the system's library search; eo.load(path) names it explicitly.
"""
from ._errors import Error
from ._native import load
from ._objects import Function, Pack
from ._settings import (message_handler, progress_handler, set_ca_bundle, set_code_page,
                        set_message_handler, set_progress_handler, set_service_hosts,
                        set_timeouts, set_trace_file, set_trace_handler, set_trace_options,
                        settings, trace, version_info)

__version__ = "1.0.0"

__all__ = ["Error", "Function", "Pack", "load", "message_handler", "progress_handler",
           "set_ca_bundle", "set_code_page", "set_message_handler", "set_progress_handler",
           "set_service_hosts", "set_timeouts", "set_trace_file", "set_trace_handler",
           "set_trace_options", "settings", "trace", "version_info"]
