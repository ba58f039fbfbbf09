/*
 * Puts a remembered folder around the file dialogs: each chooser works out the start folder, waits
 * for the dialog and stores the folder of the result before returning it.
 */
#include "platform/file_choice.h"

#include "platform/services.h"

#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {

void rememberFileDialogFolder(const std::optional<QString> &chosen)
{
    // A cancelled dialog leaves the remembered folder as it was.
    if (!chosen || chosen->isEmpty())
        return;
    // For "/home/u/x/a.json" this stores "/home/u/x".
    const QString folder = QFileInfo(*chosen).absolutePath();
    if (!folder.isEmpty())
        preferences().setString(QString::fromLatin1(kFileDialogFolderKey), folder);
}

} // namespace

QString fileDialogStartFolder()
{
    const std::optional<QString> last = preferences().getString(QString::fromLatin1(kFileDialogFolderKey));
    // The folder may have been deleted or unmounted since, so it is checked on each call.
    if (last && !last->isEmpty() && QFileInfo(*last).isDir())
        return *last;
    const QString documents = fileDialogs().documentsDir();
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QCoro::Task<std::optional<QString>> chooseFileToOpen(QString title, QStringList nameFilters)
{
    std::optional<QString> chosen = co_await fileDialogs().openFile(std::move(title), std::move(nameFilters), fileDialogStartFolder());
    rememberFileDialogFolder(chosen);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> chooseFileToSave(QString title, QString suggestedName, QStringList nameFilters)
{
    std::optional<QString> chosen = co_await fileDialogs().saveFile(std::move(title), std::move(suggestedName), std::move(nameFilters), fileDialogStartFolder());
    rememberFileDialogFolder(chosen);
    co_return chosen;
}

} // namespace platform
