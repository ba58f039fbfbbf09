#pragma once
// The "Profiles" page of the signed-in user: the personal settings pages and the two account-
// security actions that live nowhere else, changing the password and deleting the account.
#include "shell/admin_hubs.h"

namespace shell {

class AppContext;

class ProfileHubScreen : public HubScreen {
    Q_OBJECT
public:
    static constexpr char kLinkedAccounts[] = "profiles-linked-accounts";
    static constexpr char kMyProfile[] = "profiles-my-profile";
    static constexpr char kChangePassword[] = "profiles-change-password";
    static constexpr char kAlertSounds[] = "profiles-alert-sounds";
    static constexpr char kMacdProfile[] = "profiles-macd-profile";
    static constexpr char kDeleteAccount[] = "profiles-delete-account";

    explicit ProfileHubScreen(AppContext &context, QWidget *parent = nullptr);

private:
    AppContext &m_context;
};

} // namespace shell
