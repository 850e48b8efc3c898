#pragma once

// What a host tells a person or a page about the classes: every member with
// its parameters (types, by-reference, defaults), result type, events and
// enumerations; and a near name when one was mistyped.

#include <string>
#include <string_view>
#include <vector>

#include "frame/object.h"

namespace zan_pos::host {

// One class as text, e.g.
//   Function mtdErrDesc(ByRef strErrorCode As String) As String
std::string describeText(const ClassInfo& info);

// One class, or every class when `info` is null, as the JSON of /api/classes.
std::string classesJson(const ClassInfo* info = nullptr);

// "did you mean X?" for the candidate nearest to `wrong` (letters compared
// without regard to case), or "" when none is near enough to be meant.
std::string didYouMean(std::string_view wrong, const std::vector<std::string>& candidates);

// The ProgIDs of every class, and the member names of one.
std::vector<std::string> progIds();
std::vector<std::string> memberNames(const ClassInfo& info);

}  // namespace zan_pos::host
