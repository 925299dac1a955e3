"""The function and pack objects, their methods made from the library's own description
each time a library is loaded."""
import ctypes
import inspect
import os
import textwrap
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Tuple, TypeVar

from . import _errors, _native

_Self = TypeVar("_Self", bound="_Object")

_INT32_RANGE = range(-2**31, 2**31)
_ANNOTATION = {_native.VT_STRING: str, _native.VT_INT32: int, _native.VT_BOOL: bool}
_WANTED = {_native.VT_STRING: "str, a path or bool", _native.VT_INT32: "int",
           _native.VT_BOOL: "bool"}


def _accepts(vt: int, value: Any) -> bool:
    if vt == _native.VT_STRING:
        # bool for the texts that stand for booleans; the library reads "True" and "False"
        return isinstance(value, (str, os.PathLike, bool))
    if vt == _native.VT_INT32:
        return isinstance(value, int) and not isinstance(value, bool)
    return isinstance(value, int)  # a bool, or a number: non-zero is true


class _Param:
    def __init__(self, info: _native.ParamInfo) -> None:
        self.name = info.name.decode("ascii")
        self.vt = info.type
        self.is_input = bool(info.flags & _native.PARAM_IN)
        self.is_retval = bool(info.flags & _native.PARAM_RETVAL)


class _Method:
    """One method of an interface: its DISPID, parameters and help text."""

    def __init__(self, native: ctypes.CDLL, kind: int, info: _native.MethodInfo) -> None:
        self.name = info.name.decode("ascii")
        self.dispid = info.dispid
        params = [_Param(info.params[i]) for i in range(info.paramCount)]
        self.inputs = [p for p in params if p.is_input]
        # The retval comes back as the call's result, not through an argument slot; it
        # comes last among the results.
        self.slots = [p for p in params if not p.is_retval]
        self.results = ([p for p in params if not p.is_input and not p.is_retval]
                        + [p for p in params if p.is_retval])
        self.has_retval = any(p.is_retval for p in params)
        help_text = native.eolv_GetMethodHelp(kind, info.dispid)
        self.help = help_text.decode("ascii") if help_text else ""

    def signature(self) -> inspect.Signature:
        annotation: Any = None
        if len(self.results) == 1:
            annotation = _ANNOTATION[self.results[0].vt]
        elif self.results:
            annotation = Tuple[tuple(_ANNOTATION[p.vt] for p in self.results)]
        kind = inspect.Parameter.POSITIONAL_OR_KEYWORD
        return inspect.Signature(
            [inspect.Parameter("self", kind)]
            + [inspect.Parameter(p.name, kind, annotation=_ANNOTATION[p.vt]) for p in self.inputs],
            return_annotation=annotation)

    def doc(self) -> str:
        names = [p.name for p in self.results]
        # "Result" says nothing the return annotation does not.
        returns = ("" if names in ([], ["Result"]) else f"Returns {names[0]}." if len(names) == 1
                   else f"Returns ({', '.join(names)}).")
        return "\n\n".join(textwrap.fill(part, 88) for part in (self.help, returns) if part)

    def bind(self, args: Tuple[Any, ...], kwargs: Dict[str, Any]) -> Dict[str, Any]:
        """The input values by name, from positional and keyword arguments, each of a type
        its parameter takes."""
        inputs = [p.name for p in self.inputs]
        if len(args) > len(inputs):
            raise TypeError(f"{self.name}() takes {len(inputs)} arguments, {len(args)} given")
        values = dict(zip(inputs, args))
        for name, value in kwargs.items():
            if name not in inputs:
                raise TypeError(f"{self.name}() has no argument {name!r}")
            if name in values:
                raise TypeError(f"{self.name}() got {name!r} twice")
            values[name] = value
        missing = [name for name in inputs if name not in values]
        if missing:
            raise TypeError(f"{self.name}() misses {', '.join(missing)}")
        for p in self.inputs:
            if not _accepts(p.vt, values[p.name]):
                raise TypeError(f"{self.name}() argument {p.name!r} must be {_WANTED[p.vt]}, "
                                f"not {type(values[p.name]).__name__}")
        return values


def _set_variant(variant: _native.Variant, value: Any, keep: List[Any]) -> None:
    """Fills an input slot; bool before int, since bool is an int in Python."""
    if isinstance(value, bool):
        variant.vt, variant.boolVal = _native.VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        if value not in _INT32_RANGE:
            raise OverflowError(f"{value} does not fit a signed 32-bit number")
        variant.vt, variant.intVal = _native.VT_INT32, value
    else:
        text = os.fspath(value)
        if not isinstance(text, str):
            raise TypeError(f"paths are str, not {type(text).__name__}")
        keep.append(_native.Text(text))
        variant.vt = _native.VT_STRING
        variant.strVal = ctypes.cast(keep[-1].pointer, ctypes.c_void_p)


