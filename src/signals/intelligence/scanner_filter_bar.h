#pragma once
// The top rows of Scanner Intelligence: the section tabs and the "Filter and sort" bar with the
// coin, timeframe and window choices and, on Rotation Map and Summary, the button of the filters
// sheet (its icon carries a dot while a row filter narrows the rows). Every value is read from
// the state on each show; every choice goes to the state.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;

namespace l10n { class AppLocalizations; }
namespace ui { class CollapsibleFilterBar; class CompactDropdown; class QuickPickDropdown; class SegmentedChoice; }

namespace sig {

class ScannerIntelligenceState;

// The tabs in their order; Breakout Lifecycle only for those who may see the internal sections.
QList<IntelligenceView> scannerTabs(bool canSeeShadowBookSections);

// What the bar shows, read from the reply and the state.
struct ScannerFilterBarModel {
    bool marketWide = true;
    // The reply's coins, then the rotation filter (unless "ALL") and the coin, each once.
    QStringList coins;
    QStringList timeframes;  // the reply's, in its order
    std::optional<QString> selectedCoin;
    std::optional<QString> selectedTimeframe;
    // "<coin> · <timeframe> · <window>h": the filter as stored ("ALL"), "—" without a timeframe.
    QString summary;
};
ScannerFilterBarModel scannerFilterBarModel(const ScannerIntelligenceState &state, const QString &allLabel);
// A section's tab label, which also names it in an exported picture.
QString scannerSectionTitle(const l10n::AppLocalizations &l, IntelligenceView view);

class ScannerFilterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTabs[] = "scanner-intelligence-view-tabs";
    static constexpr char kBar[] = "scanner-intelligence-filter-bar";
    static constexpr char kSymbol[] = "scanner-intelligence-symbol-selector";
    static constexpr char kTimeframe[] = "scanner-intelligence-timeframe-selector";
    static constexpr char kWindow[] = "scanner-intelligence-window-selector";
    static constexpr char kFilters[] = "scanner-intelligence-filters-button";
    static constexpr char kToggle[] = "scanner-intelligence-filter-toggle";

    // `openFilters` opens the filters sheet.
    ScannerFilterBar(ScannerIntelligenceState &state, std::function<bool()> canSeeShadowBookSections,
                     std::function<void()> openFilters, QWidget *parent = nullptr);

    void show(const ScannerIntelligenceState &state);
    bool filtersBadgeShown() const { return m_badge; }
    ui::CollapsibleFilterBar *bar() const { return m_bar; }

private:
    ScannerIntelligenceState &m_state;
    std::function<bool()> m_canSeeShadow;
    QScrollArea *m_tabsScroll;
    ui::SegmentedChoice *m_tabs;
    ui::CollapsibleFilterBar *m_bar;
    ui::QuickPickDropdown *m_symbol;
    QWidget *m_timeframeField;
    ui::CompactDropdown *m_timeframe;
    ui::SegmentedChoice *m_window;
    QPushButton *m_filters;
    QString m_tabsText;
    QString m_specText;
    bool m_badge = false;
};

} // namespace sig
