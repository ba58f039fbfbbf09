#pragma once
// Market Pulse as the dashboard hosts it (its card and its full-screen page): the header (title,
// guide, list-or-grid toggle, legend toggle, open full screen, Refresh or the progress ring) over a
// card holding the view selector, in the heat map the filter bar (and below 600 px the chip row),
// the status line (legend and last update) and the chosen view; on the full-screen page the
// content alone. The summary is the shared bull/bear view; the heat map shows one item per coin
// in a CardCollection (all coins) or one coin's tiles, each coin's tiles painted by one
// PulseTileStrip.
#include "analytics/pulse/market_pulse_services.h"
#include "analytics/pulse/market_pulse_types.h"
#include "widget_kit/hosted_frame.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings { class BullBearSummaryView; class CardCollection; class CardLayoutStore; class LegendToggleButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class CollapsibleFilterBar; class QuickPickDropdown; class SegmentedChoice; }

namespace analytics {

class MarketPulseState;
class PulseAlignmentChip;
struct PulseTile;
class PulseTileStrip;

inline constexpr int kPulseCardReserve = 58;
inline constexpr int kPulseCardMinimumAll = 420;
inline constexpr int kPulseCardMinimumOne = 340;

class MarketPulseWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    static constexpr char kWidget[] = "market-pulse-widget";
    static constexpr char kHeader[] = "market-pulse-header";
    static constexpr char kTitle[] = "market-pulse-title";
    static constexpr char kRefresh[] = "market-pulse-refresh";
    static constexpr char kHeaderRing[] = "market-pulse-header-ring";
    static constexpr char kOpenFullScreen[] = "market-pulse-open-full-screen";
    static constexpr char kLegendToggle[] = "market-pulse-legend-toggle";
    static constexpr char kViewSelector[] = "market-pulse-view-selector";
    static constexpr char kStatusHeader[] = "market-pulse-status-header";
    static constexpr char kNoData[] = "market-pulse-no-data";
    static constexpr char kHeatmap[] = "market-pulse-heatmap";
    static constexpr char kSymbolHeatmap[] = "market-pulse-symbol-heatmap";
    static constexpr char kFilterBar[] = "market-pulse-filter-bar";
    static constexpr char kSummary[] = "market-pulse-summary";

    MarketPulseWidget(MarketPulseServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent = nullptr);
    ~MarketPulseWidget() override;

    MarketPulseState &state() { return *m_state; }
    QStackedWidget *content() const { return m_content; }
    // The painted tile strips of the heat map shown, one per coin, in order.
    std::vector<PulseTileStrip *> strips() const;
    settings::CardCollection *combinedHeatmap() const { return m_combined; }
    settings::BullBearSummaryView *summaryView() const { return m_summary; }
    ui::CollapsibleFilterBar *filterBar() const { return m_bar; }
    // The chips shown: in the filter bar's controls from 600 px, else in the row of their own.
    QList<PulseAlignmentChip *> chips() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void clearCaches() override;
    widget_kit::HostedHeader *buildHeader();
    void buildBody();
    void refreshTexts();
    void refreshHeatmap();
    void refreshFilters();
    void rebuildChips();
    void showCombined();
    void showSymbol();
    void refreshSummary();
    bool narrow() const;
    std::vector<PulseTile> tilesOf(const QString &key, std::vector<std::pair<QString, QString>> *targets) const;
    void fillStrip(PulseTileStrip *strip, const QString &key, std::vector<PulseTile> tiles, std::function<void(int)> onTap) const;
    QWidget *buildCoinItem(int index);
    void fillCoinStrip(PulseTileStrip *strip, const QString &key);

    MarketPulseServices m_services;
    std::unique_ptr<MarketPulseState> m_state;

    settings::LegendToggleButton *m_legend = nullptr;
    QWidget *m_body = nullptr;
    ui::SegmentedChoice *m_views = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    QWidget *m_legendRow = nullptr;
    widget_kit::LoadStack *m_content = nullptr;
    QScrollArea *m_heatmap = nullptr;
    PulseTileStrip *m_symbolStrip = nullptr;
    settings::CardCollection *m_combined = nullptr;
    settings::BullBearSummaryView *m_summary = nullptr;
    QWidget *m_summaryHolder = nullptr;
    std::unique_ptr<settings::CardLayoutStore> m_ownLayouts;
    settings::CardLayoutStore *m_layouts = nullptr;
    ui::CollapsibleFilterBar *m_bar = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    QWidget *m_controls = nullptr;
    QHBoxLayout *m_controlChips = nullptr;
    QScrollArea *m_chipRow = nullptr;
    QList<PulseAlignmentChip *> m_chips;
    bool m_chipsNarrow = false;
    bool m_chipsBuilt = false;

    // What the heat map shows, taken from the state on each refresh.
    struct Drawn {
        PulseReply reply;
        int revision = 0;
        QString selected;
        QString filter;
        QStringList shown;
        QStringList timeframes;
        QStringList profiles;
        QHash<QString, PulseRow> index;
        PulseSymbols symbols;
        bool hasRows = false;
    };
    Drawn m_drawn;
    QString m_pickKey;  // what the symbol pick was last given
    PulseReply m_summaryReply;
    QString m_summarySide;
    bool m_summaryBuilt = false;
};

} // namespace analytics
