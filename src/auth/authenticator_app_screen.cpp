/*
 * Shows a signed-in user whether an authenticator is configured and leads through enrolling a new
 * one. The first showing loads the profile into m_profile, and retranslate() turns it into the
 * status text. A tap on the configure row runs configureAuthenticator(): the password dialog sends
 * the set-up request and closes with the reply, the reply and the profile's email open the set-up
 * page, and a true result from that page loads the profile again. The page may be destroyed while
 * one of these coroutines waits, so they test a QPointer to it before touching members afterwards.
 */
#include "auth/authenticator_app_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/authenticator_screens.h"
#include "auth/password_field.h"
#include "auth/provider_sign_in_client.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/first_show.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace auth {
namespace {

constexpr int kAuthenticatorAppMessageMs = 4000;

// The dialog registers its input under this name and authenticatorSetupRefusal() compares a
// refusal's field with it, so both must go on using the same constant for the error to land under
// the password.
const QString kAuthenticatorPasswordField = QStringLiteral("password");

// The set-up reply as JSON text, for the dialog's result.
QCoro::Task<ui::RouteResult> startAuthenticatorSetup(api::ApiClient *client, QString token, QString password)
{
    // The token and the password are taken by value, so the coroutine frame keeps them alive
    // across the wait. The client is a bare pointer and must outlive the request.
    json::Object body;
    body["password"] = json::str(password);
    const json::Object reply =
        co_await postJsonWithToken(*client, QStringLiteral("/profile/totp/setup"), std::move(body), {}, token);
    // A route result carries a QVariant, so the reply travels as text and
    // askPasswordAndStartSetup() decodes it again. A change of format has to be made on both
    // sides.
    co_return QVariant(json::encodeText(json::Value(reply)));
}

// Under the password a refusal stands alone; on the message line it follows "Error: ".
ui::FormRefusal authenticatorSetupRefusal(const QObject *form, std::exception_ptr failure)
{
    ui::FormRefusal refusal = api::formRefusal(form, std::move(failure));
    // Every field name but "password", the empty one included, takes the prefix: a text "Timed
    // out" with no field becomes "Error: Timed out", while one for "password" is left as it came.
    if (refusal.field != kAuthenticatorPasswordField)
        refusal.text = l10n::catalogueOf(form).error() + QStringLiteral(": ") + refusal.text;
    return refusal;
}

// The label starts empty and restyle() gives it its pixmap, because the colour depends on the
// theme. The fixed size holds the icon's place in the row until then.
QLabel *authenticatorTileIcon()
{
    auto *icon = new QLabel;
    icon->setFixedSize(ui::kIconSize, ui::kIconSize);
    return icon;
}

} // namespace

AuthenticatorAppScreen::AuthenticatorAppScreen(TwoFactorServices services, PushRoute push, QWidget *parent)
    : ui::Screen(parent), m_services(std::move(services)), m_push(std::move(push))
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();

    // The order of adding matters: the busy ring becomes index 0 and the list index 1, and
    // showProfile() selects by these numbers. Index 0 is current from the start, which matches
    // m_loading being true initially.
    m_body = new QStackedWidget;
    auto *loadingHolder = new QWidget;
    auto *loadingRow = new QVBoxLayout(loadingHolder);
    loadingRow->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, ui::kSpacingS, 0, 0);
    column->setSpacing(0);
    // 1. The status, not tappable.
    auto *status = ui::keyed(new QWidget, QString::fromLatin1(kStatus));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
    statusRow->setSpacing(ui::kSpacingL);
    m_statusIcon = authenticatorTileIcon();
    statusRow->addWidget(m_statusIcon);
    auto *statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(ui::kSpacingXxs);
    m_statusTitle = ui::label(ui::TextRole::Body);
    m_statusText = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted),
                             QStringLiteral("authenticator-app-status-text"));
    statusTexts->addWidget(m_statusTitle);
    statusTexts->addWidget(m_statusText);
    statusRow->addLayout(statusTexts, 1);
    column->addWidget(status);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(ui::kBorderWidth);
    column->addWidget(divider);
    // 2. Configure, tappable.
    m_configure = ui::keyed(new ui::TappableRow, QString::fromLatin1(kConfigure));
    auto *configureRow = new QHBoxLayout(m_configure);
    configureRow->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingM);
    configureRow->setSpacing(ui::kSpacingL);
    m_configureIcon = authenticatorTileIcon();
    configureRow->addWidget(m_configureIcon);
    m_configureTitle = ui::label(ui::TextRole::Body);
    configureRow->addWidget(m_configureTitle, 1);
    m_chevron = authenticatorTileIcon();
    configureRow->addWidget(m_chevron);
    column->addWidget(m_configure);
    column->addStretch();
    m_body->addWidget(list);
    scaffold.addBody(m_body);

    connect(m_configure, &QAbstractButton::clicked, this,
            [this] { ui::startDetached(this, configureAuthenticator(), "Authenticator configuration failed: "); });
    // Runs once the last widget is made, because retranslate() and restyle() use the label, row
    // and icon pointers without a null check.
    applyTextsAndStyle();
    ui::onFirstShow(this, [this] {
        ui::startDetached(this, loadAuthenticatorProfile(), "Unable to load the authenticator status: ");
    });
}

