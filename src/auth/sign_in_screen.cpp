#include "auth/sign_in_screen.h"

#include "l10n/catalogue.h"
#include "settings/company_site_settings.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace auth {

SignInScreen::SignInScreen(const settings::CompanySiteSettings &site, QWidget *parent) : QWidget(parent), m_site(site)
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    auto *form = new QWidget;
    form->setFixedWidth(400);
    auto *layout = new QVBoxLayout(form);
    layout->setSpacing(12);
    m_title = ui::keyed(new QLabel, QString::fromLatin1(kTitle));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_email = ui::keyed(new QLineEdit, QString::fromLatin1(kEmailField));
    layout->addWidget(m_email);
    m_password = ui::keyed(new QLineEdit, QString::fromLatin1(kPasswordField));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    m_submit = ui::keyed(new QPushButton, QString::fromLatin1(kSubmitButton));
    ui::markFilled(m_submit);
    layout->addWidget(m_submit);
    m_remember = ui::keyed(new QCheckBox, QString::fromLatin1(kRememberMe));
    layout->addWidget(m_remember);
    outer->addWidget(form, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &SignInScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submit);
    connect(&site, &ui::Notifier::changed, this, &SignInScreen::retranslate);
    retranslate();
    restyle();
    l10n::onCatalogueChanged(this, [this] { retranslate(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &SignInScreen::restyle);
}

void SignInScreen::restyle() { m_title->setFont(ui::theme().font(24, 600)); }

void SignInScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(m_site.companyNameSetting().value_or(QString::fromLatin1(settings::kProductName)));
    m_email->setPlaceholderText(l.emailAddress());
    m_password->setPlaceholderText(l.password());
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
        messenger->showText(text, 4000);
}

void SignInScreen::submit()
{
    Q_EMIT passwordSignInRequested(PasswordSignIn{m_email->text(), m_password->text(), m_remember->isChecked()});
}

} // namespace auth
