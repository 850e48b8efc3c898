/*
 * The C interface from a C program: a card sale whose interrupted deduct is
 * recovered with the operator answering from C, a receipt on a folder
 * printer, JSON through clsJSON, events of an object, and automation errors
 * with number, description and source.
 *
 *   c_interface_test          (ZAN_POS_TEST_ZANPOS: the zanpos to make the
 *                              access token with; ZAN_POS_TEST_READER_LIB:
 *                              the simulated reader)
 */
#define _GNU_SOURCE
#include <zan_pos/zan_pos.h>

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Fontconfig keeps its configuration and font patterns for the life of the
 * process once text has been laid out; the leak checker is told so. */
const char* __lsan_default_suppressions(void);
/* LeakSanitizer calls this hook for extra suppressions, one pattern per line. */
const char* __lsan_default_suppressions(void) { return "leak:libfontconfig.so\n"; }

/* Every CHECK adds to one of these counters, and main's exit status depends on failed; current
   names the section for failure messages. */
static int passed, failed;
static const char* current;

/* A failed CHECK does not stop the run: it counts the failure and prints the file, line, section
   and condition text, so later sections still run. */
#define CHECK(condition)                                                                    \
    do {                                                                                    \
        if (condition) {                                                                    \
            ++passed;                                                                       \
        } else {                                                                            \
            ++failed;                                                                       \
            fprintf(stderr, "%s:%d: %s: failed: %s\n", __FILE__, __LINE__, current, #condition); \
        }                                                                                   \
    } while (0)

/* actual is evaluated only once, even though it is compared twice; a NULL actual counts as a
   failure, and on a mismatch both texts are printed. */
#define CHECK_TEXT(actual, expected) \
    do {                             \
        const char* a_ = (actual);   \
        CHECK(a_ && strcmp(a_, (expected)) == 0); \
        if (a_ && strcmp(a_, (expected)) != 0) fprintf(stderr, "    got: %s\n    expected: %s\n", a_, (expected)); \
    } while (0)

/* ---- drive C ------------------------------------------------------------ */

static char drive[256];

/* Paths are relative to the scratch C drive, so "DOV/Log" becomes "<drive>/DOV/Log"; snprintf cuts
   anything longer than the buffer. */
static void path_of(char* out, size_t size, const char* relative) { snprintf(out, size, "%s/%s", drive, relative); }

static void make_folders(const char* relative) {
    char path[512];
    path_of(path, sizeof path, relative);
    /* Like mkdir -p: each '/' after the drive prefix is cut in turn to create that parent, e.g.
       "DOV/AR" makes <drive>/DOV and then <drive>/DOV/AR. mkdir errors are ignored because a
       parent may already exist. */
    for (char* p = path + strlen(drive) + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(path, 0700);
        *p = '/';
    }
    mkdir(path, 0700);
}

static void write_file(const char* relative, const char* mode, const char* text) {
    char path[512];
    path_of(path, sizeof path, relative);
    /* A file that cannot be opened ends the run with status 2, kept apart from the 1 that means
       failed checks; mode "a" appends, "w" replaces. */
    FILE* f = fopen(path, mode);
    if (!f) {
        perror(path);
        exit(2);
    }
    fputs(text, f);
    fclose(f);
}

/* The whole file, or NULL when there is none; free()d by the caller. */
static char* read_file(const char* relative) {
    char path[512];
    path_of(path, sizeof path, relative);
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    /* The buffer is zero-filled and at most 65535 bytes are read into it, so the text always ends
       in a NUL; longer files are cut off. */
    char* text = calloc(1, 1 << 16);
    fread(text, 1, (1 << 16) - 1, f);
    fclose(f);
    return text;
}

static int count_files(const char* relative, const char* suffix) {
    char path[512];
    path_of(path, sizeof path, relative);
    DIR* d = opendir(path);
    if (!d) return -1;
    int n = 0;
    for (struct dirent* e; (e = readdir(d));) {
        /* Only names longer than the suffix count, so a file named just ".pdf" is not counted; a
           folder that cannot be opened gives -1. */
        const size_t len = strlen(e->d_name), slen = strlen(suffix);
        if (len > slen && strcmp(e->d_name + len - slen, suffix) == 0) ++n;
    }
    closedir(d);
    return n;
}

/* Runs zanpos with `arguments`; its first line in `line`. False when it fails. */
static int zanpos(const char* arguments, char* line, size_t size) {
    char command[1024];
    /* Only the program path is single-quoted; arguments are passed as written, so they may carry
       several words. */
    snprintf(command, sizeof command, "'%s' %s", getenv("ZAN_POS_TEST_ZANPOS"), arguments);
    FILE* p = popen(command, "r");
    if (!p) return 0;
    line[0] = 0;
    if (fgets(line, (int)size, p)) line[strcspn(line, "\n")] = 0;
    /* Reads the rest of the output so the child is not left writing into a pipe nobody reads while
       pclose waits for it. */
    while (fgetc(p) != EOF) {
    }
    return pclose(p) == 0;
}

/* The simulated reader's card: the sale deducts 1250 from its Value of 5000, leaving the 3750
   checked later. */
static const char kCard[] =
    "[CARD]\nNumber=51234567\nDetails=0-0-1-1-2\nManufactureID=7E4D21A9\nValue=5000\n[DEVICE]\nDeviceID=1715004\n";

static void set_up_drive(void) {
    /* mkdtemp replaces the XXXXXX with a unique name and creates the folder; TMPDIR is used when
       set. */
    snprintf(drive, sizeof drive, "%s/zan_pos_c_test.XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    if (!mkdtemp(drive)) {
        perror("mkdtemp");
        exit(2);
    }
    /* Nothing of a working counter: every drive in the scratch folder. */
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char name[32], value[300];
        snprintf(name, sizeof name, "ZAN_POS_DRIVE_%c", letter);
        snprintf(value, sizeof value, "%s/%c", drive, letter);
        setenv(name, value, 1);
    }
    /* drive becomes the C subfolder only after the loop, which needed the base folder; path_of,
       read_file and the cleanup in main all depend on this suffix. */
    strcat(drive, "/C");
    mkdir(drive, 0700);
    setenv("ZAN_POS_DRIVE_C", drive, 1);
    /* Unattended dialogs and a fixed time zone hold until a section changes them; ZAN_POS_PRINTER
       stays unset until the card sale sets it. */
    unsetenv("ZAN_POS_PRINTER");
    setenv("ZAN_POS_DIALOGS", "unattended", 1);
    setenv("ZAN_POS_READER_LIB", getenv("ZAN_POS_TEST_READER_LIB"), 1);
    setenv("TZ", "UTC", 1);
    const char* folders[] = {"DOV/AR", "DOV/AR2", "DOV/Upload", "DOV/Download", "DOV/Img", "DOV/Log", "DOV/ZAN_POS",
                             "printer"};
    for (size_t i = 0; i < sizeof folders / sizeof *folders; ++i) make_folders(folders[i]);
    char scenario[512];
    path_of(scenario, sizeof scenario, "card.ini");
    setenv("ZAN_POS_SIM_SCENARIO", scenario, 1);
    write_file("card.ini", "w", kCard);
}

