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

/* Prints a call's answer, or its error, and gives both back. */
static void show(const char* member, int32_t status, char* answer, zan_pos_error* error) {
    if (status == 0)
        printf("%s: %s\n", member, answer);
    else
        printf("%s: error %d: %s (%s)\n", member, error->number, error->description, error->source);
    zan_pos_free(answer);
    zan_pos_error_clear(error);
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

    char* answer = NULL;
    /* A by-reference argument comes back in "args". */
    show("mtdErrDesc", zan_pos_call(octopus, "mtdErrDesc", "[\"100048\"]", &answer, &error), answer, &error);
    /* Not authorised yet: the terminal refuses and tells the operator. */
    answer = NULL;
    show("mtdInitComm", zan_pos_call(octopus, "mtdInitComm", NULL, &answer, &error), answer, &error);

    zan_pos_set(octopus, "LangCode", "\"CHI\"", &error);
    answer = NULL;
    show("LangCode", zan_pos_get(octopus, "LangCode", &answer, &error), answer, &error);

    /* A member that does not exist: automation error 438. */
    answer = NULL;
    show("mtdNoSuchMember", zan_pos_call(octopus, "mtdNoSuchMember", NULL, &answer, &error), answer, &error);

    zan_pos_release(octopus);
    return 0;
}
