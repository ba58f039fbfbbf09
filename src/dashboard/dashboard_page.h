#pragma once
// The signed-in dashboard: the app bar (greeting that refreshes, workspace switcher, search, and
// the announcement toggle on compact windows or Contact Us, Settings and Logout on wide ones),
// the announcement bar with the alert ticker, the side navigation (wide body) or the section
// switcher and bottom bar (compact), the open section's body and "Back to top". A view over its
// own DashboardPageState, which it starts when first shown and disposes with itself.
#include "dashboard/app_search_index.h"
#include "dashboard/dashboard_navigation.h"
#include "dashboard/dashboard_page_state.h"
#include "dashboard/overview_page.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace settings { class CompanySiteSettings; }

namespace widget_kit {
class WidgetKinds;
} // namespace widget_kit

namespace dashboard {

class SectionPage;
class SideNavigation;

// What the composition root supplies: the pieces of other features and the pages the frame opens.
// Every maker may be empty (the frame then leaves that piece out or opens nothing).
struct DashboardPageHooks {
    // The alert ticker for the announcement bar; it asks `visible` before its refreshes.
    std::function<QWidget *(std::function<bool()> visible)> makeTickerBar;
    std::function<QWidget *()> makeSettingsScreen;
    std::function<QWidget *()> makeProfileHub;
    std::function<QWidget *()> makeContactUs;
    std::function<QWidget *()> makeTelegramSubscription;
    std::function<QWidget *()> makeMyCoins;
    std::function<QWidget *()> makeColourPreferences;
    std::function<QWidget *()> makeWidgetSettings;
    std::function<QWidget *(AppSearchSetup setup)> makeAppSearch;
    std::function<void(QWidget *from)> openAllAlerts;
    std::function<void(QWidget *from, const QString &symbol)> openSymbolAlerts;
    // The Recent Alerts page, showing the last `minutes`.
    std::function<void(QWidget *from, int minutes)> openRecentAlerts;
    // The user agreement check after the start load, over `home`, with whether the first-login
    // tips are due.
    std::function<QCoro::Task<void>(QWidget *home, bool firstLoginTips)> checkAgreementRequired;
};

struct DashboardPageSetup {
    DashboardServices services;
    widget_kit::WidgetKinds &widgetKinds;
    DashboardPageHooks hooks;
    bool showFirstLoginTips = false;
    std::optional<QString> supportEmail;
    // Tests: the state's timers and the window width the frame reads.
    timing::TimerFactory timers;
    DashboardHooks stateHooks;
    // The Market Brief's candles (one cache with the chart) and its price alerts; without the
    // candles the overview shows the Market Brief's registry widget alone.
    api::PriceCandlesApi *priceCandles = nullptr;
    BriefAlertFeed briefAlerts;
};

class DashboardPage : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kPage[] = "dashboard-page";
    static constexpr char kAppBar[] = "dashboard-app-bar";
    static constexpr char kTitle[] = "dashboard-title";
    static constexpr char kSearch[] = "app_search_button";
    static constexpr char kAnnouncementsToggle[] = "mobile_announcements_toggle";
    static constexpr char kWorkspaceSelector[] = "workspace_selector";
    static constexpr char kWorkspaceItemPrefix[] = "workspace-item:";
    static constexpr char kContactUs[] = "dashboard-contact-us";
    static constexpr char kSettings[] = "dashboard-settings";
    static constexpr char kLogout[] = "dashboard-logout";
    static constexpr char kAnnouncementBar[] = "dashboard-announcement-bar";
    static constexpr char kHideAnnouncements[] = "dashboard-hide-announcements";
    static constexpr char kShowAnnouncements[] = "dashboard-show-announcements";
    static constexpr char kBody[] = "dashboard-body";
    static constexpr char kSectionBodyPrefix[] = "dashboard-section:";
    static constexpr char kSectionSwitcher[] = "dashboard-section-switcher";
    static constexpr char kSwitcherRow[] = "dashboard-section-switcher-row";
    static constexpr char kBottomNavigation[] = "dashboard-bottom-navigation";
    static constexpr char kBottomItemPrefix[] = "dashboard-bottom-item:";
    static constexpr char kBackToTop[] = "dashboard-back-to-top";

