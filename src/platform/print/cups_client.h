#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zan_pos::platform::cups {

// Talks to the CUPS scheduler the environment names (CUPS_SERVER, client.conf,
// else the local one). Every call is bounded: connecting and each wait for an
// answer give up after `timeoutSeconds`, so a scheduler that is down or does
// not answer is a failure, never a hang.

// The default destination, or nothing when there is none or no scheduler
// answers.
std::optional<std::string> defaultDestination(int timeoutSeconds);

// Whether the scheduler knows a queue of that name. PrintError when no
// scheduler answers.
bool queueExists(std::string_view queue, int timeoutSeconds);

// Whether the queue passes jobs to the printer unchanged (a raw queue: no
// driver, so no filter turns a PDF into what the printer speaks). PrintError
// when the queue is unknown or no scheduler answers.
bool queueIsRaw(std::string_view queue, int timeoutSeconds);

// Submits one job of one document; returns the job number. PrintError when
// the queue is unknown or the scheduler refuses or does not answer; a job
// that failed part way is cancelled.
int submitJob(std::string_view queue, std::string_view title, std::string_view format, std::string_view data,
              int timeoutSeconds);

// The failure text for a queue the scheduler does not know.
inline std::string noQueueText(std::string_view queue) { return "CUPS has no queue \"" + std::string(queue) + "\""; }

inline constexpr std::string_view kPdfFormat = "application/pdf";
inline constexpr std::string_view kRawFormat = "application/vnd.cups-raw";

}  // namespace zan_pos::platform::cups
