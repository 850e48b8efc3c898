"""The C interface of libzan_pos, loaded with ctypes."""

import ctypes
import os

# The library's major version: the name the loader finds it by.
_SONAME = "libzan_pos.so.2"


class Error(ctypes.Structure):
    _fields_ = [
        ("number", ctypes.c_int32),
        ("description", ctypes.c_void_p),
        ("source", ctypes.c_void_p),
    ]


# A value of a call by member id (zan_pos_value).
class Value(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int32),
        ("integer", ctypes.c_int64),
        ("number", ctypes.c_double),
        ("text", ctypes.c_char_p),
        ("length", ctypes.c_uint64),
    ]


# The answer of a call by member id (zan_pos_answer), read where the library
# keeps it for the calling thread.
class Answer(ctypes.Structure):
    _fields_ = [
        ("number", ctypes.c_int32),
        ("count", ctypes.c_int32),
        ("result", Value),
        ("args", ctypes.POINTER(Value)),
        ("description", ctypes.c_char_p),
        ("source", ctypes.c_char_p),
    ]


# One call (zan_pos_invocation): kept by a member's function and reused.
class Call(ctypes.Structure):
    _fields_ = [
        ("object", ctypes.c_void_p),
        ("member", ctypes.c_int32),
        ("count", ctypes.c_int32),
        ("args", ctypes.POINTER(Value)),
    ]


EMPTY, NULL, BOOLEAN, INTEGER, NUMBER, TEXT = range(6)
METHOD, PROPERTY_GET, PROPERTY_PUT = 1, 2, 3

EVENT_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p)
DIALOG_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p)

_ERROR_P = ctypes.POINTER(Error)
_OUT_TEXT = ctypes.POINTER(ctypes.c_void_p)

_SIGNATURES = {
    "zan_pos_version": (ctypes.c_char_p, []),
    "zan_pos_free": (None, [ctypes.c_void_p]),
    "zan_pos_error_clear": (None, [_ERROR_P]),
    "zan_pos_create": (ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), _ERROR_P]),
    "zan_pos_release": (None, [ctypes.c_void_p]),
    "zan_pos_call": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, _OUT_TEXT, _ERROR_P]),
    "zan_pos_get": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_char_p, _OUT_TEXT, _ERROR_P]),
    "zan_pos_set": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, _ERROR_P]),
    "zan_pos_describe": (ctypes.c_int32, [ctypes.c_void_p, _OUT_TEXT, _ERROR_P]),
    "zan_pos_event_set_arg": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p, _ERROR_P]),
    "zan_pos_connect_events": (ctypes.c_int32, [ctypes.c_void_p, EVENT_HANDLER, ctypes.c_void_p,
                                                ctypes.POINTER(ctypes.c_int32), _ERROR_P]),
    "zan_pos_disconnect_events": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_int32, _ERROR_P]),
    "zan_pos_set_dialog_handler": (None, [DIALOG_HANDLER, ctypes.c_void_p]),
    "zan_pos_member_id": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                                           ctypes.POINTER(ctypes.c_int32), _ERROR_P]),
    # Every call of a member goes through this one: a declared argument type
    # would cost a conversion, so the callers pass a ctypes pointer to a Call.
    "zan_pos_invoke": (ctypes.c_size_t, None),
    "zan_pos_member_is_quick": (ctypes.c_int32, [ctypes.c_void_p, ctypes.c_int32]),
}


def _load():
    # ZAN_POS_LIBRARY names the library file (a build tree, a test);
    # otherwise the loader's own search finds the installed one.
    path = os.environ.get("ZAN_POS_LIBRARY") or _SONAME
    library = ctypes.CDLL(path)
    for name, (result, arguments) in _SIGNATURES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    # The same library with the interpreter's lock kept during calls: for
    # members that never wait, where giving the lock up and taking it back
    # would cost more than the call.
    holding = ctypes.PyDLL(library._name, handle=library._handle)
    holding.zan_pos_invoke.restype, holding.zan_pos_invoke.argtypes = _SIGNATURES["zan_pos_invoke"]
    return library, holding.zan_pos_invoke


lib, invoke_holding_lock = _load()


_string_at = ctypes.string_at
_free = lib.zan_pos_free


def take_text(pointer):
    """The text of a string the library handed out, which is given back."""
    text = _string_at(pointer)
    _free(pointer)
    return text.decode("utf-8", errors="replace")
