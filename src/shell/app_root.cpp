/*
 * Joins the long-lived AppContext to the widgets on screen. The constructor builds the navigator
 * and messenger, fills hook slots in the context, subscribes to its notifiers and then applies the
 * current state once by hand. From there the session token drives control: onTokenChanged starts
 * or stops the alert engines after the frame, and showHome swaps the sign-in screen and the
 * dashboard. Pages are built from references into the context, and openKindPage and pushOn put
 * them on the navigator around the calling widget. Screen-opening hooks that the context keeps
 * hold a QPointer to the root, because the context outlives it.
 */
#include "shell/app_root.h"

#include "auth/account_reset_screen.h"
#include "auth/authenticator_screens.h"
#include "auth/registration_screen.h"
#include "auth/two_factor_routes.h"
#include "core/json_coercion.h"
#include "settings/color_convention_scope.h"

#include "alerts/alert_controls_screen.h"
#include "alerts/alert_sound_settings_screen.h"
#include "alerts/alert_ticker_bar.h"
#include "alerts/price_alert_screens.h"
#include "auth/active_devices_screen.h"
#include "auth/agreement_check.h"
#include "auth/authenticator_app_screen.h"
#include "auth/sign_in_controller.h"
#include "auth/sign_in_screen.h"
#include "chart/page/price_chart_page.h"
#include "dashboard/open_in_my_chart_button.h"
#include "widget_kit/alert_symbol_watcher.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/dashboard_widgets_screen.h"
#include "dashboard/locked_section_sheet.h"
#include "dashboard/record_details_view.h"
#include "dashboard/role_gates.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "settings/color_preferences_page.h"
#include "company/announcements/announcements_page.h"
#include "platform_admin/api_servers_page.h"
#include "platform_admin/app_releases_page.h"
#include "platform_admin/device_installations_page.h"
#include "platform_admin/macd_presets_page.h"
#include "platform_admin/summary_rankings_page.h"
#include "shell/admin_hubs.h"
#include "shell/app_context.h"
#include "shell/app_search_screen.h"
#include "company/users/audit_log_screens.h"
#include "company/users/company_users_services.h"
#include "shell/company_hub_screen.h"
#include "shell/contact_us_screen.h"
#include "analytics/forecasts/forecast_registry_page.h"
#include "analytics/price_oi/price_oi_thresholds_page.h"
#include "shell/kinds/company_pages.h"
#include "shell/kinds/feature_kinds.h"
#include "shell/kinds/kind_pages.h"
#include "shell/profile_hub_screen.h"
#include "shell/server_trouble.h"
#include "signals/smc/smc_settings_dialog.h"
#include "shell/settings_screen.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/scope.h"
#include "ui/theme.h"
#include "ui/widgets/coin_link.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QDebug>
#include <QEvent>
#include <QVBoxLayout>

namespace shell {

namespace {
// The height the dashboard offers the "Va Zerud" card.
constexpr double kDashboardChartCardHeight = 620;
} // namespace

// The root keeps a reference to the context, which therefore has to live longer. The order of the
// steps matters: the navigator, the messenger and the provided scopes exist before the hooks and
// connections that use them, and the first route is made at the very end, when all it relies on is
// in place.
AppRoot::AppRoot(AppContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QString::fromLatin1(kRoot));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new ui::Navigator(this);
    m_navigator->setObjectName(QString::fromLatin1(kNavigator));
    layout->addWidget(m_navigator);
    ui::appNavigatorKey().set(m_navigator);
    m_messenger = new ui::Messenger(this);
    ui::appMessengerKey().set(m_messenger);
    // Every route below sees the run's market colours; the resolvers read them too.
    settings::ColorConventionScope::install(this, &context.colorPreferences);
    // The coin filters of every route follow the coin linked across the dashboard's widgets and
    // open the coin picker.
    ui::provide<ui::CoinLinkSource>(this, &context.linkedCoins);
    ui::provide<ui::CoinPickerOpener>(this, &context.coinPicker);

    settings::applyAppThemes();

    // The catalogue is looked up each time an alert fires rather than held from construction, so
    // the notification does not keep the language the application started in. A null catalogue is
    // passed when there is no navigator.
    m_context.priceAlerts.onPriceAlertFired = [this](const alerts::PriceAlert &alert, double price, qint64 count) {
        const l10n::AppLocalizations *catalogue = m_navigator ? &l10n::catalogueOf(this) : nullptr;
        alerts::notifyPriceAlertFired(m_context.priceAlerts, m_context.desktopNotifier, catalogue, alert, price, count);
    };
    m_context.rsiDivergenceAlerts.onSignalFired = [this](const alerts::RsiDivergenceAlert &alert, bool isUp, qint64 signalMs,
                                                         bool early) {
        const l10n::AppLocalizations *catalogue = m_navigator ? &l10n::catalogueOf(this) : nullptr;
        alerts::notifyRsiDivergence(m_context.rsiDivergenceAlerts, m_context.desktopNotifier, catalogue, alert, isUp,
                                    signalMs, early);
    };

    // An alert list that left out an alert it could not read says so once per session, whichever
    // engine read it.
    const auto tellUnreadableAlert = [this] {
        // The token marks the session. If both engines skip an alert under token A, the second
        // signal finds A already stored and stays silent; after a sign-in with token B the values
        // differ and one more message is shown. With no token nobody is signed in and nothing is
        // said.
        const QString token = m_context.session.token();
        if (token.isEmpty() || m_unreadableAlertToldFor == token)
            return;
        m_unreadableAlertToldFor = token;
        m_messenger->showText(l10n::catalogueOf(this).alertUnreadable(), 4000);
    };
    connect(&m_context.priceAlerts, &alerts::PriceAlertMonitor::unreadableAlertSkipped, this, tellUnreadableAlert);
    connect(&m_context.rsiDivergenceAlerts, &alerts::RsiDivergenceMonitor::unreadableAlertSkipped, this, tellUnreadableAlert);

