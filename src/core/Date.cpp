/*
 * Converts between ISO 8601 text and Date through whole days since 1970. Parsing checks each
 * field, turns the calendar date into a day count, adds the time of day and subtracts the zone
 * offset. Formatting goes the other way, always in UTC, and rounds before it splits the value into
 * fields.
 */
#include "core/Date.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace zarid {

namespace {

// Days since 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year; January and
    // February belong to the year before. 1970-01-01 becomes year 1969, era 4, day 306 of its
    // year, and the sum comes to 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division truncates toward zero, so negative day counts are shifted first to land in the era
    // below; doe then stays within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 can't spill into the next
    // year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Leaves `out` untouched on failure, and checks the length itself, so callers may pass a position
// near the end.
bool digits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

} // namespace

Date Date::now() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnix(static_cast<double>(us) / 1e6);
}

std::optional<Date> parseIso8601(std::string_view s) {
    int year, month, day, hour, minute, second;
    // The size test has to precede s[4] and the later direct indexing, which reach up to s[16].
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
        s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    // The month is checked before daysInMonth uses it as an index. Second 60 is accepted for leap
    // seconds: 23:59:60 comes out as the next midnight.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    size_t pos = 19;
    double fraction = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        double scale = 0.1;
        size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            fraction += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
            ++count;
        }
        if (count > 9) return std::nullopt;
    }
    int offsetSeconds = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!digits(s, pos, 2, oh)) return std::nullopt;
        pos += 2;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!digits(s, pos, 2, om)) return std::nullopt;
            // A colon demands two minute digits, while without one they are optional; a stray
            // digit as in "+053" is caught by the end-of-text check below.
            pos += 2;
        } else if (pos + 2 <= s.size() && digits(s, pos, 2, om)) {
            pos += 2;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Local time minus offset gives UTC: 12:00 at +02:00 is 10:00.
    const double unix = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds);
    return Date::fromUnix(unix + fraction);
}

std::string formatIso8601(Date date, int fractionDigits) {
    if (fractionDigits < 0) fractionDigits = 0;
    if (fractionDigits > 9) fractionDigits = 9;
    long long scale = 1;
    for (int i = 0; i < fractionDigits; ++i) scale *= 10;
    // Work in whole units of the last printed digit so rounding carries into seconds.
    const double unix = date.unixTime();
    const long long units = static_cast<long long>(std::floor(unix * static_cast<double>(scale) + 0.5));
    long long secs = units / scale;
    long long frac = units % scale;
    // Before 1970 the remainders are negative, so each borrows from the next larger unit. With
    // three digits, -0.25 gives units -250, then frac 750 and second -1, printed as
    // 1969-12-31T23:59:59.750Z.
    if (frac < 0) {
        frac += scale;
        secs -= 1;
    }
    long long days = secs / 86400;
    long long rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", y, m, d, rem / 3600, rem / 60 % 60,
                          rem % 60);
    std::string out(buf, static_cast<size_t>(n));
    if (fractionDigits > 0) {
        char fbuf[16];
        std::snprintf(fbuf, sizeof fbuf, ".%0*lld", fractionDigits, frac);
        out += fbuf;
    }
    out += 'Z';
    return out;
}

} // namespace zarid
