/*
 * Builds a screen with one centred, wrapping label that shows a translated message, a blank line
 * and the reason given to the constructor.
 */
#include "shell/server_not_configured_app.h"

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shell {

ServerNotConfiguredApp::ServerNotConfiguredApp(const QString &reason, QWidget *parent)
    : ui::Screen(parent), m_reason(reason)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    m_text = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kText));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    // The label has to exist by this point, because retranslate() writes to it without a null
    // check. That method rebuilds the whole text from the stored reason, so repeated calls don't
    // pile up.
    applyTextsAndStyle();
}

void ServerNotConfiguredApp::retranslate()
{
    // The reason is the configuration check's own fixed text; only the message is translated.
    m_text->setText(l10n::catalogueOf(this).serverNotConfigured() + QStringLiteral("\n\n") + m_reason);
}

QString ServerNotConfiguredApp::text() const { return m_text->text(); }

} // namespace shell