    installAlertScreenHooks();
    installAlertTickerHooks();
    RootKindHooks rootKinds;
    // The registry lives in the context, which outlives the root: no chart once the root is gone.
    QPointer<AppRoot> root(this);
    rootKinds.makeChartScreen = [root](bool workspace, std::function<void(bool)> onLoadingChanged) {
        // makeChartScreen is declared to return a QWidget, but the object it returns is a
        // PriceChartScreen, so the static_cast holds. Returning another widget type there would
        // make this cast undefined behaviour without a compile error.
        return root ? static_cast<chart::PriceChartScreen *>(root->makeChartScreen(workspace, std::move(onLoadingChanged)))
                    : nullptr;
    };
    // The chart factory is moved into the registration, so it has to be filled in before this
    // call.
    registerFeatureKinds(m_context, std::move(rootKinds));
    installSignalsHooks();

    m_serverTrouble = new ServerTroubleReaction(m_context.session, m_context.serverRegistry, this);
    ServerTroubleReaction *trouble = m_serverTrouble;
    // The slot lies outside this object and holds a bare pointer to the reaction, which is a child
    // of the root. The destructor has to empty the slot while that child still exists.
    api::setServerTroubleHook([trouble] { trouble->onServerTrouble(); });

    // Each source updates only what depends on it.
    connect(&m_context.siteSettings, &ui::Notifier::changed, this, &AppRoot::applyTitle);
    connect(&m_context.themeMode, &ui::Notifier::changed, this, &AppRoot::applyTheme);
    connect(&m_context.locale, &ui::Notifier::changed, this, &AppRoot::applyLanguage);
    connect(&m_context.textSize, &ui::Notifier::changed, this, &AppRoot::applyTextScale);
    auth::SessionState &session = m_context.session;
    connect(&session, &auth::SessionState::tokenChanged, this, &AppRoot::onTokenChanged);
    connect(&session, &auth::SessionState::sessionExpired, this, &AppRoot::showSessionExpired);
    connect(&session, &auth::SessionState::workspaceAccessLost, this, &AppRoot::showWorkspaceAccessLost);
    // Remember me was asked for but this device could not keep the session: say so on whatever
    // screen follows the sign-in.
    connect(&session, &auth::SessionState::sessionNotRemembered, this, [this] {
        m_messenger->showText(l10n::catalogueOf(this).sessionNotRemembered(), 4000);
    });
    connect(&m_context.notificationTaps, &ui::Notifier::changed, this, &AppRoot::onNotificationTap);

    // Focus and blur change the activity state alone, while minimise and restore also close and
    // reopen the streams. A window that is visible but not focused, beside another program for
    // example, therefore keeps its live prices. Without a window manager none of these signals are
    // connected and the states keep their starting values.
    if (platform::hasWindowManager()) {
        auto &wm = platform::windowManager();
        settings::AppActivityState &activity = m_context.activity;
        market::SharedTickerStore &tickers = m_context.tickerStore;
        chart::LiquidityFeedRegistry &books = m_context.liquidityFeeds;
        chart::LargeTradesFeedRegistry &trades = m_context.largeTradesFeeds;
        connect(&wm, &platform::WindowManager::focused, this, [&activity] { activity.setAppForeground(true); });
        // Each store or registry sent to the background by the minimised handler needs its
        // counterpart here. One left out would stay in the background after the window has
        // returned.
        connect(&wm, &platform::WindowManager::restored, this, [&activity, &tickers, &books, &trades] {
            activity.setAppForeground(true);
            tickers.setAppInBackground(false);
            books.setAppInBackground(false);
            trades.setAppInBackground(false);
        });
        connect(&wm, &platform::WindowManager::blurred, this, [&activity] { activity.setAppForeground(false); });
        connect(&wm, &platform::WindowManager::minimized, this, [&activity, &tickers, &books, &trades] {
            activity.setAppForeground(false);
            // A minimised window is hidden: the live streams close until it returns.
            tickers.setAppInBackground(true);
            books.setAppInBackground(true);
            trades.setAppInBackground(true);
        });
        // The close work is a coroutine and a signal handler cannot wait for it, so it is started
        // detached, with a text for the log should it fail.
        connect(&wm, &platform::WindowManager::closeRequested, this,
                [this] { ui::startDetached(this, onWindowClose(), "Window close failed: "); });
    }

    // The signals connected above report later changes, so the present state is applied once by
    // hand. The theme, language and text scale come before onTokenChanged, which pushes the first
    // route: that page is then built with the right look and language instead of being corrected
    // afterwards.
    followWindow();
    applyTheme();
    applyLanguage();
    applyTitle();
    applyTextScale();
    onTokenChanged();
}

// Tears down in the reverse sense of the constructor. The trouble hook is emptied first, because
// the reaction it points to is deleted later, with the other children, by the QWidget base. A slot
// still filled at that point would hold a dangling pointer.
AppRoot::~AppRoot()
{
    m_serverTrouble->stopServerSlownessWatch();
    api::setServerTroubleHook({});
    if (m_window)
        m_window->removeEventFilter(this);
    // The routes go first: their pages hold watches in the brief's watch target, a member here.
    delete m_navigator;
    // The alert callbacks set in the constructor test this pointer before they look up a
    // catalogue, so it must not keep the address of the deleted navigator.
    m_navigator = nullptr;
}

// ---- Window, title, theme, language, text scale ----------------------------------------------------

void AppRoot::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Putting the root into another widget can change its top-level window. The resize filter, the
    // title and the text scale depend on that window and are brought over; the theme mode and the
    // language do not, so they are not applied again.
    if (event->type() == QEvent::ParentChange) {
        followWindow();
        applyTitle();
        applyTextScale();
    }
}

