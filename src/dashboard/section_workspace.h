#pragma once
// The workspace of one dashboard section: its view tabs (thinned by an enforced access policy),
// and the card that frames its widget (a title row with the guide, legend, full-screen and
// refresh controls, or a plain body card). The widgets come from the widget-kinds registry with
// their refresh ticks, callbacks and heights. A change of the state updates the hosted widget in
// place; a changed element key (a new generation, a new query) creates it afresh.
#include "dashboard/section_cards.h"
#include "ui/screen.h"

#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ui {
class BusyRing;
class SegmentedChoice;
}
namespace settings {
class LegendToggleButton;
class WidgetGuideButton;
}

namespace widget_kit {
class GuideSectionHolder;
class HostedWidget;
class WidgetKinds;
} // namespace widget_kit

namespace dashboard {

class DashboardPageState;
class TrendsInfoCard;
enum class Tick;

struct SectionWorkspaceHooks {
    // Opens a widget full screen with the view state its card holds.
    std::function<void(const QString &id, const QVariant &viewState)> openFullScreen;
    // Trends Info: opens a backend table over the section.
    std::function<void(const QString &tableId)> openGenericTable;
};

class SectionWorkspace : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kKeyPrefix[] = "dashboard-workspace-";
    static constexpr char kMarketConfirmationTabs[] = "market-confirmation-workspace-tabs";
    static constexpr char kScannerTabs[] = "scanner-workspace-tabs";
    static constexpr char kMarketPulseTabs[] = "market-pulse-workspace-tabs";
    static constexpr char kCardTitle[] = "section-card-title";
    static constexpr char kCardFullScreen[] = "section-card-full-screen";
    static constexpr char kCardRefresh[] = "section-card-refresh";
    static constexpr char kCardBusy[] = "section-card-busy";
    static constexpr char kCardLegend[] = "section-card-legend";
    static constexpr char kCardBody[] = "section-card-body";

    SectionWorkspace(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, QString sectionId, int available,
                     SectionWorkspaceHooks hooks = {}, QWidget *parent = nullptr);
    ~SectionWorkspace() override;

    const QString &sectionId() const { return m_section; }
    void setAvailableHeight(int available);
    // Re-reads the state: the tabs, the header controls, the widget's values or a fresh widget.
    void refresh();

    // What the workspace shows now (for tests): the registry kind of the widget, its element key,
    // the view, the widget itself and how many widgets the workspace created.
    const QString &shownKind() const { return m_shownKind; }
    const QString &elementKey() const { return m_elementKey; }
    const QString &shownView() const { return m_shownView; }
    widget_kit::HostedWidget *hostedWidget() const { return m_hosted; }
    int widgetCreations() const { return m_creations; }
    ui::SegmentedChoice *tabs() const { return m_tabs; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    struct Plan;
    Plan planFor() const;
    void build(const Plan &plan);
    void updateHeader(const Plan &plan);
    void clearContent();
    int windowWidth() const;

    DashboardPageState &m_state;
    const widget_kit::WidgetKinds &m_kinds;
    QString m_section;
    int m_available;
    SectionWorkspaceHooks m_hooks;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    ui::SegmentedChoice *m_tabs = nullptr;
    QString m_tabsSignature;
    QLabel *m_title = nullptr;
    settings::WidgetGuideButton *m_guide = nullptr;
    settings::LegendToggleButton *m_legend = nullptr;
    QToolButton *m_fullScreen = nullptr;
    QToolButton *m_refresh = nullptr;
    ui::BusyRing *m_busy = nullptr;
    QWidget *m_bodyCard = nullptr;
    widget_kit::HostedWidget *m_hosted = nullptr;
    TrendsInfoCard *m_trends = nullptr;
    QString m_shownKind;
    QString m_elementKey;
    QString m_shownView;
    QString m_buildSignature;
    int m_creations = 0;
    std::unique_ptr<widget_kit::GuideSectionHolder> m_guideSection;
};

} // namespace dashboard
