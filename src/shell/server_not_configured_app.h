#pragma once
// The bare application of a build whose server address is unusable: one centred message, no controls.
#include <QWidget>

namespace shell {

class ServerNotConfiguredApp : public QWidget {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "server-not-configured";
    static constexpr char kText[] = "server-not-configured-text";

    explicit ServerNotConfiguredApp(const QString &reason, QWidget *parent = nullptr);
    QString text() const;
};

} // namespace shell
