#pragma once
// What the root hands the platform administration screens of user accounts (users, the audit
// trail, one user's audit log, device risk), and their registration with the kinds registry.
#include "core/one_shot_timer.h"

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class ColorPreferences; }
namespace widget_kit { class WidgetKinds; }

namespace company {

struct CompanyUsersServices {
    auth::SessionState &session;
    api::ApiClient &client;
    timing::TimerFactory timers;  // empty: Qt timers
    // The user's rising and falling colours (the "Active" chip follows rising prices); null: the
    // current preferences.
    const settings::ColorPreferences *colors = nullptr;
};

// Registers the users administration page (its view state `{"search": e-mail}` is the first search).
void registerCompanyUsersKinds(widget_kit::WidgetKinds &kinds, CompanyUsersServices services);

} // namespace company