// Keeps the event filter on whichever top-level window holds the root, and m_window as the object
// eventFilter compares with. For a root without a parent, window() is the root itself, which then
// filters its own events until it is placed in another widget.
void AppRoot::followWindow()
{
    if (window() == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window();
    m_window->installEventFilter(this);
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    // The effective text scale depends on the window's size, so every resize works it out again.
    // The event is only observed: it goes on to the base class, and the window still handles its
    // own resize.
    if (watched == m_window && event->type() == QEvent::Resize)
        applyTextScale();
    return QWidget::eventFilter(watched, event);
}

// The value is stored as well as applied, because later resizes and changes of the text size
// setting need it again.
void AppRoot::setSystemScaledFontPx(double px)
{
    m_systemFontPx = px;
    applyTextScale();
}

// Combines three inputs: the user's text size, the window's size and the system's font size. A
// change of any of them has to lead here, which is why the setting's signal, the resize filter, a
// change of parent and setSystemScaledFontPx all call it. Adding a fourth input means adding its
// trigger too.
void AppRoot::applyTextScale()
{
    const QSize size = window() ? window()->size() : this->size();
    ui::theme().setTextScale(settings::effectiveTextScale(m_context.textSize.size(), size, m_systemFontPx));
}

void AppRoot::applyTitle()
{
    // The product name stands in while the site settings hold no company name. Once the setting
    // arrives or changes, its signal runs this again and the title follows.
    const auto name = m_context.siteSettings.siteSetting(QStringLiteral("company_name"));
    window()->setWindowTitle(name.value_or(QString::fromLatin1(settings::kProductName)));
}

void AppRoot::applyTheme() { ui::theme().setMode(m_context.themeMode.mode()); }

void AppRoot::applyLanguage() { l10n::CurrentCatalogue::instance().setLocale(m_context.locale.currentLanguageTag()); }

// ---- The session and the home route --------------------------------------------------------------

void AppRoot::onTokenChanged()
{
    const auth::SessionState &session = m_context.session;
    // A missing token and a signed-out session are brought to one form here, nullopt, so the
    // comparisons below need to tell just two cases apart: no token, or this token. The method can
    // run repeatedly for the same token, once from the constructor and then on each signal, so
    // each step below checks whether its own part has changed.
    const std::optional<QString> token = session.hasToken() ? session.accessToken() : std::nullopt;
    // The alert engines and the sign-in hook start after the frame, never inside the swap.
    if (token != m_context.priceAlerts.token())
        ui::afterFrame(this, [this, token] { followTokenWithAlerts(token); });
    if (!token) {
        // Forgetting the token on sign-out makes the next sign-in count as new even if it brings
        // the same token text, so onSignedIn runs again.
        m_lastSeenToken.reset();
    } else if (token != m_lastSeenToken) {
        // Stored before the call is queued, so a second signal with the same token does not queue
        // onSignedIn twice. If token A is replaced by B while signed in, onSignedIn runs again
        // although showHome keeps the current home.
        m_lastSeenToken = token;
        ui::afterFrame(this, [this] {
            if (onSignedIn)
                onSignedIn();
        });
    }
    // The route changes now, while the work queued above waits for the frame. On sign-out this
    // also has to come before forgetAnswer, so that the dashboard never redraws with its access
    // rules already gone.
    showHome();
    // The rules held were the signed-out user's (the dashboard that showed them is gone by now).
    if (!token)
        m_context.widgetAccess.forgetAnswer();
}

// Replaces the route stack when the signed-in state flips, not when the token's text changes.
// Going from token A to token B leaves the dashboard and the pages above it where they are, so a
// renewed token does not throw the user back to the home.
void AppRoot::showHome()
{
    const bool signedIn = m_context.session.hasToken();
    if (m_homeSignedIn == signedIn)
        return;
    // Recorded before any route is touched, so a nested call for the same state returns at the
    // check above instead of swapping a second time.
    m_homeSignedIn = signedIn;
    // What the signed-in screens had open over the window (a dialog, a sheet, a guide, a menu)
    // goes with them: the sign-in screen alone takes the keyboard.
    if (!signedIn)
        ui::closeModalRoutes(window());
    if (signedIn)
        m_navigator->pushAndRemoveUntil(makeSignedInHome(), QString::fromLatin1(kHomeRoute), nullptr);
    else
        m_navigator->pushAndRemoveUntil(makeSignInScreen(), QString::fromLatin1(kSignInRoute), nullptr);
}

// Pairs a new screen with a new controller. The screen's password request goes to the controller;
// busy state and messages come back; steps that need a page of their own are pushed by the root.
// Nothing here opens the dashboard: a finished sign-in changes the session's token, and
// onTokenChanged does the swap.
QWidget *AppRoot::makeSignInScreen()
{
    auto *screen = new auth::SignInScreen(auth::SignInScreenServices{
        m_context.siteSettings, &m_context.serverRegistry, &m_context.locale, m_context.session.rememberMe()});
    auto *controller = new auth::SignInController(m_context.session, m_context.backend, m_context.locale, screen);
    controller->setJoinConfirmation([screen](QString company) { return screen->confirmCompanyJoin(std::move(company)); });
    // The setup page, like the code page below, is pushed over the sign-in screen, which stays on
    // the stack. Going back returns to the same screen and controller.
    connect(controller, &auth::SignInController::authenticatorSetupRequested, this,
            [this](const auth::AuthenticatorSetupRequest &request) {
                m_navigator->push(auth::makeAuthenticatorSetupRoute(twoFactorServices(), auth::AuthenticatorEnrolment{request, {}}),
                                  QStringLiteral("authenticator-setup"));
            });
    connect(controller, &auth::SignInController::authenticatorCodeRequested, this,
            [this](const auth::AuthenticatorCodeRequest &request) {
                m_navigator->push(auth::makeAuthenticatorCodeRoute(twoFactorServices(), request),
                                  QStringLiteral("authenticator-code"));
            });
    // A provider's reply is routed like any other, with the reply's own e-mail.
    screen->setProviderReplyHandler([controller, screen](json::Object reply) {
        // The e-mail has to be read before the next statement moves the reply away. A reply
        // without an e-mail, or with one that is not text, gives an empty string.
        const QString email = json::textOf(json::find(reply, QStringLiteral("email"))).value_or(QString());
        return controller->handleSignInReply(std::move(reply), email, screen->rememberMe());
    });
    connect(screen, &auth::SignInScreen::accountResetRequested, this, [this](const QString &email) {
        m_navigator->push(auth::makeAccountResetRoute(m_context.backend, m_context.siteSettings, &m_context.locale, email),
                          QStringLiteral("account-reset"));
    });
    // A join or provider reply the registration page closed with is routed like any other.
    connect(screen, &auth::SignInScreen::registrationRequested, this, [this, controller, screen] {
        QPointer<auth::SignInController> router(controller);
        QPointer<auth::SignInScreen> signIn(screen);
        m_navigator->push(auth::makeRegistrationRoute(m_context.backend, m_context.locale, m_context.siteSettings,
                                                      [router, signIn](json::Object reply) {
                                                          // The registration page can deliver its reply after
                                                          // the sign-in screen has been replaced. Both objects
                                                          // are needed, the controller to route the reply and
                                                          // the screen for its remember-me choice, so the
                                                          // reply is dropped if either is gone.
                                                          if (!router || !signIn)
                                                              return;
                                                          const QString email = json::textOf(json::find(reply, QStringLiteral("email"))).value_or(QString());
                                                          ui::startDetached(router, router->handleSignInReply(std::move(reply), email, signIn->rememberMe()),
                                                                            "Sign-in after registration failed: ");
                                                      }),
                          QStringLiteral("registration"));
    });
    connect(screen, &auth::SignInScreen::passwordSignInRequested, controller,
            &auth::SignInController::submitPasswordSignIn);
    connect(controller, &auth::SignInController::busyChanged, screen, &auth::SignInScreen::setBusy);
    connect(controller, &auth::SignInController::messageRaised, screen, &auth::SignInScreen::showMessage);
    // The hints have to be stored before the token changes, because the token change builds the
    // home and makeSignedInHome reads them there. Hints stored later would wait for the next
    // sign-in.
    connect(controller, &auth::SignInController::sessionStarting, this,
            [this](const auth::SignInHints &hints) { m_pendingHints = hints; });
    return screen;
}

// The two-factor pages can finish a sign-in themselves, without the controller's sessionStarting
// signal. They therefore get their own callback that stores the hints in the same place, and the
// home sees them whichever way the user came in.
auth::TwoFactorServices AppRoot::twoFactorServices()
{
    return auth::TwoFactorServices{m_context.session, m_context.backend, m_context.locale, m_context.siteSettings,
                                   [this](const auth::SignInHints &hints) { m_pendingHints = hints; }};
}

QWidget *AppRoot::makeSignedInHome()
{
    // The hints serve one home. They are cleared as soon as they are read, so a later sign-in in
    // the same run does not repeat the first-login tips of an earlier one. When none were stored,
    // the default SignInHints apply.
    const auth::SignInHints hints = m_pendingHints.value_or(auth::SignInHints{});
    m_pendingHints.reset();
    // After the start of the preference synchronisation and every pull that changed a value, the
    // scope's chart colours and card layouts are read again (empty slots: nothing to reload yet).
    dashboard::SyncedPreferenceReloads reloads;
    reloads.loadUserChartColors = [this](const std::optional<QString> &scope) {
        m_context.colorPreferences.loadUserChartColors(scope);
    };
    reloads.reloadCardViewModes = [this](const std::optional<QString> &scope) {
        m_context.cardLayouts.reloadCardViewModes(scope);
    };
    auto *home = new dashboard::SignedInHome(
        m_context.session, m_context.router,
        dashboard::HomeSyncSetup{m_context.backend, m_context.activity, std::move(reloads), {}, {}},
        hints.showFirstLoginTips ? dashboard::FirstLoginTips::Shown : dashboard::FirstLoginTips::Hidden,
        hints.supportEmail);
    home->setPageFactory([this](const dashboard::DashboardPageArgs &args) { return makeDashboardPage(args); });
    return home;
}

// Builds a dashboard page out of context members and hooks. A hook that needs the root tests a
// QPointer and does nothing, or returns null, once the root is gone. A hook that needs just the
// context captures it by reference, which holds because the context outlives the root and its
// pages.
QWidget *AppRoot::makeDashboardPage(const dashboard::DashboardPageArgs &args)
{
    AppContext &c = m_context;
    // The braces fill the services by position, so the order here has to follow the declaration,
    // and a member added there has to be matched here.
    dashboard::DashboardServices services{c.session,      c.backend,      c.widgetAccess, c.linkedCoins,   c.router,
                                          c.myChartPhone, c.activity,     c.siteSettings, c.refreshJitter, &c.cardLayouts};
    dashboard::DashboardPageHooks hooks;
    QPointer<AppRoot> self(this);
    hooks.makeTickerBar = [self](std::function<bool()> visible) -> QWidget * {
        return self ? self->makeAlertTickerBar(std::move(visible)) : nullptr;
    };
    // The number of minutes travels as the page's view state, and no symbol is given.
    hooks.openRecentAlerts = [self](QWidget *from, int minutes) {
        if (self)
            self->openKindPage(from, widget_kit::kind::kRecentAlerts, minutes, std::nullopt);
    };
    // This lambda is a coroutine, and a coroutine reads its captures from the lambda object, not
    // from a copy in its own frame. Nothing after the co_await touches self or email, and the
    // method takes the address by value, so the hook object need not survive the wait. Code added
    // after the co_await should copy what it needs into locals first.
    hooks.checkAgreementRequired = [self, email = args.supportEmail](QWidget *home, bool firstLoginTips) -> QCoro::Task<void> {
        if (self)
            co_await self->checkAgreementOnDashboard(home, firstLoginTips, email);
    };
    hooks.makeSettingsScreen = [self]() -> QWidget * { return self ? self->makeSettingsScreen() : nullptr; };
    hooks.makeProfileHub = [self]() -> QWidget * { return self ? self->makeProfileHubScreen() : nullptr; };
    hooks.makeContactUs = [&c]() -> QWidget * { return new ContactUsScreen(c.session, c.backend, c.siteSettings); };
    hooks.makeTelegramSubscription = [&c]() -> QWidget * { return makeKindPage(c, widget_kit::kind::kTelegramSubscription); };
    hooks.makeMyCoins = [self]() -> QWidget * { return self ? self->makeMyCoinsPage() : nullptr; };
    hooks.makeColourPreferences = [&c]() -> QWidget * { return new settings::ColorPreferencesPage(&c.colorPreferences); };
    hooks.makeWidgetSettings = [&c]() -> QWidget * { return new dashboard::DashboardWidgetsScreen(c.session, c.widgetAccess); };
    hooks.makeAppSearch = [](dashboard::AppSearchSetup setup) -> QWidget * { return new AppSearchScreen(std::move(setup)); };
    hooks.openAllAlerts = [self](QWidget *from) {
        if (self)
            self->openAllPriceAlerts(from);
    };
    hooks.openSymbolAlerts = [self](QWidget *from, const QString &symbol) {
        if (self)
            self->openPriceAlerts(from, symbol);
    };
    dashboard::DashboardPageSetup setup{services, c.widgetKinds, std::move(hooks), args.showFirstLoginTips, args.supportEmail};
    setup.priceCandles = &c.priceCandles;
    // Made with the first dashboard page and reused by later ones. Pages hold a bare pointer to
    // it, so putting a new object here for each page would leave an older page with a dangling
    // one.
    if (!m_briefWatch)
        m_briefWatch = std::make_unique<widget_kit::AlertWatchOf<alerts::PriceAlertMonitor>>(c.priceAlerts);
    // The alerts and the last checked price are read through callbacks when the brief asks for
    // them, so it shows the monitor's present state rather than a copy from the time the page was
    // built.
    setup.briefAlerts = dashboard::BriefAlertFeed{&c.priceAlerts, m_briefWatch.get(), [&c] { return c.priceAlerts.alerts(); },
                                                  [&c](const QString &coin) { return c.priceAlerts.lastCheckedPriceOf(coin); }};
    return new dashboard::DashboardPage(std::move(setup), args.parent);
}

QCoro::Task<void> AppRoot::checkAgreementOnDashboard(QWidget *home, bool firstLoginTips, std::optional<QString> supportEmail)
{
    AppContext &c = m_context;
    // The check belongs to the home: it goes with it, and a reply after that changes nothing.
    auto *check = new auth::AgreementCheck(c.session, c.backend, [&c] { return auth::agreementLocaleKey(c.locale.locale()); }, home);
    QPointer<AppRoot> self(this);
    // Connected before the check is awaited below, since an answer that came first would find no
    // listener and no prompt would be shown.
    connect(check, &auth::AgreementCheck::promptsDue, check, [self, check, supportEmail](bool required) {
        if (!self)
            return;
        auth::FirstLoginActions actions;
        actions.supportEmail = supportEmail;
        // The user may press a button long after the prompts appeared, so each action tests the
        // root again instead of relying on the test made when they were opened.
        actions.onSetUpAuthenticator = [self] {
            if (self)
                self->m_navigator->push(new auth::AuthenticatorAppScreen(self->twoFactorServices(), [self](QWidget *page, QString name) {
                    return self->m_navigator->push(page, name);
                }), QStringLiteral("authenticator-app"));
        };
        actions.onConfigureCoins = [self] {
            if (self)
                self->m_navigator->push(self->makeMyCoinsPage(), QString::fromLatin1(widget_kit::kind::kMyCoins));
        };
        actions.onContactUs = [self] {
            if (self)
                self->m_navigator->push(new ContactUsScreen(self->m_context.session, self->m_context.backend, self->m_context.siteSettings),
                                        QStringLiteral("contact-us"));
        };
        check->showFirstLoginPrompts(required, std::move(actions));
    });
    co_await check->checkAgreementRequired(firstLoginTips);
}

QWidget *AppRoot::makeMyCoinsPage()
{
    // The My Coins page of the widget-kinds registry (a placeholder until its page is registered).
    widget_kit::HostedWidgetParams params;
    params.fullScreen = true;
    QPointer<AppRoot> self(this);
    // The back callback has to be in the parameters before the page is created, yet it needs the
    // page. The shared cell solves this: the callback keeps the cell, and the widget is put into
    // it once it exists. The QPointer inside becomes null when the page is deleted, so a late back
    // does nothing.
    auto back = std::make_shared<QPointer<QWidget>>();
    params.onBack = [self, back] {
        if (!self || !*back)
            return;
        // The navigator is looked up from the page itself, so back works on the stack that holds
        // the page, whoever placed it there.
        if (ui::Navigator *navigator = ui::navigatorOf(*back))
            navigator->pop();
    };
    widget_kit::HostedWidget *hosted = m_context.widgetKinds.create(QString::fromLatin1(widget_kit::kind::kMyCoins), params);
    // The shell:: prefix is needed. Without it the name would find this member function, which
    // takes no argument, and the call would not compile.
    if (!hosted)
        return shell::makeMyCoinsPage(m_context);
    *back = hosted->widget();
    return hosted->widget();
}

// Makes both forms of the chart. With workspace false it is the dashboard's card, which is offered
// a height of 620 and a way to open the full screen; with true it is the full page, which gets
// neither. registerFeatureKinds receives this function through the root hooks and relies on the
// result being a PriceChartScreen.
QWidget *AppRoot::makeChartScreen(bool workspace, std::function<void(bool loading)> onLoadingChanged)
{
    chart::PriceChartScreenParams params;
    params.workspace = workspace;
    params.onLoadingChanged = std::move(onLoadingChanged);
    if (!workspace) {
        params.hostHeight = kDashboardChartCardHeight;
        // The card always gets a callback, a do-nothing one if the caller gave none. The full page
        // keeps whatever it was given, even an empty one.
        if (!params.onLoadingChanged)
            params.onLoadingChanged = [](bool) {};
        params.onOpenFullScreen = [this] { openChartFullScreen(); };
    }
    chart::PriceChartServices services{m_context.session,         m_context.backend,  m_context.priceCandles,
                                       m_context.fallbackTickers, m_context.activity, platform::preferences(),
                                       m_context.drawingChanges};
    // A callback rather than a string, so a company name that loads or changes after the chart was
    // built can still be picked up.
    services.appDisplayName = [this] { return m_context.siteSettings.appDisplayName(); };
    params.alerts.changes = &m_context.priceAlerts;
    params.alerts.enabledAlertCount = [this](const QString &coin) {
        // Counts the alerts that are switched on: a coin with three alerts, one of them disabled,
        // gives 2, and a coin without alerts gives 0.
        int count = 0;
        for (const alerts::PriceAlert &alert : m_context.priceAlerts.alertsForSymbol(coin))
            count += alert.enabled ? 1 : 0;
        return count;
    };
    params.alerts.openSymbolAlerts = [this](QWidget *from, const QString &coin, std::optional<double> price) {
        // Calling an empty std::function throws, so the slot is tested first. Going through the
        // slot instead of calling openPriceAlerts keeps the chart on the same path as the other
        // users of the alert screens.
        if (m_context.alertScreens.openSymbolAlerts)
            m_context.alertScreens.openSymbolAlerts(from, coin, price);
    };
    services.liquidityFeeds = &m_context.liquidityFeeds;
    services.largeTradesFeeds = &m_context.largeTradesFeeds;
    services.tickerStore = &m_context.tickerStore;
    services.availability = &m_context.exchangeAvailability;
    services.smcAccess = &m_context.smcAccess;
    services.linkedCoins = &m_context.linkedCoins;
    auto *screen = new chart::PriceChartScreen(std::move(services), std::move(params));
    // The SMC badge opens the settings dialog over this chart; a save reloads its overlay. The
    // context outlives every chart.
    AppContext &context = m_context;
    QPointer<chart::PriceChartScreen> page(screen);
    screen->state().setSmcSettingsDialog([&context, page]() {
        sig::SmcSettingsDialogServices dialog;
        // The callback belongs to the chart's state but is written to cope with the page being
        // gone: the client and the parent passed below are then both null.
        dialog.client = page ? &context.backend : nullptr;
        dialog.timezone = [&context] { return context.session.timezone(); };
        dialog.makeChartButton = [&context](const QString &symbol, const std::optional<QString> &timeframe, int size) -> QWidget * {
            return new dashboard::OpenInMyChartButton(context.router, symbol, timeframe, size);
        };
        return sig::showSmcSettingsDialog(page.data(), std::move(dialog));
    });
    return screen;
}

// The full chart is a second screen pushed over the dashboard, not the card made larger. The card
// stays alive below, and the two meet in the context's shared feeds, ticker store and drawing
// channel.
void AppRoot::openChartFullScreen()
{
    // Escape and Alt+Left go back to the home through the navigator, as from every pushed page.
    m_navigator->push(makeChartScreen(true), QString::fromLatin1(kChartRoute));
}

void AppRoot::showSessionExpired()
{
    // After the frame: a fresh sign-in screen is the only route, and the expiry snack bar shows.
    ui::afterFrame(this, [this] {
        // The token change has usually left the sign-in screen as the sole route, and then it is
        // kept, along with anything typed into it. A stack such as sign-in with registration above
        // it does not equal the one-name list, so it is replaced as a whole.
        if (m_navigator->routeNames() != QStringList{QString::fromLatin1(kSignInRoute)})
            m_navigator->pushAndRemoveUntil(makeSignInScreen(), QString::fromLatin1(kSignInRoute), nullptr);
        // Messages from the ended session are cleared first, so they do not hold up or hide the
        // one that explains why the user is back at sign-in.
        m_messenger->clearSnackBars();
        m_messenger->showText(l10n::catalogueOf(this).sessionExpired(), 4000);
    });
}

void AppRoot::showWorkspaceAccessLost(const QString &companyName)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The message on screen gives way at once, so the loss of access is not queued behind it. An
    // empty company name selects the sentence that does without one.
    m_messenger->hideCurrent();
    m_messenger->showText(companyName.isEmpty() ? l.tenantAccessLostUnnamed() : l.tenantAccessLost(companyName), 4000);
}