/* ---- calls ---------------------------------------------------------------- */

/* The answer of a call that must succeed, as the library gave it (freed by
 * the next call of `call`, or by finish_calls). */
static char* last_answer;

/* The previous answer is freed first, so only the latest stays alive; "(failed)" is returned
   instead of NULL so CHECK_TEXT and strstr always get a string. */
static const char* call(zan_pos_object* object, const char* member, const char* args) {
    zan_pos_free(last_answer);
    last_answer = NULL;
    zan_pos_error error = {0};
    const int32_t status = zan_pos_call(object, member, args, &last_answer, &error);
    if (status != 0) fprintf(stderr, "%s: %s: error %d: %s\n", current, member, status, error.description);
    zan_pos_error_clear(&error);
    return last_answer ? last_answer : "(failed)";
}

static zan_pos_object* create(const char* prog_id) {
    zan_pos_object* object = NULL;
    zan_pos_error error = {0};
    /* Later sections need the object, so a failed create ends the run with status 2 instead of
       counting as a check. */
    if (zan_pos_create(prog_id, &object, &error) != 0) {
        fprintf(stderr, "cannot create %s: %s\n", prog_id, error.description);
        exit(2);
    }
    return object;
}

/* ---- the operator ---------------------------------------------------------- */

struct operator_log {
    /* boxes counts every box shown, retries those that offered Retry, and retry_box keeps the text
       of the last Retry box. */
    int boxes;
    int retries;
    char retry_box[1024];
};

