"""ZAN_POS from Python: the component's objects, in-process, through its C
interface (ctypes; no compiled extension).

    import zan_pos

    octopus = zan_pos.create("ZAN_POS.clsOctopus")
    octopus.mtdAuthorise(token)
    octopus.LangCode = "CHI"                 # a property written
    print(octopus.RemainingValue)            # a property read
    ok, sub_command, timeout = octopus.mtdPollTxn(5, 45, 0, 100)  # by-reference: (result, values after)
    octopus.last_args                        # every argument after the last call

Members are called by name; a member with by-reference parameters answers
a tuple: its result, then the value after the call of each by-reference
argument given. `obj.call(member, *args)` answers the result alone.
Events go to handlers given to `obj.connect_events`; the operator's boxes to
the function given to `set_dialog_handler`. A failing member raises
AutomationError with its number, description and source.

The library is found through ZAN_POS_LIBRARY (a path), else by the loader.
Calls on one object must not overlap; keep every clsOctopus call on one
thread (the reader is one device).
"""

import ctypes
import json
import sys
import threading

from zan_pos._library import DIALOG_HANDLER, EVENT_HANDLER, Error, lib, take_text

_c_void_p = ctypes.c_void_p
_byref = ctypes.byref
_loads = json.loads
_zan_pos_call = lib.zan_pos_call

__all__ = [
    "AutomationError", "Box", "Object", "create", "set_dialog_handler", "version",
    "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO",
]

# The operator's answers.
OK, CANCEL, ABORT, RETRY, IGNORE, YES, NO = 1, 2, 3, 4, 5, 6, 7


class AutomationError(Exception):
    """A member of the component failed: number, description and source."""

    def __init__(self, number, description, source):
        super().__init__(f"Error {number}: {description} ({source})")
        self.number = number
        self.description = description
        self.source = source


def _check(status, error):
    if status == 0:
        return
    description = ctypes.string_at(error.description).decode("utf-8", "replace") if error.description else ""
    source = ctypes.string_at(error.source).decode("utf-8", "replace") if error.source else ""
    number = error.number or status
    lib.zan_pos_error_clear(ctypes.byref(error))
    raise AutomationError(number, description, source)


def _json(value):
    return json.dumps(value, ensure_ascii=False).encode("utf-8")


# An exception raised inside a handler cannot cross the library: it is kept
# here and raised again when the call that led to the handler returns.
_pending = threading.local()


def _keep_exception():
    # The first one is what went wrong; the boxes after it in the same call
    # (answered cautiously) usually fail the same way.
    _pending.__dict__.setdefault("error", sys.exc_info()[1])


def _raise_kept():
    error = _pending.__dict__.pop("error", None)
    if error is not None:
        raise error


def version():
    """The library's version, e.g. "2.11.0"."""
    return lib.zan_pos_version().decode()


class _Members:
    """What a class publishes, looked up without regard to case."""

    def __init__(self, description):
        self.methods = {}
        self.getters = set()
        self.setters = set()
        for member in description["members"]:
            name = member["name"].lower()
            if member["kind"] == "method":
                self.methods[name] = [p["byRef"] for p in member["params"]]
            elif member["kind"] == "get":
                self.getters.add(name)
            else:
                self.setters.add(name)


_classes = {}


def _members_of(handle):
    out = ctypes.c_void_p()
    error = Error()
    _check(lib.zan_pos_describe(handle, ctypes.byref(out), ctypes.byref(error)), error)
    description = json.loads(take_text(out))["classes"][0]
    members = _classes.get(description["progId"])
    if members is None:
        members = _classes[description["progId"]] = _Members(description)
    return description["progId"], members