// Starts or stops both engines together, and that has to stay so: onTokenChanged compares the
// token with the price alert engine's alone, so an RSI engine left on another token would not be
// noticed there.
void AppRoot::followTokenWithAlerts(const std::optional<QString> &token)
{
    if (!token) {
        m_context.priceAlerts.stopPriceAlertMonitor();
        m_context.rsiDivergenceAlerts.stopRsiDivergenceMonitor();
        return;
    }
    m_context.priceAlerts.startPriceAlertMonitor(*token);
    m_context.rsiDivergenceAlerts.startRsiDivergenceMonitor(*token);
}

// ---- Closing and notification taps ---------------------------------------------------------------

QCoro::Task<void> AppRoot::onWindowClose()
{
    // The flag covers the time spent waiting below: a second close request during that time
    // returns here instead of ending the session again.
    if (m_closing || !platform::hasWindowManager())
        co_return;
    QPointer<AppRoot> self(this);
    platform::WindowManager &wm = platform::windowManager();
    // When the window does not hold back its closing there is nothing to delay, and the explicit
    // destroy below is not needed.
    if (!wm.isPreventClose())
        co_return;
    m_closing = true;
    // The session close runs on its own; the window waits for it at most kCloseWait.
    co_await ui::endsWithin(m_context.session.endSessionOnAppExit(), kCloseWait, "Session close at exit failed: ");
    // Reached whether the session close finished, failed or ran out of time, so a slow server
    // cannot keep the window open. The root may have been deleted during the wait, which is why
    // self is tested before the flag is written and why wm is a local reference.
    wm.destroy();
    if (self)
        m_closing = false;
}

