#pragma once
// The process-wide channel on which a controller tells the others that it saved a document:
// (store, storage key, sender). A post is delivered on a later turn of the event loop, never
// inside the saver's call stack. Created on first use, never closed.
#include <QObject>
#include <QString>

namespace drawings {

class DrawingChangeChannel : public QObject {
    Q_OBJECT
public:
    static DrawingChangeChannel &instance();
    void post(const void *store, const QString &key, const void *sender);

Q_SIGNALS:
    void posted(const void *store, const QString &key, const void *sender);

private:
    using QObject::QObject;
};

} // namespace drawings
