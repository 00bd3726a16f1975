// The automation conversions of Variant: the one place where values change
// type. Every other module converts through these.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/automation/class_info.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/variant.h"
#include "platform/automation/text_blanks.h"

namespace qv {
namespace {

std::string_view trimSpaces(std::string_view s) { return trimmed<isSpaceOrTab>(s); }

// A decimal number: optional sign, digits with an optional fraction, an
// optional exponent; spaces around it are allowed.
bool parseNumber(std::string_view text, double& out) {
    // The scan checks the whole shape before from_chars runs, because from_chars alone would also
    // take "inf" and "nan" and would stop quietly at trailing text.
    std::string_view s = trimSpaces(text);
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass while "", "-" and "."
    // fail. Past this line `s` is not empty, which the reads of its first character below rely on.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    const char* first = s.data();
    // from_chars accepts a leading minus but not a plus.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, s.data() + n, out);
    if (ec == std::errc::result_out_of_range) {
        out = (s[0] == '-') ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    return ec == std::errc() && ptr == s.data() + n;
}

// Days since 1899-12-30 <-> civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last in
    // the year. For 1970-01-01 this gives year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// The inverse of daysFromCivil, with the same years that start in March and the same 400-year eras
// of 146097 days.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; without the corrections the division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 were counted in the previous year, so the calendar year is one higher.
    y += m <= 2;
}

constexpr int64_t kEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01

// Accepts a date with time, a date alone or a time alone. `used` receives the length consumed once
// all fields have matched, and comparing it with the text size refuses trailing characters.
bool parseDate(std::string_view text, Date& out) {
    std::string s(trimSpaces(text));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, used = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &se, &used) == 6 &&
        size_t(used) == s.size()) {
    } else if (std::sscanf(s.c_str(), "%d-%d-%d%n", &y, &mo, &d, &used) == 3 && size_t(used) == s.size()) {
        h = mi = se = 0;
    } else if (std::sscanf(s.c_str(), "%d:%d:%d%n", &h, &mi, &se, &used) == 3 && size_t(used) == s.size()) {
        // A time alone falls on day zero, so "12:30:00" becomes the plain fraction 45000 / 86400.
        // The date fields must be set here because the failed attempts above have already stored
        // 12 in `y`.
        y = 1899, mo = 12, d = 30;
    } else {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return false;
    out = dateFromParts(y, mo, d, h, mi, se);
    return true;
}

// nearbyint follows the current rounding mode; the default one sends ties to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double v) { return std::nearbyint(v); }

}  // namespace

std::string formatDouble(double v) {
    if (v == 0) return "0";
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ptr);
}

Date dateFromParts(int year, int month, int day, int hour, int minute, int second) {
    double days = double(daysFromCivil(year, unsigned(month), unsigned(day)) + kEpochOffset);
    // 06:00:00 is 0.25, so 1899-12-31 06:00 is 1.25 and 1899-12-29 06:00 is -1.25.
    double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Dates before 1899-12-30 keep the time as a positive fraction of the day.
    return Date{days < 0 ? days - frac : days + frac};
}