void AppRoot::onNotificationTap()
{
    // A tap while signed out returns before the payload is read or cleared, because there is no
    // dashboard to open it on.
    if (!m_context.session.hasToken())
        return;
    // Pages above the home are closed even when the payload turns out to hold no symbol, so a tap
    // at least brings the home into view.
    m_navigator->popUntilFirst();
    alerts::NotificationTaps &taps = m_context.notificationTaps;
    const auto symbol = alerts::parseNotificationPayload(taps.pendingNotificationPayload);
    // Cleared before the chart is opened, and also when it could not be parsed, so that a later
    // signal does not open the same symbol again.
    taps.pendingNotificationPayload.reset();
    if (symbol)
        ui::startDetached(this, openAlertSymbol(*symbol), "Unable to open the alert's symbol: ");
}

// The symbol is taken by value because the coroutine can be suspended for as long as wait, and a
// reference could refer to a string that is gone by then.
QCoro::Task<void> AppRoot::openAlertSymbol(QString symbol, std::chrono::milliseconds wait)
{
    dashboard::DashboardRouter &router = m_context.router;
    QPointer<AppRoot> self(this);
    if (!router.myChartAvailable()) {
        // Right after start-up the dashboard may not offer its chart yet, so this waits for the
        // router to say so. It gives up in three cases: the time runs out and there is no value,
        // the first signal carries false, or the root was deleted meanwhile. When the chart is
        // already available the wait is skipped.
        const auto becameReady = co_await qCoro(&router, &dashboard::DashboardRouter::myChartAvailableChanged, wait);
        if (!becameReady || !*becameReady || !self)
            co_return;
    }
    co_await router.openInMyChart(m_navigator, symbol);
}

