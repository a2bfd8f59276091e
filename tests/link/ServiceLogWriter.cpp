// Appends N entries to a service log, as one orvant process would: the
// service log test starts several of these at once.
//   service_log_writer FILE TAG N

#include "link/ServiceLog.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4)
        return 2;
    const orvant::ServiceLog log(a[1]);
    const int count = a[3].toInt();
    // Long entries: several kilobytes, well past what one pipe write keeps whole.
    const QString padding(3000, QLatin1Char('x'));
    for (int i = 0; i < count; ++i) {
        orvant::ServiceEntry e;
        e.time = QDateTime::currentDateTime();
        e.program = QStringLiteral("service_log_writer");
        e.port = a[2];
        e.operation = QStringLiteral("set");
        e.changes.append({QStringLiteral("alarm"), i, i + 1});
        e.details = QJsonObject{{"sequence", i}, {"padding", padding}};
        if (const QString error = log.append(e); !error.isEmpty()) {
            QTextStream(stderr) << error << "\n";
            return 1;
        }
    }
    return 0;
}
