/*
 * Converts between PDF date strings and time_t. Reading reduces the text string to ASCII, scans
 * fixed-width fields in parseDateString, and lets dateStringToTime apply the zone. Writing goes
 * through timeToStringWithFormat, which builds the zone text itself because strftime has no
 * conversion for the PDF form.
 */
#include "base/DateInfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/UTF.h"

namespace {

// The ASCII bytes of a text string, up to the first NUL.
std::string asciiOfTextString(std::string_view date)
{
    std::string ascii;
    for (Unicode u : TextStringToUCS4(date)) {
        if (u == 0) {
            break;
        }
        if (u < 128) {
            ascii.push_back(static_cast<char>(u));
        }
    }
    return ascii;
}

} // namespace

bool parseDateString(std::string_view date, int *year, int *month, int *day, int *hour, int *minute, int *second,
                     char *tz, int *tzHour, int *tzMinute)
{
    std::string ascii = asciiOfTextString(date);
    if (ascii.size() < 2) {
        return false;
    }
    const char *s = ascii.c_str();
    if (s[0] == 'D' && s[1] == ':') {
        s += 2;
    }

    *month = 1;
    *day = 1;
    *hour = 0;
    *minute = 0;
    *second = 0;
    *tz = '\0';
    *tzHour = 0;
    *tzMinute = 0;
    // The scan stops at the first part it cannot read, and later fields keep the defaults set
    // above: "199912" gives December 1, 1999, at midnight. The skipped character is the apostrophe
    // between the zone's hours and minutes.
    if (std::sscanf(s, "%4d%2d%2d%2d%2d%2d%c%2d%*c%2d", year, month, day, hour, minute, second, tz, tzHour, tzMinute) <=
        0) {
        return false;
    }
    if (*year >= 1930) {
        return true;
    }
    // The second layout needs 2 + 3 + 5 * 2 = 15 digits. "191000101120000" first reads as year
    // 1910, then splits into 19, 100, 01, 01, 12, 00, 00, which is noon on January 1, 2000.
    if (std::strlen(s) < 15) {
        return *year > 0;
    }
    // Producers that printed the year 2000 as "19" followed by "100".
    int century, years, fields[5];
    if (std::sscanf(s, "%2d%3d%2d%2d%2d%2d%2d", &century, &years, &fields[0], &fields[1], &fields[2], &fields[3],
                    &fields[4]) != 7) {
        return false;
    }
    *year = century * 100 + years;
    *month = fields[0];
    *day = fields[1];
    *hour = fields[2];
    *minute = fields[3];
    *second = fields[4];
    return *year > 0;
}

time_t dateStringToTime(std::string_view dateString)
{
    int year, month, day, hour, minute, second, tzHour, tzMinute;
    char tz;
    if (!parseDateString(dateString, &year, &month, &day, &hour, &minute, &second, &tz, &tzHour, &tzMinute)) {
        return -1;
    }
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    time_t t = timegm(&tm);
    if (t == static_cast<time_t>(-1)) {
        return -1;
    }
    time_t offset = static_cast<time_t>(tzHour) * 3600 + static_cast<time_t>(tzMinute) * 60;
    // Local time runs ahead of UTC in a '+' zone, so the offset is subtracted: 12:00 with +02'00'
    // is 10:00 UTC.
    return tz == '-' ? t + offset : t - offset;
}

std::string timeToStringWithFormat(const time_t *timeA, const char *format)
{
    time_t t = timeA ? *timeA : std::time(nullptr);
    struct tm local;
    if (!localtime_r(&t, &local)) {
        return {};
    }
    // Reading the local clock fields as if they were UTC and subtracting the real time leaves the
    // zone offset in seconds, daylight saving included. An offset of -12600 becomes -03'30'.
    // timegm may rewrite its argument, hence the copy.
    struct tm asUtc = local;
    long offset = static_cast<long>(timegm(&asUtc) - t);
    char zone[48];
    if (offset > 0) {
        std::snprintf(zone, sizeof(zone), "+%02ld'%02ld'", offset / 3600, (offset % 3600) / 60);
    } else if (offset < 0) {
        std::snprintf(zone, sizeof(zone), "-%02ld'%02ld'", -offset / 3600, (-offset % 3600) / 60);
    } else {
        std::snprintf(zone, sizeof(zone), "Z");
    }

    std::string fmt = format ? format : "";
    // Must happen before strftime runs, which would expand %z in its own form without apostrophes.
    if (size_t pos = fmt.find("%z"); pos != std::string::npos) {
        fmt.replace(pos, 2, zone);
    }
    if (fmt.empty()) {
        return {};
    }
    // strftime reports an empty result like an overflow; a bound proportional to the format keeps such a
    // format from growing the buffer without end.
    const size_t limit = 4096 + 256 * fmt.size();
    std::vector<char> buf(50);
    while (buf.size() <= limit) {
        size_t n = std::strftime(buf.data(), buf.size(), fmt.c_str(), &local);
        if (n > 0) {
            return std::string(buf.data(), n);
        }
        buf.resize(buf.size() * 2);
    }
    return {};
}

std::unique_ptr<GooString> timeToDateString(const time_t *timeA)
{
    return std::make_unique<GooString>(timeToStringWithFormat(timeA, "D:%Y%m%d%H%M%S%z"));
}
