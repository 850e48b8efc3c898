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

from zan_pos._library import (BOOLEAN, DIALOG_HANDLER, EMPTY, EVENT_HANDLER, INTEGER, METHOD, NUMBER,
                              PROPERTY_GET, PROPERTY_PUT, TEXT, Answer, Call, Error, Value, invoke_holding_lock, lib,
                              take_text)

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
# here (by thread) and raised again when the call that led to the handler
# returns. The first one is what went wrong; the boxes after it in the same
# call (answered cautiously) usually fail the same way.
_kept = {}
_thread_id = threading.get_ident


def _keep_exception():
    _kept.setdefault(_thread_id(), sys.exc_info()[1])


def _raise_kept():
    error = _kept.pop(_thread_id(), None)
    if error is not None:
        raise error


def version():
    """The library's version, e.g. "2.11.0"."""
    return lib.zan_pos_version().decode()


# -- calls by member id ------------------------------------------------------
# The library keeps each thread's answer in place: its address, once seen,
# maps to views of it that are read for every later call on that thread.

_invoke = lib.zan_pos_invoke  # lets other threads run while the call waits
_invoke_quick = invoke_holding_lock  # for members that never wait
_byref = ctypes.byref
_NONE = ()  # the arguments after a call without any
_answers = {}
_results = {}  # the same address -> a view of its result alone
_value_array = {}  # count -> the ctypes array type of that many values


def _answer_at(address):
    answer = Answer.from_address(address)
    views = _answers[address] = (answer, answer.result)
    _results[address] = answer.result
    return views


def _text(value):
    data = value.text
    if len(data) != value.length:  # a NUL inside: read it by its length
        data = ctypes.string_at(ctypes.c_void_p.from_buffer(value, Value.text.offset).value, value.length)
    try:
        return data.decode()
    except UnicodeDecodeError:
        return data.decode("utf-8", "replace")


def _value(value):
    kind = value.type
    if kind == TEXT:
        return _text(value)
    if kind == INTEGER:
        return value.integer
    if kind == BOOLEAN:
        return value.integer != 0
    if kind == NUMBER:
        return value.number
    return None


def _fail(answer):
    raise AutomationError(answer.number, (answer.description or b"").decode("utf-8", "replace"),
                          (answer.source or b"").decode("utf-8", "replace"))


def _put(value, argument):
    if argument is None:  # nothing, as JSON's null is in a call by name
        value.type = EMPTY
    elif argument is True or argument is False:
        value.type, value.integer = BOOLEAN, int(argument)
    elif isinstance(argument, int):
        if -(1 << 63) <= argument < (1 << 63):
            value.type, value.integer = INTEGER, argument
        else:
            value.type, value.number = NUMBER, float(argument)
    elif isinstance(argument, float):
        value.type, value.number = NUMBER, argument
    elif isinstance(argument, str):
        data = argument.encode()
        value.type, value.text, value.length = TEXT, data, len(data)
    else:
        value.type = -1  # the library names what an argument may be


def _invoke_with(handle, member_id, args, last, invoke=_invoke):
    """Calls with arguments; answers the result and sets last[0] to every
    argument after the call."""
    count = len(args)
    array_type = _value_array.get(count)
    if array_type is None:
        array_type = _value_array[count] = Value * count
    values = array_type()
    for value, argument in zip(values, args):
        _put(value, argument)
    address = invoke(_byref(Call(handle, member_id, count, values)))
    try:
        answer, result = _answers[address]
    except KeyError:
        answer, result = _answer_at(address)
    if _kept:
        _raise_kept()
    if answer.number:
        _fail(answer)
    after = answer.args
    last[0] = [_value(after[i]) for i in range(answer.count)]
    return _value(result)


def _caller(site, invoke, by_ref, last):
    """The function a member's attribute gives, calling through `site` (the
    object and the member id) with `invoke`. A call without arguments takes
    the shortest way, the way most calls go."""
    site_pointer = _byref(site)  # made once: the cheapest argument ctypes passes
    member_id = site.member

    def call(*args):
        if args:
            result = _invoke_with(site.object, member_id, args, last, invoke)
            if by_ref:
                written = [value for value, is_ref in zip(last[0], by_ref) if is_ref]
                if written:
                    return (result, *written)
            return result
        address = invoke(site_pointer)
        try:
            result = _results[address]
        except KeyError:
            result = _answer_at(address)[1]
        if _kept:
            _raise_kept()
        last[0] = _NONE
        data = result.text
        if data is not None:  # a text, the most common result
            if len(data) == result.length:
                try:
                    return data.decode()
                except UnicodeDecodeError:
                    pass
            return _text(result)
        answer = _answers[address][0]
        if answer.number:
            _fail(answer)
        return _value(result)

    return call


