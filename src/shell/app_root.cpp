#include "shell/app_root.h"

#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "api/api_client.h"
#include "auth/session_state.h"
#include "auth/sign_in_screen.h"
#include "dashboard/dashboard_router.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "shell/app_activity_state.h"
#include "shell/app_theme.h"
#include "shell/company_site_settings.h"
#include "shell/display_settings.h"
#include "shell/locale_controller.h"
#include "shell/notification_payload.h"
#include "ui/after_frame.h"
#include "ui/future.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/scope.h"
#include "ui/theme.h"

#include "market_data/shared_ticker_store.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

AppRoot::AppRoot(auth::SessionState &session, LocaleController &locale, ThemeModeSetting &themeMode,
                 TextSizeSetting &textSize, QWidget *parent)
    : QWidget(parent), m_session(session), m_locale(locale), m_themeMode(themeMode), m_textSize(textSize)
{
    setObjectName(QStringLiteral("app-root"));
    ui::provide(this, &session);
    ui::provide(this, &locale);
    ui::provide(this, &themeMode);
    ui::provide(this, &textSize);
    ui::provideGlobally(&session);
    ui::provideGlobally(&locale);
    ui::provideGlobally(&themeMode);
    ui::provideGlobally(&textSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new ui::Navigator(this);
    m_navigator->setObjectName(QStringLiteral("app-navigator"));
    layout->addWidget(m_navigator);
    ui::appNavigatorKey().set(m_navigator);
    m_messenger = new ui::Messenger(this);
    ui::appMessengerKey().set(m_messenger);

    applyAppThemes();

    auto &alertsEngine = alerts::PriceAlertMonitor::instance();
    alertsEngine.onTriggered = [](qint64, double, double) {};
    alerts::RsiDivergenceMonitor::instance().onTriggered = [](const json::Object &) {};

    connect(&NotificationTaps::instance(), &ui::Notifier::changed, this, &AppRoot::onNotificationTap);
    for (ui::Notifier *source : std::initializer_list<ui::Notifier *>{&CompanySiteSettings::instance(), &locale,
                                                                      &themeMode, &textSize, &session})
        connect(source, &ui::Notifier::changed, this, &AppRoot::rebuild);

    if (platform::hasWindowManager()) {
        auto &wm = platform::windowManager();
        connect(&wm, &platform::WindowManager::focused, this, [] { AppActivityState::instance().setAppForeground(true); });
        connect(&wm, &platform::WindowManager::restored, this, [] {
            AppActivityState::instance().setAppForeground(true);
            market::SharedTickerStore::instance().setAppInBackground(false);
        });
        connect(&wm, &platform::WindowManager::blurred, this, [] { AppActivityState::instance().setAppForeground(false); });
        connect(&wm, &platform::WindowManager::minimized, this, [] {
            AppActivityState::instance().setAppForeground(false);
            // A minimised window is hidden: the live ticker stream closes until it returns.
            market::SharedTickerStore::instance().setAppInBackground(true);
        });
        connect(&wm, &platform::WindowManager::closeRequested, this, [this] { onWindowClose(); });
    }
    rebuild();
}

AppRoot::~AppRoot()
{
    api::setServerTroubleHook({});
    if (m_window)
        m_window->removeEventFilter(this);
}

void AppRoot::setSystemScaledFontPx(double px)
{
    m_systemFontPx = px;
    applyTextScale();
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        applyTextScale();
    return QWidget::eventFilter(watched, event);
}

void AppRoot::applyTextScale()
{
    const QSize size = window() ? window()->size() : this->size();
    ui::theme().setTextScale(effectiveTextScale(m_textSize.size(), size, m_systemFontPx));
}

void AppRoot::rebuild()
{
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    const std::optional<QString> token = m_session.hasToken() ? m_session.accessToken : std::nullopt;
    if (token != alerts::PriceAlertMonitor::instance().token())
        ui::afterFrame(this, [this, token] { onSessionTokenChangedForAlerts(token); });
    if (!token) {
        m_lastSeenToken.reset();
    } else if (token != m_lastSeenToken) {
        m_lastSeenToken = token;
        ui::afterFrame(this, [this] {
            if (onSignedIn)
                onSignedIn();
        });
    }

    const auto name = CompanySiteSettings::instance().siteSetting(QStringLiteral("company_name"));
    window()->setWindowTitle(name.value_or(QString::fromLatin1(kProductName)));
    ui::theme().setMode(m_themeMode.mode());
    l10n::CurrentCatalogue::instance().setLocale(m_locale.currentLanguageTag());
    applyTextScale();
    showHomeFor(token.has_value());
}

void AppRoot::showHomeFor(bool signedIn)
{
    if (m_homeSignedIn == signedIn)
        return;
    m_homeSignedIn = signedIn;
    QWidget *page = signedIn ? static_cast<QWidget *>(new dashboard::SignedInHome) : new auth::SignInScreen;
    if (!m_homeSlot) {
        // The first route holds the home; it is swapped while it is still the first route.
        m_homeSlot = new QWidget;
        m_homeSlot->setObjectName(QStringLiteral("app-home"));
        auto *layout = new QVBoxLayout(m_homeSlot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        m_navigator->push(m_homeSlot, QStringLiteral("/"));
        return;
    }
    QLayout *layout = m_homeSlot->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    layout->addWidget(page);
}

void AppRoot::onSessionTokenChangedForAlerts(const std::optional<QString> &token)
{
    if (!token) {
        alerts::PriceAlertMonitor::instance().stopPriceAlertMonitor();
        alerts::RsiDivergenceMonitor::instance().stopRsiDivergenceMonitor();
        return;
    }
    alerts::PriceAlertMonitor::instance().startPriceAlertMonitor(*token);
    alerts::RsiDivergenceMonitor::instance().startRsiDivergenceMonitor(*token);
}

QCoro::Task<void> AppRoot::onWindowClose()
{
    if (m_closing || !platform::hasWindowManager())
        co_return;
    QPointer<AppRoot> self(this);
    platform::WindowManager &wm = platform::windowManager();
    try {
        if (!wm.isPreventClose())
            co_return;
        m_closing = true;
        // The session close runs on its own; the window waits for it at most kCloseWait.
        ui::Completer<bool> done;
        [](auth::SessionState *session, ui::Completer<bool> done) -> QCoro::Task<void> {
            try {
                co_await api::endSessionOnAppExit(*session);
            } catch (const std::exception &e) {
                qDebug().noquote() << "Session close at exit failed: " + QString::fromUtf8(e.what());
            }
            done.complete(true);
        }(&m_session, done);
        QTimer::singleShot(kCloseWait, [done]() mutable { done.complete(false); });
        auto finished = done.future();
        co_await finished;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Window close failed: " + QString::fromUtf8(e.what());
    }
    wm.destroy();
    if (self)
        self->m_closing = false;
}

void AppRoot::onNotificationTap()
{
    ui::Navigator *navigator = ui::appNavigatorKey().get();
    if (!navigator || !m_session.hasToken())
        return;
    navigator->popUntilFirst();
    auto &taps = NotificationTaps::instance();
    const auto symbol = parseNotificationPayload(taps.pendingNotificationPayload);
    taps.pendingNotificationPayload.reset();
    if (symbol)
        openAlertSymbol(*symbol);
}

QCoro::Task<void> AppRoot::openAlertSymbol(QString symbol, std::chrono::milliseconds wait)
{
    auto &router = dashboard::DashboardRouter::instance();
    if (!router.ready()) {
        ui::Completer<bool> ready;
        QObject guard;
        connect(&router, &ui::Notifier::changed, &guard, [&router, ready]() mutable {
            if (router.ready())
                ready.complete(true);
        });
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &guard, [ready]() mutable { ready.complete(false); });
        timer.start(wait);
        auto readyFuture = ready.future();
        const bool becameReady = co_await readyFuture;
        if (!becameReady)
            co_return;
    }
    ui::Navigator *navigator = ui::appNavigatorKey().get();
    if (navigator)
        co_await router.openInMyChart(navigator, symbol);
}

} // namespace shell
