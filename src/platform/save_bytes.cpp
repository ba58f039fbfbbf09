/*
 * Waits for the user's choice of path, then writes through a temporary file that takes the
 * target's place only on commit.
 */
#include "platform/save_bytes.h"

#include "platform/file_choice.h"
#include "platform/services.h"

#include <QMimeDatabase>
#include <QSaveFile>

namespace platform {

QCoro::Task<bool> saveBytesToChosenFile(QByteArray bytes, QString mimeType, QString suggestedName, QString dialogTitle)
{
    QStringList filters;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // An unknown MIME type leaves the dialog without a filter.
    if (type.isValid() && !type.filterString().isEmpty())
        filters << type.filterString();
    const std::optional<QString> path = co_await chooseFileToSave(std::move(dialogTitle), std::move(suggestedName), std::move(filters));
    if (!path || path->isEmpty())
        co_return false;
    QSaveFile file(*path);
    // A short write counts as failure; without commit the temporary file is dropped.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("write_failed"), file.errorString());
    co_return true;
}

} // namespace platform
