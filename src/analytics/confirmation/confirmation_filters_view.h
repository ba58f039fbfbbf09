#pragma once
// The controls above the market confirmation readings: the presentation selector (both
// presentations); for the Candidates, the status strip (counters over the coin's readings that
// double as a one-tap direction or status filter: five pills below 600 px, nine from 600) and the
// filter bar (coin, minimum confirmations, order) that folds below 600 px into one row opening the
// "Filter and sort" sheet. Every value is read from the state on each show; every choice goes to
// the state.
#include "widget_kit/market_confirmation_query.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace l10n { class AppLocalizations; }
namespace ui { class CollapsibleFilterBar; class CompactDropdown; class QuickPickDropdown; class SegmentedChoice; }

namespace analytics {

class MarketConfirmationInsightsState;

inline constexpr char kConfirmationViewSelectorKey[] = "market-confirmation-view-selector";
inline constexpr char kConfirmationStripKey[] = "market-confirmation-status-strip";
inline constexpr char kConfirmationPillKeyPrefix[] = "market-confirmation-pill:";
inline constexpr char kConfirmationFilterBarKey[] = "market-confirmation-mobile-filters";
inline constexpr char kConfirmationSymbolKeyPrefix[] = "market-confirmation-symbol:";
inline constexpr char kConfirmationMinimumKey[] = "market-confirmation-minimum";
inline constexpr char kConfirmationSortKey[] = "market-confirmation-sort";
inline constexpr int kConfirmationWideStripFrom = 600;
inline constexpr int kConfirmationMinimumFieldMin = 72;
inline constexpr int kConfirmationMinimumFieldMax = 150;
inline constexpr int kConfirmationSortFieldMax = 142;

QString confirmationSortLabel(const l10n::AppLocalizations &l, widget_kit::MarketConfirmationSort sort);
// The menu entries' keys: "market-confirmation-minimum-<n>", "market-confirmation-sort-<name>".
QString confirmationMinimumEntryKey(int minimum);
QString confirmationSortEntryKey(widget_kit::MarketConfirmationSort sort);
// The order menu's entries (strongest, newest, symbol) and tooltip, in the language `l`.
void fillConfirmationSortMenu(ui::CompactDropdown *sort, const l10n::AppLocalizations &l);
// "All" for 0, else "<n>+".
QString confirmationMinimumLabel(const l10n::AppLocalizations &l, int minimum);
// The Material icon of a status (a filter funnel for anything unknown).
QString confirmationStatusIcon(const QString &status);
// "<status> · <symbol pair or All> · <minimum> · <order>", as the folded bar sums the filters up.
QString confirmationFilterSummary(const l10n::AppLocalizations &l, const MarketConfirmationInsightsState &state);

// One pill of the strip.
struct ConfirmationStripEntry {
    bool status = false;  // a status pill, else a direction pill ("ALL" for All)
    QString code;
    QString label;
    QString tooltip;      // empty: none
    QString icon;
    QColor color;
    int count = 0;
    bool selected = false;
};
// The pills in order over the state's coin-filtered readings; `wide` adds Developing, Watch,
// Conflicted and Stale.
QList<ConfirmationStripEntry> confirmationStripEntries(const l10n::AppLocalizations &l,
                                                       const MarketConfirmationInsightsState &state, bool wide);

// A status pill: the icon in the pill's colour and "<label> <count>" in a 1 px frame, filled with
// the colour at 16 % and framed in it while selected.
class ConfirmationStatusPill : public QAbstractButton {
    Q_OBJECT
public:
    ConfirmationStatusPill(const ConfirmationStripEntry &entry, bool small, QWidget *parent = nullptr);
    const ConfirmationStripEntry &entry() const { return m_entry; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ConfirmationStripEntry m_entry;
    bool m_small;
};

class ConfirmationControls : public QWidget {
    Q_OBJECT
public:
    // `openSheet` opens the "Filter and sort" sheet with the shown coin and the coin options.
    ConfirmationControls(MarketConfirmationInsightsState &state,
                         std::function<void(const QString &shownSymbol, const QStringList &options)> openSheet,
                         QWidget *parent = nullptr);

    void show(const MarketConfirmationInsightsState &state);
    ui::SegmentedChoice *viewSelector() const { return m_selector; }
    QList<ConfirmationStatusPill *> pills() const { return m_pills; }
    ui::CollapsibleFilterBar *filterBar() const { return m_bar; }
    ui::QuickPickDropdown *symbolPick() const { return m_symbol; }
    ui::CompactDropdown *minimumDropdown() const { return m_minimum; }
    ui::CompactDropdown *sortDropdown() const { return m_sort; }

private:
    bool wideWindow() const;

    MarketConfirmationInsightsState &m_state;
    std::function<void(const QString &, const QStringList &)> m_openSheet;
    ui::SegmentedChoice *m_selector;
    QWidget *m_candidatesOnly;
    QScrollArea *m_stripScroll;
    QWidget *m_strip;
    QHBoxLayout *m_stripRow;
    QList<ConfirmationStatusPill *> m_pills;
    QString m_stripText;
    ui::CollapsibleFilterBar *m_bar;
    ui::QuickPickDropdown *m_symbol;
    ui::CompactDropdown *m_minimum;
    ui::CompactDropdown *m_sort;
    QString m_symbolText;
    QString m_shownSymbol;
    QStringList m_options;
    QString m_texts;
    QString m_readKey;
};

} // namespace analytics
