#pragma once
// One analysis widget on a page of its own. The page keeps its own refresh tick (it starts at the
// dashboard's tick of that widget and never changes it); Refresh raises it by one, once per
// completed refresh. The widget is built once: later ticks reach it through setHostParams, with
// the view state it reported last, so its filters, hover, open tab and scroll stay. Landscape (wider than tall): the content fills the page under round overlay
// buttons (back and Refresh at the top left, Exit full screen at the top right); portrait: an app
// bar with the title, Refresh and Exit full screen. Escape, back and exit close the page. The
// desktop never asks for immersive mode.
#include "ui/future.h"
#include "ui/navigator.h"
#include "ui/screen.h"

#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ui {
class BusyRing;
class StickyHeaderScope;
}

namespace widget_kit {
class HostedWidget;
class WidgetKinds;
struct HostedWidgetParams;
} // namespace widget_kit

namespace dashboard {

class DashboardPageState;
enum class Tick;

// The dashboard tick a full-screen page starts from; 0 for Market Forecast and other ids.
int fullScreenStartTick(const DashboardPageState &state, const QString &id);
// Daily report, Trends Info and the open trades have no full-screen page.
bool hasFullScreenPage(const QString &id);
// The widget's values on the page: the tick, the full-screen flag, the selections, the view
// state (or the widget's default) and the actions that close the page before they change the
// dashboard. `closePage` closes the page.
widget_kit::HostedWidgetParams fullScreenParams(DashboardPageState &state, const QString &id, int tick, const QVariant &viewState,
                                    std::function<void()> closePage);
// The default view states the page starts from when the card hands none.
QVariant defaultFullScreenViewState(const QString &id);

class WidgetFullScreenPage : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kExit[] = "dashboard-fullscreen-exit";
    static constexpr char kBack[] = "dashboard-fullscreen-back";
    static constexpr char kRefresh[] = "dashboard-fullscreen-refresh";
    static constexpr char kBusy[] = "dashboard-fullscreen-busy";
    static constexpr char kTitle[] = "dashboard-fullscreen-title";
    static constexpr char kAppBar[] = "dashboard-fullscreen-app-bar";
    static constexpr char kContent[] = "dashboard-fullscreen-content";
    static constexpr char kContentArea[] = "dashboard-fullscreen-content-area";

    // The widget's values for a tick and the view state it reported last (invalid: none yet);
    // nothing once the dashboard behind the page is gone.
    using ParamsFor =
        std::function<std::optional<widget_kit::HostedWidgetParams>(WidgetFullScreenPage *page, int refreshTick, const QVariant &viewState)>;
    // Builds the widget from its first values; null when there is none.
    using Factory = std::function<widget_kit::HostedWidget *(const widget_kit::HostedWidgetParams &params)>;

    WidgetFullScreenPage(QString title, int initialRefreshTick, QVariant viewState, ParamsFor paramsFor, Factory factory,
                         QWidget *parent = nullptr);

    int refreshTick() const { return m_tick; }
    // The view state the widget reported last (or the one the page opened with).
    QVariant viewState() const { return m_viewState; }
    widget_kit::HostedWidget *hostedWidget() const;
    bool busy() const { return m_busy; }
    bool isLandscape() const { return m_landscape; }
    QWidget *content() const { return m_content; }
    // The scope the section's sticky headers look up; it names an area in landscape only.
    ui::StickyHeaderScope *stickyHeaderScope() const { return m_scope; }
    // Never true on the desktop.
    bool immersive() const { return false; }

    // Refresh: nothing while busy; busy for one turn, then the tick goes up by one.
    void refreshFullScreenWidget();
    // Closes the page when it is its navigator's current route.
    void exitFullScreen();

Q_SIGNALS:
    void exitRequested();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void retranslate() override;
    void restyle() override;

private:
    std::optional<widget_kit::HostedWidgetParams> currentParams();
    void buildContent();
    // Hands the widget the values of the current tick; builds it when there is none yet.
    void handHostParams();
    void applyOrientation();
    void applyBusy();

    QString m_title;
    int m_tick;
    QVariant m_viewState;
    ParamsFor m_paramsFor;
    Factory m_factory;
    widget_kit::HostedWidget *m_hosted = nullptr;
    QPointer<QWidget> m_hostedView;
    bool m_busy = false;
    bool m_landscape = true;
    bool m_orientationKnown = false;
    QWidget *m_appBar;
    QLabel *m_titleLabel;
    QWidget *m_card;
    QVBoxLayout *m_cardLayout;
    QWidget *m_content = nullptr;
    ui::StickyHeaderScope *m_scope = nullptr;
    QWidget *m_overlayLeft;
    QToolButton *m_back;
    QToolButton *m_refresh;
    ui::BusyRing *m_busyRing;
    QToolButton *m_exit;
};

// Opens a widget's full-screen page on the navigator of `from` (the registry builds the widget);
// completes when the page is closed. Nothing for ids without a page, nor for a widget the user
// may not see (DashboardPageState::mayShowWidget); the page closes itself when a change of the
// state or the rules leaves its widget no longer to be shown.
ui::Future<ui::RouteResult> openWidgetFullScreen(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, QWidget *from,
                                                 const QString &id, const QVariant &viewState = {});

} // namespace dashboard
