#pragma once
// The application context: the long-lived objects of one run, created by start-up (or by a test)
// and handed to the screens and controllers that need them, each the few members it needs.
// Building it touches no network; it needs the platform facilities installed (the preference store).
#include "alerts/alert_notifications.h"
#include "alerts/alert_sound_player.h"
#include "alerts/alert_ticker_hooks.h"
#include "alerts/notification_payload.h"
#include "alerts/price_alert_hooks.h"
#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "api/api_client.h"
#include "api/price_candles.h"
#include "api/server_registry.h"
#include "auth/session_state.h"
#include "chart/drawings/drawing_change_channel.h"
#include "chart/state/chart_feed_registry.h"
#include "chart/state/smc_access_cache.h"
#include "dashboard/dashboard_router.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/my_chart_phone_preference.h"
#include "dashboard/widget_access_policy.h"
#include "market_data/agg_trade_request_gate.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/shared_ticker_store.h"
#include "settings/app_activity_state.h"
#include "settings/color_preferences.h"
#include "settings/company_site_settings.h"
#include "settings/display_settings.h"
#include "settings/locale_controller.h"
#include "settings/site_api.h"
#include "settings/widgets/card_layout_store.h"
#include "signals/history/signal_history_visibility.h"
#include "signals/signals_api.h"
#include "signals/signals_hooks.h"
#include "ui/widgets/coin_link.h"
#include "widget_kit/refresh_ticker.h"
#include "widget_kit/widget_kinds.h"

#include <memory>

namespace shell {

class CompanyBrandingSync;

class AppContext {
public:
    // `deviceLanguages`: the device's preferred languages, for a first start without a stored one.
    explicit AppContext(const QStringList &deviceLanguages = {});
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The session first: every other member may refer to it, and it goes last.
    auth::SessionState session;
    // The backend client bound to the session: every Auth::Bearer call carries its token.
    api::ApiClient backend;
    api::ServerRegistry serverRegistry{backend};
    // The run's price-candle requests (identical requests within 10 s share one reply).
    api::PriceCandlesApi priceCandles{backend};

    settings::LocaleController locale;
    settings::ThemeModeSetting themeMode;
    settings::TextSizeSetting textSize;
    settings::CompanySiteSettings siteSettings;
    settings::SiteApi siteApi;
    settings::AppActivityState activity;
    // The user's market colours (the root places them above every route) and the list-or-grid
    // choice of each card collection.
    settings::ColorPreferences colorPreferences;
    settings::CardLayoutStore cardLayouts;

    market::BinanceAvailability exchangeAvailability;
    market::FallbackTickerCache fallbackTickers;
    market::SharedTickerStore tickerStore;
    // The one budget of aggregate-trade REST requests: every AggTradesClient of the run (each
    // large-trades feed's) is made on it.
    market::AggTradeRequestGate aggTradeGate;
    // The live feeds every chart and watch list shares.
    chart::LiquidityFeedRegistry liquidityFeeds;
    chart::LargeTradesFeedRegistry largeTradesFeeds{aggTradeGate};
    // Whether the SMC overlay is available, asked once per token.
    chart::SmcAccessCache smcAccess{backend};
    // Every drawing controller's saves: the charts that show one drawings document (the dashboard
    // card and the full chart) reload each other.
    drawings::DrawingChangeChannel drawingChanges;

    alerts::PriceAlertMonitor priceAlerts;
    alerts::RsiDivergenceMonitor rsiDivergenceAlerts;
    alerts::NotificationTaps notificationTaps;
    alerts::DesktopNotifier desktopNotifier;
    // The user's alert sound (the shipped sound or a chosen file), how any screen opens the alert
    // screens and how the alert ticker opens the screens of its items (both filled by the root).
    alerts::AlertSoundPlayer alertSounds;
    alerts::PriceAlertScreenHooks alertScreens;
    alerts::AlertTickerHooks alertTickerHooks;
    dashboard::DashboardRouter router;
    // The dashboard's run-wide objects: the company's access rules, the linked coin, the phone
    // preference of Va Zerud, the kinds of hosted widgets; and the one generator of refresh jitter.
    dashboard::WidgetAccessPolicy widgetAccess;
    dashboard::LinkedCoinStore linkedCoins;
    // The linked coin as Va Zerud reads and publishes it.
    // How a coin field of any route opens the coin picker (the root provides it to its tree).
    ui::CoinPickerOpener coinPicker;
    dashboard::MyChartPhonePreference myChartPhone;
    widget_kit::WidgetKinds widgetKinds;
    widget_kit::RefreshJitter refreshJitter;
    // The signal screens' calls on the session-bound client, and how they open registry pages
    // (filled by the root).
    sig::SignalsApi signalsApi;
    sig::SignalsHooks signalsHooks;
    // The MACD overlay flags every copy of VIRE Dozazo Rizevazo follows.
    sig::SignalHistoryVisibility sharedHistoryVisibility;

    // Follows the session and lays the company's brand over the site settings.
    CompanyBrandingSync &brandingSync() { return *m_brandingSync; }

    // Fills the backend's hook slots for this run: a 401 stops the alert engines and ends the
    // session locally, a 403 tenant_access_denied recovers the workspace, the error texts read
    // the site company's name here. The destructor empties them again.
    void installBackendHooks();

private:
    std::unique_ptr<CompanyBrandingSync> m_brandingSync;
    bool m_hooksInstalled = false;
};

} // namespace shell
