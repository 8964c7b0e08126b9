#pragma once
// The user's regional settings: the date-time text.

#include <string>

// The date-time value as the user's short date, a blank and the user's long time; the blank and
// the time are left out when the time of day is exactly midnight.
std::string DateTimeToText(double DateTime);
