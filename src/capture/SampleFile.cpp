/*
 * Reads a logger download or capture file into a SampleSeries without being told its layout.
 * Reader::parse splits the text into lines and counts those starting with "[" as skipped. From the
 * first sample line it derives candidate delimiters and, through layoutsOf, every way that line's
 * tokens fit the download or capture column order. Each layout is scored on up to 64 sample lines,
 * and the best one, preferring on a tie the columns the settings select, reads every line in fill.
 * Cells are checked by padded widths, state texts from StateText, and times through TimeFormat
 * patterns from the given locale, the C locale and two English ones. fill then gives each point
 * its X: seconds from the first sample when every kept time is valid, else the sample index.
 */
#include "capture/SampleFile.h"

#include "capture/CaptureConfig.h"
#include "config/Config.h"
#include "link/TextFile.h"
#include "logger/LoggerRecord.h"

#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace orvant {

namespace {

// The size limit passed to readWholeFile.
constexpr qint64 kMaxSampleFile = 64LL * 1024 * 1024;
// Layouts are judged on the first lines; the one that reads most of them wins.
constexpr int kJudgeLines = 64;
// The cap is shared across all delimiters because layoutsOf appends to one list; once it is
// reached, no further layout is added.
constexpr int kMaxLayouts = 24;
// A date and time split by a blank delimiter: "5 March 2026 1:08:22 PM".
constexpr qsizetype kMaxTimeTokens = 4;

// kDownloadOrder and kCaptureOrder give the order in which columns appear in each file kind; a
// layout may skip columns but never reorders them.
enum class Col { Number, Time, Reading, Raw, Comp, Temp, State };

constexpr std::array<Col, 6> kDownloadOrder{Col::Number, Col::Time, Col::Reading, Col::Raw, Col::Temp, Col::State};
constexpr std::array<Col, 6> kCaptureOrder{Col::Number, Col::Reading, Col::Raw, Col::Comp, Col::Temp, Col::Time};

bool allDigits(QStringView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A number as the program pads it: exactly `digits` digits, or more without a
// leading zero; a minus sign in front when `signedOk`.
std::optional<int> padded(QStringView t, int digits, bool signedOk)
{
    // Examples: padded("007", 3, false) gives 7; "07" is too short; "1234" gives 1234; "0123"
    // fails, being longer than 3 with a leading zero; padded("-05", 2, true) gives -5. Capping at
    // 9 digits keeps toInt within int.
    const bool negative = signedOk && t.startsWith(u'-');
    const QStringView body = negative ? t.mid(1) : t;
    if (!allDigits(body) || body.size() < digits || (body.size() > digits && body.front() == u'0') || body.size() > 9)
        return std::nullopt;
    const int v = body.toInt();
    return negative ? -v : v;
}

// The date-and-time texts of a locale read by the order of their numeric
// fields: fast enough for a whole logger's samples, and blind to the
// separators, which vary with the platform.
struct TimeFormat {
    QString fields; // the numeric fields 'y' 'M' 'd' 'h' 'm' 's', in text order
    QStringList monthNames; // a month written as a name ("d MMM yyyy"): the twelve names
    bool twelveHour = false;
    QString am, pm;

    static std::optional<TimeFormat> of(const QLocale& locale)
    {
        TimeFormat f;
        // The short date and the long time are joined and scanned as runs of one repeated
        // character, so "yyyy" yields a single 'y' field.
        const QString text = locale.dateFormat(QLocale::ShortFormat) + u' ' + locale.timeFormat(QLocale::LongFormat);
        for (qsizetype i = 0; i < text.size();) {
            const QChar c = text[i];
            qsizetype n = 1;
            while (i + n < text.size() && text[i + n] == c)
                ++n;
            // Skips to the closing quote; an unclosed quote ends the scan.
            if (c == u'\'') { // quoted text
                const qsizetype end = text.indexOf(u'\'', i + 1);
                i = end < 0 ? text.size() : end + 1;
                continue;
            }
            // "MMM" and "MMMM" are names, read by monthIn instead of as a numeric field; "M" and
            // "MM" become the field 'M'.
            if (c == u'M' && n > 2) {
                for (int m = 1; m <= 12; ++m)
                    f.monthNames << locale.monthName(m, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            } else if (c == u'd' && n > 2) {
                // the day's name: no number
            } else if (c == u'd' || c == u'M' || c == u'y' || c == u'm' || c == u's') {
                f.fields += c;
            } else if (c == u'h' || c == u'H') {
                f.fields += u'h';
            } else if (c == u'A' || c == u'a') {
                f.twelveHour = true;
            }
            i += n;
        }
        f.am = locale.amText();
        f.pm = locale.pmText();
        // Six fields are needed, a month name counting as one: "M/d/yy h:mm:ss AP" gives "Mdyhms".
        // A time pattern without seconds gives five, and the locale is dropped.
        if (f.fields.size() + (f.monthNames.isEmpty() ? 0 : 1) < 6)
            return std::nullopt;
        return f;
    }

    int monthIn(QStringView t) const
    {
        // Names are tried in month order, case-insensitively, and the first one contained in the
        // text wins.
        for (int m = 0; m < monthNames.size(); ++m)
            if (!monthNames[m].isEmpty() && t.contains(monthNames[m], Qt::CaseInsensitive))
                return m + 1;
        return 0;
    }

    std::optional<QDateTime> read(QStringView t) const
    {
        int value[6] = {};
        qsizetype field = 0;
        // Digit runs are taken in order, at most 5 digits each, so a longer run counts as two
        // fields; the count must equal the fields exactly.
        for (qsizetype i = 0; i < t.size();) {
            if (t[i] < u'0' || t[i] > u'9') {
                ++i;
                continue;
            }
            int v = 0;
            qsizetype n = 0;
            for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9' && n < 5; ++i, ++n)
                v = v * 10 + (t[i].unicode() - u'0');
            if (field >= fields.size())
                return std::nullopt;
            value[field++] = v;
        }
        if (field != fields.size())
            return std::nullopt;
        int y = 0, mo = monthNames.isEmpty() ? 0 : monthIn(t), d = 0, h = 0, mi = 0, s = 0;
        for (qsizetype k = 0; k < fields.size(); ++k) {
            switch (fields[k].unicode()) {
            case u'y': y = value[k]; break;
            case u'M': mo = value[k]; break;
            case u'd': d = value[k]; break;
            case u'h': h = value[k]; break;
            case u'm': mi = value[k]; break;
            default: s = value[k]; break;
            }
        }
        // A year below 100 is taken as 2000 plus that value.
        if (y < 100)
            y += 2000; // the logger's clock keeps two digits of the year
        if (twelveHour) {
            if (h < 1 || h > 12)
                return std::nullopt;
            const bool pmText = !pm.isEmpty() && t.contains(pm, Qt::CaseInsensitive);
            const bool amText = !am.isEmpty() && t.contains(am, Qt::CaseInsensitive);
            // Exactly one of the AM and PM texts must appear. "1:08:22 PM" gives 13, "12:00:00 AM"
            // gives 0 and "12:00:00 PM" gives 12.
            if (pmText == amText)
                return std::nullopt;
            h = h % 12 + (pmText ? 12 : 0);
        }
        // Impossible values such as a 30th of February make QDate or QTime invalid, so the token
        // fails.
        const QDate date(y, mo, d);
        const QTime time(h, mi, s);
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        return QDateTime(date, time);
    }
};

struct Layout {
    SampleFileKind kind = SampleFileKind::Capture;
    QString delimiter;
    std::vector<Col> columns;
};

class Reader {
public:
    Reader(const SampleColumns& columns, const QLocale& locale) : columns_(columns)
    {
        // The caller's locale is tried first, so it wins where patterns overlap; locales without
        // six fields are left out.
        for (const QLocale& l : {locale, QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English,
                                                                                                   QLocale::UnitedKingdom)})
            if (const auto f = TimeFormat::of(l))
                formats_.push_back(*f);
        for (int s = 0; s <= 7; ++s)
            states_ << StateText(s);
    }

    std::optional<SampleSeries> parse(QStringView text);

private:
    // A date-and-time token: read by the first format that fits (and that one
    // from then on); a logger stamp with "??" fields is a time with no value.
    bool timeToken(QStringView t, QDateTime* when)
    {
        // The format that last matched is tried first, which saves walking the list for every
        // sample.
        if (preferred_ >= 0)
            if (const auto v = formats_[static_cast<std::size_t>(preferred_)].read(t))
                return *when = *v, true;
        for (std::size_t i = 0; i < formats_.size(); ++i)
            if (const auto v = formats_[i].read(t)) {
                preferred_ = static_cast<int>(i);
                return *when = *v, true;
            }
        *when = QDateTime();
        return t.contains(u':') && t.contains(QLatin1String("??"));
    }
    bool cell(Col col, SampleFileKind kind, QStringView t, ChartPoint& p);
    bool line(const Layout& layout, const QList<QStringView>& tokens, ChartPoint& p);
    void layoutsOf(const QList<QStringView>& tokens, const QString& delimiter, std::vector<Layout>& out);

    bool asSet(const Layout& layout) const;
    void fill(const Layout& layout, const std::vector<QStringView>& lines, SampleSeries& series);

    SampleColumns columns_;
    std::vector<TimeFormat> formats_;
    int preferred_ = -1;
    QStringList states_;
};

bool Reader::cell(Col col, SampleFileKind kind, QStringView t, ChartPoint& p)
{
    const bool download = kind == SampleFileKind::Download;
    // Stores the value even when the cell fails; line resets p before each line, so a failed value
    // does not leak into the next one.
    auto channel = [&](int ch, std::optional<int> v, bool ok) {
        p.values[static_cast<std::size_t>(ch)] = v;
        return ok;
    };
    switch (col) {
    case Col::Number: return padded(t, 5, false).has_value();
    case Col::Time: return timeToken(t, &p.time);
    case Col::State: return states_.contains(t);
    case Col::Reading:
    case Col::Raw:
    case Col::Comp: {
        const int ch = col == Col::Reading ? kChReading : col == Col::Raw ? kChRaw : kChComp;
        if (download) {
            if (t == QLatin1String("?????"))
                return channel(ch, std::nullopt, true);
            const auto v = t.size() == 5 ? padded(t, 5, false) : std::nullopt;
            return channel(ch, v, v.has_value());
        }
        if (t.isEmpty())
            return channel(ch, std::nullopt, true);
        const auto v = padded(t, 3, true);
        return channel(ch, v, v.has_value());
    }
    case Col::Temp: {
        if (download) {
            if (t == QLatin1String("???"))
                return channel(kChTemp, std::nullopt, true);
            // A download temperature is always 3 characters: "-12" gives -12 and "025" gives 25.
            const auto v = t.startsWith(u'-') ? (t.size() == 3 ? padded(t, 2, true) : std::nullopt)
                                              : (t.size() == 3 ? padded(t, 3, false) : std::nullopt);
            return channel(kChTemp, v, v.has_value());
        }
        if (t.isEmpty())
            return channel(kChTemp, std::nullopt, true);
        const auto v = padded(t, 2, true);
        return channel(kChTemp, v, v.has_value());
    }
    }
    // Reached only for a value outside Col.
    return false;
}

// All tokens are views into one line, so the result spans first to last including the delimiters
// between them; count must be at least 1 and within range.
QStringView joined(const QList<QStringView>& tokens, qsizetype first, qsizetype count)
{
    const QChar* begin = tokens[first].data();
    const QChar* end = tokens[first + count - 1].data() + tokens[first + count - 1].size();
    return QStringView(begin, end - begin);
}

bool Reader::line(const Layout& layout, const QList<QStringView>& tokens, ChartPoint& p)
{
    p = ChartPoint{};
    // Tokens beyond the column count are absorbed by Time, for a time split by the delimiter: 6
    // columns and 9 tokens give timeWidth 4. Without Time, the counts must match exactly.
    const qsizetype extra = tokens.size() - static_cast<qsizetype>(layout.columns.size());
    const bool hasTime = std::find(layout.columns.begin(), layout.columns.end(), Col::Time) != layout.columns.end();
    const qsizetype timeWidth = hasTime ? extra + 1 : 1;
    if ((!hasTime && extra != 0) || timeWidth < 1 || timeWidth > kMaxTimeTokens)
        return false;
    qsizetype at = 0;
    for (Col col : layout.columns) {
        const qsizetype width = col == Col::Time ? timeWidth : 1;
        if (!cell(col, layout.kind, joined(tokens, at, width), p))
            return false;
        at += width;
    }
    return true;
}

// Every way the tokens of one line fit the columns of a file kind, in file
// order (each column at most once), the earliest columns first.
void Reader::layoutsOf(const QList<QStringView>& tokens, const QString& delimiter, std::vector<Layout>& out)
{
    for (SampleFileKind kind : {SampleFileKind::Download, SampleFileKind::Capture}) {
        const auto& order = kind == SampleFileKind::Download ? kDownloadOrder : kCaptureOrder;
        std::vector<Col> chosen;
        // Depth-first search with backtracking: from the current token, every later column and
        // every width it allows is tried. A layout is kept only when all tokens are used up.
        std::function<void(qsizetype, std::size_t)> fit = [&](qsizetype token, std::size_t column) {
            if (out.size() >= kMaxLayouts)
                return;
            if (token == tokens.size()) {
                if (!chosen.empty())
                    out.push_back(Layout{kind, delimiter, chosen});
                return;
            }
            for (std::size_t c = column; c < order.size(); ++c) {
                for (qsizetype width = 1; width <= (order[c] == Col::Time ? kMaxTimeTokens : 1); ++width) {
                    if (token + width > tokens.size())
                        break;
                    // A scratch point only checks the cell; timeToken may still set preferred_
                    // here.
                    ChartPoint p;
                    if (!cell(order[c], kind, joined(tokens, token, width), p))
                        continue;
                    chosen.push_back(order[c]);
                    fit(token + width, c + 1);
                    chosen.pop_back();
                }
            }
        };
        fit(0, 0);
    }
}

bool Reader::asSet(const Layout& layout) const
{
    // True when the layout's column set equals the settings' selection for its kind; the capture
    // array is indexed by the kCol constants.
    auto has = [&](Col col) { return std::find(layout.columns.begin(), layout.columns.end(), col) != layout.columns.end(); };
    if (layout.kind == SampleFileKind::Download) {
        const std::array<bool, 6> on{has(Col::Number), has(Col::Time), has(Col::Reading),
                                     has(Col::Raw),    has(Col::Temp), has(Col::State)};
        return on == columns_.download;
    }
    std::array<bool, kCaptureColumns> on{};
    on[kColTemp] = has(Col::Temp);
    on[kColRaw] = has(Col::Raw);
    on[kColReading] = has(Col::Reading);
    on[kColComp] = has(Col::Comp);
    on[kColTime] = has(Col::Time);
    on[kColSample] = has(Col::Number);
    return on == columns_.capture;
}

// The delimiters a line may use: its runs of characters that are no part of a
// value (digits, letters, "?" and the minus sign), the first seen first.
QStringList delimiterCandidates(QStringView line)
{
    QStringList runs;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        // Characters that can belong to a value are skipped and the rest are gathered into runs.
        // "00001, 123" gives ", " and then "," and " " as candidates.
        if (c.isLetterOrNumber() || c == u'?' || c == u'-') {
            ++i;
            continue;
        }
        qsizetype n = 1;
        while (i + n < line.size() && !line[i + n].isLetterOrNumber() && line[i + n] != u'?' && line[i + n] != u'-')
            ++n;
        const QString run = line.mid(i, n).toString();
        if (!runs.contains(run))
            runs << run;
        // A run of blanks around a comma and the like: the single characters too.
        for (QChar single : run)
            if (!runs.contains(QString(single)))
                runs << QString(single);
        i += n;
    }
    return runs;
}

bool isSampleLine(QStringView line)
{
    // Lines beginning with "[" are notes from the writer, counted as skipped.
    return !line.trimmed().isEmpty() && !line.startsWith(u'[');
}

std::optional<SampleSeries> Reader::parse(QStringView text)
{
    const QStringList all = splitLines(text);
    // Empty lines are kept because a one-column capture counts each of them as a sample in fill.
    std::vector<QStringView> lines; // the sample lines and the empty ones, in file order
    std::vector<QStringView> filled;
    lines.reserve(static_cast<std::size_t>(all.size()));
    SampleSeries series;
    for (const QString& l : all) {
        if (l.trimmed().isEmpty()) {
            lines.push_back(l);
        } else if (isSampleLine(l)) {
            lines.push_back(l);
            filled.push_back(l);
        } else {
            ++series.skippedLines; // "[Bad cell count (20) in record 6]"
        }
    }
    if (filled.empty())
        return std::nullopt;

    std::vector<Layout> layouts;
    QStringList delimiters = delimiterCandidates(filled.front());
    if (delimiters.isEmpty())
        delimiters << QStringLiteral(","); // one column: no delimiter to see
    for (const QString& delimiter : delimiters)
        layoutsOf(filled.front().split(delimiter), delimiter, layouts);
    if (layouts.empty())
        return std::nullopt;
    // The layout that reads most of the first lines; on a tie the one the
    // settings would write, else the first found.
    const Layout* best = nullptr;
    int bestScore = -1;
    for (const Layout& layout : layouts) {
        int score = 0;
        for (std::size_t i = 0; i < filled.size() && i < kJudgeLines; ++i) {
            ChartPoint p;
            score += line(layout, filled[i].split(layout.delimiter), p) ? 1 : 0;
        }
        // On the first pass bestScore is -1, so best is never dereferenced while null. A tie
        // replaces best only when best does not match the settings and the new layout does. A
        // score of 0 can still win.
        if (score > bestScore || (score == bestScore && !asSet(*best) && asSet(layout)))
            best = &layout, bestScore = score;
    }
    // Lines that fail the chosen layout are counted in skippedLines.
    fill(*best, lines, series);
    if (series.points.empty())
        return std::nullopt;
    return series;
}

void Reader::fill(const Layout& layout, const std::vector<QStringView>& lines, SampleSeries& series)
{
    series.kind = layout.kind;
    for (Col col : layout.columns) {
        if (col == Col::Reading)
            series.channels[kChReading] = true;
        else if (col == Col::Raw)
            series.channels[kChRaw] = true;
        else if (col == Col::Comp)
            series.channels[kChComp] = true;
        else if (col == Col::Temp)
            series.channels[kChTemp] = true;
    }
    // A capture of one column writes an empty line for an interval without a value.
    const bool emptyIsSample = layout.kind == SampleFileKind::Capture && layout.columns.size() == 1;
    const bool hasTime = std::find(layout.columns.begin(), layout.columns.end(), Col::Time) != layout.columns.end();
    series.timed = hasTime;
    series.points.reserve(lines.size());
    ChartPoint p;
    for (QStringView l : lines) {
        if (l.trimmed().isEmpty()) {
            if (emptyIsSample)
                series.points.push_back(ChartPoint{});
            continue;
        }
        if (!line(layout, l.split(layout.delimiter), p)) {
            ++series.skippedLines;
            continue;
        }
        // A single invalid time makes the whole series untimed, so X falls back to indices.
        series.timed = series.timed && p.time.isValid();
        series.points.push_back(p);
    }
    // Wall-clock arithmetic on the times as the file gives them: no time zone
    // lookups for every sample, and a day of a clock change keeps its text.
    series.x.reserve(series.points.size());
    auto seconds = [](const QDateTime& t) {
        // Julian day times 86400 plus seconds of the day, with no time zone: 23:59:59 to 00:00:01
        // the next day counts as 2 s.
        return static_cast<double>(t.date().toJulianDay()) * 86400.0 + t.time().msecsSinceStartOfDay() / 1000.0;
    };
    const double first = series.timed && !series.points.empty() ? seconds(series.points.front().time) : 0;
    for (std::size_t i = 0; i < series.points.size(); ++i)
        series.x.push_back(series.timed ? seconds(series.points[i].time) - first : static_cast<double>(i));
}

} // namespace

