#pragma once
// The scrolling page of the dashboard's open section: padded 12 px from 600 px (else 6), always
// scrollable, each section keeping its own scroll position (under "dashboard-<id>"), and
// refreshable by F5, by the refresh action, or by pulling past the top with the wheel or a drag,
// with the pull indicator showing while the refresh runs. It shows the open detail page, the
// Market Brief or the account page through its hooks, and the section's workspace otherwise.
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QScrollArea;
class QVBoxLayout;

namespace ui { class BusyRing; }

namespace widget_kit {
class WidgetKinds;
} // namespace widget_kit

namespace dashboard {

struct DashboardDetailPage;
class DashboardPageState;
class SectionWorkspace;
struct SectionWorkspaceHooks;

struct SectionPageHooks {
    // Runs the dashboard's refresh (the page shows the indicator until it ends).
    std::function<QCoro::Task<void>()> refresh;
    // The Market Brief and the account page belong to the frame, built under `parent` (the page
    // they show in, so they are styled once, for the window they are in); absent: an empty page.
    std::function<QWidget *(QWidget *parent)> buildOverview;
    std::function<QWidget *(QWidget *parent)> buildAccount;
    // Opens a widget full screen, with the view state its card holds.
    std::function<void(const QString &id, const QVariant &viewState)> openFullScreen;
    // Opens the detail page on a page of its own.
    std::function<void(QWidget *page)> openDetailFullScreen;
};

// Pull distance (px of wheel or drag past the top) that starts a refresh.
inline constexpr int kPullToRefreshDistance = 80;

class SectionPage : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScrollPrefix[] = "dashboard-";
    static constexpr char kRefreshIndicator[] = "dashboard-refresh-indicator";
    static constexpr char kDetailBack[] = "dashboard-detail-back";
    static constexpr char kDetailFullScreen[] = "dashboard-detail-full-screen";
    static constexpr char kDetailCard[] = "dashboard-detail-card";
    // The open detail page's card is as tall as the body (never below this on a wide window).
    static constexpr int kDetailCardMinimum = 630;

    SectionPage(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, SectionPageHooks hooks, QWidget *parent = nullptr);
    ~SectionPage() override;

    QScrollArea *scrollArea() const { return m_scroll; }
    // The refresh action (F5); the frame may place it in its bar.
    QAction *refreshAction() const { return m_refreshAction; }
    SectionWorkspace *workspace() const { return m_workspace; }
    QWidget *content() const { return m_content; }
    int padding() const;
    int availableHeight() const;
    bool refreshing() const { return m_refreshing; }
    // The pull gathered so far (0 when none).
    int pullDistance() const { return m_pull; }

    // Starts the refresh unless one runs.
    void startRefresh();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private:
    void sync();
    void rebuild();
    void applyGeometry();
    void pullBy(int delta);
    void endPull();
    QWidget *buildDetailCard(const std::shared_ptr<const DashboardDetailPage> &page, QWidget *parent);
    int detailCardHeight() const;
    QCoro::Task<void> runRefresh();

    DashboardPageState &m_state;
    const widget_kit::WidgetKinds &m_kinds;
    SectionPageHooks m_hooks;
    QScrollArea *m_scroll;
    QWidget *m_host;
    QVBoxLayout *m_hostLayout;
    QWidget *m_content = nullptr;
    SectionWorkspace *m_workspace = nullptr;
    QWidget *m_detailCard = nullptr;
    QAction *m_refreshAction;
    ui::BusyRing *m_indicator;
    QString m_shownSection;
    std::shared_ptr<const DashboardDetailPage> m_shownDetail;
    bool m_built = false;
    QHash<QString, int> m_scrollMemory;
    bool m_refreshing = false;
    int m_pull = 0;
    bool m_dragging = false;
    int m_dragY = 0;
};

} // namespace dashboard
