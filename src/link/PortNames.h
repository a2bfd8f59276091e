#pragma once

#include <QString>
#include <QStringList>

namespace orvant {

// The port list always offers "COM1" to "COM8". On Windows the name is the
// port. Elsewhere COMn stands for a device path: the environment variable
// ORVANT_COMn when set, else the per-user setting Ports/COMn, else /dev/ttyS<n-1>.
// Any other text (a device path typed on the command line) is used as it is.
QStringList comPortNames();
QString devicePathFor(const QString& portName);

} // namespace orvant
