#include "company/common/confirmed_action.h"

#include "api/error_texts.h"
#include "auth/confirm_identity.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <optional>

namespace company {

namespace {

bool mayStart(const ActionHost &host, const ui::Generation::Ticket &mounted)
{
    return mounted && host.session->hasToken() && !(host.busy && host.busy());
}

} // namespace

void showActionMessage(const ActionHost &host, const QString &text)
{
    if (text.isEmpty())
        return;
    if (host.show)
        host.show(text);
    else if (host.message == ActionMessage::ReplaceCurrent)
        showMessageSnackBar(host.screen, text);
    else
        showSnackBarKeepingCurrent(host.screen, text);
}

QCoro::Task<void> runConfirmedAction(ActionHost host, ConfirmedAction action)
{
    const ui::Generation::Ticket mounted = host.mount->ticket();
    if (!mayStart(host, mounted))
        co_return;
    if (action.check && !action.check())
        co_return;
    if (action.ask) {
        const bool confirmed = co_await action.ask();
        if (!confirmed || !mayStart(host, mounted))
            co_return;
    }
    std::function<void(bool)> setBusy = host.setBusy ? host.setBusy : [](bool) {};
    ui::BusyScope busy = host.screen ? ui::BusyScope(host.screen, std::move(setBusy)) : ui::BusyScope(mounted, std::move(setBusy));
    if (action.prepare) {
        const bool ready = co_await action.prepare();
        if (!ready || !mounted)
            co_return;
    }
    QString failure;
    try {
        std::optional<auth::IdentityConfirmation> proof;
        if (action.proveIdentity) {
            proof = co_await auth::confirmIdentity(host.screen, *host.session, *host.client);
            if (!mounted || !proof)
                co_return;
        }
        json::Object reply = co_await action.call(proof ? &*proof : nullptr);
        if (!mounted)
            co_return;
        showActionMessage(host, action.apply(std::move(reply)));
        if (action.then)
            co_await action.then();
        co_return;
    } catch (const std::exception &e) {
        if (!mounted)
            co_return;
        failure = api::localizedErrorMessage(host.texts ? host.texts() : l10n::catalogueOf(host.screen), e);
    }
    if (action.failed)
        co_await action.failed(failure);
    else
        showActionMessage(host, failure);
}

QCoro::Task<void> runScreenLoad(ActionHost host, ScreenLoad load)
{
    const ui::Generation::Ticket mounted = host.mount->ticket();
    if (!mounted || !host.session->hasToken())
        co_return;
    std::optional<QString> failure;
    try {
        json::Object reply = co_await load.fetch();
        if (!mounted)
            co_return;
        load.apply(std::move(reply));
    } catch (const std::exception &e) {
        if (!mounted)
            co_return;
        failure = api::localizedErrorMessage(host.texts ? host.texts() : l10n::catalogueOf(host.screen), e);
        if (load.showFailure)
            showActionMessage(host, *failure);
    }
    if (load.finish)
        load.finish(failure);
}

} // namespace company
