#ifndef CORVANE_BASE_DATEINFO_H
#define CORVANE_BASE_DATEINFO_H

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "base/GooString.h"

// Splits a PDF date (D:YYYYMMDDHHmmSSOHH'mm', every part after the year optional; a text string, so UTF-16 works
// too) into its fields, which are returned as read, without range checks. tz receives '+', '-', 'Z' or NUL.
// True when at least a valid year was read.
bool parseDateString(std::string_view date, int *year, int *month, int *day, int *hour, int *minute, int *second,
                     char *tz, int *tzHour, int *tzMinute);

// Seconds since the epoch (UTC) of a PDF date; -1 when it cannot be read.
time_t dateStringToTime(std::string_view dateString);

// Formats a time (null: now) in the local time zone with a strftime format whose first "%z" becomes the PDF form
// of the zone offset (+HH'mm', -HH'mm' or Z).
std::string timeToStringWithFormat(const time_t *timeA, const char *format);

// The PDF date of a time (null: now) in the local time zone.
std::unique_ptr<GooString> timeToDateString(const time_t *timeA);

#endif
