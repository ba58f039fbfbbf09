#include "auth/account_security.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/linked_identities.h"
#include "auth/password_field.h"
#include "auth/provider_sign_in_buttons.h"
#include "auth/provider_sign_in_client.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace auth {
namespace {

constexpr int kAccountSecurityMessageMs = 4000;

// Replaces whatever snack bar is on screen.
void accountSecurityReplaceMessage(QWidget *context, const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(context)) {
        messenger->hideCurrent();
        messenger->showText(text, kAccountSecurityMessageMs);
    }
}

void accountSecurityMessage(QWidget *context, const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(context))
        messenger->showText(text, kAccountSecurityMessageMs);
}

template <typename Dialog>
bool accountSecurityShown(const QPointer<Dialog> &dialog)
{
    return dialog && dialog->isVisible();
}

// A caption over a password input, the input keyed.
PasswordField *accountSecurityPasswordField(QVBoxLayout *column, const QString &caption, const char *key)
{
    column->addWidget(ui::label(ui::TextRole::BodySmall, caption));
    column->addSpacing(ui::kSpacingXs);
    auto *field = new PasswordField;
    ui::keyed(field->input(), QString::fromLatin1(key));
    field->input()->setAccessibleName(caption);
    column->addWidget(field);
    return field;
}

QLabel *accountSecurityTitle(const QString &text)
{
    QLabel *title = ui::label(ui::TextRole::Title, text);
    title->setWordWrap(true);
    return title;
}

} // namespace

// ---- Requests ------------------------------------------------------------------------------------

QCoro::Task<json::Object> changePasswordRequest(api::ApiClient &client, QString currentPassword, QString newPassword)
{
    json::Object body;
    body["current_password"] = json::str(currentPassword);
    body["new_password"] = json::str(newPassword);
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/change-password");
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<void> deleteAccountRequest(api::ApiClient &client, std::optional<QString> reauthToken, QString password)
{
    json::Object body;
    if (reauthToken)
        body["reauth_token"] = json::str(*reauthToken);
    else
        body["password"] = json::str(password);
    api::Call call;
    call.method = "DELETE";
    call.path = QStringLiteral("/account");
    call.body = json::Value(std::move(body));
    co_await client.perform(std::move(call));
}

// ---- Change password -----------------------------------------------------------------------------

ChangePasswordDialog::ChangePasswordDialog(SessionState &session, api::ApiClient &client, QString token, QWidget *parent)
    : QWidget(parent), m_session(session), m_client(client), m_token(std::move(token))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setMinimumWidth(ui::kFormWidth);
    column->addWidget(accountSecurityTitle(l.changePassword()));
    column->addSpacing(ui::kSpacingL);
    m_current = accountSecurityPasswordField(column, l.currentPassword(), kCurrent);
    column->addSpacing(ui::kSpacingL);
    m_new = accountSecurityPasswordField(column, l.password(), kNew);
    column->addSpacing(ui::kSpacingL);
    m_confirm = accountSecurityPasswordField(column, l.confirmPassword(), kConfirm);
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancel));
    m_save = ui::keyed(ui::textButton(l.save()), QString::fromLatin1(kSave));
    m_ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kBusy));
    m_ring->hide();
    actions->addWidget(cancel);
    actions->addWidget(m_save);
    actions->addWidget(m_ring);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    const auto save = [this] {
        if (!m_busy)
            ui::startDetached(this, runPasswordChange(QPointer<ChangePasswordDialog>(this)), "Password change failed: ");
    };
    connect(m_save, &QPushButton::clicked, this, save);
    // Enter in any field saves: the dialog presses its default button.
    cancel->setAutoDefault(false);
    m_save->setDefault(true);
}

QLineEdit *ChangePasswordDialog::currentInput() const { return m_current->input(); }

void ChangePasswordDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setVisible(!busy);
    m_ring->setVisible(busy);
}

