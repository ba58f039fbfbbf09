/*
 * Builds the rows of the signed-in user's hub once, in the constructor, and hands them to
 * HubScreen. A row either carries a factory that makes its page, or has no factory and a run
 * callback instead: password change and account deletion go through runFlow with a prefix for
 * failures, and alert sounds calls a hook of the context. Labels are functions of the catalogue,
 * so they are not tied to the language at construction.
 */
#include "shell/profile_hub_screen.h"

#include "alerts/price_alert_hooks.h"
#include "auth/account_security.h"
#include "auth/linked_accounts_screen.h"
#include "auth/my_profile_screen.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "signals/macd_profile/personal_macd_profile_page.h"

namespace shell {
namespace {

using L = l10n::AppLocalizations;

} // namespace

ProfileHubScreen::ProfileHubScreen(AppContext &context, QWidget *parent)
    : HubScreen("ProfileHubScreen", [](const L &l) { return l.profiles(); }, parent), m_context(context)
{
    // The row callbacks capture these references. They name the context's own members, not locals,
    // so they stay valid after the constructor as long as the context lives.
    auth::SessionState &session = context.session;
    api::ApiClient &backend = context.backend;
    QList<HubRow> rows;
    rows.append(HubRow{QStringLiteral("person"), [](const L &l) { return l.myProfile(); }, nullptr,
                       QString::fromLatin1(kMyProfile),
                       [&session, &backend]() -> QWidget * { return new auth::MyProfileScreen(session, backend); }});
    HubRow password{QStringLiteral("lock"), [](const L &l) { return l.changePassword(); }, nullptr,
                    QString::fromLatin1(kChangePassword), nullptr};
    // The dialog's flow is started inside runFlow's callback, not before it, with this screen as
    // its parent widget.
    password.run = [this, &session, &backend] {
        runFlow([this, &session, &backend] { return auth::showChangePasswordDialog(this, session, backend); },
                "Password change failed: ");
    };
    rows.append(password);
    rows.append(HubRow{QStringLiteral("link"), [](const L &l) { return l.linkedAccounts(); }, nullptr,
                       QString::fromLatin1(kLinkedAccounts),
                       [&session, &backend]() -> QWidget * { return new auth::LinkedAccountsScreen(session, backend); }});
    HubRow sounds{QStringLiteral("volume_up"), [](const L &l) { return l.alertSounds(); }, nullptr,
                  QString::fromLatin1(kAlertSounds), nullptr};
    sounds.run = [this] {
        // Tested when the row is used, so the hook may be set after this screen is made; without
        // it the row does nothing.
        if (m_context.alertScreens.openAlertSounds)
            m_context.alertScreens.openAlertSounds(this);
    };
    rows.append(sounds);
    rows.append(HubRow{QStringLiteral("show_chart"), [](const L &l) { return l.macdProfileSettings(); }, nullptr,
                       QString::fromLatin1(kMacdProfile), [&context]() -> QWidget * {
                           return new sig::PersonalMacdProfileScreen({context.session, context.activity, {}});
                       }});
    HubRow deletion{QStringLiteral("delete_forever"), [](const L &l) { return l.deleteAccount(); }, nullptr,
                    QString::fromLatin1(kDeleteAccount), nullptr};
    // Set apart from the harmless rows above by the danger mark and a divider.
    deletion.danger = true;
    deletion.dividerBefore = true;
    deletion.run = [this, &session, &backend] {
        runFlow([this, &session, &backend] { return auth::confirmAccountDeletion(this, session, backend); },
                "Account deletion failed: ");
    };
    rows.append(deletion);
    // The list is moved out here, so further rows must be appended before this line.
    setRows(std::move(rows));
    applyTextsAndStyle();
}

} // namespace shell
