/*
 * Lets the signed-in user change the password or delete the account. showChangePasswordDialog()
 * and confirmAccountDeletion() first read the account's sign-in methods, then open a dialog that
 * suits them and wait until it closes. Both dialogs build on AccountSecurityForm, whose FormSave
 * runs the request and puts a refusal under its field or on the message line. The requests get
 * pointers to client and session and copies of the rest, so they can go on without the dialog, but
 * client and session must outlive them.
 */
#include "auth/account_security.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/linked_identities.h"
#include "auth/password_field.h"
#include "auth/provider_sign_in_buttons.h"
#include "auth/provider_sign_in_client.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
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
        // Hiding first lets the new text show at once; otherwise it would wait behind the one on
        // display.
        messenger->hideCurrent();
        messenger->showText(text, kAccountSecurityMessageMs);
    }
}

template <typename Dialog>
bool accountSecurityShown(const QPointer<Dialog> &dialog)
{
    // Both tests are needed: the pointer is null once the dialog is deleted, while a closed dialog
    // can still exist and is merely not visible.
    return dialog && dialog->isVisible();
}

// A caption over a password input, the input keyed, with the error line of the field `name`
// under it (taking room only while it shows).
PasswordField *accountSecurityPasswordField(QVBoxLayout *column, const QString &caption, const char *key,
                                            ui::FormSave *saving, const QString &name)
{
    column->addWidget(ui::label(ui::TextRole::BodySmall, caption));
    column->addSpacing(ui::kSpacingXs);
    // The inner layout brings its own spacing because a box layout leaves out the gap of a hidden
    // widget; a fixed addSpacing() would keep it while no error shows.
    auto *block = new QVBoxLayout;
    block->setSpacing(ui::kSpacingXs);
    auto *field = new PasswordField;
    ui::keyed(field->input(), QString::fromLatin1(key));
    // The caption is a separate label, so the input needs the name itself for screen readers.
    field->input()->setAccessibleName(caption);
    block->addWidget(field);
    QLabel *error = ui::fieldErrorLine();
    block->addWidget(error);
    column->addLayout(block);
    // From here on a FormRefusal with this name finds the input and its error line.
    saving->addField(name, field->input(), error);
    return field;
}

// A refusal under its field stands alone; on the message line it follows "Error: ". A provider
// failure reads as its bare text, and a closed provider page shows nothing.
ui::FormRefusal accountSecurityRefusal(const QObject *form, std::exception_ptr failure, const QStringList &fields)
{
    // Gives the field and text of the failure; the rethrow below is only there to learn the type
    // of the exception.
    ui::FormRefusal refusal = api::formRefusal(form, failure);
    try {
        std::rethrow_exception(failure);
    } catch (const ProviderSignInError &e) {
        if (e.code() == QLatin1String(kOidcCancelled))
            refusal.text.clear();
        // Leaves before the prefix is added, which keeps provider texts bare and an emptied text
        // empty.
        return refusal;
    } catch (...) {
    }
    // In the deletion dialog `fields` holds only "password": a refusal of that field keeps its
    // text, while one of "current_password" or of no field gets the prefix and goes to the message
    // line.
    if (!fields.contains(refusal.field))
        refusal.text = l10n::catalogueOf(form).error() + QStringLiteral(": ") + refusal.text;
    return refusal;
}

// The names equal the members of the request body, so a refusal that names a member lands under
// the matching input. Renaming one means changing the body as well.
const QString kCurrentPasswordField = QStringLiteral("current_password");
const QString kNewPasswordField = QStringLiteral("new_password");
// Not a member of the body: the confirmation's own check.
const QString kConfirmPasswordField = QStringLiteral("confirm_password");
// Matches the member that deleteAccountRequest() sends when there is no provider token.
const QString kDeletionPasswordField = QStringLiteral("password");

// Returns the text to show after a success. It touches no widget, so it can finish after the
// dialog was closed. `token` is only tested for being empty here and is not handed to the request.
QCoro::Task<ui::RouteResult> sendPasswordChange(api::ApiClient *client, QString token, QString current, QString next)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    // Fails before anything is sent; the exception reaches the form like any other failure.
    if (token.isEmpty())
        throw api::StateError(l.noTokenFound());
    const json::Object reply = co_await changePasswordRequest(*client, std::move(current), std::move(next));
    // A null member counts as missing. {"message_info": null, "message": "Done"} takes "Done", and
    // an empty object falls back to the fixed text.
    const json::Value *text = json::find(reply, QStringLiteral("message_info"));
    if (!text || text->is_null())
        text = json::find(reply, QStringLiteral("message"));
    co_return QVariant(text && !text->is_null() ? api::localizedErrorMessage(l, *text, l.passwordUpdated())
                                                : l.passwordUpdated());
}

