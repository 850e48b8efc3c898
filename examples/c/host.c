/*
 * A C host of the component: creates the card terminal, calls members by
 * name with JSON arguments, reads and writes a property, answers the
 * operator's boxes itself and reports an automation error.
 *
 *   make && ./host
 */
#include <zan_pos/zan_pos.h>

#include <stdio.h>

/* The host's own operator: every box the component raises comes here. */
static int32_t answer_box(void* context, const char* box_json) {
    (void)context;
    printf("box: %s\n", box_json);
    return ZAN_POS_ANSWER_OK;
}

/* Calls `member` with `args_json` and prints its answer, or its error. */
static void call_and_show(zan_pos_object* object, const char* member, const char* args_json) {
    zan_pos_error error = {0};
    char* answer = NULL;
    if (zan_pos_call(object, member, args_json, &answer, &error) == 0)
        printf("%s: %s\n", member, answer);
    else
        printf("%s: error %d: %s (%s)\n", member, error.number, error.description, error.source);
    zan_pos_free(answer);
    zan_pos_error_clear(&error);
}

int main(void) {
    zan_pos_error error = {0};
    zan_pos_object* octopus = NULL;
    zan_pos_set_dialog_handler(answer_box, NULL);
    if (zan_pos_create("ZAN_POS.clsOctopus", &octopus, &error) != 0) {
        fprintf(stderr, "error %d: %s\n", error.number, error.description);
        zan_pos_error_clear(&error);
        return 1;
    }
    printf("library: %s\n", zan_pos_version());

    /* The answer holds every argument after the call ("args"). */
    call_and_show(octopus, "mtdErrDesc", "[\"100048\"]");
    /* Not authorised yet: the terminal refuses and tells the operator. */
    call_and_show(octopus, "mtdInitComm", NULL);

    char* value = NULL;
    if (zan_pos_set(octopus, "LangCode", "\"CHI\"", &error) == 0 && zan_pos_get(octopus, "LangCode", &value, &error) == 0)
        printf("LangCode: %s\n", value);
    zan_pos_free(value);
    zan_pos_error_clear(&error);

    /* A member that does not exist: automation error 438. */
    call_and_show(octopus, "mtdNoSuchMember", NULL);

    zan_pos_release(octopus);
    return 0;
}
