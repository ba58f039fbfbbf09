/*
 * Takes a file the user picks into memory in one bounded read, so that pickUpload gives either
 * bytes within the limit or nothing, with an unopenable or oversized file told through
 * showUploadMessage.
 */
#include "company/common/upload_choice.h"

#include "api/error_texts.h"
#include "company/common/company_admin_helpers.h"
#include "l10n/catalogue.h"
#include "platform/file_choice.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace company {

QString pickedFileName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // Where a backslash is no separator for QFileInfo, "C:\docs\a.png" comes through whole and is
    // cut to "a.png" here.
    const qsizetype backslash = name.lastIndexOf(u'\\');
    return backslash >= 0 ? name.mid(backslash + 1) : name;
}

namespace {

void showUploadMessage(QWidget *screen, const UploadChoice &choice, const QString &text)
{
    if (choice.replaceCurrent)
        showMessageSnackBar(screen, text);
    else
        showSnackBarKeepingCurrent(screen, text);
}

} // namespace

QCoro::Task<std::optional<PickedUpload>> pickUpload(QWidget *screen, UploadChoice choice)
{
    const QPointer<QWidget> alive(screen);
    const std::optional<QString> path = co_await platform::chooseFileToOpen(choice.title, choice.filters);
    // The screen may close while the dialog is open, so the guarded pointer is tested before
    // `screen` is used again.
    if (!alive || !path)
        co_return std::nullopt;
    QFile file(*path);
    QByteArray bytes;
    // With a limit of 100, a result of 101 bytes already proves the file too large.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(choice.maxBytes + 1);
    if (!file.isOpen()) {
        const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
        showUploadMessage(screen, choice, choice.unreadableSaysWhy ? api::localizedErrorMessage(l, file.errorString()) : l.appIconUnreadable());
        co_return std::nullopt;
    }
    if (bytes.size() > choice.maxBytes) {
        showUploadMessage(screen, choice, choice.tooLarge);
        co_return std::nullopt;
    }
    co_return PickedUpload{std::move(bytes), pickedFileName(*path)};
}

} // namespace company
