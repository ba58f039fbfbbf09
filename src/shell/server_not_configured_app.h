#pragma once
// The bare application of a build whose server address is unusable: one centred message, no controls.
#include <QWidget>

namespace shell {

class ServerNotConfiguredApp : public QWidget {
    Q_OBJECT
public:
    explicit ServerNotConfiguredApp(const QString &reason, QWidget *parent = nullptr);
    QString text() const;
};

} // namespace shell