std::string formatDate(Date date) {
    // Only dates from the year 100 to 9999 have a text form (NaN included
    // in the refusal); beyond them the day count would not fit an integer.
    if (!(date.days > -657435.0 && date.days < 2958466.0)) throw errors::overflow();
    // Truncation toward zero undoes the sign rule of dateFromParts: -1.25 splits into day -1 and
    // 21600 seconds, which is 1899-12-29 06:00:00.
    double whole = std::trunc(date.days);
    int64_t secs = std::llround(std::fabs(date.days - whole) * 86400.0);
    int64_t day = int64_t(whole);
    // Rounding to whole seconds can fill the day: 1.999999 gives 86400 seconds and must become day
    // 2 at midnight, as the text has no hour 24.
    if (secs >= 86400) {
        secs -= 86400;
        day += date.days < 0 ? -1 : 1;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(day - kEpochOffset, y, m, d);
    char buf[64];
    // Midnight is written as a date alone. parseDate reads both forms back.
    if (secs == 0)
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                      int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    return buf;
}

// The result is local time, in the time zone of the process; unixTimeFromDate reads it as local
// time too.
Date dateFromUnixTime(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm{};
    localtime_r(&t, &tm);
    return dateFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t unixTimeFromDate(Date date) {
    double whole = std::trunc(date.days);
    int64_t secs = std::llround(std::fabs(date.days - whole) * 86400.0);
    int64_t y;
    unsigned m, d;
    civilFromDays(int64_t(whole) - kEpochOffset, y, m, d);
    struct tm tm{};
    tm.tm_year = int(y - 1900);
    tm.tm_mon = int(m) - 1;
    tm.tm_mday = int(d);
    // This may be 24 after rounding; mktime carries it into the next day, so no carry is needed
    // here.
    tm.tm_hour = int(secs / 3600);
    tm.tm_min = int(secs / 60 % 60);
    tm.tm_sec = int(secs % 60);
    // A negative value lets mktime work out whether daylight saving applies on that date; 0 would
    // claim standard time and shift summer times by the saving.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

Variant Variant::null() {
    Variant v;
    v.v_ = NullTag{};
    return v;
}

Variant Variant::omitted() {
    Variant v;
    v.v_ = OmittedTag{};
    return v;
}

VarType Variant::type() const {
    // Indexed by the active alternative of `v_`, so the order here must match the order of its
    // alternatives.
    static constexpr VarType kTypes[] = {VarType::Empty, VarType::Null, VarType::I2,   VarType::I4,
                                         VarType::R8,    VarType::Bool, VarType::Date, VarType::Text,
                                         VarType::Object, VarType::Omitted};
    return kTypes[v_.index()];
}

bool Variant::isNumeric() const {
    switch (type()) {
        case VarType::I2:
        case VarType::I4:
        case VarType::R8:
            return true;
        default:
            return false;
    }
}

Variant Variant::defaultValue() const {
    if (!isObject()) return *this;
    if (!object()) throw errors::objectNotSet();
    // A default member that returns another object is followed in a loop, to
    // a fixed depth: a page can chain objects as deep as it likes (or into a
    // cycle), and neither may exhaust the stack or loop for ever.
    Ref<Object> current = object();
    for (int depth = 0; depth < errors::kMaxDefaultValueDepth; ++depth) {
        std::vector<Variant> args;
        Variant v = current->invokeDispId(0, MemberKind::Get, args);
        if (!v.isObject()) return v;
        // An empty reference or an object that returns itself can never lead to a value and fails
        // at once; longer cycles run into the depth limit.
        if (!v.object() || v.object() == current) throw errors::typeMismatch();
        current = v.object();
    }
    throw errors::defaultValueTooDeep();
}

double Variant::toDouble() const {
    switch (type()) {
        case VarType::Empty:
            return 0;
        case VarType::I2:
            return i2();
        case VarType::I4:
            return i4();
        case VarType::R8:
            return r8();
        case VarType::Bool:
            // True counts as -1 in numbers, here and in toI4, and the text "True" below follows
            // suit.
            return boolean() ? -1 : 0;
        case VarType::Date:
            return date().days;
        case VarType::Text: {
            double d;
            if (!parseNumber(text(), d)) {
                if (equalsNoCase(trimSpaces(text()), "True")) return -1;
                if (equalsNoCase(trimSpaces(text()), "False")) return 0;
                throw errors::typeMismatch();
            }
            return d;
        }
        case VarType::Object:
            return defaultValue().toDouble();
        case VarType::Null:
            throw errors::invalidUseOfNull();
        case VarType::Omitted:
            break;
    }
    throw errors::typeMismatch();
}

int32_t Variant::toI4() const {
    switch (type()) {
        case VarType::I2:
            return i2();
        case VarType::I4:
            return i4();
        case VarType::Bool:
            return boolean() ? -1 : 0;
        default:
            break;
    }
    double r = roundHalfEven(toDouble());
    // Checked after rounding: 2147483647.4 fits, 2147483647.5 overflows. The negated form also
    // refuses NaN, which fails both comparisons, and must come before the cast, which is undefined
    // out of range.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw errors::overflow();
    return static_cast<int32_t>(r);
}

int16_t Variant::toI2() const {
    if (type() == VarType::I2) return i2();
    double r = type() == VarType::I4 ? double(i4()) : roundHalfEven(toDouble());
    if (!(r >= -32768.0 && r <= 32767.0)) throw errors::overflow();
    return static_cast<int16_t>(r);
}

bool Variant::toBool() const {
    switch (type()) {
        case VarType::Bool:
            return boolean();
        case VarType::Text: {
            std::string_view t = trimSpaces(text());
            if (equalsNoCase(t, "True")) return true;
            if (equalsNoCase(t, "False")) return false;
            double d;
            if (parseNumber(t, d)) return d != 0;
            throw errors::typeMismatch();
        }
        default:
            return toDouble() != 0;
    }
}

Date Variant::toDate() const {
    switch (type()) {
        case VarType::Date:
            return date();
        case VarType::Text: {
            Date d;
            if (parseDate(text(), d)) return d;
            double n;
            // Text that is no date may still be a day count: "2.5" is 1900-01-01 at noon.
            if (parseNumber(text(), n)) return Date{n};
            throw errors::typeMismatch();
        }
        case VarType::Bool:
            throw errors::typeMismatch();
        default:
            return Date{toDouble()};
    }
}

// A temporary gives up its string instead of copying it. The Object case below gains from this
// too, since defaultValue() returns a temporary.
std::string Variant::toText() && {
    if (type() == VarType::Text) return std::move(std::get<std::string>(v_));
    return static_cast<const Variant&>(*this).toText();
}

std::string Variant::toText() const& {
    switch (type()) {
        case VarType::Empty:
            return {};
        case VarType::Text:
            return text();
        case VarType::I2:
            return std::to_string(i2());
        case VarType::I4:
            return std::to_string(i4());
        case VarType::R8:
            return formatDouble(r8());
        case VarType::Bool:
            return boolean() ? "True" : "False";
        case VarType::Date:
            return formatDate(date());
        case VarType::Object:
            return defaultValue().toText();
        case VarType::Null:
            throw errors::invalidUseOfNull();
        case VarType::Omitted:
            break;
    }
    throw errors::typeMismatch();
}

// Empty and Null give an empty reference, not an error, so callers must test the result before
// using it.
Ref<Object> Variant::toObject() const {
    switch (type()) {
        case VarType::Object:
            return object();
        case VarType::Empty:
        case VarType::Null:
            return {};
        default:
            throw errors::typeMismatch();
    }
}

}  // namespace qv
