#pragma once
// A moment in time as seconds since 2001-01-01 00:00:00 UTC, the reference
// date every local file of Zarid stores. Fractions are kept.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace zarid {

struct Date {
    // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double kReferenceOffset = 978307200.0;

    double secondsSince2001 = 0;

    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - kReferenceOffset}; }
    static Date now();
    double unixTime() const { return secondsSince2001 + kReferenceOffset; }

    Date operator+(double seconds) const { return Date{secondsSince2001 + seconds}; }
    double operator-(const Date& other) const { return secondsSince2001 - other.secondsSince2001; }
    auto operator<=>(const Date&) const = default;
};

// ISO 8601 as the backend sends it: "YYYY-MM-DDTHH:MM:SS", an optional
// fraction of 0 to 9 digits, then "Z" or "+HH:MM"/"-HH:MM" (also "+HHMM", "+HH").
// A space is accepted in place of the "T", as PostgreSQL prints timestamps.
std::optional<Date> parseIso8601(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS.fffZ" in UTC with `fractionDigits` digits (0 leaves
// the fraction out).
std::string formatIso8601(Date date, int fractionDigits = 3);

} // namespace zarid
