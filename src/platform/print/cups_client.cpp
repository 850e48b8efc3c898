/*
 * Wraps the CUPS client library for four jobs: finding the default destination, checking that a
 * queue exists, telling whether a queue is raw, and submitting one document. Each public function
 * opens its own connection through connect and closes it on return, so no connection or state is
 * shared between calls. requireConnection turns an unreachable scheduler into PrintError.
 * queueAttributes asks for a single printer attribute and tells an unknown queue (null) from a
 * scheduler that did not answer (PrintError). submitJob creates the job, starts, writes and
 * finishes its document in that order, and cancels the job over a fresh connection if any step
 * fails.
 */
#include "platform/print/cups_client.h"

#include <cups/cups.h>

#include <memory>

#include "platform/print/spooler.h"

namespace zan_pos::platform::cups {

namespace {

// Returning 0 abandons the wait that timed out.
int giveUp(http_t*, void*) { return 0; }

// Deleter, so a Connection closes its http_t on every path out, including a thrown PrintError.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

// Deleter, so an IPP response is freed on every return path.
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDelete>;

// Null when the scheduler cannot be reached within the time.
Connection connect(int timeoutSeconds) {
    // Example: timeoutSeconds 10 gives 10000 ms for the connect; httpSetTimeout below takes whole
    // seconds for the later waits.
    const int msec = timeoutSeconds * 1000;
    // Each call reads CUPS_SERVER and client.conf afresh: nothing is kept between calls.
    cupsSetServer(nullptr);
    // The 1 asks for a blocking connection; AF_UNSPEC lets either IPv4 or IPv6 answer.
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr));
    // Because giveUp returns 0, a wait that times out ends the request instead of being retried.
    if (http) httpSetTimeout(http.get(), timeoutSeconds, giveUp, nullptr);
    return http;
}

Connection requireConnection(int timeoutSeconds) {
    Connection http = connect(timeoutSeconds);
    if (!http)
        throw PrintError("No CUPS scheduler answers at " + std::string(cupsServer()) + " within " +
                         std::to_string(timeoutSeconds) + " s");
    return http;
}

// Gives the error text of the most recent CUPS call, or a fixed text when there is none.
std::string lastError() { return cupsLastErrorString() ? cupsLastErrorString() : "unknown error"; }

std::string queueText(std::string_view queue) { return "CUPS queue \"" + std::string(queue) + "\""; }

// The queue's attributes, or null when the scheduler does not know it.
IppMessage queueAttributes(http_t* http, std::string_view queue, const char* attribute) {
    const std::string name(queue);
    char uri[HTTP_MAX_URI];
    // HTTP_URI_CODING_ALL percent-encodes characters of the queue name that may not stand in a URI
    // path.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     name.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
    IppMessage response(cupsDoRequest(http, request, "/"));  // takes the request
    if (!response) {
        // Not-found means the scheduler answered but has no such queue, so the caller sees
        // "unknown" rather than a failure.
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return nullptr;
        throw PrintError("The CUPS scheduler did not answer for " + queueText(queue) + ": " + lastError());
    }
    // Any status above successful-ok-conflicting-attributes is an error status and is treated as
    // an unknown queue.
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) return nullptr;
    return response;
}

}  // namespace

std::optional<std::string> defaultDestination(int timeoutSeconds) {
    // Uses connect rather than requireConnection, so an unreachable scheduler yields nothing
    // instead of throwing; an empty name below also counts as no default.
    Connection http = connect(timeoutSeconds);
    if (!http) return std::nullopt;
    const char* name = cupsGetDefault2(http.get());
    if (!name || !*name) return std::nullopt;
    return std::string(name);
}

bool queueExists(std::string_view queue, int timeoutSeconds) {
    Connection http = requireConnection(timeoutSeconds);
    return queueAttributes(http.get(), queue, "printer-name") != nullptr;
}

bool queueIsRaw(std::string_view queue, int timeoutSeconds) {
    Connection http = requireConnection(timeoutSeconds);
    IppMessage attributes = queueAttributes(http.get(), queue, "printer-make-and-model");
    if (!attributes) throw PrintError(noQueueText(queue));
    // The scheduler names a queue without a driver this way; a driver names its printer.
    ipp_attribute_t* model = ippFindAttribute(attributes.get(), "printer-make-and-model", IPP_TAG_TEXT);
    const char* text = model ? ippGetString(model, 0, nullptr) : nullptr;
    // A missing or empty make-and-model is also taken as raw.
    return !text || !*text || std::string_view(text) == "Local Raw Printer";
}

int submitJob(std::string_view queue, std::string_view title, std::string_view format, std::string_view data,
              int timeoutSeconds) {
    Connection http = requireConnection(timeoutSeconds);
    const std::string name(queue), jobTitle(title), mime(format);
    // cupsCreateJob reports failure as job number 0.
    const int job = cupsCreateJob(http.get(), name.c_str(), jobTitle.c_str(), 0, nullptr);
    if (job == 0) throw PrintError(queueText(queue) + " refused the job: " + lastError());
    // The final 1 marks this as the job's last document, so the job is complete once it is
    // finished.
    bool sent = cupsStartDocument(http.get(), name.c_str(), job, jobTitle.c_str(), mime.c_str(), 1) ==
                HTTP_STATUS_CONTINUE;
    // Each step runs only when the step before it succeeded, so the error text kept is that of the
    // first failure.
    sent = sent && cupsWriteRequestData(http.get(), data.data(), data.size()) == HTTP_STATUS_CONTINUE;
    const bool finished = sent && cupsFinishDocument(http.get(), name.c_str()) <= IPP_STATUS_OK_CONFLICTING;
    if (!finished) {
        // Read before cancelling, since the cancel request replaces the last error.
        const std::string reason = lastError();
        // A fresh connection: the one that failed may be in the middle of a request.
        if (Connection cancel = connect(timeoutSeconds)) cupsCancelJob2(cancel.get(), name.c_str(), job, 0);
        throw PrintError(queueText(queue) + " did not take job " + std::to_string(job) + ": " + reason);
    }
    return job;
}

}  // namespace zan_pos::platform::cups