// Serves both the first showing and the reload after an enrolment. On a reload m_loading is
// already false, so the list stays visible with the old status until the answer arrives.
QCoro::Task<void> AuthenticatorAppScreen::loadAuthenticatorProfile()
{
    if (!m_services.session.hasToken())
        co_return;  // the page keeps its progress indicator
    QPointer<AuthenticatorAppScreen> self(this);
    try {
        api::Call call;
        call.path = QStringLiteral("/profile");
        call.auth = api::Auth::Bearer;
        json::Object profile = co_await m_services.client.fetchObject(std::move(call));
        if (!self)
            co_return;
        m_profile = std::move(profile);
        m_loading = false;
        showProfile();
    } catch (const std::exception &e) {
        // The request can also fail after the page is gone, so this path needs the same test
        // before it touches a member.
        if (!self)
            co_return;
        // A failure ends the loading state too. m_profile is left as it was: empty after a failed
        // first load, which reads as not configured, or the earlier profile after a failed reload.
        m_loading = false;
        showProfile();
        showError(e);
    }
}

void AuthenticatorAppScreen::showProfile()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // The status text is worked out from m_profile in retranslate(), so a newly stored profile
    // becomes visible only through this call.
    retranslate();
}

void AuthenticatorAppScreen::showError(const std::exception &error)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // When no messenger is found for this page, the error is dropped without a message.
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, error), kAuthenticatorAppMessageMs);
}