QCoro::Task<void> runPasswordChange(QPointer<ChangePasswordDialog> dialog)
{
    if (!dialog || dialog->m_busy)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(dialog);
    const QString current = dialog->m_current->text();
    const QString next = dialog->m_new->text();
    const QString confirmation = dialog->m_confirm->text();
    if (current.isEmpty() || next.isEmpty()) {
        accountSecurityReplaceMessage(dialog, l.passwordCannotBeEmpty());
        co_return;
    }
    if (next.size() < ChangePasswordDialog::kMinimumLength) {
        accountSecurityReplaceMessage(dialog, l.passwordTooShort());
        co_return;
    }
    if (next != confirmation) {
        accountSecurityReplaceMessage(dialog, l.passwordsDoNotMatch());
        co_return;
    }
    dialog->setBusy(true);
    try {
        if (dialog->m_token.isEmpty())
            throw api::StateError(l.noTokenFound());
        const json::Object reply = co_await changePasswordRequest(dialog->m_client, current, next);
        if (accountSecurityShown(dialog)) {
            const json::Value *text = json::find(reply, QStringLiteral("message_info"));
            if (!text || text->is_null())
                text = json::find(reply, QStringLiteral("message"));
            const QString shown = text && !text->is_null()
                                      ? api::localizedErrorMessage(l, *text, l.passwordUpdated())
                                      : l.passwordUpdated();
            ui::Messenger *messenger = ui::messengerOf(dialog);
            ui::popDialog(dialog);
            if (messenger) {
                messenger->hideCurrent();
                messenger->showText(shown, kAccountSecurityMessageMs);
            }
            co_return;
        }
    } catch (const std::exception &e) {
        if (accountSecurityShown(dialog))
            accountSecurityReplaceMessage(dialog, l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
    }
    if (accountSecurityShown(dialog))
        dialog->setBusy(false);
}

QCoro::Task<void> showChangePasswordDialog(QWidget *hub, SessionState &session, api::ApiClient &client)
{
    QPointer<QWidget> self(hub);
    const QString token = session.token();
    const std::optional<json::Object> identities = co_await fetchIdentitiesQuietly(client, token);
    if (!self)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(hub);
    if (identities && !identitiesHavePassword(*identities)) {
        auto *content = new QWidget;
        content->setMinimumWidth(ui::kFormWidth);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(accountSecurityTitle(l.changePassword()));
        column->addSpacing(ui::kSpacingL);
        QLabel *text = ui::label(ui::TextRole::Body, l.noPasswordYet());
        text->setWordWrap(true);
        column->addWidget(text);
        column->addSpacing(ui::kSpacingXl);
        auto *actions = new QHBoxLayout;
        actions->addStretch();
        QPushButton *ok = ui::keyed(ui::textButton(l.ok()), QString::fromLatin1(ChangePasswordDialog::kNoPasswordClose));
        actions->addWidget(ok);
        column->addLayout(actions);
        QObject::connect(ok, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
        ui::DialogOptions options;
        options.title = l.changePassword();
        options.objectName = QString::fromLatin1(ChangePasswordDialog::kNoPasswordDialog);
        ui::Future<ui::RouteResult> shown = ui::showDialog(hub, content, options);
        ok->setFocus(Qt::OtherFocusReason);
        co_await shown;
        co_return;
    }
    auto *content = new ChangePasswordDialog(session, client, token);
    ui::DialogOptions options;
    options.title = l.changePassword();
    options.objectName = QString::fromLatin1(ChangePasswordDialog::kDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(hub, content, options);
    content->currentInput()->setFocus(Qt::OtherFocusReason);
    co_await shown;
}

// ---- Account deletion ----------------------------------------------------------------------------

AccountDeletionDialog::AccountDeletionDialog(SessionState &session, api::ApiClient &client, QString token,
                                             std::optional<QString> provider, QWidget *parent)
    : QWidget(parent), m_session(session), m_client(client), m_token(std::move(token)), m_provider(std::move(provider))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setMinimumWidth(ui::kFormWidth);
    column->addWidget(accountSecurityTitle(l.deleteAccount()));
    column->addSpacing(ui::kSpacingL);
    QLabel *warning = ui::keyed(ui::label(ui::TextRole::Body, l.deleteAccountWarning(), ui::Tone::Error),
                                QString::fromLatin1(kWarning));
    warning->setWordWrap(true);
    column->addWidget(warning);
    column->addSpacing(ui::kSpacingL);
    QString confirmText;
    if (m_provider) {
        const QString label = providerDisplayName(*m_provider);
        QLabel *note = ui::keyed(ui::label(ui::TextRole::Body, l.deleteAccountWithProvider(label)),
                                 QString::fromLatin1(kProviderNote));
        note->setWordWrap(true);
        column->addWidget(note);
        confirmText = l.confirmWithProvider(label);
    } else {
        m_password = accountSecurityPasswordField(column, l.password(), kPassword);
        confirmText = l.deleteAccount();
    }
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancel));
    m_confirm = ui::keyed(ui::textButton(confirmText), QString::fromLatin1(kConfirm));
    ui::setTone(m_confirm, ui::Tone::Error);
    m_ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kBusy));
    m_ring->hide();
    actions->addWidget(cancel);
    actions->addWidget(m_confirm);
    actions->addWidget(m_ring);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    const auto confirm = [this] {
        if (!m_busy)
            ui::startDetached(this, runAccountDeletion(QPointer<AccountDeletionDialog>(this)), "Account deletion failed: ");
    };
    connect(m_confirm, &QPushButton::clicked, this, confirm);
    // Enter in the password confirms: the dialog presses its default button.
    cancel->setAutoDefault(false);
    m_confirm->setDefault(true);
}

