#include "frame/variant.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "frame/automation_error.h"
#include "frame/text.h"

namespace zan_pos {

// Names in the automation language's terms, as the descriptions show them; "?" only for a value
// outside the enumeration.
std::string_view varTypeName(VarType t) {
    switch (t) {
        case VarType::Empty: return "Empty";
        case VarType::Null: return "Null";
        case VarType::I2: return "Integer";
        case VarType::I4: return "Long";
        case VarType::Bool: return "Boolean";
        case VarType::Double: return "Double";
        case VarType::Date: return "Date";
        case VarType::String: return "String";
        case VarType::Bytes: return "Byte()";
        case VarType::Object: return "Object";
        case VarType::Variant: return "Variant";
    }
    return "?";
}

VarType Variant::type() const {
    // Ordered exactly as the alternatives of value_ are declared, so index() picks the matching
    // kind; VarType::Variant has no alternative and is never returned.
    static constexpr VarType kByIndex[] = {VarType::Empty, VarType::Null,   VarType::I2,
                                           VarType::I4,    VarType::Bool,   VarType::Double,
                                           VarType::Date,  VarType::String, VarType::Bytes,
                                           VarType::Object};
    return kByIndex[value_.index()];
}

bool Variant::isNumeric() const {
    const VarType t = type();
    // Bool counts as numeric, converting to -1 or 0.
    return t == VarType::I2 || t == VarType::I4 || t == VarType::Double || t == VarType::Bool;
}

std::string formatDouble(double v) {
    // Zero, negative zero included, prints as "0" with no sign.
    if (v == 0) return "0";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    // The doubles nearest the largest one round up past it at 15 digits, to a
    // text that no longer reads as a double: they keep their own shortest
    // digits instead.
    if (std::string_view(buf + (v < 0)) == kOverflowingDoubleText) {
        // One byte is held back for the terminator written below; scientific to_chars gives the
        // shortest digits that read back as the same double, with a lower-case e that the loop
        // raises.
        auto end = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific).ptr;
        *end = '\0';
        for (char* c = buf; c != end; ++c)
            if (*c == 'e') *c = 'E';
    }
    return buf;
}

namespace {

[[noreturn]] void typeMismatch() { err::raise(err::kTypeMismatch); }

// Parses a whole text as a number: blanks around it are allowed, nothing else.
double textToDouble(const std::string& s) {
    const std::string_view trimmed = trimBlanks(s);
    // Blank or empty text is not read as zero here: it raises Type mismatch.
    if (trimmed.empty()) typeMismatch();
    // strtod needs a terminated string, and the trimmed view is not one.
    const std::string copy(trimmed);
    char* end = nullptr;
    // Cleared first, so a stale ERANGE from an earlier call is not mistaken for this one.
    errno = 0;
    const double v = std::strtod(copy.c_str(), &end);
    // The whole trimmed text must be used up, and any x or n refuses the hexadecimal, infinity and
    // NaN forms strtod would take: "0x10" and "inf" raise Type mismatch, while " 12.5 " gives
    // 12.5.
    if (end != copy.c_str() + copy.size() || copy.find_first_of("xXnN") != std::string::npos)
        typeMismatch();
    // Only an overflow to infinity raises Overflow; a tiny value that underflows also sets ERANGE
    // but is kept.
    if (errno == ERANGE && std::isinf(v)) err::raise(err::kOverflow);
    return v;
}

template <class Int>
Int roundToInt(double v) {
    if (std::isnan(v)) err::raise(err::kOverflow);
    // Half to even: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);  // the default rounding mode is half to even
    // Checked after rounding, so for a 16-bit result 32767.4 gives 32767, but 32767.5 rounds to
    // 32768 and raises Overflow.
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
        r > static_cast<double>(std::numeric_limits<Int>::max()))
        err::raise(err::kOverflow);
    return static_cast<Int>(r);
}

}  // namespace

