// Date-time values: a double counting days since 1899-12-30, its fraction
// the time of day.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace rtl {

using TDateTime = double;

// Raised for a date or time part out of range.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The date-time of a Gregorian date and time of day. For a date before
// 1899-12-30 the whole part is negative and the time of day is its fraction
// counted away from zero. The value is the double nearest the exact one.
// False for a part out of range (year 1 to 9999, month 1 to 12, day within
// the month, hour 0 to 23, minute and second 0 to 59, millisecond 0 to 999).
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute,
                       int Second, int MilliSecond, TDateTime& Value) noexcept;

// As TryEncodeDateTime; raises EConvertError for a part out of range.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute,
                         int Second, int MilliSecond);

struct DateTimeParts {
    int Year, Month, Day, Hour, Minute, Second, MilliSecond;
};

// The parts of a date-time value, to the nearest millisecond.
DateTimeParts DecodeDateTime(TDateTime Value) noexcept;

}  // namespace rtl