class _Members:
    """What a class publishes, looked up without regard to case; the ids of
    its members, asked for once per class."""

    def __init__(self, description):
        self.methods = {}
        self.getters = set()
        self.setters = set()
        self._ids = {}
        self._invokers = {}
        for member in description["members"]:
            name = member["name"].lower()
            if member["kind"] == "method":
                self.methods[name] = [p["byRef"] for p in member["params"]]
            elif member["kind"] == "get":
                self.getters.add(name)
            else:
                self.setters.add(name)

    def id_of(self, handle, name, kind):
        key = (name.lower(), kind)
        member_id = self._ids.get(key)
        if member_id is None:
            found = ctypes.c_int32()
            error = Error()
            _check(lib.zan_pos_member_id(handle, name.encode(), kind, ctypes.byref(found), ctypes.byref(error)), error)
            member_id = self._ids[key] = found.value
        return member_id

    def invoker(self, handle, member_id):
        """How the member is called: holding the interpreter's lock when it
        never waits, else letting other threads run."""
        invoke = self._invokers.get(member_id)
        if invoke is None:
            quick = lib.zan_pos_member_is_quick(handle, member_id)
            invoke = self._invokers[member_id] = _invoke_quick if quick else _invoke
        return invoke

    def target(self, name, count):
        """How a call by name with `count` arguments reaches the class: a
        property read without arguments, else the method, else a property
        write with one argument."""
        key = name.lower()
        if count == 0 and key in self.getters:
            return PROPERTY_GET
        if key in self.methods:
            return METHOD
        if count == 1 and key in self.setters:
            return PROPERTY_PUT
        return PROPERTY_GET if key in self.getters else METHOD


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
        # The calls the member functions make: their object is cleared at
        # release(), so a function kept past it gets error 91, never a freed
        # object.
        object.__setattr__(self, "_sites", [])
        prog_id, members = _members_of(handle)
        object.__setattr__(self, "prog_id", prog_id)
        object.__setattr__(self, "_members", members)
        object.__setattr__(self, "_event_handlers", {})  # cookie -> ctypes callback, kept alive
        object.__setattr__(self, "_last", [_NONE])

    @property
    def last_args(self):
        """Every argument of the last call, after the call."""
        return list(self._last[0])

    # -- by name ---------------------------------------------------------

    def call(self, member, *args):
        """Calls `member` with `args`; answers its result. The arguments after
        the call are in `last_args`."""
        member_id = self._members.id_of(self._live(), member, self._members.target(member, len(args)))
        return _invoke_with(self._handle, member_id, args, self._last, self._members.invoker(self._handle, member_id))

    def get(self, name):
        """Reads a property."""
        member_id = self._members.id_of(self._live(), name, PROPERTY_GET)
        return _invoke_with(self._handle, member_id, (), [None], self._members.invoker(self._handle, member_id))

    def set(self, name, value):
        """Writes a property."""
        member_id = self._members.id_of(self._live(), name, PROPERTY_PUT)
        _invoke_with(self._handle, member_id, (value,), [None], self._members.invoker(self._handle, member_id))

    def __getattr__(self, name):
        # Only names that are not attributes of the Python object come here.
        if name.startswith("_"):
            raise AttributeError(name)
        key = name.lower()
        if key in self._members.methods:
            site = Call(self._handle, self._members.id_of(self._live(), name, METHOD), 0, None)
            self._sites.append(site)
            by_ref = self._members.methods[key] if any(self._members.methods[key]) else None
            function = _caller(site, self._members.invoker(self._handle, site.member), by_ref, self._last)
            object.__setattr__(self, name, function)  # found directly from now on
            return function
        if key in self._members.getters:
            return self.get(name)
        raise AttributeError(f"{self.prog_id} has no member {name}")

    def __setattr__(self, name, value):
        if name.lower() in self._members.setters:
            self.set(name, value)
        else:
            raise AttributeError(f"{self.prog_id} has no writable property {name}")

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
        for site in self._sites:
            site.object = None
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