// What the run needs outlives the dialog: the deletion and the sign-out go on when it is closed.
QCoro::Task<ui::RouteResult> sendAccountDeletion(SessionState *session, api::ApiClient *client, QString token,
                                                 std::optional<QString> provider, QString password,
                                                 QPointer<QWidget> dialog)
{
    // Taken without a widget, because the dialog may be gone by the time a text is needed.
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    if (token.isEmpty())
        throw api::StateError(l.noTokenFound());
    std::optional<QString> reauthToken;
    // Has to come before the deletion, which needs the token it yields. If the user cancels at the
    // provider, the exception ends the run here and the account stays.
    if (provider)
        reauthToken = co_await reauthenticateWithProvider(*client, *provider, token);
    co_await deleteAccountRequest(*client, reauthToken, password);
    // Still shown now means the user waited for the outcome: tell them once signed out.
    const bool waited = accountSecurityShown(dialog);
    // The dialog's visibility was read before this step, since the sign-out can change what is on
    // screen. No logout request is sent, as the account no longer exists.
    co_await session->signOut(RememberedChoices::Forget, LogoutRequest::Skip);
    // Shown without a context widget: hub and dialog may both be gone after the sign-out.
    if (waited)
        accountSecurityReplaceMessage(nullptr, l.accountDeleted());
    // Only marks success; confirmAccountDeletion() does not look at the value.
    co_return QVariant(true);
}

// What the hub's flows need of the account's sign-in methods, read before a dialog opens (an
// unreadable answer counts as a password and no provider); `hubShown` is false when the hub is
// gone by then.
struct AccountSignInMethods {
    bool hubShown = false;
    bool noPassword = false;
    std::optional<QString> reauthProvider;
};

QCoro::Task<AccountSignInMethods> readSignInMethods(QWidget *hub, api::ApiClient &client, QString token)
{
    // Taken before the wait, since the user can leave the hub while the answer is on its way.
    QPointer<QWidget> self(hub);
    const std::optional<json::Object> identities = co_await fetchIdentitiesQuietly(client, std::move(token));
    AccountSignInMethods methods;
    // True as long as the hub object exists, even if it is hidden at that moment.
    methods.hubShown = bool(self);
    // Needs an answer that was read and lists no password. Without an answer this is false, so the
    // normal password dialog opens.
    methods.noPassword = identities && !identitiesHavePassword(*identities);
    methods.reauthProvider = reauthProviderOf(identities);
    co_return methods;
}

