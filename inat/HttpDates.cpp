/*
 * Turns the text of an HTTP date header into a UTC QDateTime, or nothing. ParseHttpDate splits the
 * text on spaces and drops empty pieces. It then picks one of three forms by the piece count and
 * the style of day name. Each form passes its year, and the optional month, day and time from the
 * small helpers, to UtcDateTime. UtcDateTime gives nothing when any of them is missing or the
 * calendar date is impossible. No helper keeps any state; Now is read only for a two-digit year.
 */
#include "HttpDates.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>

namespace {

/// Exactly Count ASCII digits, or nothing.
std::optional<int> Digits(QByteArrayView Text, qsizetype Count) {
    // The length is checked before the digits, so "6" fails for Count 2; Count is at most 4 here,
    // so the value cannot overflow an int.
    if (Text.size() != Count)
        return std::nullopt;
    int value = 0;
    for (const char c : Text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

/// "Jan" .. "Dec" as 1 .. 12.
std::optional<int> MonthNumber(QByteArrayView Text) {
    static constexpr std::array<const char*, 12> Months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < Months.size(); ++i)
        if (Text == QByteArrayView(Months[i]))
            return int(i) + 1;
    return std::nullopt;
}

bool IsDayName(QByteArrayView Text, bool Long) {
    static constexpr std::array<const char*, 7> Short = {"Mon", "Tue", "Wed", "Thu",
                                                         "Fri", "Sat", "Sun"};
    static constexpr std::array<const char*, 7> Full = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const auto& names = Long ? Full : Short;
    return std::any_of(names.begin(), names.end(),
                       [Text](const char* Name) { return Text == QByteArrayView(Name); });
}

/// "HH:MM:SS"; a leap second counts as the second before it.
std::optional<QTime> TimeOfDay(QByteArrayView Text) {
    if (Text.size() != 8 || Text[2] != ':' || Text[5] != ':')
        return std::nullopt;
    const auto hour = Digits(Text.sliced(0, 2), 2);
    const auto minute = Digits(Text.sliced(3, 2), 2);
    const auto second = Digits(Text.sliced(6, 2), 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    // QTime has no second 60, so "23:59:60" becomes 23:59:59.
    return QTime(*hour, *minute, std::min(*second, 59));
}

std::optional<QDateTime> UtcDateTime(int Year, std::optional<int> Month, std::optional<int> Day,
                                     std::optional<QTime> Time) {
    if (!Month || !Day || !Time)
        return std::nullopt;
    const QDate date(Year, *Month, *Day);
    // QDate catches days the month lacks, so "31 Feb" or "29 Feb 2023" gives nothing.
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, *Time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> ParseHttpDate(QByteArrayView Text, const QDateTime& Now) {
    QList<QByteArray> parts = QByteArray(Text.data(), Text.size()).split(' ');
    // asctime pads a one-digit day with a second space.
    parts.removeAll(QByteArray());

    // The day name is only checked to be a name; it need not match the weekday of the date.
    if (parts.size() == 6 && parts[0].endsWith(',') && IsDayName(parts[0].chopped(1), false) &&
        parts[5] == "GMT") {
        // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
        const auto year = Digits(parts[3], 4);
        if (!year)
            return std::nullopt;
        return UtcDateTime(*year, MonthNumber(parts[2]), Digits(parts[1], 2), TimeOfDay(parts[4]));
    }
    if (parts.size() == 4 && parts[0].endsWith(',') && IsDayName(parts[0].chopped(1), true) &&
        parts[3] == "GMT") {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        const QList<QByteArray> date = parts[1].split('-');
        if (date.size() != 3)
            return std::nullopt;
        const auto shortYear = Digits(date[2], 2);
        if (!shortYear)
            return std::nullopt;
        // With Now in 2024, "94" first gives 2094, which is past 2074, so it becomes 1994; "30"
        // stays 2030.
        int year = Now.date().year() / 100 * 100 + *shortYear;
        if (year > Now.date().year() + 50)
            year -= 100;
        return UtcDateTime(year, MonthNumber(date[1]), Digits(date[0], 2), TimeOfDay(parts[2]));
    }
    if (parts.size() == 5 && IsDayName(parts[0], false)) {
        // asctime: Sun Nov  6 08:49:37 1994
        const auto year = Digits(parts[4], 4);
        // After empty pieces are dropped, a padded day such as " 6" arrives as "6" and is read as
        // one digit.
        const auto day = parts[2].size() == 1 ? Digits(parts[2], 1) : Digits(parts[2], 2);
        if (!year)
            return std::nullopt;
        return UtcDateTime(*year, MonthNumber(parts[1]), day, TimeOfDay(parts[3]));
    }
    return std::nullopt;
}
