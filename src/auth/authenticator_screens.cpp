#include "auth/authenticator_screens.h"

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QVBoxLayout>

namespace auth {
namespace {

QLabel *authenticatorPageTitle(QWidget *page, const char *key)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    QLabel *title = ui::keyed(ui::label(ui::TextRole::Headline), QString::fromLatin1(key));
    title->setAlignment(Qt::AlignCenter);
    column->addStretch();
    column->addWidget(title);
    column->addStretch();
    return title;
}

} // namespace

AuthenticatorSetupScreen::AuthenticatorSetupScreen(AuthenticatorSetupRequest request, QWidget *parent)
    : ui::Screen(parent), m_request(std::move(request))
{
    setObjectName(QString::fromLatin1(kScreen));
    m_title = authenticatorPageTitle(this, kTitle);
    applyTextsAndStyle();
}

void AuthenticatorSetupScreen::retranslate() { m_title->setText(l10n::catalogueOf(this).authenticatorSetupRequired()); }

AuthenticatorCodeScreen::AuthenticatorCodeScreen(AuthenticatorCodeRequest request, QWidget *parent)
    : ui::Screen(parent), m_request(std::move(request))
{
    setObjectName(QString::fromLatin1(kScreen));
    m_title = authenticatorPageTitle(this, kTitle);
    applyTextsAndStyle();
}

void AuthenticatorCodeScreen::retranslate() { m_title->setText(l10n::catalogueOf(this).authenticatorCodeRequired()); }

} // namespace auth
