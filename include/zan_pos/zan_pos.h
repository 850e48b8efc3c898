/*
 * The C interface of libzan_pos, for programs in any language that can call
 * C (Python's ctypes, a C program, ...). A C++ host may use zan_pos.hpp.
 *
 *   zan_pos_object* octopus = NULL;
 *   zan_pos_error error = {0};
 *   if (zan_pos_create("ZAN_POS.clsOctopus", &octopus, &error) != 0) { ... error.description ... }
 *   char* answer = NULL;
 *   zan_pos_call(octopus, "mtdErrDesc", "[\"100048\"]", &answer, &error);
 *   -> {"result": "Insufficient fund", "args": ["100048"]}
 *   zan_pos_free(answer);
 *   zan_pos_release(octopus);
 *
 * Values cross as JSON text (or as zan_pos_value structs through
 * zan_pos_invoke, below): arguments are a JSON array of texts, numbers,
 * Booleans and null (whole numbers that fit 32 bits arrive as 32-bit
 * integers; each argument is then converted to its parameter's declared
 * type). A call answers {"result": R, "args": [A1, ...]}, where the args are
 * every argument after the call, so by-reference parameters show what the
 * member wrote back; arguments that carry a secret (passwords, tokens) are
 * given back as "***". An object a member returns appears as the text
 * "[object clsName]"; objects do not cross this interface.
 *
 * Strings: every string is UTF-8. A string the host passes in stays the
 * host's: the library copies what it keeps. A string the library hands out
 * (char** results, the texts of a zan_pos_error) is the library's, for the
 * host to give back with zan_pos_free / zan_pos_error_clear. Strings handed
 * to a callback live only until the callback returns.
 *
 * Errors: every function that can fail returns 0 on success, otherwise the
 * automation error number (e.g. 429 unknown ProgID, 438 unknown member, 449
 * a required argument missing, 5 malformed arguments), and fills *error
 * (when not NULL) with number, description and source. Nothing is written to
 * the result pointers on failure.
 *
 * Threads:
 *   - Calls on one object must not overlap: use an object from one thread at
 *     a time (the library does not lock it). Different objects may be used
 *     from different threads, except that the card reader is one device:
 *     keep every clsOctopus call on one thread.
 *   - Callbacks (events, operator boxes) run on the thread whose call raised
 *     them, before that call returns. A callback may call the library for
 *     other objects; it must not release the object whose call is running.
 *   - The answer of zan_pos_invoke belongs to the calling thread: threads
 *     never see each other's answers.
 *   - zan_pos_set_dialog_handler applies to the whole process; set it before
 *     the calls that may raise boxes, not while one is running.
 */
#ifndef ZAN_POS_ZAN_POS_H
#define ZAN_POS_ZAN_POS_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZAN_POS_API __attribute__((visibility("default")))
#else
#define ZAN_POS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An automation object of the component, created by ProgID. */
typedef struct zan_pos_object zan_pos_object;

/* A failure: the automation error's number, description and source. The
 * texts are the library's: zan_pos_error_clear gives them back. Start with
 * a zeroed struct; a function that fills it clears what it held before. */
typedef struct zan_pos_error {
    int32_t number;
    char* description;
    char* source;
} zan_pos_error;

/* The operator's answers, as a dialog handler returns them. */
enum {
    ZAN_POS_ANSWER_OK = 1,
    ZAN_POS_ANSWER_CANCEL = 2,
    ZAN_POS_ANSWER_ABORT = 3,
    ZAN_POS_ANSWER_RETRY = 4,
    ZAN_POS_ANSWER_IGNORE = 5,
    ZAN_POS_ANSWER_YES = 6,
    ZAN_POS_ANSWER_NO = 7
};

/* The library's version, e.g. "2.11.0" (a static string: not to be freed). */
ZAN_POS_API const char* zan_pos_version(void);

/* Gives back a string the library handed out; NULL is ignored. */
ZAN_POS_API void zan_pos_free(char* text);

/* Gives back the texts of *error and zeroes it; NULL is ignored. */
ZAN_POS_API void zan_pos_error_clear(zan_pos_error* error);

/* Creates an object by ProgID ("ZAN_POS.clsOctopus", letters in any case). */
ZAN_POS_API int32_t zan_pos_create(const char* prog_id, zan_pos_object** object, zan_pos_error* error);

/* Releases an object and the event connections made on it; NULL is ignored. */
ZAN_POS_API void zan_pos_release(zan_pos_object* object);

/* Calls a member by name. args_json: a JSON array, or NULL for none.
 * *answer_json (the library's): {"result": R, "args": [...]}. A name that is
 * only a writable property is written when given one argument. */
ZAN_POS_API int32_t zan_pos_call(zan_pos_object* object, const char* member, const char* args_json,
                                 char** answer_json, zan_pos_error* error);

/* Reads a property: *value_json (the library's) is one JSON value. */
ZAN_POS_API int32_t zan_pos_get(zan_pos_object* object, const char* property, char** value_json,
                                zan_pos_error* error);

/* Writes a property: value_json is one JSON value (text, number, Boolean, null). */
ZAN_POS_API int32_t zan_pos_set(zan_pos_object* object, const char* property, const char* value_json,
                                zan_pos_error* error);

/* Everything a late-bound caller can learn about the object's class: its
 * members (kind, parameters with type and by-reference flag), events and
 * enumerations, as {"classes": [{...}]}. *class_json is the library's. */
