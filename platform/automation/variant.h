#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/automation/object.h"
#include "platform/automation/ref.h"
#include "platform/export.h"

namespace qv {

// The kinds of value an automation variant holds. Omitted marks an optional
// argument that the caller left off; it is never a stored value.
enum class VarType : uint8_t { Empty, Null, I2, I4, R8, Bool, Date, Text, Object, Omitted };

// An automation date: days since 1899-12-30 (local time), fraction = time.
struct Date {
    double days = 0;
    friend bool operator==(Date a, Date b) { return a.days == b.days; }
};

// An automation variant. The to*() conversions follow the automation rules
// and are the only conversions in the system (implemented in
// conversions.cpp); they raise 6 (overflow), 13 (type mismatch), 94 (null)
// or 91 (empty object reference) as the rules say.
class QV_API Variant {
public:
    Variant() = default;
    Variant(int16_t v) : v_(v) {}
    Variant(int32_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(bool v) : v_(v) {}
    Variant(Date v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(Ref<Object> v) : v_(std::move(v)) {}
    template <class T>
    Variant(const Ref<T>& v) : v_(Ref<Object>(v)) {}

    static Variant null();
    static Variant omitted();
    // An object-typed variant that holds no object (an empty reference).
    static Variant nothing() { return Variant(Ref<Object>()); }

    VarType type() const;
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNull() const { return type() == VarType::Null; }
    bool isOmitted() const { return type() == VarType::Omitted; }
    bool isText() const { return type() == VarType::Text; }
    bool isObject() const { return type() == VarType::Object; }
    bool isNumeric() const;

    // Raw access; the caller has checked type().
    int16_t i2() const { return std::get<int16_t>(v_); }
    int32_t i4() const { return std::get<int32_t>(v_); }
    double r8() const { return std::get<double>(v_); }
    bool boolean() const { return std::get<bool>(v_); }
    Date date() const { return std::get<Date>(v_); }
    const std::string& text() const { return std::get<std::string>(v_); }
    const Ref<Object>& object() const { return std::get<Ref<Object>>(v_); }

    // Automation conversions.
    int32_t toI4() const;
    int16_t toI2() const;
    double toDouble() const;
    bool toBool() const;
    Date toDate() const;
    std::string toText() const&;
    // The same, moving the text out of a temporary instead of copying it.
    std::string toText() &&;
    // An object reference; empty and null give an empty reference, values
    // other than objects raise type mismatch.
    Ref<Object> toObject() const;

    // An object's default value (its default member read with no argument),
    // any other value itself.
    Variant defaultValue() const;

    friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    struct OmittedTag {
        bool operator==(const OmittedTag&) const = default;
    };
    std::variant<std::monostate, NullTag, int16_t, int32_t, double, bool, Date, std::string,
                 Ref<Object>, OmittedTag>
        v_;
};

// Text helpers of the conversion module, shared by everyone who needs the
// same rules (the page runner writes values with toText too).
QV_API std::string formatDouble(double v);
QV_API std::string formatDate(Date d);
// Local date and time as an automation date.
QV_API Date dateFromParts(int year, int month, int day, int hour, int minute, int second);
QV_API Date dateFromUnixTime(int64_t seconds);
QV_API int64_t unixTimeFromDate(Date d);

}  // namespace qv
