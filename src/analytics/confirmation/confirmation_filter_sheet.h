#pragma once
// The "Filter and sort" sheet of the market confirmation Candidates: a pending copy of the status,
// coin, minimum and order, edited in place ("Clear filters" resets the copy and keeps the sheet
// open); Apply hands the copy to the state, Cancel and any dismissal change nothing, and a view
// gone by then gets nothing.
#include "analytics/confirmation/confirmation_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ui { class CompactDropdown; class InfoChip; }

namespace analytics {

class MarketConfirmationInsightsState;

inline constexpr char kConfirmationSheetKey[] = "market-confirmation-filter-sheet";
inline constexpr char kConfirmationSheetStatusPrefix[] = "market-confirmation-sheet-status:";
inline constexpr char kConfirmationSheetMinimumKey[] = "market-confirmation-sheet-minimum";
inline constexpr char kConfirmationSheetSortKey[] = "market-confirmation-sheet-sort";
inline constexpr char kConfirmationSheetClearKey[] = "market-confirmation-sheet-clear";
inline constexpr char kConfirmationSheetCancelKey[] = "market-confirmation-sheet-cancel";
inline constexpr char kConfirmationSheetApplyKey[] = "market-confirmation-sheet-apply";

class ConfirmationFilterSheet : public QWidget {
    Q_OBJECT
public:
    ConfirmationFilterSheet(PendingConfirmationFilters pending, QStringList symbolOptions, QWidget *parent = nullptr);

    const PendingConfirmationFilters &pending() const { return m_pending; }
    QList<ui::InfoChip *> statusChips() const { return m_statusChips; }
    ui::CompactDropdown *symbolDropdown() const { return m_symbol; }

private:
    void refresh();

    PendingConfirmationFilters m_pending;
    QStringList m_options;
    QList<ui::InfoChip *> m_statusChips;
    ui::CompactDropdown *m_symbol;
    ui::CompactDropdown *m_minimum;
    ui::CompactDropdown *m_sort;
};

// Shows the sheet over `context` and applies its result to `state` when it is still there.
QCoro::Task<void> openConfirmationFilterSheet(QWidget *context, MarketConfirmationInsightsState &state,
                                              QString shownSymbol, QStringList symbolOptions);

} // namespace analytics
