#pragma once
// The open and save dialogs as every feature opens them: in the folder where the user last chose
// a file (kept in the preference store), or the user's documents folder before the first choice
// or when that folder is gone; the folder of each chosen file becomes the next start.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The preference key of the last folder used (device-wide: it names a folder of this device).
inline constexpr char kFileDialogFolderKey[] = "file_dialog_last_folder_v1";

// Where the next dialog opens.
QString fileDialogStartFolder();
// Nothing when the user cancelled.
QCoro::Task<std::optional<QString>> chooseFileToOpen(QString title, QStringList nameFilters);
QCoro::Task<std::optional<QString>> chooseFileToSave(QString title, QString suggestedName, QStringList nameFilters);

} // namespace platform