// Shows `content` as a dialog of the hub's window, titled `title`.
ui::Future<ui::RouteResult> showAccountSecurityDialog(QWidget *hub, QWidget *content, const QString &title,
                                                      const char *objectName)
{
    ui::DialogOptions options;
    options.title = title;
    options.objectName = QString::fromLatin1(objectName);
    // The future is returned and not awaited here, so that the callers can set the focus between
    // showing the dialog and waiting for it.
    return ui::showDialog(hub, content, options);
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
    // The reply has to be an object, because sendPasswordChange() looks for its message members.
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<void> deleteAccountRequest(api::ApiClient &client, std::optional<QString> reauthToken, QString password)
{
    json::Object body;
    // The body carries one proof of identity, never both: with a provider token the password is
    // left out, whatever it holds.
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

// ---- Both dialogs --------------------------------------------------------------------------------

AccountSecurityForm::AccountSecurityForm(SessionState &session, api::ApiClient &client, QString token,
                                         QStringList fieldNames, const char *failurePrefix, QWidget *parent)
    : QWidget(parent), m_session(session), m_client(client), m_token(std::move(token))
{
    m_saving = new ui::FormSave(
        this,
        [fieldNames = std::move(fieldNames)](const QObject *form, std::exception_ptr failure) {
            return accountSecurityRefusal(form, std::move(failure), fieldNames);
        },
        failurePrefix);
    // addActions() places a ring of its own where the confirm button stands, so the one of
    // FormSave stays off.
    m_saving->setShowsRing(false);
    // The subclasses fill this column in their constructors, from top to bottom.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setMinimumWidth(ui::kFormWidth);
}

bool AccountSecurityForm::busy() const { return m_saving->isSaving(); }

// Appends the footer to m_column, so a subclass calls it once, after its last field. The caller
// creates `confirm`, which gets its parent through the layout.
void AccountSecurityForm::addActions(QPushButton *confirm, const char *messageKey, const char *cancelKey,
                                     const char *busyKey)
{
    // The message line above the actions, taking room only while it shows.
    auto *footer = new QVBoxLayout;
    footer->setSpacing(ui::kSpacingL);
    ui::keyed(m_saving->message(), QString::fromLatin1(messageKey));
    footer->addWidget(m_saving->statusLine());
    auto *actions = new QHBoxLayout;
    footer->addLayout(actions);
    m_column->addLayout(footer);
    actions->addStretch();
    QPushButton *cancel = ui::keyed(ui::textButton(l10n::catalogueOf(this).cancel()), QString::fromLatin1(cancelKey));
    m_ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(busyKey));
    // Matches the idle state, in which the confirm button shows; the handler below swaps the two
    // whenever saving starts or ends.
    m_ring->hide();
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    actions->addWidget(m_ring);
    m_saving->addControl(cancel);
    connect(m_saving, &ui::FormSave::savingChanged, this, [confirm, ring = m_ring](bool busy) {
        confirm->setVisible(!busy);
        ring->setVisible(busy);
    });
    // Closes the dialog only; a request that is already running is not stopped by it.
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    // submit() is looked up at the click, when the subclass is fully built, so the dialog's own
    // version runs.
    connect(confirm, &QPushButton::clicked, this, [this] { submit(); });
    // In a dialog a focused auto-default button takes over the Return key. Turning this off for
    // Cancel leaves Return to the confirm button.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
}

// ---- Change password -----------------------------------------------------------------------------

ChangePasswordDialog::ChangePasswordDialog(SessionState &session, api::ApiClient &client, QString token, QWidget *parent)
    : AccountSecurityForm(session, client, std::move(token), {kCurrentPasswordField, kNewPasswordField},
                          "Password change failed: ", parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QVBoxLayout *column = m_column;
    column->addWidget(accountSecurityTitle(l.changePassword()));
    column->addSpacing(ui::kSpacingL);
    m_current = accountSecurityPasswordField(column, l.currentPassword(), kCurrent, m_saving, kCurrentPasswordField);
    column->addSpacing(ui::kSpacingL);
    m_new = accountSecurityPasswordField(column, l.password(), kNew, m_saving, kNewPasswordField);
    column->addSpacing(ui::kSpacingL);
    // Registered like the other two, so that showRefusal() finds the line under it.
    m_confirm = accountSecurityPasswordField(column, l.confirmPassword(), kConfirm, m_saving, kConfirmPasswordField);
    column->addSpacing(ui::kSpacingXl);
    addActions(ui::keyed(ui::textButton(l.save()), QString::fromLatin1(kSave)), kMessage, kCancel, kBusy);
}

QLineEdit *ChangePasswordDialog::currentInput() const { return m_current->input(); }

void ChangePasswordDialog::submit()
{
    if (m_saving->isSaving())
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString current = m_current->text();
    const QString next = m_new->text();
    const QString confirmation = m_confirm->text();
    // The checks in order; each shows under the field it is about.
    std::optional<ui::FormRefusal> problem;
    // Only the first problem is shown. With a current password and both other fields empty it is
    // the empty new password, although the two match. The length rule applies to the new password
    // alone; the current one just has to be filled in.
    if (current.isEmpty())
        problem = ui::FormRefusal{kCurrentPasswordField, l.passwordCannotBeEmpty()};
    else if (next.isEmpty())
        problem = ui::FormRefusal{kNewPasswordField, l.passwordCannotBeEmpty()};
    else if (next.size() < kMinimumLength)
        problem = ui::FormRefusal{kNewPasswordField, l.passwordTooShort()};
    else if (next != confirmation)
        problem = ui::FormRefusal{kConfirmPasswordField, l.passwordsDoNotMatch()};
    if (problem) {
        // Clears the earlier refusal first, so that no line stays under a field that has been
        // corrected since.
        m_saving->clearRefusal();
        m_saving->showRefusal(*problem);
        return;
    }
    // The lambda does not capture `this` and is no coroutine itself: it passes its captures by
    // value into sendPasswordChange(), whose frame keeps them after both lambda and dialog are
    // gone.
    m_saving->run([client = &m_client, token = m_token, current, next] {
        return sendPasswordChange(client, token, current, next);
    });
}

QCoro::Task<void> showChangePasswordDialog(QWidget *hub, SessionState &session, api::ApiClient &client)
{
    // Used after the dialog has closed, when the hub may no longer exist.
    QPointer<QWidget> self(hub);
    // Read once, so the lookup of the sign-in methods and the dialog work with the same token.
    const QString token = session.token();
    const AccountSignInMethods methods = co_await readSignInMethods(hub, client, token);
    // Without the hub there is no window to open the dialog in, so the flow ends silently.
    if (!methods.hubShown)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(hub);
    // An account without a password has no current one to enter, so a note with a single button
    // takes the place of the form.
    if (methods.noPassword) {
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
        ui::Future<ui::RouteResult> shown =
            showAccountSecurityDialog(hub, content, l.changePassword(), ChangePasswordDialog::kNoPasswordDialog);
        // Set after showing, so the keyboard acts on the only button right away.
        ok->setFocus(Qt::OtherFocusReason);
        // Keeps this task running until the note is closed, as in the branch with the form.
        co_await shown;
        co_return;
    }
    auto *content = new ChangePasswordDialog(session, client, token);
    ui::Future<ui::RouteResult> shown =
        showAccountSecurityDialog(hub, content, l.changePassword(), ChangePasswordDialog::kDialog);
    content->currentInput()->setFocus(Qt::OtherFocusReason);
    // A success closes the dialog with the text to show.
    const ui::RouteResult changed = co_await shown;
    // The type check tells a success from a dialog closed in another way: only
    // sendPasswordChange() delivers a string. `self` is null if the hub went away while the dialog
    // was open.
    if (changed && changed->metaType().id() == QMetaType::QString)
        accountSecurityReplaceMessage(self, changed->toString());
}

// ---- Account deletion ----------------------------------------------------------------------------

AccountDeletionDialog::AccountDeletionDialog(SessionState &session, api::ApiClient &client, QString token,
                                             std::optional<QString> provider, QWidget *parent)
    : AccountSecurityForm(session, client, std::move(token), {kDeletionPasswordField}, "Account deletion failed: ",
                          parent),
      m_provider(std::move(provider))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QVBoxLayout *column = m_column;
    column->addWidget(accountSecurityTitle(l.deleteAccount()));
    column->addSpacing(ui::kSpacingL);
    QLabel *warning = ui::keyed(ui::label(ui::TextRole::Body, l.deleteAccountWarning(), ui::Tone::Error),
                                QString::fromLatin1(kWarning));
    warning->setWordWrap(true);
    column->addWidget(warning);
    column->addSpacing(ui::kSpacingL);
    QString confirmText;
    // With a provider no password field is made and m_password stays null, which passwordInput()
    // and submit() have to allow for. The button names the provider because pressing it leads
    // there first.
    if (m_provider) {
        const QString label = providerDisplayName(*m_provider);
        QLabel *note = ui::keyed(ui::label(ui::TextRole::Body, l.deleteAccountWithProvider(label)),
                                 QString::fromLatin1(kProviderNote));
        note->setWordWrap(true);
        column->addWidget(note);
        confirmText = l.confirmWithProvider(label);
    } else {
        m_password = accountSecurityPasswordField(column, l.password(), kPassword, m_saving, kDeletionPasswordField);
        confirmText = l.deleteAccount();
    }
    column->addSpacing(ui::kSpacingXl);
    QPushButton *confirm = ui::keyed(ui::textButton(confirmText), QString::fromLatin1(kConfirm));
    ui::setTone(confirm, ui::Tone::Error);
    addActions(confirm, kMessage, kCancel, kBusy);
}

