#pragma once

#include <string>

namespace zan_pos::receipt_text {

// Every character the receipts print from their own texts, plus the
// printable ASCII range their values (amounts, names, times) come in: what
// the fonts must be able to draw.
std::string charactersInUse();

}  // namespace zan_pos::receipt_text