    static constexpr int kCompactAppBarHeight = 48;
    static constexpr int kBottomBarHeight = 60;
    static constexpr int kSwitcherHeight = 44;
    static constexpr int kCompactSearchIcon = 22;
    static constexpr int kAnnouncementIcon = 20;
    static constexpr int kBottomIcon = 20;
    // The body shows "Back to top" once it is scrolled down this far.
    static constexpr int kBackToTopOffset = 600;
    static constexpr std::chrono::milliseconds kBackToTopScroll{380};
    static constexpr std::chrono::milliseconds kAnnouncementAnimation{200};

    explicit DashboardPage(DashboardPageSetup setup, QWidget *parent = nullptr);
    ~DashboardPage() override;

    DashboardPageState &state() const { return *m_state; }
    bool compact() const { return m_compact; }
    // Whether the body shows the side navigation (its own width is at least 700 px).
    bool sideNavigationShown() const { return m_bodyWide; }
    SideNavigation *sideNavigation() const { return m_sideNavigation; }
    // The open section's content: the overview or account body, else the section's workspace.
    QWidget *sectionBody() const;
    SectionPage *sectionPage() const { return m_sectionPage; }
    QScrollArea *bodyScroll() const { return m_bodyScroll; }
    bool showFirstLoginTips() const { return m_showFirstLoginTips; }
    const std::optional<QString> &supportEmail() const { return m_supportEmail; }
    // The dashboard counts as hidden while another route covers it or the window is minimised.
    bool dashboardHidden() const;

    // The actions of the frame (also reached through the keys above).
    QString titleText() const;
    QCoro::Task<void> openAppSearch();
    QCoro::Task<void> logOutFromDashboard();
    QCoro::Task<void> openSettingsFromDashboard();
    QCoro::Task<void> openMyCoinsFromMenu();
    QCoro::Task<void> switchWorkspace(qint64 tenantId);
    QCoro::Task<void> onBottomNavigationSelected(int index);
    void scrollDashboardToTop();
    void closeDetailPage();
    // The sections of the bottom bar's destinations, in order.
    QList<QStringList> navigationGroups() const;
    int bottomNavigationIndex() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    void rebuild();
    void rebuildAppBar();
    QStringList appBarShape() const;
    void rebuildAnnouncementBar();
    void rebuildSwitcher();
    void rebuildBottomNavigation();
    void applyBodyWidth();
    void placeBackToTop();
    void syncMyChartLink();
    void followWorkspace();
    // The bodies of the overview and the account page; the section page makes the workspaces.
    QWidget *createSectionBody(const QString &section, QWidget *parent);
    void openRecentAlerts(int minutes);
    QWidget *dashboardRoute() const;
    int windowWidth() const;
    void pushPage(QWidget *page, const QString &name);
    QCoro::Task<void> pushAndWait(QWidget *page, QString name);
    void selectFromNavigation(const QString &section);
    NavigationContext navigationContext() const;

    DashboardServices m_services;
    widget_kit::WidgetKinds &m_widgetKinds;
    DashboardPageHooks m_hooks;
    bool m_showFirstLoginTips;
    std::optional<QString> m_supportEmail;
    DashboardPageState *m_state;
    bool m_compact = false;
    bool m_layoutKnown = false;
    bool m_bodyWide = true;
    QString m_workspaceKey;
    // What each rebuilt row of the frame shows: its buttons are made again only when it changes
    // (the home rebuilds on every change of its state or the session, and a button replaced
    // between a press and its release would lose the click). Forgotten on a language or theme change.
    struct Shape {
        QString value;
        bool known = false;
        // Whether `parts` differ from what is shown (and keeps them).
        bool update(const QStringList &parts);
    };
    struct Shapes {
        Shape appBar;
        Shape announcementBar;
        Shape switcher;
        Shape bottomNavigation;
    } m_shapes;

    QWidget *m_appBar;
    QHBoxLayout *m_appBarLayout;
    QWidget *m_announcementBar;
    QHBoxLayout *m_announcementLayout;
    QPointer<QWidget> m_ticker;
    SideNavigation *m_sideNavigation;
    QWidget *m_sideDivider;
    QWidget *m_switcherRow;
    QHBoxLayout *m_switcherLayout;
    SectionPage *m_sectionPage;
    QScrollArea *m_bodyScroll;
    QPointer<QWidget> m_sectionBody;
    api::PriceCandlesApi *m_priceCandles;
    BriefAlertFeed m_briefAlerts;
    std::unique_ptr<OverviewActions> m_overviewActions;
    QWidget *m_bottomNavigation;
    QHBoxLayout *m_bottomLayout;
    QToolButton *m_backToTop;
    QVariantAnimation *m_scrollAnimation;
    QPointer<QWidget> m_search;
};

} // namespace dashboard
