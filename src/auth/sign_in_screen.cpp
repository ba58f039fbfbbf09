#include "auth/sign_in_screen.h"

#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace auth {

SignInScreen::SignInScreen(const settings::CompanySiteSettings &site, QWidget *parent)
    : ui::Screen(parent), m_site(site)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl);
    outer->addStretch();
    auto *form = new QWidget;
    form->setFixedWidth(ui::kFormWidth);
    auto *column = new QVBoxLayout(form);
    column->setSpacing(ui::kSpacingM);

    m_title = ui::keyed(ui::label(ui::TextRole::Headline), QString::fromLatin1(kTitle));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_email = new ui::FormField;
    ui::keyed(m_email->input(), QString::fromLatin1(kEmailField));
    column->addWidget(m_email);
    m_password = new ui::FormField;
    ui::keyed(m_password->input(), QString::fromLatin1(kPasswordField));
    m_password->input()->setEchoMode(QLineEdit::Password);
    column->addWidget(m_password);
    m_submit = ui::keyed(ui::filledButton(), QString::fromLatin1(kSubmitButton));
    column->addWidget(m_submit);
    m_remember = ui::keyed(new QCheckBox, QString::fromLatin1(kRememberMe));
    column->addWidget(m_remember);
    outer->addWidget(form, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(m_email->input(), &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password->input(), &QLineEdit::returnPressed, this, &SignInScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submit);
    // The title is the site's company name: it follows the site settings as well as the language.
    connect(&site, &ui::Notifier::changed, this, &SignInScreen::retranslate);
    applyTextsAndStyle();
}

void SignInScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(m_site.companyNameSetting().value_or(QString::fromLatin1(settings::kProductName)));
    m_email->input()->setPlaceholderText(l.emailAddress());
    m_password->input()->setPlaceholderText(l.password());
    m_submit->setText(l.login());
    m_remember->setText(l.rememberMe());
}

void SignInScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
}

void SignInScreen::showMessage(const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text);
}

void SignInScreen::submit()
{
    Q_EMIT passwordSignInRequested(PasswordSignIn{m_email->text(), m_password->text(), m_remember->isChecked()});
}

} // namespace auth
