#include "logger/PackedTime.h"

#include <QLocale>

namespace orvant {

namespace {

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

PackedDT PackDT(const QDateTime& when)
{
    const QDate date = when.date();
    const QTime time = when.time();
    const int f1 = date.year() % 100;
    // Example: 7 May 2005 gives 5*512 + 5*32 + 7 = 2727.
    const int date16 = f1 * 512 + date.month() * 32 + date.day();
    // Odd seconds round down when halved, so 13:08:23 packs as 13*2048 + 8*32 + 11 = 26891.
    const int time16 = time.hour() * 2048 + time.minute() * 32 + time.second() / 2;
    return packedFromWords(date16, time16);
}

QString UnpackDT(const PackedDT& d, UnpackedDT* fields)
{
    const int date = dateWord(d);
    const int time = timeWord(d);
    const UnpackedDT f{(date >> 9) & 127, (date >> 5) & 15, date & 31, 0, (time >> 11) & 31, (time >> 5) & 63, time & 31};
    if (fields)
        *fields = f;
    const QString month = f[1] < 1 || f[1] > 12 ? QStringLiteral("??") : QString::number(f[1]);
    const QString day = f[2] < 1 || f[2] > 31 ? QStringLiteral("??") : QString::number(f[2]);
    QString hour;
    QString half;
    // Hour 0 reads as 12 AM and hour 12 as 12 PM. Afternoon hours are zero-padded (13 gives "01"),
    // but morning hours are not.
    if (f[4] == 0) {
        hour = QStringLiteral("12");
        half = QStringLiteral("AM");
    } else if (f[4] < 12) {
        hour = QString::number(f[4]);
        half = QStringLiteral("AM");
    } else if (f[4] == 12) {
        hour = QStringLiteral("12");
        half = QStringLiteral("PM");
    } else {
        hour = twoDigits(f[4] - 12);
        half = QStringLiteral("PM");
    }
    return month + QLatin1Char('/') + day + QLatin1Char('/') + twoDigits(f[0]) + QLatin1Char(' ') + hour
        + QLatin1Char(':') + twoDigits(f[5]) + QLatin1Char(':') + twoDigits(f[6] * 2) + QLatin1Char(' ') + half;
}

std::optional<int> packedSecondsOfDay(int timeWord)
{
    const int hour = (timeWord >> 11) & 31;
    const int minute = (timeWord >> 5) & 63;
    const int half = timeWord & 31;
    // A seconds field of 30 or 31 would mean 60 or 62 seconds, so it is refused along with hours
    // above 23 and minutes above 59.
    if (hour > 23 || minute > 59 || half > 29)
        return std::nullopt;
    return hour * 3600 + minute * 60 + half * 2;
}

std::optional<QDateTime> packedToDateTime(const PackedDT& d)
{
    const int date = dateWord(d);
    const QDate day(2000 + ((date >> 9) & 127), (date >> 5) & 15, date & 31);
    const auto seconds = packedSecondsOfDay(timeWord(d));
    // The 7-bit year field can reach 127, which QDate would accept as 2127, so years above 99 are
    // refused separately. A month or day of 0 fails isValid.
    if (!day.isValid() || ((date >> 9) & 127) > 99 || !seconds)
        return std::nullopt;
    // Record times are plain clock readings: no time zone, no daylight saving.
    return QDateTime(day, QTime(0, 0).addSecs(*seconds), Qt::UTC);
}

QString generalDateTime(const QDateTime& when)
{
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::LongFormat);
    // The long time format may end in a time zone; the logger's clock has none.
    time.remove(QLatin1Char('t'));
    time = time.trimmed();
    // A format that shows no seconds gets them added right after the minutes.
    if (!time.contains(QLatin1Char('s')))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.toString(when, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
}

} // namespace orvant
