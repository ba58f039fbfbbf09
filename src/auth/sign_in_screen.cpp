#include "auth/sign_in_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/device_context.h"
#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "shell/company_site_settings.h"
#include "shell/locale_controller.h"
#include "shell/texts.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/scope.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace auth {
namespace {

bool exactlyTrue(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_bool() && v->get_bool();
}

std::optional<QString> text(const json::Object &o, const char *key)
{
    return json::string(json::find(o, QString::fromLatin1(key)));
}

} // namespace

SignInScreen::SignInScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sign-in-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();
    auto *form = new QWidget;
    form->setFixedWidth(400);
    auto *layout = new QVBoxLayout(form);
    layout->setSpacing(12);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("sign-in-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_email = ui::keyed(new QLineEdit, QStringLiteral("login_email_field"));
    layout->addWidget(m_email);
    m_password = ui::keyed(new QLineEdit, QStringLiteral("login_password_field"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    m_submit = ui::keyed(new QPushButton, QStringLiteral("login_submit_button"));
    ui::markFilled(m_submit);
    layout->addWidget(m_submit);
    m_remember = ui::keyed(new QCheckBox, QStringLiteral("login_remember_me"));
    layout->addWidget(m_remember);
    outer->addWidget(form, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &SignInScreen::submitPasswordSignIn);
    connect(m_submit, &QPushButton::clicked, this, &SignInScreen::submitPasswordSignIn);
    connect(&shell::CompanySiteSettings::instance(), &ui::Notifier::changed, this, &SignInScreen::retranslate);
    retranslate();
    restyle();
    l10n::onCatalogueChanged(this, [this] { retranslate(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &SignInScreen::restyle);
}

void SignInScreen::restyle() { m_title->setFont(ui::theme().font(24, 600)); }

void SignInScreen::retranslate()
{
    const auto name = shell::CompanySiteSettings::instance().companyNameSetting();
    m_title->setText(name.value_or(QString::fromLatin1(shell::kProductName)));
    m_email->setPlaceholderText(shell::texts::emailAddress());
    m_password->setPlaceholderText(shell::texts::password());
    m_submit->setText(shell::texts::login());
    m_remember->setText(shell::texts::rememberMe());
}

void SignInScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_submit->setEnabled(!loading);
}

void SignInScreen::submitPasswordSignIn()
{
    if (m_loading)
        return;
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    ui::Messenger *messenger = ui::messengerOf(this);
    if (email.isEmpty() || password.isEmpty()) {
        if (messenger)
            messenger->showText(shell::texts::passwordCannotBeEmpty(), 4000);
        return;
    }
    setLoading(true);
    auto *locale = ui::lookup<shell::LocaleController>(this);
    const QString tag = locale ? locale->currentLanguageTag() : QStringLiteral("en");
    [](QPointer<SignInScreen> self, QString email, QString password, QString tag,
       bool rememberMe) -> QCoro::Task<void> {
        try {
            json::Object body;
            body["email"] = json::str(email);
            body["password"] = json::str(password);
            body["locale"] = json::str(tag);
            body["device_context"] = co_await buildDeviceContext();
            api::ApiClient client;
            const json::Object reply = co_await client.postJsonWithToken(QStringLiteral("/login"), std::move(body),
                                                                          api::appSiteHeaders());
            if (!self)
                co_return;
            auto *session = ui::lookup<SessionState>(self);
            const auto token = text(reply, "access_token");
            if (!session || !token) {
                if (ui::Messenger *m = ui::messengerOf(self))
                    m->showText(shell::texts::loginFailed(), 4000);
                self->setLoading(false);
                co_return;
            }
            session->applyTenantInfo(reply);
            SessionStart start;
            start.token = *token;
            start.email = email;
            start.isAdmin = exactlyTrue(reply, "is_admin");
            start.isSubadmin = exactlyTrue(reply, "is_subadmin");
            start.name = text(reply, "name");
            start.publicKey = text(reply, "public_key");
            start.rememberMe = rememberMe;
            start.supportEmail = text(reply, "support_email");
            start.timezone = text(reply, "timezone").value_or(QStringLiteral("UTC"));
            start.expiry = json::integer(json::find(reply, QStringLiteral("public_key_expiry")));
            // The user asked to be remembered: say so when this device cannot keep the session.
            const QMetaObject::Connection notRemembered =
                QObject::connect(session, &SessionState::sessionNotRemembered, self, [self]() {
                    if (ui::Messenger *m = ui::messengerOf(self))
                        m->showText(l10n::catalogueOf(self).sessionNotRemembered(), 4000);
                });
            co_await establishSession(*session, std::move(start));
            QObject::disconnect(notRemembered);
            if (!self)
                co_return;
            self->setLoading(false);
            if (ui::Navigator *nav = ui::navigatorOf(self))
                nav->pushAndRemoveUntil(new dashboard::SignedInHome(exactlyTrue(reply, "show_first_login_tips"),
                                                                    text(reply, "support_email")),
                                        QStringLiteral("home"), nullptr);
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            self->setLoading(false);
            const QString message = api::localizedErrorMessage(l10n::catalogueOf(self), e);
            if (ui::Messenger *m = ui::messengerOf(self))
                m->showText(shell::texts::loginFailed() + QStringLiteral(": ") + message, 4000);
        }
    }(QPointer<SignInScreen>(this), email, password, tag, m_remember->isChecked());
}

} // namespace auth
