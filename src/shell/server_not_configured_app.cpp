#include "shell/server_not_configured_app.h"

#include "shell/texts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shell {

ServerNotConfiguredApp::ServerNotConfiguredApp(const QString &reason, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(texts::serverNotConfigured() + QStringLiteral("\n\n") + reason);
    label->setObjectName(QString::fromLatin1(kText));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

QString ServerNotConfiguredApp::text() const
{
    return findChild<QLabel *>(QString::fromLatin1(kText))->text();
}

} // namespace shell
