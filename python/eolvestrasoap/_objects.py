"""The function and pack objects, their methods driven by the library's own description."""
import ctypes
import os

from . import _errors, _native

_INT32_RANGE = range(-2**31, 2**31)


class _Method:
    """One method of an interface: its DISPID, parameters and help line."""

    def __init__(self, kind, info):
        self.name = info.name.decode("ascii")
        self.dispid = info.dispid
        params = [info.params[i] for i in range(info.paramCount)]
        self.inputs = [p.name.decode("ascii") for p in params if p.flags & _native.PARAM_IN]
        # The retval comes back as the call's result, not through an argument slot.
        self.outputs = [p.name.decode("ascii") for p in params
                        if p.flags & _native.PARAM_OUT and not p.flags & _native.PARAM_RETVAL]
        self.has_retval = any(p.flags & _native.PARAM_RETVAL for p in params)
        self.slots = [(p.name.decode("ascii"), bool(p.flags & _native.PARAM_IN))
                      for p in params if not p.flags & _native.PARAM_RETVAL]
        help_line = _native.lib().eolv_GetMethodHelp(kind, info.dispid)
        self.doc = (f"{self.name}({', '.join(self.inputs)})"
                    + (f" -> {', '.join(self.outputs + (['Result'] if self.has_retval else []))}"
                       if self.outputs or self.has_retval else "")
                    + ("\n\n" + help_line.decode("ascii") if help_line else ""))

    def bind(self, args, kwargs):
        """The input values in interface order, from positional and keyword arguments."""
        if len(args) > len(self.inputs):
            raise TypeError(f"{self.name}() takes {len(self.inputs)} arguments, "
                            f"{len(args)} given")
        values = dict(zip(self.inputs, args))
        for name, value in kwargs.items():
            if name not in self.inputs:
                raise TypeError(f"{self.name}() has no argument {name!r}")
            if name in values:
                raise TypeError(f"{self.name}() got {name!r} twice")
            values[name] = value
        missing = [name for name in self.inputs if name not in values]
        if missing:
            raise TypeError(f"{self.name}() misses {', '.join(missing)}")
        return values


def _set_variant(variant, value, keep):
    """Fills an input slot; bool before int, since bool is an int in Python."""
    if isinstance(value, bool):
        variant.vt, variant.boolVal = _native.VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        if value not in _INT32_RANGE:
            raise OverflowError(f"{value} does not fit a signed 32-bit number")
        variant.vt, variant.intVal = _native.VT_INT32, value
    elif isinstance(value, (str, os.PathLike)):
        text = _native.text_arg(value)
        keep.append(text)
        variant.vt, variant.strVal = _native.VT_STRING, ctypes.cast(text.pointer, ctypes.c_void_p)
    else:
        raise TypeError(f"arguments are str, int, bool or paths, not {type(value).__name__}")


def _take_variant(variant):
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


class _Object:
    """A reference to one library object; released by close() or at the end of a with."""

    _kind = None
    _methods = None
    _handle = None

    def __init__(self):
        native = _native.lib()
        handle = ctypes.c_void_p()
        prog_id = native.eolv_GetInterfaceInfo(self._kind).contents.progId.decode("ascii")
        _errors.raise_for(native.eolv_CreateObject(_native.Text(prog_id).pointer,
                                                   ctypes.byref(handle)))
        self._handle = handle

    @classmethod
    def _describe(cls):
        if cls._methods is None:
            info = _native.lib().eolv_GetInterfaceInfo(cls._kind).contents
            methods = (_Method(cls._kind, info.methods[i]) for i in range(info.methodCount))
            cls._methods = {m.name: m for m in methods}
        return cls._methods

    @classmethod
    def method_names(cls):
        return list(cls._describe())

    def __getattr__(self, name):
        method = type(self)._describe().get(name)
        if method is None:
            raise AttributeError(f"{type(self).__name__} has no method {name!r}")

        def call(*args, **kwargs):
            return self._invoke(method, method.bind(args, kwargs))

        call.__name__, call.__doc__ = method.name, method.doc
        return call

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(type(self)._describe()))

    def _invoke(self, method, values):
        if self._handle is None:
            raise ValueError(f"the {type(self).__name__} object is closed")
        slots = (_native.Variant * max(1, len(method.slots)))()
        keep = []
        for variant, (name, is_input) in zip(slots, method.slots):
            if is_input:
                _set_variant(variant, values[name], keep)
        result = _native.Variant()
        code = _native.lib().eolv_Invoke(self._handle, method.dispid, slots, len(method.slots),
                                         None, ctypes.byref(result))
        outputs = [_take_variant(v) for v, (_, is_input) in zip(slots, method.slots)
                   if not is_input]
        retval = _take_variant(result)
        _errors.raise_for(code)
        if method.has_retval:
            outputs.append(retval)
        return None if not outputs else outputs[0] if len(outputs) == 1 else tuple(outputs)

    def close(self):
        if self._handle is not None:
            _native.lib().eolv_Release(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # the library may be gone at interpreter exit
            pass


class Function(_Object):
    """The function object (eOlvestraSOAP.eOlvestraFunc): the service client.

    Its methods are those of the interface, by the same names and arguments; outputs are
    returned (one value, or a tuple), failures raise Error.
    """
    _kind = _native.KIND_FUNC


class Pack(_Object):
    """The pack object (eOlvestraSOAP.eOlvestraPack): builds and reads document packs."""
    _kind = _native.KIND_PACK