QLineEdit *AccountDeletionDialog::passwordInput() const { return m_password ? m_password->input() : nullptr; }

void AccountDeletionDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_confirm->setVisible(!busy);
    m_ring->setVisible(busy);
}

QCoro::Task<void> runAccountDeletion(QPointer<AccountDeletionDialog> dialog)
{
    if (!dialog || dialog->m_busy)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(dialog);
    // What the run needs outlives the dialog: the deletion goes on when it is closed.
    SessionState &session = dialog->m_session;
    api::ApiClient &client = dialog->m_client;
    const QString token = dialog->m_token;
    const std::optional<QString> provider = dialog->m_provider;
    const QString password = dialog->m_password ? dialog->m_password->text() : QString();
    if (!provider && password.isEmpty()) {
        accountSecurityReplaceMessage(dialog, l.passwordCannotBeEmpty());
        co_return;
    }
    dialog->setBusy(true);
    try {
        if (token.isEmpty())
            throw api::StateError(l.noTokenFound());
        std::optional<QString> reauthToken;
        if (provider)
            reauthToken = co_await reauthenticateWithProvider(client, *provider, token);
        co_await deleteAccountRequest(client, reauthToken, password);
        // Still shown now means the user waited for the outcome: tell them once signed out.
        const bool waited = accountSecurityShown(dialog);
        co_await session.signOut(RememberedChoices::Forget, LogoutRequest::Skip);
        if (!waited || !dialog)
            co_return;
        ui::Messenger *messenger = ui::messengerOf(dialog);
        ui::popDialog(dialog);
        if (messenger) {
            messenger->hideCurrent();
            messenger->showText(l.accountDeleted(), kAccountSecurityMessageMs);
        }
        co_return;
    } catch (const ProviderSignInError &e) {
        if (accountSecurityShown(dialog) && e.code() != QLatin1String(kOidcCancelled))
            accountSecurityMessage(dialog, api::localizedErrorMessage(l, e));
    } catch (const std::exception &e) {
        if (accountSecurityShown(dialog))
            accountSecurityMessage(dialog, l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, e));
    }
    if (accountSecurityShown(dialog))
        dialog->setBusy(false);
}

QCoro::Task<void> confirmAccountDeletion(QWidget *hub, SessionState &session, api::ApiClient &client)
{
    QPointer<QWidget> self(hub);
    const QString token = session.token();
    const std::optional<json::Object> identities = co_await fetchIdentitiesQuietly(client, token);
    if (!self)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(hub);
    auto *content = new AccountDeletionDialog(session, client, token, reauthProviderOf(identities));
    ui::DialogOptions options;
    options.title = l.deleteAccount();
    options.objectName = QString::fromLatin1(AccountDeletionDialog::kDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(hub, content, options);
    if (QLineEdit *input = content->passwordInput())
        input->setFocus(Qt::OtherFocusReason);
    co_await shown;
}

} // namespace auth
