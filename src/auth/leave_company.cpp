/*
 * Takes a member out of the current company workspace, from the confirmation dialog to the changed
 * session. confirmAndLeaveCompany() gathers the provider and memberships, then opens the dialog,
 * whose callback proves the identity and sends the request. The reply travels back through a
 * shared slot and is applied only after the dialog has closed, so the session does not change
 * underneath an open dialog. leaveCompany() joins the same two halves, sending and applying,
 * without any dialog.
 */
#include "auth/leave_company.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "auth/linked_identities.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace auth {
namespace {

constexpr int kLeaveCompanyMessageMs = 4000;

// Runs while the dialog's base class is still being constructed, when there is no widget to look a
// catalogue up from, hence the null context.
IdentityConfirmTexts leaveCompanyTexts(bool onlyCompany)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    return {l.leaveCompany(), onlyCompany ? l.leaveOnlyCompanyWarning() : l.leaveCompanyWarning(),
            l.confirmWithLinkedProvider(), l.leaveCompany()};
}

// A missing key or a value that is not a boolean counts as false, so only an explicit true can
// lead to a sign-out or deletion outcome.
bool leaveCompanyFlag(const json::Object &reply, const char *key)
{
    const json::Value *value = json::find(reply, QString::fromLatin1(key));
    return value && value->is_bool() && value->get_bool();
}

void leaveCompanyMessage(QWidget *context, const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(context))
        messenger->showText(text, kLeaveCompanyMessageMs);
}

// The dialog's confirmation: the provider road or the typed password, then the request; the reply
// is applied once the dialog has closed.
QCoro::Task<void> sendLeaveCompanyFromDialog(SessionState *session, api::ApiClient *client, QString token,
                                             std::optional<QString> provider, QString password,
                                             std::shared_ptr<std::optional<json::Object>> reply)
{
    // Throwing inside the coroutine makes this a failed confirmation, so the dialog gives no
    // password result and the reply slot stays empty.
    if (token.isEmpty())
        throw api::StateError(l10n::catalogueOf(nullptr).noTokenFound());
    // The provider step comes first: if it throws, the leave request is never sent. Exactly one
    // proof goes out, the provider's token or the typed password.
    std::optional<QString> reauthToken;
    if (provider)
        reauthToken = co_await reauthenticateWithProvider(*client, *provider, token);
    // A named local: GCC 12 destroys the temporaries of a conditional inside `co_await` twice.
    std::optional<QString> typed;
    if (!provider)
        typed = password;
    *reply = co_await sendLeaveCompany(*session, *client, std::move(typed), reauthToken);
}

} // namespace

bool isOnlyCompany(const SessionState &session)
{
    const QList<TenantMembership> &tenants = session.tenants();
    if (tenants.isEmpty())
        return false;
    int companies = 0;
    bool anyPersonal = false;
    std::optional<bool> flag;
    for (const TenantMembership &m : tenants) {
        if (isCompanyMembership(m))
            ++companies;
        if (m.tenantType == QLatin1String(kPersonal))
            anyPersonal = true;
        // The first flag found wins and later ones are ignored: false followed by true gives
        // false.
        if (!flag && m.companyOnly)
            flag = m.companyOnly;
    }
    // An explicit flag outweighs the personal membership test. With the flag true, one company
    // gives true and two give false; with it false the answer is false whatever the count.
    if (flag)
        return *flag && companies < 2;
    // Without a flag, one company and no personal membership gives true; adding a personal
    // membership makes it false.
    return !anyPersonal && companies < 2;
}