double Variant::toDouble() const {
    switch (type()) {
        case VarType::Empty: return 0;
        case VarType::I2: return std::get<std::int16_t>(value_);
        case VarType::I4: return std::get<std::int32_t>(value_);
        // True is -1, as in the automation language.
        case VarType::Bool: return std::get<bool>(value_) ? -1 : 0;
        case VarType::Double: return std::get<double>(value_);
        case VarType::Date: return static_cast<double>(std::get<Date>(value_).seconds());
        case VarType::String: {
            const std::string& s = std::get<std::string>(value_);
            const std::string_view t = trimBlanks(s);
            // "True" and "False" in any case, with blanks around them, give -1 and 0 before any
            // numeric parsing.
            if (equalsNoCase(t, "True")) return -1;
            if (equalsNoCase(t, "False")) return 0;
            return textToDouble(s);
        }
        case VarType::Null: err::raise(err::kInvalidUseOfNull);
        default: typeMismatch();
    }
}

std::int32_t Variant::toI4() const {
    switch (type()) {
        case VarType::I2: return std::get<std::int16_t>(value_);
        case VarType::I4: return std::get<std::int32_t>(value_);
        default: return roundToInt<std::int32_t>(toDouble());
    }
}

std::int16_t Variant::toI2() const {
    // An I4 also takes the rounding path, where a value outside the 16-bit range raises Overflow.
    if (type() == VarType::I2) return std::get<std::int16_t>(value_);
    return roundToInt<std::int16_t>(toDouble());
}

bool Variant::toBool() const {
    switch (type()) {
        case VarType::Bool: return std::get<bool>(value_);
        default: return toDouble() != 0;
    }
}

Date Variant::toDate() const {
    switch (type()) {
        case VarType::Date: return std::get<Date>(value_);
        case VarType::String: {
            Date d;
            // The text is trimmed first and must be accepted by parseDateTime, or it raises Type
            // mismatch.
            if (parseDateTime(trimBlanks(std::get<std::string>(value_)), d)) return d;
            typeMismatch();
        }
        case VarType::Null: err::raise(err::kInvalidUseOfNull);
        default:
            // Numbers are read as seconds and cut toward zero by the cast, so 90.9 gives 90
            // seconds; Empty gives second 0.
            if (isNumeric() || isEmpty()) return Date::fromSeconds(static_cast<std::int64_t>(toDouble()));
            typeMismatch();
    }
}

std::string Variant::toText() const {
    switch (type()) {
        // Empty gives "" rather than an error, while Null raises Invalid use of Null.
        case VarType::Empty: return {};
        case VarType::I2: return std::to_string(std::get<std::int16_t>(value_));
        case VarType::I4: return std::to_string(std::get<std::int32_t>(value_));
        case VarType::Bool: return std::get<bool>(value_) ? "True" : "False";
        case VarType::Double: return formatDouble(std::get<double>(value_));
        case VarType::Date: return formatDateTime(std::get<Date>(value_));
        case VarType::String: return std::get<std::string>(value_);
        case VarType::Bytes: {
            const Bytes& b = std::get<Bytes>(value_);
            // The bytes are copied one char each, with no check of their encoding.
            return std::string(b.begin(), b.end());
        }
        case VarType::Null: err::raise(err::kInvalidUseOfNull);
        default: typeMismatch();
    }
}

Bytes Variant::toBytes() const {
    switch (type()) {
        case VarType::Bytes: return std::get<Bytes>(value_);
        case VarType::String: {
            const std::string& s = std::get<std::string>(value_);
            return Bytes(s.begin(), s.end());
        }
        // Empty converts to no bytes, while numbers raise Type mismatch.
        case VarType::Empty: return {};
        default: typeMismatch();
    }
}

ObjectPtr Variant::toObject() const {
    if (type() == VarType::Object) {
        ObjectPtr p = std::get<ObjectPtr>(value_);
        // An Object slot holding no reference raises Object variable not set; any other kind
        // raises Object required.
        if (!p) err::raise(err::kObjectVariableNotSet);
        return p;
    }
    err::raise(err::kObjectRequired);
}

Variant Variant::convertTo(VarType t) const {
    switch (t) {
        // The value is returned unchanged, whatever its kind.
        case VarType::Variant: return *this;
        case VarType::Empty: return Variant();
        case VarType::Null: return Variant::null();
        case VarType::I2: return toI2();
        case VarType::I4: return toI4();
        case VarType::Bool: return toBool();
        case VarType::Double: return toDouble();
        case VarType::Date: return toDate();
        case VarType::String: return toText();
        case VarType::Bytes: return toBytes();
        case VarType::Object: return toObject();
    }
    // Reached only for a value outside the enumeration.
    typeMismatch();
}

}  // namespace zan_pos
