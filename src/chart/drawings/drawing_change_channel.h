#pragma once
// The channel on which a drawing controller tells the others of the run that it saved a document:
// (store, storage key, sender). The application context holds the run's one channel and hands it
// to every controller; a test makes its own. A post is delivered on a later turn of the event
// loop, never inside the saver's call stack.
#include <QObject>
#include <QString>

namespace drawings {

class DrawingChangeChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void post(const void *store, const QString &key, const void *sender);

Q_SIGNALS:
    void posted(const void *store, const QString &key, const void *sender);
};

} // namespace drawings