QCoro::Task<json::Object> leaveCompanyRequest(api::ApiClient &client, QString password, QString reauthToken)
{
    // With both proofs empty the request still goes out, carrying an empty object.
    json::Object body;
    if (!password.isEmpty())
        body["password"] = json::str(password);
    if (!reauthToken.isEmpty())
        body["reauth_token"] = json::str(reauthToken);
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/company/me/leave");
    call.body = json::Value(std::move(body));
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<std::optional<json::Object>> sendLeaveCompany(SessionState &session, api::ApiClient &client,
                                                          std::optional<QString> password,
                                                          std::optional<QString> reauthToken)
{
    // Nothing is sent here, and nullopt keeps that distinct from a reply that is an empty object.
    if (!session.hasToken() || !session.isCompanyWorkspace())
        co_return std::nullopt;
    co_return co_await leaveCompanyRequest(client, password.value_or(QString()), reauthToken.value_or(QString()));
}

QCoro::Task<LeaveCompanyOutcome> applyLeaveCompanyReply(SessionState &session, std::optional<json::Object> reply)
{
    if (!reply)
        co_return LeaveCompanyOutcome::Switched;
    // Deletion takes precedence: when both flags are true, the outcome is AccountDeleted, though
    // the session is reset the same way for either.
    const bool deleted = leaveCompanyFlag(*reply, "account_deleted");
    if (deleted || leaveCompanyFlag(*reply, "signed_out")) {
        session.cancelExpiryTimer();
        co_await session.resetSessionState(RememberedChoices::Forget);
        co_return deleted ? LeaveCompanyOutcome::AccountDeleted : LeaveCompanyOutcome::SignedOut;
    }
    // The new token, workspace, expiry and revision; a remembered session that cannot be stored
    // does not stop the switch.
    co_await session.applyWorkspaceReply(readWorkspaceReply(*reply));
    try {
        co_await session.loadTenantMemberships();
    } catch (const std::exception &e) {
        // The switch has happened; the list is read again on the next workspace change.
        qDebug().noquote() << "Unable to load workspaces after leaving a company:" << e.what();
    }
    co_return LeaveCompanyOutcome::Switched;
}

QCoro::Task<LeaveCompanyOutcome> leaveCompany(SessionState &session, api::ApiClient &client,
                                              std::optional<QString> password, std::optional<QString> reauthToken)
{
    std::optional<json::Object> reply =
        co_await sendLeaveCompany(session, client, std::move(password), std::move(reauthToken));
    co_return co_await applyLeaveCompanyReply(session, std::move(reply));
}

LeaveCompanyDialog::LeaveCompanyDialog(bool onlyCompany, bool withProvider, Confirm confirm, QWidget *parent)
    : IdentityConfirmDialog(leaveCompanyTexts(onlyCompany), {kWarning, kPassword, kProviderNote, kClose, kLeave, kMessage},
                            withProvider, std::move(confirm), "Leaving the company failed: ", parent)
{
}

QCoro::Task<void> confirmAndLeaveCompany(QWidget *hub, SessionState &session, api::ApiClient &client)
{
    // The hub may be destroyed during any of the awaits below, so it is tracked here and checked
    // before later use. The session and client are plain references and must outlive this
    // coroutine.
    QPointer<QWidget> self(hub);
    // This copy, taken before the first await, is the one used for the identity lookup and the
    // provider step.
    const QString token = session.token();
    std::optional<json::Object> identities = co_await fetchIdentitiesQuietly(client, token);
    // The warning before a leave that may delete the account needs the memberships.
    if (!token.isEmpty() && session.tenants().isEmpty()) {
        // A failed load is only logged and the flow goes on. isOnlyCompany() then sees no
        // memberships and answers false, so the dialog shows the ordinary warning.
        try {
            co_await session.loadTenantMemberships();
        } catch (const std::exception &e) {
            qDebug().noquote() << "Unable to load workspaces before leaving a company:" << e.what();
        }
    }
    if (!self)
        co_return;
    const std::optional<QString> provider = reauthProviderOf(identities);
    const l10n::AppLocalizations &l = l10n::catalogueOf(hub);
    // The dialog proves the identity and sends the leave; a refusal keeps it open with the password.
    SessionState *held = &session;
    api::ApiClient *backend = &client;
    // Shared between the dialog's callback, which fills it, and this coroutine, which reads it
    // after closing; shared ownership keeps it valid whichever of them ends first.
    auto reply = std::make_shared<std::optional<json::Object>>();
    LeaveCompanyDialog::Confirm confirm = [held, backend, token, provider, reply](QString password) {
        return sendLeaveCompanyFromDialog(held, backend, token, provider, std::move(password), reply);
    };
    // isOnlyCompany() has to be asked after the load above, because the warning text is fixed when
    // the dialog is constructed.
    auto *content = new LeaveCompanyDialog(isOnlyCompany(session), provider.has_value(), std::move(confirm));
    ui::DialogOptions options;
    options.title = l.leaveCompany();
    options.objectName = QString::fromLatin1(LeaveCompanyDialog::kDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(hub, content, options);
    // There is no password field when a provider confirms, so the pointer can be null.
    if (QLineEdit *input = content->passwordInput())
        input->setFocus(Qt::OtherFocusReason);
    // The leave went through when the dialog answers with the password; Close and a dismissal
    // answer no.
    const ui::RouteResult answer = co_await shown;
    // The test is on type, not content: success with a provider answers an empty QString, which
    // must still count as a yes, while Close answers a bool.
    if (!answer || answer->metaType().id() != QMetaType::QString)
        co_return;
    try {
        const LeaveCompanyOutcome outcome = co_await applyLeaveCompanyReply(session, std::move(*reply));
        switch (outcome) {
        case LeaveCompanyOutcome::Switched:
            // The session has already been switched by now; without the hub only the message and
            // the pop are skipped.
            if (!self)
                co_return;
            leaveCompanyMessage(hub, l.leftCompanyWorkspace());
            // Pops only while the hub is the current page, as otherwise the pop would remove some
            // other page.
            if (ui::Navigator *navigator = ui::navigatorOf(hub); navigator && navigator->currentPage() == hub)
                navigator->pop();
            break;
        // The root replaces every page with the sign-in screen when the token goes, so the hub
        // is already on its way out: the message goes to the window's messenger.
        case LeaveCompanyOutcome::SignedOut:
            leaveCompanyMessage(nullptr, l.leftCompanySignedOut());
            break;
        case LeaveCompanyOutcome::AccountDeleted:
            leaveCompanyMessage(nullptr, l.leftLastCompanyAccountDeleted());
            break;
        }
    } catch (const std::exception &e) {
        // The dialog is already closed, so a failure while applying the reply is shown on the hub,
        // if it still exists.
        if (self)
            leaveCompanyMessage(hub, api::localizedErrorMessage(l, e));
    }
}

} // namespace auth