def _take_variant(variant: _native.Variant) -> Any:
    """The value of an output slot, freeing what the library put there."""
    try:
        if variant.vt == _native.VT_STRING:
            return _native.read_text(variant.strVal)
        if variant.vt == _native.VT_INT32:
            return variant.intVal
        if variant.vt == _native.VT_BOOL:
            return variant.boolVal != 0
        return None
    finally:
        _native.lib().eolv_VariantClear(ctypes.byref(variant))


def _method_function(cls: type, method: _Method) -> Callable[..., Any]:
    def call(self: "_Object", *args: Any, **kwargs: Any) -> Any:
        return self._invoke(method, method.bind(args, kwargs))

    signature = method.signature()
    call.__name__ = method.name
    call.__qualname__ = f"{cls.__name__}.{method.name}"
    call.__module__ = cls.__module__
    call.__doc__ = method.doc()
    call.__signature__ = signature  # type: ignore[attr-defined]
    call.__annotations__ = {name: p.annotation for name, p in signature.parameters.items()
                            if p.annotation is not inspect.Parameter.empty}
    call.__annotations__["return"] = signature.return_annotation
    return call


class _Object:
    """A reference to one library object; released by close() or at the end of a with."""

    _kind = 0
    _prog_id = ""
    _method_names = ()  # type: Tuple[str, ...]
    _handle = None  # type: Optional[ctypes.c_void_p]

    def __init__(self) -> None:
        native = _native.lib()
        handle = ctypes.c_void_p()
        _errors.raise_for(native.eolv_CreateObject(_native.Text(self._prog_id).pointer,
                                                   ctypes.byref(handle)))
        self._handle = handle

    @classmethod
    def _describe(cls, native: ctypes.CDLL) -> None:
        """Makes the class's methods from the interface the library describes."""
        info = native.eolv_GetInterfaceInfo(cls._kind).contents
        for name in cls._method_names:
            delattr(cls, name)
        methods = [_Method(native, cls._kind, info.methods[i]) for i in range(info.methodCount)]
        for method in methods:
            setattr(cls, method.name, _method_function(cls, method))
        cls._method_names = tuple(method.name for method in methods)
        cls._prog_id = info.progId.decode("ascii")

    if TYPE_CHECKING:
        # The methods come from the loaded library, which a static checker cannot see.
        def __getattr__(self, name: str) -> Any: ...

    @classmethod
    def method_names(cls) -> List[str]:
        """The interface's methods, in its order."""
        return list(cls._method_names)

    def _invoke(self, method: _Method, values: Dict[str, Any]) -> Any:
        if self._handle is None:
            raise ValueError(f"the {type(self).__name__} object is closed")
        slots = (_native.Variant * max(1, len(method.slots)))()
        keep: List[Any] = []
        for variant, param in zip(slots, method.slots):
            if param.is_input:
                _set_variant(variant, values[param.name], keep)
        result = _native.Variant()
        code = _native.lib().eolv_Invoke(self._handle, method.dispid, slots, len(method.slots),
                                         None, ctypes.byref(result))
        outputs = [_take_variant(v) for v, param in zip(slots, method.slots)
                   if not param.is_input]
        retval = _take_variant(result)
        _errors.raise_for(code)
        if method.has_retval:
            outputs.append(retval)
        return None if not outputs else outputs[0] if len(outputs) == 1 else tuple(outputs)

    def close(self) -> None:
        """Releases the library object; later calls raise ValueError."""
        if self._handle is not None:
            _native.lib().eolv_Release(self._handle)
            self._handle = None

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # the library may be gone at interpreter exit
            pass


class Function(_Object):
    """The function object (eOlvestraSOAP.eOlvestraFunc): the service client.

    Its methods are those of the interface, by the same names and parameters; outputs are
    returned (one value, or a tuple), failures raise Error or one of its subclasses, an
    argument of the wrong type raises TypeError. Text arguments take a str, a path, or a
    bool for the texts that stand for booleans (isArchived, isSecure, isTestEnv).

    The session is process-wide: the session GUID of login and the endpoint chosen by
    useSSL and useTest belong to the loaded library, not to the object, so a login through
    one Function serves every other Function of the process, in every thread, until the
    next login or checkGUID. Use each object from one thread at a time; the library runs
    the calls of all threads on the shared session one after the other.
    """
    _kind = _native.KIND_FUNC


class Pack(_Object):
    """The pack object (eOlvestraSOAP.eOlvestraPack): builds and reads document packs.

    Each Pack keeps its own current pack; its methods are those of the interface.
    """
    _kind = _native.KIND_PACK


_native.on_load(Function._describe)
_native.on_load(Pack._describe)
