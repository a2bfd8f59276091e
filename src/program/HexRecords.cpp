#include "program/HexRecords.h"

#include "link/TextFile.h"

#include <algorithm>

namespace orvant {

HexRecords::HexRecords(const QByteArray& content)
    : lines_(splitLines(QString::fromLatin1(content))), size_(static_cast<long>(content.size()))
{
}

bool HexRecords::next(HexFileRecord& record)
{
    if (refused() || next_ >= lines_.size())
        return false;
    const QString& line = lines_[next_++];
    consumed_ = std::min(consumed_ + static_cast<long>(line.size()) + 1, size_);
    const int number = static_cast<int>(next_);
    int high = 0;
    int low = 0;
    QString why;
    if (ParseHexLine(line, record.address, high, low, record.count, record.data, &why) != HexOk()) {
        problem_ = HexLineProblem(number, why);
        return false;
    }
    record.line = number;
    // ParseHexLine has checked every digit up to the checksum: the type field
    // is two hex digits.
    record.type = static_cast<int>(LeadingHex(QStringView(line).mid(7, 2), 2));
    return true;
}

} // namespace orvant