/* At a box that offers Retry the customer presents the card again, then
 * Retry is pressed; other boxes get OK. */
static int32_t operator_answers(void* context, const char* box_json) {
    struct operator_log* log = context;
    ++log->boxes;
    /* A box offering Retry is recognised by its answer number 4 in the box JSON. */
    if (strstr(box_json, "\"answer\": 4")) {
        ++log->retries;
        snprintf(log->retry_box, sizeof log->retry_box, "%s", box_json);
        write_file("card.ini.hand", "w", "1");
        return ZAN_POS_ANSWER_RETRY;
    }
    return ZAN_POS_ANSWER_OK;
}

static void card_sale_with_recovery(void) {
    current = "card sale with recovery";
    char token[256], settings[1024];
    /* Both zanpos runs write to token, so it ends up holding the first line of "token access",
       which is what mtdAuthorise is given. */
    if (!zanpos("token init", token, sizeof token) || !zanpos("token access", token, sizeof token)) {
        fprintf(stderr, "zanpos could not make an access token\n");
        exit(2);
    }
    /* Appended with CRLF line ends; C:\DOV\Log resolves to the scratch DOV/Log through
       ZAN_POS_DRIVE_C, where the journal is read from below. */
    snprintf(settings, sizeof settings, "[ZAN_POS]\r\nRWLLOG=C:\\DOV\\Log\r\n");
    write_file("DOV/ZAN_POS/setting.ini", "a", settings);
    char printer[512];
    path_of(printer, sizeof printer, "printer");
    setenv("ZAN_POS_PRINTER", printer, 1);
    char scenario[1024];
    /* The card is rewritten with a reader section and a deduct fault, so the deduct is interrupted
       and the Retry box appears. */
    snprintf(scenario, sizeof scenario, "%s[READER]\nPollCards=1,0\n[FAULTS]\nDeduct=100022\n", kCard);
    write_file("card.ini", "w", scenario);

    struct operator_log log = {0};
    /* The handler is installed before the object is created, so every box the sale raises reaches
       operator_answers with &log. */
    zan_pos_set_dialog_handler(operator_answers, &log);
    zan_pos_object* octopus = create("ZAN_POS.clsOctopus");
    char args[512];
    snprintf(args, sizeof args, "[\"%s\"]", token);
    /* The token is masked as "***" in the echoed arguments. */
    CHECK_TEXT(call(octopus, "mtdAuthorise", args), "{\"result\": true, \"args\": [\"***\"]}");
    CHECK_TEXT(call(octopus, "mtdInitComm", NULL), "{\"result\": true, \"args\": []}");
    CHECK_TEXT(call(octopus, "mtdDeductTxn", "[1250, \"R0005678\", \"OP1\", \"CH1\", \"CH1-R0005678\"]"),
               "{\"result\": true, \"args\": [1250, \"R0005678\", \"OP1\", \"CH1\", \"CH1-R0005678\"]}");
    /* Exactly one Retry box means the deduct was interrupted once and recovered on the first
       retry. */
    CHECK(log.retries == 1);
    CHECK(strstr(log.retry_box, "Present card again") != NULL);

    char* value = NULL;
    zan_pos_error error = {0};
    CHECK(zan_pos_get(octopus, "RemainingValue", &value, &error) == 0);
    /* 5000 on the card minus the 1250 deducted. */
    CHECK_TEXT(value, "3750");
    zan_pos_free(value);

    char* journal = read_file("DOV/Log/SD.log");
    CHECK(journal && strstr(journal, "strCardNo:'51234567',deduct:1250,receiptNo:'CH1-R0005678'"));
    /* strstr finds the first CRLF, and it is the file's last two bytes only when the journal holds
       a single record, so the retried deduct was logged once. */
    CHECK(journal && strstr(journal, "\r\n") == journal + strlen(journal) - 2); /* one record */
    free(journal);
    CHECK(count_files("printer", ".pdf") == 1); /* the notice, past the quiet window */

    CHECK_TEXT(call(octopus, "mtdEnquireRemaining", "[]"), "{\"result\": true, \"args\": []}");
    CHECK_TEXT(call(octopus, "RemainingValue", NULL), "{\"result\": 3750, \"args\": []}");
    /* The handler is cleared and the printer unset so that log, a local, is never called after
       this function and later sections print only where they are told. */
    zan_pos_release(octopus);
    zan_pos_set_dialog_handler(NULL, NULL);
    unsetenv("ZAN_POS_PRINTER");
}

