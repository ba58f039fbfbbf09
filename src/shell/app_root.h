#pragma once
// The root of the application: applies theme, language, text scale and title, shows the sign-in
// screen or the signed-in home, follows the session and the window. It is the one owner of the
// routes: the home route is replaced when the session's token comes or goes.
#include "auth/sign_in_types.h"
#include "widget_kit/alert_symbol_watcher.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class Messenger;
class Navigator;
}

namespace auth { struct TwoFactorServices; }
namespace dashboard { struct DashboardPageArgs; }

namespace shell {

class AppContext;
class ServerTroubleReaction;

class AppRoot : public QWidget {
    Q_OBJECT
public:
    static constexpr char kRoot[] = "app-root";
    static constexpr char kNavigator[] = "app-navigator";
    // The names of the home routes.
    static constexpr char kSignInRoute[] = "sign-in";
    static constexpr char kHomeRoute[] = "home";
    static constexpr char kChartRoute[] = "price-chart";

    static constexpr std::chrono::milliseconds kCloseWait{250};
    static constexpr std::chrono::milliseconds kDashboardWait{20000};

    AppRoot(AppContext &context, QWidget *parent = nullptr);
    ~AppRoot() override;

    AppContext &context() const { return m_context; }
    ui::Navigator *navigator() const { return m_navigator; }
    ui::Messenger *messenger() const { return m_messenger; }
    bool closing() const { return m_closing; }
    // Reacts to the server trouble that backend calls report while the root exists.
    ServerTroubleReaction &serverTrouble() const { return *m_serverTrouble; }

    // Runs once after the frame of every new sign-in (and at start for a restored session).
    std::function<void()> onSignedIn;
    // What the system's text scaler makes of a 14 px font (14: it does not scale).
    void setSystemScaledFontPx(double px);

    QCoro::Task<void> onWindowClose();
    void onNotificationTap();
    QCoro::Task<void> openAlertSymbol(QString symbol, std::chrono::milliseconds wait = kDashboardWait);

    // The alert screens, on the navigator that holds `from` (the profile and settings hubs place
    // the two pages behind their rows; other features reach them through the context's hooks).
    void openPriceAlerts(QWidget *from, const QString &symbol, std::optional<double> referencePrice = std::nullopt);
    void openAllPriceAlerts(QWidget *from);
    QWidget *makeAlertSoundsScreen();
    QWidget *makeAlertControlsScreen();
    // The alert ticker bar for the dashboard's top bar; `dashboardVisible` tells whether the
    // dashboard is shown (absent: always).
    QWidget *makeAlertTickerBar(std::function<bool()> dashboardVisible = {});
    // The settings hub, with the pages behind its rows.
    QWidget *makeSettingsScreen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followWindow();
    void applyTitle();
    void applyTheme();
    void applyLanguage();
    void applyTextScale();
    void onTokenChanged();
    void showHome();
    QWidget *makeSignInScreen();
    auth::TwoFactorServices twoFactorServices();
    QWidget *makeSignedInHome();
    // The dashboard of the signed-in home, with the pages and pieces its frame opens.
    QWidget *makeDashboardPage(const dashboard::DashboardPageArgs &args);
    // The My Coins page of the widget-kinds registry.
    QWidget *makeMyCoinsPage();
    // After the dashboard's start load: the due agreement and the first-login tips over `home`.
    QCoro::Task<void> checkAgreementOnDashboard(QWidget *home, bool firstLoginTips, std::optional<QString> supportEmail);
    // The price chart: the home's "Va Zerud" card, or the full-screen page its header opens.
    // The chart page; `onLoadingChanged` hears when its loads start and end.
    QWidget *makeChartScreen(bool workspace, std::function<void(bool loading)> onLoadingChanged = {});
    void openChartFullScreen();
    void showSessionExpired();
    void showWorkspaceAccessLost(const QString &companyName);
    void followTokenWithAlerts(const std::optional<QString> &token);
    void installAlertScreenHooks();
    void installAlertTickerHooks();
    void installSignalsHooks();
    // A page of the widget-kinds registry (a placeholder until its widget is registered).
    void openKindPage(QWidget *from, const char *kindId, const QVariant &viewState, std::optional<QString> symbol);
    void pushOn(QWidget *from, QWidget *page, const QString &name);
    // The account pages that the settings hub and the home's account menu open.
    QWidget *makeProfileHubScreen();
    QWidget *makeCompanyHubScreen();

    AppContext &m_context;
    ui::Navigator *m_navigator;
    ui::Messenger *m_messenger;
    QString m_unreadableAlertToldFor;  // the session told that an alert could not be read
    ServerTroubleReaction *m_serverTrouble;
    std::optional<bool> m_homeSignedIn;
    std::optional<QString> m_lastSeenToken;
    std::optional<auth::SignInHints> m_pendingHints;
    QPointer<QWidget> m_window;
    // The price alert engine as the Market Brief's watch target.
    std::unique_ptr<widget_kit::AlertWatchTarget> m_briefWatch;
    double m_systemFontPx = 14.0;
    bool m_closing = false;
};

} // namespace shell
