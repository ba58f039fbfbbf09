#pragma once
// Scanner Intelligence as the dashboard hosts it, on a card and on a full-screen page: on the card
// a header row (title and description, guide, legend where the section has one, full screen and
// refresh, which is disabled with its ring during a foreground load, and the actions menu of the
// exports and alert rules outside the breakout feed), then the page column over an opaque surface
// (the capture boundary of an image export, whose caption then stands in for the tabs and filter
// bar): the data-age line and the body of the
// current section (a spinner while no reply of the section's view is held, the backend's building
// notice, or the section). The first show loads; a new refresh tick loads again.
#include "signals/intelligence/scanner_intelligence_services.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "widget_kit/hosted_frame.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings {
class BullBearSummaryView;
class CardLayoutStore;
class CardLayoutToggle;
class LegendToggleButton;
class WidgetGuideButton;
}
namespace ui { class BusyRing; class PaintedText; struct MenuItem; }

namespace widget_kit { class HostedFrame; struct HostHandOver; }

namespace sig {

class ScannerDataAgeView;
class ScannerFilterBar;
class ScannerFunnelView;
class RotationMapView;
class ScannerConfluenceView;
class ScannerLegendView;
class ScannerOutcomesView;
class BreakoutFeedWidget;
struct BreakoutFeedView;
class ScannerReplayView;
class ScannerImageCaption;

class ScannerIntelligencePage : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kPage[] = "scanner-intelligence";
    static constexpr char kGuideId[] = "scanner-intelligence";
    static constexpr char kTitle[] = "scanner-intelligence-title";
    static constexpr char kDescription[] = "scanner-intelligence-description";
    static constexpr char kFullScreen[] = "scanner-intelligence-full-screen";
    static constexpr char kRefresh[] = "scanner-intelligence-refresh";
    static constexpr char kRefreshRing[] = "scanner-intelligence-refresh-ring";
    static constexpr char kLegendToggle[] = "scanner-intelligence-legend-toggle";
    static constexpr char kCapture[] = "scanner-intelligence-capture";
    static constexpr char kBody[] = "scanner-intelligence-body";
    static constexpr char kSpinner[] = "scanner-intelligence-spinner";
    static constexpr char kBuilding[] = "scanner-intelligence-building";
    static constexpr char kNotAvailable[] = "scanner-intelligence-not-available";
    static constexpr char kEmpty[] = "scanner-intelligence-empty";
    static constexpr char kNoData[] = "scanner-intelligence-no-data";
    static constexpr char kCardLayoutToggle[] = "scanner-intelligence-card-layout";
    static constexpr char kActions[] = "scanner-intelligence-actions";
    static constexpr char kActionCsv[] = "csv";
    static constexpr char kActionImage[] = "image";
    static constexpr char kActionAlerts[] = "alerts";

    ScannerIntelligencePage(ScannerIntelligenceServices services, const widget_kit::HostedWidgetParams &params,
                            QWidget *parent = nullptr);
    ~ScannerIntelligencePage() override;

    // The host's new values, without a refresh of its own.
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    ScannerIntelligenceState &state() { return *m_state; }
    ScannerReplayView *replayView() const { return m_replay; }
    // The widget the body shows now.
    QWidget *currentBody() const;
    ScannerFilterBar *filterBar() const { return m_filterBar; }
    ScannerLegendView *legend() const { return m_sectionLegend; }
    // The breakout feed, once its section was opened.
    BreakoutFeedWidget *breakoutFeed() const { return m_breakoutFeed; }
    // Whether the header offers the legend toggle: a section with a legend, and the breakout feed.
    bool showsLegendToggle() const;
    // The actions menu's choice ("csv", "image", "alerts"; anything else does nothing), started
    // detached.
    void onActionsMenu(const QString &value);
    ScannerImageCaption *imageCaption() const { return m_caption; }

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    ScannerIntelligenceState::Host host() const;
    void buildHeader(QVBoxLayout *root);
    void refreshHeader();
    void refreshBody();
    void startLoad();
    void refreshLegend();
    settings::CardLayoutStore &cardLayouts();
    BreakoutFeedView breakoutFeedView();
    void refreshBreakoutFeed();
    void openActionsMenu();
    QCoro::Task<void> chooseAction(QList<ui::MenuItem> items);

    ScannerIntelligenceServices m_services;
    QVariant m_viewState;
    std::unique_ptr<ScannerIntelligenceState> m_state;

    ui::PaintedText *m_title = nullptr;
    ui::PaintedText *m_description = nullptr;
    settings::WidgetGuideButton *m_guide = nullptr;
    settings::LegendToggleButton *m_legend = nullptr;
    QToolButton *m_fullScreen = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_actions = nullptr;
    ScannerImageCaption *m_caption = nullptr;
    ui::BusyRing *m_refreshRing = nullptr;
    QWidget *m_capture = nullptr;
    ScannerFilterBar *m_filterBar = nullptr;
    ScannerDataAgeView *m_dataAge = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_building = nullptr;
    QLabel *m_notAvailable = nullptr;
    QWidget *m_empty = nullptr;
    settings::BullBearSummaryView *m_summary = nullptr;
    ScannerFunnelView *m_funnel = nullptr;
    QWidget *m_funnelScroll = nullptr;
    QLabel *m_noData = nullptr;
    RotationMapView *m_rotation = nullptr;
    ScannerConfluenceView *m_confluence = nullptr;
    ScannerOutcomesView *m_outcomes = nullptr;
    BreakoutFeedWidget *m_breakoutFeed = nullptr;
    ScannerReplayView *m_replay = nullptr;
    QWidget *m_outcomesScroll = nullptr;
    ScannerLegendView *m_sectionLegend = nullptr;
    bool m_hasLegend = false;
    QWidget *m_cardLayoutHolder = nullptr;
    settings::CardLayoutToggle *m_cardLayoutToggle = nullptr;
    std::unique_ptr<settings::CardLayoutStore> m_ownLayouts;
    QString m_summaryKey;
};

} // namespace sig
