#pragma once
// Saving bytes the application made (a chart picture, a document preview) to a file the user
// chooses in the platform's save dialog.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace platform {

// Shows the save dialog with `suggestedName` and a filter for `mimeType`, then writes the bytes to
// the chosen file, replacing it whole (the old file stays when writing fails). Completes with
// false when the user cancelled (nothing is written); a write failure raises PlatformError.
QCoro::Task<bool> saveBytesToChosenFile(QByteArray bytes, QString mimeType, QString suggestedName, QString dialogTitle = {});

} // namespace platform