ZAN_POS_API int32_t zan_pos_describe(zan_pos_object* object, char** class_json, zan_pos_error* error);

/* ---- Calls without JSON ----------------------------------------------------
 * The same calls with the values in structs: a member is looked up once by
 * name (zan_pos_member_id) and then called by its id as often as wanted
 * (zan_pos_invoke with a zan_pos_invocation), the way a late-bound caller asks for a dispatch id once.
 * Results and arguments follow the rules of zan_pos_call: each argument is
 * converted to its parameter's declared type, the answer carries every
 * argument after the call, secret ones as the text "***". */

/* The kinds of value. Whole numbers are ZAN_POS_INTEGER (an argument that
 * does not fit 32 bits is passed as a number); dates, byte arrays and objects
 * come back as ZAN_POS_TEXT in the form zan_pos_call shows them. */
enum {
    ZAN_POS_EMPTY = 0,   /* nothing: a member without a result */
    ZAN_POS_NULL = 1,    /* the database / JSON null */
    ZAN_POS_BOOLEAN = 2, /* integer: 0 or 1 */
    ZAN_POS_INTEGER = 3, /* integer */
    ZAN_POS_NUMBER = 4,  /* number */
    ZAN_POS_TEXT = 5     /* text: UTF-8, `length` bytes followed by a NUL */
};

typedef struct zan_pos_value {
    int32_t type;
    int64_t integer;
    double number;
    const char* text;
    uint64_t length;
} zan_pos_value;

/* The answer of zan_pos_invoke. Everything it points to is the library's and
 * stays valid on the calling thread until that thread's next zan_pos_invoke
 * (a call made from a callback inside the call does not disturb the outer
 * call's answer, which is written when the outer call returns). */
typedef struct zan_pos_answer {
    int32_t number;               /* 0: the call succeeded; else the automation error number */
    int32_t count;                /* how many values `args` holds */
    zan_pos_value result;         /* ZAN_POS_EMPTY when the call failed */
    const zan_pos_value* args;    /* every argument after the call */
    const char* description;      /* when the call failed: what went wrong, and where */
    const char* source;
} zan_pos_answer;

/* What a member id names: the three ways a name is reached. */
enum { ZAN_POS_METHOD = 1, ZAN_POS_PROPERTY_GET = 2, ZAN_POS_PROPERTY_PUT = 3 };

/* The id of the member `name` (letters in any case) of the given kind; the
 * same for every object of the class. 438 when the class has no such member. */
ZAN_POS_API int32_t zan_pos_member_id(zan_pos_object* object, const char* name, int32_t kind, int32_t* id,
                                      zan_pos_error* error);

/* 1 when the member never waits: it touches no device, file, network or
 * operator, so a caller may make the call while holding a lock its other
 * threads need (the Python package keeps the interpreter's lock for it);
 * 0 for every other member, an unknown id or no object. */
ZAN_POS_API int32_t zan_pos_member_is_quick(zan_pos_object* object, int32_t id);

/* One call: the object, the member id and the arguments. A caller may keep
 * it and call it again; the library only reads it. */
typedef struct zan_pos_invocation {
    zan_pos_object* object;
    int32_t member;             /* a member id of the object's class */
    int32_t count;              /* how many values `args` holds */
    const zan_pos_value* args;  /* may be NULL when count is 0 */
} zan_pos_invocation;

/* Makes the call: a method, a property read (no arguments) or a property
 * write (one argument). Never NULL; failures are in answer->number. */
ZAN_POS_API const zan_pos_answer* zan_pos_invoke(const zan_pos_invocation* call);

/* The arguments of one event while its handler runs. */
typedef struct zan_pos_event_args zan_pos_event_args;

/* An event: its name and arguments as a JSON array. The handler may change
 * a by-reference argument with zan_pos_event_set_arg before it returns. */
typedef void (*zan_pos_event_handler)(void* context, const char* event, const char* args_json,
                                      zan_pos_event_args* args);

/* Writes argument `index` (from 0) of the running event; value_json is one
 * JSON value. Only valid inside the event handler. */
ZAN_POS_API int32_t zan_pos_event_set_arg(zan_pos_event_args* args, int32_t index, const char* value_json,
                                          zan_pos_error* error);

/* Sends the object's events to `handler` with `context`; *cookie undoes it. */
ZAN_POS_API int32_t zan_pos_connect_events(zan_pos_object* object, zan_pos_event_handler handler, void* context,
                                           int32_t* cookie, zan_pos_error* error);
ZAN_POS_API int32_t zan_pos_disconnect_events(zan_pos_object* object, int32_t cookie, zan_pos_error* error);

/* An operator box: {"title": ..., "text": ..., "buttons": [{"answer": 4,
 * "label": "Retry"}, ...], "icon": "Exclamation", "systemModal": false}.
 * Returns one of the answers of its buttons; any other number is taken as
 * the cautious answer (Cancel where there is one). */
typedef int32_t (*zan_pos_dialog_handler)(void* context, const char* box_json);

/* Every operator box of the process goes to `handler` from now on; NULL
 * brings back the boxes the component chose itself (console, desktop or
 * unattended). */
ZAN_POS_API void zan_pos_set_dialog_handler(zan_pos_dialog_handler handler, void* context);

#ifdef __cplusplus
}
#endif

#endif