void AppRoot::installAlertScreenHooks()
{
    // These slots live in the context and can still be called when the root is gone, so each one
    // tests its QPointer and then does nothing. The calling widget is passed on so that the new
    // page opens on that widget's navigator.
    alerts::PriceAlertScreenHooks &hooks = m_context.alertScreens;
    QPointer<AppRoot> self(this);
    hooks.openSymbolAlerts = [self](QWidget *from, const QString &symbol, std::optional<double> referencePrice) {
        if (self)
            self->openPriceAlerts(from, symbol, referencePrice);
    };
    hooks.openAllAlerts = [self](QWidget *from) {
        if (self)
            self->openAllPriceAlerts(from);
    };
    hooks.openAlertSounds = [self](QWidget *from) {
        if (self)
            self->pushOn(from, self->makeAlertSoundsScreen(), QStringLiteral("alert-sounds"));
    };
    hooks.openAlertControls = [self](QWidget *from) {
        if (self)
            self->pushOn(from, self->makeAlertControlsScreen(), QStringLiteral("alert-controls"));
    };
}

void AppRoot::installAlertTickerHooks()
{
    alerts::AlertTickerHooks &hooks = m_context.alertTickerHooks;
    QPointer<AppRoot> self(this);
    hooks.openCoinChart = [self](QWidget *from, const QString &symbol) {
        // Opening the chart is a coroutine while the hook returns nothing, so it runs detached and
        // a failure is reported with this text.
        if (self)
            ui::startDetached(self, self->m_context.router.openInMyChart(from, symbol), "Unable to open the chart: ");
    };
    hooks.openMarketConfirmation = [self](QWidget *from, const QString &pair) {
        if (!self)
            return;
        // The page shows the section's confirmation view: only to a user whose group may see it.
        const QString section = widget_kit::sectionId(widget_kit::section::kMarketConfirmation);
        const QString view = widget_kit::sectionId(widget_kit::view::kConfirmation);
        const dashboard::WidgetAccessPolicy &access = self->m_context.widgetAccess;
        if (!dashboard::isSectionOpenToUser(section, view, self->m_context.session, access)) {
            // The key names what is locked. If the section S itself is allowed, the lock lies on
            // its view V and the key is "S.V"; if the whole section is closed, the key is just
            // "S".
            const QString key = access.widgetAccessAllowsSection(section) ? section + QLatin1Char('.') + view : section;
            ui::startDetached(self, dashboard::showLockedSectionSheet(from, key, widget_kit::sectionTitle(l10n::catalogueOf(from), section),
                                                                      access.lockedGroupName(section)),
                              "Unable to show the locked section: ");
            return;
        }
        // The pair goes in as the page's initial symbol, and the view state stays empty.
        self->openKindPage(from, widget_kit::kind::kMarketConfirmationPage, {}, pair);
    };
    hooks.openUsersAdmin = [self](QWidget *from, const QString &email) {
        // The e-mail is passed as the search entry of the page's view state, not as a symbol.
        if (self)
            self->openKindPage(from, widget_kit::kind::kUsersAdmin, QVariantMap{{QStringLiteral("search"), email}}, std::nullopt);
    };
    hooks.openTable = [self](QWidget *from, const QString &table, const QString &title, const QString &column,
                             const QString &value) {
        if (!self)
            return;
        // These key names are an agreement with the signal tables page, which gets them as an
        // untyped map. Renaming one here compiles without complaint and has to be matched on the
        // page's side.
        const QVariantMap state{{QStringLiteral("table"), table},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("filterColumn"), column},
                                {QStringLiteral("filterValue"), value},
                                {QStringLiteral("embedded"), false}};
        self->openKindPage(from, widget_kit::kind::kSignalTables, state, std::nullopt);
    };
    // The label depends on the calling widget alone, so this hook captures nothing and needs no
    // test for the root.
    hooks.tableLabel = [](QWidget *from, const QString &key, const QString &fallback) {
        return widget_kit::columnLabelOr(from, key, fallback);
    };
}

