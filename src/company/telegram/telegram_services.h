#pragma once
// What the root hands the members' Telegram page.
namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class CompanySiteSettings; }
namespace widget_kit { class WidgetKinds; }

namespace company {

struct TelegramServices {
    auth::SessionState &session;
    api::ApiClient &client;
    settings::CompanySiteSettings &site;
};

// Registers the members' Telegram subscriptions page ("Telegram Trend Info").
void registerTelegramKinds(widget_kit::WidgetKinds &kinds, TelegramServices services);

} // namespace company
