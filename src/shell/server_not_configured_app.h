#pragma once
// The bare application of a build whose server address is unusable: one centred message, no controls.
#include "ui/screen.h"

class QLabel;

namespace shell {

class ServerNotConfiguredApp : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "server-not-configured";
    static constexpr char kText[] = "server-not-configured-text";

    explicit ServerNotConfiguredApp(const QString &reason, QWidget *parent = nullptr);
    QString text() const;

protected:
    void retranslate() override;

private:
    QString m_reason;
    QLabel *m_text;
};

} // namespace shell
