/*
 * Runs a screen's action or its first load as one coroutine, from the opening checks to the final
 * message. The host supplies the screen, the session and the busy flag, and the action supplies
 * the steps as callbacks, of which the optional ones are tested before use. A ticket taken at the
 * start tells after each wait whether the screen is still there. Failures are turned into
 * localized text and go to the caller's own handler or to showActionMessage.
 */
#include "company/common/confirmed_action.h"

#include "api/error_texts.h"
#include "auth/confirm_identity.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace company {

// The guarded pointer covers a screen destroyed before the callback runs. The flag is held by
// reference and the key as a bare pointer, so both must outlive the host's callbacks.
void ActionHost::useFlagEnabling(bool &flag, const char *controlKey)
{
    const QPointer<QWidget> owner(screen);
    useFlag(flag, [owner, &flag, controlKey] {
        if (!owner)
            return;
        // The control is looked up at each change, so one that was rebuilt in the meantime is
        // still found.
        if (QWidget *control = owner->findChild<QWidget *>(QString::fromLatin1(controlKey)))
            control->setEnabled(!flag);
    });
}

namespace {

// Asked before the question and again after it, since the session or the busy state can change
// while the dialog is open.
bool mayStart(const ActionHost &host, const ui::Generation::Ticket &mounted)
{
    return mounted && host.session->hasToken() && !(host.busy && host.busy());
}

} // namespace

QCoro::Task<bool> askActionQuestion(QWidget *screen, ActionQuestion question)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(screen);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingL);
    content->setMinimumWidth(ui::kFormWidth);
    if (!question.heading.isEmpty()) {
        QLabel *heading = ui::label(ui::TextRole::Title, question.heading);
        heading->setWordWrap(true);
        column->addWidget(heading);
    }
    QLabel *text = ui::label(ui::TextRole::Body, question.text);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *cancel = ui::textButton(question.cancel.isEmpty() ? l.cancel() : question.cancel);
    if (question.cancelKey)
        cancel->setObjectName(QString::fromLatin1(question.cancelKey));
    // Push buttons in a Qt dialog are auto-default, so without this Enter could press Cancel.
    cancel->setAutoDefault(false);
    QPushButton *confirm = ui::keyed(ui::filledButton(question.confirm), QString::fromLatin1(question.confirmKey));
    confirm->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (question.errorTone)
        ui::setTone(confirm, ui::Tone::Error);
    if (question.confirmOnEnter)
        confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, ui::popDialogFalseClosure(content));
    QObject::connect(confirm, &QPushButton::clicked, content, ui::popDialogTrueClosure(content));
    ui::DialogOptions options;
    if (question.dialogKey)
        options.objectName = QString::fromLatin1(question.dialogKey);
    if (question.headingTitlesDialog)
        options.title = question.heading;
    const ui::RouteResult answer = co_await ui::showDialog(screen, content, options);
    // A dialog closed without an answer counts as a no.
    co_return answer && answer->toBool();
}

// The host's own show function comes first, so a state without a screen never reaches the snack
// bars.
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
    // The scope lives until the coroutine ends, so each return below releases the busy state.
    // Without a screen it is tied to the ticket instead.
    ui::BusyScope busy = host.screen ? ui::BusyScope(host.screen, std::move(setBusy)) : ui::BusyScope(mounted, std::move(setBusy));
    if (action.prepare) {
        const bool ready = co_await action.prepare();
        // Only the ticket is checked here: mayStart would see the busy flag this action has just
        // set and stop it.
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
        // The pointer leads to the local proof, which stays alive in the coroutine while the call
        // is awaited.
        json::Object reply = co_await action.call(proof ? &*proof : nullptr);
        if (!mounted)
            co_return;
        // Applying the reply and the follow-up work are inside the try, so an exception from them
        // is reported like a failed request.
        showActionMessage(host, action.apply(std::move(reply)));
        if (action.then)
            co_await action.then();
        co_return;
    } catch (const std::exception &e) {
        if (!mounted)
            co_return;
        failure = api::localizedErrorMessage(host.texts ? host.texts() : l10n::catalogueOf(host.screen), e);
    }
    // This comes after the catch block because C++ does not allow co_await inside a handler; the
    // text is carried out in failure.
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
    // Reached after success, with no text, and after failure, with it. The early returns skip it.
    if (load.finish)
        load.finish(failure);
}

} // namespace company