static void receipt_on_a_folder_printer(void) {
    current = "receipt on a folder printer";
    char settings[1024];
    /* The settings file is overwritten ("w"), dropping the log line the card sale appended, and
       names a folder under the drive as the printer. */
    snprintf(settings, sizeof settings, "[PRINTER]\nName=%s/receipts\n", drive);
    make_folders("receipts");
    write_file("DOV/ZAN_POS/setting.ini", "w", settings);
    zan_pos_object* printer = create("ZAN_POS.clsReceiptPrinter");
    call(printer, "IfInitPrinter", NULL);
    /* The single argument is a JSON string that itself holds JSON, so its quotes are escaped once
       for JSON and again for C. */
    const char header[] =
        "[\"{\\\"headerDetail\\\":[{\\\"EngName\\\":\\\"Sunrise Club\\\", \\\"ChiName\\\":\\\"旭日會所\\\", "
        "\\\"Value\\\":\\\"\\\"}]}\"]";
    CHECK(strstr(call(printer, "mtdPrintReceipt", header), "{\"result\": true,") != NULL);
    CHECK(count_files("receipts", ".pdf") == 2); /* the receipt and its copy */
    char command[600], line[4096] = "";
    /* pdftotext's output for both files is joined into one line so a single fgets reads it, up to
       4095 bytes. */
    snprintf(command, sizeof command, "for f in %s/receipts/*.pdf; do pdftotext \"$f\" -; done | tr '\\n' ' '",
             drive);
    FILE* p = popen(command, "r");
    if (p) {
        fgets(line, sizeof line, p);
        pclose(p);
    }
    CHECK(strstr(line, "Sunrise Club") && strstr(line, "旭日會所"));
    zan_pos_release(printer);
}

static void json_round_trip(void) {
    current = "JSON round trip";
    zan_pos_object* parser = create("ZAN_POS.clsJSON");
    /* The echoed argument still holds the original characters; only the later serialisation
       escapes them. */
    CHECK_TEXT(call(parser, "mtdStringToJSON", "[\"{\\\"name\\\":\\\"陳大文\\\",\\\"fees\\\":[120.5,-3]}\"]"),
               "{\"result\": true, \"args\": [\"{\\\"name\\\":\\\"陳大文\\\",\\\"fees\\\":[120.5,-3]}\"]}");
    /* Written back with every character outside ASCII escaped. */
    CHECK_TEXT(call(parser, "mtdToString", NULL),
               "{\"result\": \"{\\\"name\\\":\\\"\\\\u9673\\\\u5927\\\\u6587\\\",\\\"fees\\\":[120.5,-3]}\", \"args\": []}");
    /* Reading an item gives back the decoded characters, not the escapes. */
    CHECK_TEXT(call(parser, "mtdGetItem", "[\"name\"]"), "{\"result\": \"陳大文\", \"args\": [\"name\"]}");
    /* Text that is no document: its error written back by reference. */
    CHECK_TEXT(call(parser, "mtdStringToJSON", "[\"abc\", \"\", \"\", \"\"]"),
               "{\"result\": true, \"args\": [\"abc\", 2070102, \"Invalid JSON String\", "
               "\"basGlobalJSONFunc.mfStringToJSON\"]}");
    zan_pos_release(parser);
}

struct event_log {
    int count;
    char last[256];
};

/* args is ignored, so this handler never writes an argument back; it only counts events and keeps
   the last one. */