// Null when the account is confirmed through a provider.
QLineEdit *AccountDeletionDialog::passwordInput() const { return m_password ? m_password->input() : nullptr; }

void AccountDeletionDialog::submit()
{
    if (m_saving->isSaving())
        return;
    const QString password = m_password ? m_password->text() : QString();
    // An empty password is refused only without a provider; with one, the empty string goes along
    // and deleteAccountRequest() leaves it out.
    if (!m_provider && password.isEmpty()) {
        m_saving->clearRefusal();
        m_saving->showRefusal({kDeletionPasswordField, l10n::catalogueOf(this).passwordCannotBeEmpty()});
        return;
    }
    // Everything is copied or passed by pointer, as for the password change. The dialog goes in as
    // a QPointer because it is only asked later whether it is still on screen.
    m_saving->run([session = &m_session, client = &m_client, token = m_token, provider = m_provider, password,
                   dialog = QPointer<QWidget>(this)] {
        return sendAccountDeletion(session, client, token, provider, password, dialog);
    });
}

QCoro::Task<void> confirmAccountDeletion(QWidget *hub, SessionState &session, api::ApiClient &client)
{
    const QString token = session.token();
    const AccountSignInMethods methods = co_await readSignInMethods(hub, client, token);
    if (!methods.hubShown)
        co_return;
    // The provider alone decides which form appears; noPassword is not consulted here.
    auto *content = new AccountDeletionDialog(session, client, token, methods.reauthProvider);
    ui::Future<ui::RouteResult> shown =
        showAccountSecurityDialog(hub, content, l10n::catalogueOf(hub).deleteAccount(), AccountDeletionDialog::kDialog);
    // The form for a provider has no input, so the focus is left as it is.
    if (QLineEdit *input = content->passwordInput())
        input->setFocus(Qt::OtherFocusReason);
    // The result is ignored: the sign-out and the closing message are part of
    // sendAccountDeletion(). The hub may be gone after this wait, so nothing here uses it again.
    co_await shown;
}

} // namespace auth
