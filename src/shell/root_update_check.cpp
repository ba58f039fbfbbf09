/*
 * Starts a detached check from the root's sign-in hook, then shows the prompt if there is an
 * offer.
 */
#include "shell/root_update_check.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/app_update_dialog.h"
#include "ui/async.h"
#include "ui/navigator.h"

#include <QDebug>

namespace shell {

RootUpdateCheck::RootUpdateCheck(AppRoot &root, AppUpdateChecker checker)
    : QObject(&root), m_root(&root), m_checker(std::move(checker))
{
    root.onSignedIn = [this] {
        ui::startDetached(this, checkForUpdateOnResume(), "Update check failed: ");
    };
}

QCoro::Task<void> RootUpdateCheck::checkForUpdateOnResume()
{
    // A call made while a check is running returns at once. The prompt is awaited inside the same
    // scope, so an open prompt also holds back a second one.
    if (m_running || !m_root || !m_root->context().session.hasToken())
        co_return;
    // This object may be destroyed during the await; the guard is tested before any member is
    // touched again.
    QPointer<RootUpdateCheck> self(this);
    const ui::BusyScope running(this, m_running);
    try {
        std::optional<AppUpdateOffer> offer = co_await m_checker.checkAppUpdate(false);
        if (!self)
            co_return;
        // Recorded even when there is no offer, but not when the check throws.
        m_lastCheck = QDateTime::currentDateTimeUtc();
        if (!m_root || !offer || !m_root->navigator())
            co_return;
        QWidget *context = m_root->navigator();
        // Worked out before the offer is moved into the dialog.
        const QString notes = releaseNotesFor(*offer, l10n::catalogueOf(context).localeTag());
        co_await showAppUpdateDialog(context, std::move(*offer), notes);
    } catch (const std::exception &) {
        // The automatic check stays silent; the settings screen reports its own failures.
    }
}

} // namespace shell