void AppRoot::installSignalsHooks()
{
    sig::SignalsHooks &hooks = m_context.signalsHooks;
    QPointer<AppRoot> self(this);
    hooks.openPage = [self](QWidget *from, const QString &kind, const QVariant &viewState) {
        // The temporary byte array made by toLatin1 lives until the end of this statement, so the
        // pointer is valid for the whole call. openKindPage must not keep it for later, and it
        // copies the text into strings where it needs it.
        if (self)
            self->openKindPage(from, kind.toLatin1().constData(), viewState, std::nullopt);
    };
    // Unlike openPage, this hands the widget back for the caller to place and pushes nothing. The
    // result is null for a kind the registry cannot create, and the caller has to allow for that.
    hooks.makePage = [self](const QString &kind, const QVariant &viewState, std::function<void()> onBack,
                            std::function<void()> onOpenFullScreen) -> QWidget * {
        if (!self)
            return nullptr;
        widget_kit::HostedWidgetParams params;
        params.viewState = viewState;
        params.onBack = std::move(onBack);
        // The registry's callback carries a view state that the signal screens' callback does not
        // take, so a small adapter drops it. It is set only when the caller gave a callback:
        // wrapping an empty one would look usable to the page and throw when called.
        if (onOpenFullScreen)
            params.onOpenFullScreen = [open = std::move(onOpenFullScreen)](const QVariant &) { open(); };
        widget_kit::HostedWidget *page = self->m_context.widgetKinds.create(kind, params);
        return page ? page->widget() : nullptr;
    };
}

void AppRoot::openKindPage(QWidget *from, const char *kindId, const QVariant &viewState, std::optional<QString> symbol)
{
    widget_kit::HostedWidgetParams params;
    params.viewState = viewState;
    params.initialSymbol = std::move(symbol);
    params.fullScreen = true;
    // The page opens on the navigator around the calling widget, so one opened from a nested
    // navigator stays inside it. With no widget, or one that sits in no navigator, the root's own
    // is used.
    ui::Navigator *navigator = from ? ui::navigatorOf(from) : m_navigator;
    if (!navigator)
        navigator = m_navigator;
    // Back pops the same navigator the page was pushed on. The guarded pointer covers a nested
    // navigator that is deleted before the callback runs.
    QPointer<ui::Navigator> on(navigator);
    params.onBack = [on] {
        if (on)
            on->pop();
    };
    widget_kit::HostedWidget *page = m_context.widgetKinds.create(QString::fromLatin1(kindId), params);
    // If the registry cannot create the kind, nothing is pushed and the user stays on the current
    // page.
    if (page)
        navigator->push(page->widget(), QString::fromLatin1(kindId));
}

