#pragma once
// The chart header above the price panel: the coin and timeframe picks, the indicator shortcut
// row, the price-alert bell and "More", the "Last refreshed" time and, on a first chart, the tour.
// Its width chooses the layout: from 1280 one dense row; in a landscape workspace from 560 the
// compact one row (a timeframe drop-down, the chart following the linked coin); otherwise the
// stacked header, "wide" from 600, whose filter controls fold into the filter bar below that.
#include "chart/state/chart_alerts_hooks.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace settings {
class ChartTourCard;
class WidgetStatusHeader;
}
namespace ui {
class CollapsibleFilterBar;
class LastRefreshedLabel;
class QuickPickDropdown;
struct QuickPickSpec;
}

namespace chart {

class ChartMoreButton;
class IndicatorShortcutRow;
class PriceAlertsButton;
class PriceChartState;
class TimeframeChips;

inline constexpr int kOneRowHeaderFromWidth = 1280;
inline constexpr int kCompactOneRowFromWidth = 560;
inline constexpr int kStackedWideFromWidth = 600;

enum class ChartHeaderLayout { OneRow, CompactOneRow, Stacked, StackedWide };
ChartHeaderLayout chooseChartHeaderLayout(int width, bool landscapeWorkspace);

struct ChartHeaderHost {
    bool workspace = false;
    std::function<bool()> landscapeWorkspace;  // workspace mode on a screen wider than tall
    std::function<bool()> hasPanels;
    std::function<void()> editPanels;
    std::function<void()> share;
    ChartAlertAccess alerts;
};

class ChartHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr char kOneRowKey[] = "price-header-one-row";
    static constexpr char kStackedKey[] = "price-header-stacked";
    static constexpr char kSymbolPick[] = "candlestick-symbol-selector";
    static constexpr char kTimeframePick[] = "candlestick-timeframe-selector";
    static constexpr char kLastRefreshed[] = "price-last-refreshed";
    static constexpr char kRule[] = "price-header-rule";
    static constexpr char kDivider[] = "price-header-divider";

    ChartHeader(PriceChartState &state, ChartHeaderHost host, QWidget *parent = nullptr);
    ~ChartHeader() override;

    // Reads the chart again (the page calls it on every rebuild).
    void refresh();
    // New live candles: only the refresh time follows (all of refresh() when it appears or goes).
    void refreshLastUpdated();
    ChartHeaderLayout currentLayout() const { return m_layout; }
    // The layout chosen for `width` and its height.
    int heightFor(int width);

    IndicatorShortcutRow *shortcutRow() const { return m_shortcuts; }
    PriceAlertsButton *alertsButton() const;
    ui::CollapsibleFilterBar *filterBar() const { return m_filterBar; }
    settings::ChartTourCard *tourCard() const { return m_tour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLayout(ChartHeaderLayout layout, bool force = false);
    void buildOneRow(bool compact);
    void buildStacked(bool wide);
    QWidget *buildActions(bool compact);
    QWidget *buildRule();
    // The content's column and the first row's widget, named by the layout's key.
    QVBoxLayout *beginColumn(const char *key);
    IndicatorShortcutRow *newShortcutRow(bool oneRow);
    TimeframeChips *newTimeframeChips(bool oneRow, QWidget *parent);
    void addLastRefreshed(QHBoxLayout *row, QWidget *parent, int gapWidth);
    void addTourHolderAndDivider(QVBoxLayout *column);
    ui::QuickPickSpec symbolSpec() const;
    ui::QuickPickSpec timeframeSpec(bool codes) const;
    QStringList offeredSymbols() const;
    QStringList offeredTimeframes() const;
    std::optional<QString> lastUpdated() const;
    QString filterSummary() const;
    void updateTour();
    void updateInsets();
    void retranslate();

    PriceChartState &m_state;
    ChartHeaderHost m_host;
    ChartHeaderLayout m_layout = ChartHeaderLayout::Stacked;
    bool m_built = false;
    QVBoxLayout *m_outer;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_tourHolder = nullptr;
    QWidget *m_firstRow = nullptr;
    QWidget *m_middle = nullptr;
    // The pieces of the current layout (owned by m_content).
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    ui::QuickPickDropdown *m_timeframePick = nullptr;
    TimeframeChips *m_chips = nullptr;
    IndicatorShortcutRow *m_shortcuts = nullptr;
    QList<PriceAlertsButton *> m_alerts;
    ui::LastRefreshedLabel *m_lastRefreshed = nullptr;
    ui::CollapsibleFilterBar *m_filterBar = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    settings::ChartTourCard *m_tour = nullptr;
    QStringList m_builtTimeframes;
    // The gap before the refresh time, as wide as the layout's gap while the time shows.
    QSpacerItem *m_lastRefreshedGap = nullptr;
    int m_lastRefreshedGapWidth = 0;
};

} // namespace chart