class Object:
    """An object of the component. Its members and properties are attributes."""

    def __init__(self, handle):
        object.__setattr__(self, "_handle", handle)
        prog_id, members = _members_of(handle)
        object.__setattr__(self, "prog_id", prog_id)
        object.__setattr__(self, "_members", members)
        object.__setattr__(self, "_event_handlers", {})  # cookie -> ctypes callback, kept alive
        object.__setattr__(self, "last_args", [])

    # -- by name ---------------------------------------------------------

    def call(self, member, *args):
        """Calls `member` with `args`; answers its result. The arguments after
        the call are in `last_args`."""
        return self._invoke(member.encode(), args)

    def _invoke(self, member, args):
        # The path of every call: kept short, it is most of what a call from
        # Python costs beside the member itself.
        out = _c_void_p()
        error = Error()
        status = _zan_pos_call(self._handle or self._live(), member, _json(list(args)) if args else None,
                               _byref(out), _byref(error))
        if _pending.__dict__:
            _raise_kept()
        if status:
            _check(status, error)
        answer = _loads(take_text(out))
        object.__setattr__(self, "last_args", answer["args"])
        return answer["result"]

    def get(self, name):
        """Reads a property."""
        out = ctypes.c_void_p()
        error = Error()
        status = lib.zan_pos_get(self._live(), name.encode(), ctypes.byref(out), ctypes.byref(error))
        _raise_kept()
        _check(status, error)
        return json.loads(take_text(out))

    def set(self, name, value):
        """Writes a property."""
        error = Error()
        status = lib.zan_pos_set(self._live(), name.encode(), _json(value), ctypes.byref(error))
        _raise_kept()
        _check(status, error)

    def __getattr__(self, name):
        # Only names that are not attributes of the Python object come here.
        if name.startswith("_"):
            raise AttributeError(name)
        key = name.lower()
        if key in self._members.methods:
            by_ref = self._members.methods[key]
            encoded = name.encode()
            if not any(by_ref):
                return lambda *args: self._invoke(encoded, args)
            return lambda *args: self._call_method(encoded, by_ref, args)
        if key in self._members.getters:
            return self.get(name)
        raise AttributeError(f"{self.prog_id} has no member {name}")

    def __setattr__(self, name, value):
        if name.lower() in self._members.setters:
            self.set(name, value)
        else:
            raise AttributeError(f"{self.prog_id} has no writable property {name}")

    def _call_method(self, member, by_ref, args):
        result = self._invoke(member, args)
        written = [self.last_args[i] for i in range(len(args)) if i < len(by_ref) and by_ref[i]]
        return (result, *written) if written else result

    # -- events ------------------------------------------------------------

    def connect_events(self, handler):
        """Sends the object's events to handler(name, args). The handler may
        answer a list of new values for the arguments (by-reference event
        parameters); None leaves them. Answers a cookie for
        disconnect_events."""

        def relay(_context, event, args_json, access):
            try:
                args = json.loads(args_json.decode("utf-8", "replace"))
                changed = handler(event.decode("utf-8", "replace"), args)
                if changed is not None:
                    for index, (old, new) in enumerate(zip(args, changed)):
                        if new != old:
                            error = Error()
                            _check(lib.zan_pos_event_set_arg(access, index, _json(new), ctypes.byref(error)),
                                   error)
            except BaseException:
                _keep_exception()

        callback = EVENT_HANDLER(relay)
        cookie = ctypes.c_int32()
        error = Error()
        _check(lib.zan_pos_connect_events(self._live(), callback, None, ctypes.byref(cookie), ctypes.byref(error)),
               error)
        self._event_handlers[cookie.value] = callback
        return cookie.value

    def disconnect_events(self, cookie):
        error = Error()
        _check(lib.zan_pos_disconnect_events(self._live(), cookie, ctypes.byref(error)), error)
        del self._event_handlers[cookie]

    # -- lifetime ----------------------------------------------------------

    def release(self):
        """Lets the object go (also at the end of a `with` block)."""
        handle = self._handle
        object.__setattr__(self, "_handle", None)
        if handle:
            lib.zan_pos_release(handle)
        self._event_handlers.clear()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.release()

    def __del__(self):
        if getattr(self, "_handle", None):
            self.release()

    def _live(self):
        if not self._handle:
            raise AutomationError(91, "Object variable or With block variable not set", "zan_pos")
        return self._handle

    def __repr__(self):
        return f"<zan_pos.Object {self.prog_id}>"


def create(prog_id):
    """Creates an object by ProgID, e.g. create("ZAN_POS.clsOctopus")."""
    handle = ctypes.c_void_p()
    error = Error()
    _check(lib.zan_pos_create(prog_id.encode(), ctypes.byref(handle), ctypes.byref(error)), error)
    try:
        return Object(handle.value)
    except BaseException:
        lib.zan_pos_release(handle.value)
        raise


class Box:
    """An operator box: title, text, buttons as (answer, label) pairs, icon,
    system_modal; `answers` lists the answers its buttons give."""

    def __init__(self, fields):
        self.title = fields["title"]
        self.text = fields["text"]
        self.buttons = [(b["answer"], b["label"]) for b in fields["buttons"]]
        self.icon = fields["icon"]
        self.system_modal = fields["systemModal"]

    @property
    def answers(self):
        return [answer for answer, _ in self.buttons]

    def __repr__(self):
        return f"<zan_pos.Box {self.title!r}: {self.text!r} {self.buttons}>"


_dialog_callback = None  # kept alive while installed


def set_dialog_handler(handler):
    """Every operator box of the process goes to handler(box) -> answer
    (OK, CANCEL, RETRY, ...); None brings back the component's own boxes.
    An answer the box does not offer counts as its cautious one."""
    global _dialog_callback

    def relay(_context, box_json):
        try:
            return int(handler(Box(json.loads(box_json.decode("utf-8", "replace")))))
        except BaseException:
            _keep_exception()
            return 0

    callback = DIALOG_HANDLER(relay) if handler is not None else None
    lib.zan_pos_set_dialog_handler(callback if callback is not None else DIALOG_HANDLER(), None)
    _dialog_callback = callback