// Waits for the dialog's result, not for the request itself, which runs inside the dialog. Closing
// the dialog, continuing with an empty password and a reply that is not a JSON object all end as
// nullopt.
QCoro::Task<std::optional<json::Object>> AuthenticatorAppScreen::askPasswordAndStartSetup(QString token)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *saving = new ui::FormSave(content, authenticatorSetupRefusal, "Authenticator set-up failed: ");
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::label(ui::TextRole::Title, l.configureAuthenticator()));
    column->addSpacing(ui::kSpacingL);
    column->addWidget(ui::label(ui::TextRole::BodySmall, l.password()));
    column->addSpacing(ui::kSpacingXs);
    // The error line under the password and the message line take room only while they show.
    auto *passwordBlock = new QVBoxLayout;
    passwordBlock->setSpacing(ui::kSpacingXs);
    auto *password = new PasswordField;
    ui::keyed(password->input(), QString::fromLatin1(kPasswordField));
    password->input()->setAccessibleName(l.password());
    password->input()->setPlaceholderText(l.password());
    passwordBlock->addWidget(password);
    QLabel *passwordError = ui::fieldErrorLine();
    passwordBlock->addWidget(passwordError);
    column->addLayout(passwordBlock);
    saving->addField(kAuthenticatorPasswordField, password->input(), passwordError);
    column->addSpacing(ui::kSpacingXl);
    auto *footer = new QVBoxLayout;
    footer->setSpacing(ui::kSpacingL);
    ui::keyed(saving->message(), QString::fromLatin1(kPasswordMessage));
    footer->addWidget(saving->statusLine());
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(kPasswordClose));
    QPushButton *go = ui::keyed(ui::filledButton(l.continueAction()), QString::fromLatin1(kPasswordContinue));
    actions->addWidget(close);
    actions->addWidget(go);
    footer->addLayout(actions);
    column->addLayout(footer);
    saving->addControl(close);
    saving->addControl(go);
    QLineEdit *input = password->input();
    api::ApiClient *client = &m_services.client;
    // Captures the client pointer and a copy of the token instead of the page. The connections
    // below use the content widget as context, so Qt drops them when the dialog's content is
    // destroyed.
    const auto submit = [content, saving, input, client, token] {
        // The button and the Enter key share this handler, so a second trigger during a request is
        // ignored here and does not start another set-up.
        if (saving->isSaving())
            return;
        // Without a password nothing is sent and the dialog closes.
        if (input->text().isEmpty()) {
            ui::popDialog(content);
            return;
        }
        // The password is copied at the moment of submitting, so the request does not depend on
        // the input afterwards.
        saving->run([client, token, typed = input->text()] { return startAuthenticatorSetup(client, token, typed); });
    };
    connect(close, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
    connect(go, &QPushButton::clicked, content, submit);
    connect(input, &QLineEdit::returnPressed, content, submit);
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(kPasswordDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(this, content, options);
    // Set after the dialog is opened and before the coroutine waits, so the user can type the
    // password straight away.
    input->setFocus(Qt::OtherFocusReason);
    const ui::RouteResult result = co_await shown;
    if (!result)
        co_return std::nullopt;
    const json::Value reply = json::decode(result->toString().toUtf8());
    if (!reply.is_object())
        co_return std::nullopt;
    co_return reply.as_object();
}

QCoro::Task<void> AuthenticatorAppScreen::configureAuthenticator()
{
    QPointer<AuthenticatorAppScreen> self(this);
    SessionState &session = m_services.session;
    if (!session.hasToken())
        co_return;
    // Read once and used for both the set-up request and the enrolment, so the two halves run
    // under the same token even if the session's token changes while the dialog is open.
    const QString token = session.token();
    const std::optional<json::Object> reply = co_await askPasswordAndStartSetup(token);
    if (!self || !reply)
        co_return;
    // A missing email or address becomes an empty string and the set-up page opens all the same.
    // The email comes from the loaded profile, the address from the set-up reply. Setting
    // accessToken marks this as a signed-in enrolment, not one that a sign-in asked for.
    AuthenticatorEnrolment enrolment;
    enrolment.request.email = json::textOf(json::find(m_profile, QStringLiteral("email"))).value_or(QString());
    enrolment.request.otpauthUri = json::textOf(json::find(*reply, QStringLiteral("otpauth_uri"))).value_or(QString());
    enrolment.request.rememberMe = false;
    enrolment.accessToken = token;
    ui::Future<ui::RouteResult> finished =
        m_push(makeAuthenticatorSetupRoute(m_services, std::move(enrolment)), QStringLiteral("authenticator-setup"));
    const ui::RouteResult result = co_await finished;
    // Leaving the set-up page without a true result changes nothing here. The test of self comes
    // first because the reload works on the page's own members.
    if (self && result && result->toBool())
        co_await loadAuthenticatorProfile();
}

void AuthenticatorAppScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.authenticatorApp());
    m_statusTitle->setText(l.authenticatorApp());
    // Only a real JSON true counts as enabled. With {"totp_enabled": true} the enabled text shows;
    // with the number 1, null, a missing key or the still empty profile it is the not-configured
    // text.
    const json::Value *enabled = json::find(m_profile, QStringLiteral("totp_enabled"));
    m_statusText->setText(enabled && enabled->is_bool() && enabled->get_bool() ? l.authenticatorEnabled()
                                                                                 : l.authenticatorNotConfigured());
    m_configureTitle->setText(l.configureAuthenticator());
    m_configure->setAccessibleName(l.configureAuthenticator());
}

void AuthenticatorAppScreen::restyle()
{
    // The colour is painted into the pixmaps, so a change of theme needs new ones; a label cannot
    // recolour the one it holds.
    const ui::ColorScheme &c = ui::theme().colors();
    m_statusIcon->setPixmap(ui::materialIcon(QStringLiteral("shield"), c.primary).pixmap(ui::kIconSize));
    m_configureIcon->setPixmap(ui::materialIcon(QStringLiteral("qr_code"), c.primary).pixmap(ui::kIconSize));
    m_chevron->setPixmap(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurfaceVariant).pixmap(ui::kIconSize));
}

} // namespace auth
