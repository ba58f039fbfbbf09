#pragma once
// Choosing a file to upload from a company screen: the file dialog, then the file read once (a
// byte past the limit at most), so that the bytes checked are the bytes sent and shown.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace company {

// The name a picked file is sent under: the last part of its path (after "/" or "\").
QString pickedFileName(const QString &path);

struct UploadChoice {
    QString title;        // of the file dialog
    QStringList filters;  // its name filters
    qsizetype maxBytes = 0;
    QString tooLarge;     // the message for a file of more bytes
    // The message for a file that cannot be read says why (the file's own error, localized)
    // instead of the plain "cannot be read".
    bool unreadableSaysWhy = false;
    // The messages push out the one on screen instead of waiting after it.
    bool replaceCurrent = false;
};

struct PickedUpload {
    QByteArray bytes;
    QString fileName;  // pickedFileName of the path
};

// The chosen file's bytes; nothing when none was chosen, the screen closed meanwhile, or the file
// could not be read or is too large (those two say so in a message on `screen`).
QCoro::Task<std::optional<PickedUpload>> pickUpload(QWidget *screen, UploadChoice choice);

} // namespace company