QWidget *AppRoot::makeAlertTickerBar(std::function<bool()> dashboardVisible)
{
    AppContext &c = m_context;
    // The setup is filled by position from context members, so its order follows the declaration.
    // The visibility callback is handed on, letting the bar ask about the dashboard whenever it
    // needs to know.
    return new alerts::AlertTickerBar(alerts::AlertTickerSetup{c.session, c.backend, c.activity, c.priceAlerts,
                                                               c.rsiDivergenceAlerts, c.alertSounds, c.refreshJitter,
                                                               c.alertTickerHooks, std::move(dashboardVisible), {}});
}

// For pages that are already built. The choice of navigator has to match the one in openKindPage,
// or pages opened from the same widget could land on different stacks.
void AppRoot::pushOn(QWidget *from, QWidget *page, const QString &name)
{
    ui::Navigator *navigator = from ? ui::navigatorOf(from) : m_navigator;
    if (!navigator)
        navigator = m_navigator;
    navigator->push(page, name);
}

void AppRoot::openPriceAlerts(QWidget *from, const QString &symbol, std::optional<double> referencePrice)
{
    // The coin's RSI divergence card (the registry's kind).
    widget_kit::HostedWidgetParams params;
    params.initialSymbol = symbol;
    widget_kit::HostedWidget *card = m_context.widgetKinds.create(QString::fromLatin1(widget_kit::kind::kRsiDivergenceAlertCard), params);
    QPointer<AppRoot> self(this);
    // The divergence card is optional: if the registry has none, the screen gets null in its
    // place. The callback passes the widget it was called from, so the list of all alerts opens on
    // the navigator that shows this screen.
    auto *screen = new alerts::SymbolPriceAlertsScreen(m_context.priceAlerts, symbol, referencePrice, card ? card->widget() : nullptr,
                                                       [self](QWidget *on) {
                                                           if (self)
                                                               self->openAllPriceAlerts(on);
                                                       });
    pushOn(from, screen, QStringLiteral("price-alerts"));
}

void AppRoot::openAllPriceAlerts(QWidget *from)
{
    pushOn(from, new alerts::AllPriceAlertsScreen(m_context.priceAlerts), QStringLiteral("all-price-alerts"));
}

QWidget *AppRoot::makeAlertSoundsScreen() { return new alerts::AlertSoundSettingsScreen(m_context.alertSounds, m_context.session); }

// Used by the alert hooks and by the systems hub in the settings; each call makes a new screen.
QWidget *AppRoot::makeAlertControlsScreen() { return new alerts::AlertControlsScreen(m_context.session, m_context.backend); }

// ---- Settings and the account pages --------------------------------------------------------------

QWidget *AppRoot::makeSettingsScreen()
{
    AppContext &c = m_context;
    // Filled by position, like the dashboard's services, so the order has to follow the
    // declaration.
    SettingsServices services{c.session,    c.backend,          c.serverRegistry,   c.locale,      c.themeMode,
                              c.textSize,   c.siteSettings,     c.colorPreferences, c.myChartPhone};
    SettingsPages pages;
    // The entries are factories, so a page is built when it is asked for and not together with the
    // settings screen. Although c is a local reference, capturing it by reference binds to the
    // context itself, so these lambdas stay valid after this function returns.
    pages.colorPreferences = [&c] { return new settings::ColorPreferencesPage(&c.colorPreferences); };
    pages.dashboardWidgets = [&c] { return new dashboard::DashboardWidgetsScreen(c.session, c.widgetAccess); };
    pages.users = [&c] { return makeKindPage(c, widget_kit::kind::kUsersAdmin); };
    pages.companies = [this] { return makeCompanyHubScreen(); };
    // Nested one level deeper: the hub is made when this entry is opened, and each administration
    // page when its factory is called within the hub. The inner lambdas capture the context or the
    // root, not the local admin object, which is moved away at the end.
    pages.systems = [this, &c] {
        AdminPageFactories admin;
        admin.apiServers = [&c] {
            return new platform_admin::ApiServersPage({c.session, c.backend, c.serverRegistry});
        };
        admin.appReleases = [&c] { return new platform_admin::AppReleasesPage({c.session, c.backend}); };
        admin.macdPresets = [&c] { return new platform_admin::MacdPresetsAdminPage({c.session, c.backend}); };
        admin.deviceInstallations = [&c] {
            return new platform_admin::DeviceInstallationsPage({c.session, c.backend});
        };
        admin.summaryRankings = [&c] { return new platform_admin::SummaryRankingsPage({c.session, c.backend}); };
        admin.auditTrail = [&c] { return new company::AuditTrailScreen(companyUsersServices(c)); };
        admin.forecastRegistry = [&c] { return new analytics::ForecastRegistryScreen(c.session, c.backend); };
        admin.priceOiThresholds = [&c] { return new analytics::PriceOiThresholdsScreen(c.session, c.backend); };
        return new SystemsHub(c.session, [this] { return makeAlertControlsScreen(); }, std::move(admin));
    };
    pages.announcements = [&c] { return new company::AnnouncementsScreen({c.session, c.backend}); };
    pages.profiles = [this] { return makeProfileHubScreen(); };
    pages.authenticatorApp = [this] {
        return new auth::AuthenticatorAppScreen(twoFactorServices(), [this](QWidget *page, QString name) {
            return m_navigator->push(page, name);
        });
    };
    pages.activeDevices = [&c] { return new auth::ActiveDevicesScreen(c.session, c.backend); };
    pages.myCoins = [this] { return makeMyCoinsPage(); };
    pages.telegramSubscription = [&c]() -> QWidget * { return makeKindPage(c, widget_kit::kind::kTelegramSubscription); };
    pages.contactUs = [&c] { return new ContactUsScreen(c.session, c.backend, c.siteSettings); };
    return new SettingsScreen(services, std::move(pages));
}

// Serves the dashboard's hook and the settings entry alike, with a new screen for each call.
QWidget *AppRoot::makeProfileHubScreen() { return new ProfileHubScreen(m_context); }

QWidget *AppRoot::makeCompanyHubScreen() { return new CompanyHubScreen(m_context, companyHubPages(m_context)); }

} // namespace shell