static void count_event(void* context, const char* event, const char* args_json, zan_pos_event_args* args) {
    struct event_log* log = context;
    ++log->count;
    snprintf(log->last, sizeof log->last, "%s %s", event, args_json);
    (void)args;
}

static void errors_and_events(void) {
    current = "errors";
    zan_pos_object* octopus = create("ZAN_POS.clsOctopus");
    struct {
        const char* member;
        const char* args;
        int32_t number;
    } cases[] = {
        {"mtdNoSuchMember", NULL, 438},
        {"mtdErrDesc", "[]", 449},
        {"mtdErrDesc", "[\"1\", \"2\", \"3\"]", 450},
        {"mtdErrDesc", "[[1]]", 5},
        {"mtdErrDesc", "[\"1\"", 5},
        {"mtdErrDesc", "{\"a\": 1}", 5},
    };
    for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
        zan_pos_error error = {0};
        char* answer = NULL;
        const int32_t status = zan_pos_call(octopus, cases[i].member, cases[i].args, &answer, &error);
        CHECK(status == cases[i].number);
        CHECK(error.number == cases[i].number);
        CHECK(error.description && *error.description && error.source && *error.source);
        /* A failed call must leave the answer pointer NULL, so there is nothing to free. */
        CHECK(answer == NULL);
        zan_pos_error_clear(&error);
        /* Clearing empties the texts and resets the number to 0, which is what lets error be
           reused next iteration. */
        CHECK(error.description == NULL && error.source == NULL && error.number == 0);
    }
    zan_pos_error error = {0};
    zan_pos_object* none = NULL;
    /* An unknown progId fails with 429 and leaves the object pointer NULL. */
    CHECK(zan_pos_create("ZAN_POS.clsNoSuchClass", &none, &error) == 429 && none == NULL);
    CHECK(error.description && strstr(error.description, "can't create object"));
    /* A second failure replaces the texts of the first. */
    CHECK(zan_pos_set(octopus, "LangCode", "not json", &error) == 5);
    /* A null object gives 91, and its description replaces that of the 5 just before it. */
    CHECK(zan_pos_get(NULL, "LangCode", &last_answer, &error) == 91);
    CHECK_TEXT(error.description, "Object variable or With block variable not set");
    zan_pos_error_clear(&error);

    current = "properties";
    CHECK(zan_pos_set(octopus, "LangCode", "\"CHI\"", &error) == 0);
    char* value = NULL;
    /* The property is found under "langcode" although it was set as "LangCode"; its value comes
       back as JSON text, quotes included. */
    CHECK(zan_pos_get(octopus, "langcode", &value, &error) == 0);
    CHECK_TEXT(value, "\"CHI\"");
    zan_pos_free(value);

    current = "events";
    struct event_log log = {0};
    int32_t cookie = 0;
    CHECK(zan_pos_connect_events(octopus, count_event, &log, &cookie, &error) == 0);
    CHECK(zan_pos_disconnect_events(octopus, cookie, &error) == 0);
    /* A cookie already disconnected is refused with 5. */
    CHECK(zan_pos_disconnect_events(octopus, cookie, &error) == 5);
    zan_pos_error_clear(&error);
    zan_pos_release(octopus);
}

/* The order matters: set_up_drive sets the environment every section reads, and
   receipt_on_a_folder_printer overwrites the settings the card sale appended. */
int main(void) {
    set_up_drive();
    card_sale_with_recovery();
    receipt_on_a_folder_printer();
    json_round_trip();
    errors_and_events();
    /* The answer kept from the last call is freed only here, once no section can use it any more. */
    zan_pos_free(last_answer);
    char command[300];
    /* strlen(drive) - 2 drops the "/C" suffix, so the whole scratch folder, every drive letter
       included, is removed. */
    snprintf(command, sizeof command, "rm -rf '%.*s'", (int)(strlen(drive) - 2), drive);
    if (system(command) != 0) fprintf(stderr, "could not remove %s\n", drive);
    printf("%d passed, %d failed\n", passed, failed);
    /* 1 when any check failed; setup failures have already ended the run with 2. */
    return failed ? 1 : 0;
}
