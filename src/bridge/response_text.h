#pragma once

#include <string>

#include "bridge/http_server.h"

namespace zan_pos::bridge {

// A response as it goes on the wire (status line, fields, blank line,
// body), built in one string: the answer of every request passes here.
std::string responseText(const Response& response);

}  // namespace zan_pos::bridge
