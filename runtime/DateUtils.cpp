/*
 * Converts calendar parts to a date-time double and back, with whole milliseconds and day numbers
 * as the exact steps between. Encoding checks the parts, then counts days from 1899-12-30 by way
 * of a 1970-based day number. Decoding splits off the time first, then inverts the same calendar
 * arithmetic.
 */
#include "DateUtils.h"

#include <cmath>

namespace rtl {

namespace {

constexpr std::int64_t MSecsPerDay = 86'400'000;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so January and February count to the year before and the leap day
    // falls last.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31, the length of March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t Epoch = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int Year) {
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInMonth(int Year, int Month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

}  // namespace

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute,
                       int Second, int MilliSecond, TDateTime& Value) noexcept {
    // The month is tested before DaysInMonth uses it as an array index; Value stays untouched on
    // failure.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInMonth(Year, Month) || Hour < 0 || Hour > 23 || Minute < 0 ||
        Minute > 59 || Second < 0 || Second > 59 || MilliSecond < 0 ||
        MilliSecond > 999)
        return false;
    const std::int64_t Days =
        DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) - Epoch;
    // 1899-12-29 06:00 has Days -1 and TimeMs 21,600,000, so the total is -108,000,000 and the
    // value -1.25.
    const std::int64_t TimeMs =
        ((Hour * 60 + Minute) * 60 + Second) * std::int64_t{1000} + MilliSecond;
    // The whole value in milliseconds is an exact integer below 2^53, so one
    // division gives the double nearest the exact date-time.
    const std::int64_t TotalMs = Days * MSecsPerDay + (Days >= 0 ? TimeMs : -TimeMs);
    Value = static_cast<double>(TotalMs) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute,
                         int Second, int MilliSecond) {
    TDateTime Value;
    if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, Value))
        throw EConvertError("Invalid argument to date encode");
    return Value;
}

DateTimeParts DecodeDateTime(TDateTime Value) noexcept {
    const double Whole = std::trunc(Value);
    std::int64_t Days = static_cast<std::int64_t>(Whole);
    std::int64_t TimeMs = std::llround(std::fabs(Value - Whole) * MSecsPerDay);
    if (TimeMs >= MSecsPerDay) {  // rounding reached the next day
        TimeMs -= MSecsPerDay;
        // Days is still 0 for a value between -1 and 0, so the sign comes from Value:
        // -0.9999999999 becomes day -1 at midnight.
        Days += Value < 0 ? -1 : 1;
    }
    // Civil date from days since 1970-01-01.
    std::int64_t z = Days + Epoch + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365; the last term keeps day 146096, the era's
    // last, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Month 10 counted from March is January, which the next line moves into the following
    // calendar year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    DateTimeParts P;
    P.Year = static_cast<int>(y);
    P.Month = static_cast<int>(m);
    P.Day = static_cast<int>(d);
    P.Hour = static_cast<int>(TimeMs / 3'600'000);
    P.Minute = static_cast<int>(TimeMs / 60'000 % 60);
    P.Second = static_cast<int>(TimeMs / 1000 % 60);
    P.MilliSecond = static_cast<int>(TimeMs % 1000);
    return P;
}

}  // namespace rtl
