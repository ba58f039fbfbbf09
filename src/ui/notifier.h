#pragma once
// A change-notifying object: screens connect to changed() and update what depends on it.
#include <QObject>

namespace ui {

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();

protected:
    void notifyListeners() { Q_EMIT changed(); }
};

} // namespace ui
