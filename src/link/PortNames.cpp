/*
 * Lists the COM names offered to the technician and maps a chosen name to the device path that is
 * opened.
 */
#include "link/PortNames.h"

#include <QRegularExpression>
#include <QSettings>

namespace orvant {

QStringList comPortNames()
{
    QStringList names;
    for (int n = 1; n <= 8; ++n)
        names << QStringLiteral("COM%1").arg(n);
    return names;
}

QString devicePathFor(const QString& portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    // Matches any case, with no leading zero: "com3" maps like "COM3", while "COM0" or "COM03" is
    // returned unchanged as a path.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = com.match(portName);
    if (!match.hasMatch())
        return portName;
    const int n = match.captured(1).toInt();
    const QByteArray fromEnv = qgetenv(QStringLiteral("ORVANT_COM%1").arg(n).toLatin1().constData());
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    const QString fromSettings = QSettings(QStringLiteral("Kelvast"), QStringLiteral("ORVANT"))
                                     .value(QStringLiteral("Ports/COM%1").arg(n))
                                     .toString();
    if (!fromSettings.isEmpty())
        return fromSettings;
    // Numbering on the device side starts at 0, so COM1 becomes /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

} // namespace orvant