SampleColumns SampleColumnsFrom(const Config& config)
{
    SampleColumns c;
    // The six keys are read in the order asSet builds its download array: number, time, reading,
    // raw, temperature, state.
    const std::array<const char*, 6> logger{"LC", "LD", "LR", "LS", "LT", "LL"};
    for (std::size_t i = 0; i < logger.size(); ++i)
        c.download[i] = config.number(logger[i]) != 0;
    for (std::size_t i = 0; i < c.capture.size(); ++i)
        c.capture[i] = config.number(capture_keys::kColumns[i]) != 0;
    return c;
}

std::optional<SampleSeries> ParseSampleText(QStringView text, const SampleColumns& columns, const QLocale& locale)
{
    return Reader(columns, locale).parse(text);
}

std::optional<SampleSeries> ReadSampleFile(const QString& path, QString* reason, const SampleColumns& columns,
                                           const QLocale& locale)
{
    QByteArray content;
    QString why;
    // readWholeFile enforces kMaxSampleFile; the reason is given the path as a prefix.
    if (!readWholeFile(path, kMaxSampleFile, content, &why)) {
        if (reason)
            *reason = path + QStringLiteral(": ") + why;
        return std::nullopt;
    }
    // Decoded with the local 8-bit encoding.
    auto series = ParseSampleText(QString::fromLocal8Bit(content), columns, locale);
    if (!series && reason)
        *reason = path + QStringLiteral(": no samples (not a logger download or capture file)");
    return series;
}

QByteArray PointsCsv(const std::vector<ChartPoint>& points)
{
    // Each row is the ISO time (empty for an invalid time), then each entry of values after a
    // comma, left empty where there is no value.
    QByteArray out = "time,reading,raw,comp,temperature\r\n";
    for (const ChartPoint& p : points) {
        out += p.time.toString(Qt::ISODate).toLatin1();
        for (const auto& v : p.values) {
            out += ',';
            if (v)
                out += QByteArray::number(*v);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace orvant
