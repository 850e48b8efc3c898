#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/date.h"

namespace zan_pos {

class Object;
using ObjectPtr = std::shared_ptr<Object>;
using Bytes = std::vector<std::uint8_t>;

// The kinds of value a Variant holds. `Null` is the database / JSON null,
// distinct from `Empty` (nothing assigned).
enum class VarType { Empty, Null, I2, I4, Bool, Double, Date, String, Bytes, Object, Variant };

std::string_view varTypeName(VarType t);

// The tagged value that crosses the automation interface.
class Variant {
public:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };

    Variant() = default;
    Variant(std::int16_t v) : value_(v) {}
    Variant(std::int32_t v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(Date v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(Bytes v) : value_(std::move(v)) {}
    Variant(ObjectPtr v) : value_(std::move(v)) {}

    static Variant null() { return Variant(NullTag{}); }

    VarType type() const;
    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool isNull() const { return std::holds_alternative<NullTag>(value_); }
    bool isNumeric() const;

    // Conversions with the automation rules: numbers round half to even,
    // out-of-range values raise Overflow (6), text that is not a number and
    // other impossible conversions raise Type mismatch (13), Null raises
    // Invalid use of Null (94).
    std::string toText() const;
    std::int16_t toI2() const;
    std::int32_t toI4() const;
    bool toBool() const;
    double toDouble() const;
    Date toDate() const;
    Bytes toBytes() const;
    ObjectPtr toObject() const;

    // The same value converted to `t` (VarType::Variant returns it unchanged).
    Variant convertTo(VarType t) const;

    // Direct access for callers that already checked type().
    const std::string& text() const { return std::get<std::string>(value_); }
    // The reference held, which may be empty (Nothing).
    const ObjectPtr& object() const { return std::get<ObjectPtr>(value_); }

    bool operator==(const Variant& other) const = default;

private:
    explicit Variant(NullTag t) : value_(t) {}

    std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, bool, double, Date,
                 std::string, Bytes, ObjectPtr>
        value_;
};

// The default text form of a double: at most 15 significant digits, "." as the
// decimal separator, an upper-case exponent when one is needed.
std::string formatDouble(double v);
// The 15-digit text of the doubles just below the largest: it overflows when
// read back, so they are written with more digits.
inline constexpr std::string_view kOverflowingDoubleText = "1.79769313486232E+308";

}  // namespace zan_pos
