/*
 * Builds the sheet's controls around one pending copy of the filters and runs the sheet as an
 * awaited dialog. Each control's handler writes its choice into m_pending and calls refresh(),
 * which pushes the whole copy back into the controls, so the copy and not the widgets holds the
 * truth. Apply closes the dialog with that copy as its result. The coroutine at the end waits for
 * the result and passes it to the state, provided the state and the view still exist.
 */
#include "analytics/confirmation/confirmation_filter_sheet.h"

#include "analytics/confirmation/confirmation_filters_view.h"
#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_state.h"
#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace analytics {

namespace confirmation_sheet_parts {
constexpr int kSheetChipsPerRow = 4;
} // namespace confirmation_sheet_parts

using confirmation_sheet_parts::kSheetChipsPerRow;

// The handlers capture this and work on m_pending, and the closing refresh() touches the chips and
// the three dropdowns, so it has to stay after the last of them is created.
ConfirmationFilterSheet::ConfirmationFilterSheet(PendingConfirmationFilters pending, QStringList symbolOptions, QWidget *parent)
    : QWidget(parent), m_pending(std::move(pending)), m_options(std::move(symbolOptions))
{
    setObjectName(QString::fromLatin1(kConfirmationSheetKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingS);
    column->addWidget(ui::label(ui::TextRole::Title, l.mcFilterAndSort()));

    // Rows of a fixed count: the sheet sizes itself from its content's plain size hint.
    auto *chips = new QWidget;
    auto *grid = new QGridLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(ui::kSpacingXs);
    grid->setVerticalSpacing(ui::kSpacingXs);
    int index = 0;
    // Chips fill the grid row by row: index 5 lands in row 5 / 4 = 1, column 5 % 4 = 1.
    for (const char *code : kConfirmationStatusChoices) {
        const QString status = QString::fromLatin1(code);
        // The object name ends in the status code, and refresh() finds the selected chip by that
        // name, so the two must be built from the same prefix.
        auto *chip = ui::keyed(new ui::InfoChip(confirmationStatusText(l, status), confirmationStatusColor(status)),
                               QString::fromLatin1(kConfirmationSheetStatusPrefix) + status);
        chip->setChipSize(ui::AppChipSize::Regular);
        chip->setTappable(true);
        connect(chip, &ui::InfoChip::tapped, this, [this, status] {
            m_pending.status = status;
            refresh();
        });
        grid->addWidget(chip, index / kSheetChipsPerRow, index % kSheetChipsPerRow, Qt::AlignLeft);
        ++index;
        m_statusChips.append(chip);
    }
    // The column after the last chip column takes the spare width, which keeps the chips packed to
    // the left.
    grid->setColumnStretch(kSheetChipsPerRow, 1);
    column->addWidget(chips);

    m_symbol = new ui::CompactDropdown;
    QList<ui::MenuEntry> symbols{{QStringLiteral("ALL"), l.mcStatusAll(), true, QString::fromLatin1(kConfirmationSymbolKeyPrefix) + QStringLiteral("ALL")}};
    for (const QString &option : m_options)
        symbols.append({option, formatConfirmationPair(option), true, QString::fromLatin1(kConfirmationSymbolKeyPrefix) + option});
    m_symbol->setItems(symbols);
    m_symbol->setToolTip(l.mcSymbol());
    m_symbol->setOnChanged([this](const QVariant &value) {
        // An invalid value would turn into an empty coin name, so it is dropped and the pending
        // coin stays.
        if (!value.isValid())
            return;
        m_pending.symbol = value.toString();
        // Set on a pick even when the coin is the one already shown; the flag travels with the
        // copy to the state.
        m_pending.symbolTouched = true;
        refresh();
    });
    column->addWidget(new ui::CompactDropdownField(m_symbol, kConfirmationMinimumFieldMin, kConfirmationMinimumFieldMax),
                      0, Qt::AlignLeft);

    m_minimum = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kConfirmationSheetMinimumKey));
    QList<ui::MenuEntry> minimums;
    for (int m : kConfirmationMinimumChoices)
        minimums.append({m, confirmationMinimumLabel(l, m), true, confirmationMinimumEntryKey(m)});
    m_minimum->setItems(minimums);
    m_minimum->setToolTip(l.mcMinimumConfirmations());
    m_minimum->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_minimum->setOnChanged([this](const QVariant &value) {
        // An invalid value would convert to 0, which is the "All" minimum, so it must not reach
        // the copy.
        if (!value.isValid())
            return;
        m_pending.minimum = value.toInt();
        refresh();
    });
    column->addWidget(m_minimum);

    m_sort = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kConfirmationSheetSortKey));
    fillConfirmationSortMenu(m_sort, l);
    m_sort->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sort->setOnChanged([this](const QVariant &value) {
        // The menu's values are order names; one that matches no order leaves the pending order as
        // it was.
        if (const auto sort = widget_kit::marketConfirmationSortNamed(value.toString())) {
            m_pending.sort = *sort;
            refresh();
        }
    });
    column->addWidget(m_sort);

    column->addSpacing(ui::kSpacingM);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ui::kSpacingS);
    auto *clear = ui::keyed(ui::textButton(l.mcClearFilters()), QString::fromLatin1(kConfirmationSheetClearKey));
    // Replaces the whole copy, the coin's touched flag included; the state hears of it only
    // through Apply.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_pending = clearedConfirmationFilters();
        refresh();
    });
    buttons->addWidget(clear);
    buttons->addStretch(1);
    auto *cancel = ui::keyed(ui::textButton(l.mcCancel()), QString::fromLatin1(kConfirmationSheetCancelKey));
    // Closes without a filter value, so the opener finds nothing to convert and returns.
    connect(cancel, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    buttons->addWidget(cancel);
    auto *apply = ui::keyed(ui::filledButton(l.mcApply()), QString::fromLatin1(kConfirmationSheetApplyKey));
    apply->setIcon(ui::materialIcon(QStringLiteral("check"), ui::theme().colors().onPrimary, ui::kSmallIconSize));
    // The copy is taken at the moment of the click and travels by value, independent of the
    // sheet's lifetime.
    connect(apply, &QPushButton::clicked, this, [this] { ui::popDialog(this, QVariant::fromValue(m_pending)); });
    buttons->addWidget(apply);
    column->addLayout(buttons);
    refresh();
}

// Brings the controls in line with m_pending after a change, including one that replaced the whole
// copy.
void ConfirmationFilterSheet::refresh()
{
    for (ui::InfoChip *chip : m_statusChips)
        chip->setEmphasised(chip->objectName() == QString::fromLatin1(kConfirmationSheetStatusPrefix) + m_pending.status);
    // The dropdown's name follows the pending coin, for example "market-confirmation-symbol:ALL",
    // so a lookup by name has to use the current coin.
    m_symbol->setObjectName(QString::fromLatin1(kConfirmationSymbolKeyPrefix) + m_pending.symbol);
    m_symbol->setValue(m_pending.symbol);
    m_minimum->setValue(m_pending.minimum);
    m_sort->setValue(widget_kit::marketConfirmationSortName(m_pending.sort));
}

// The coin and the options are taken by value; the state reference is read before the wait and not
// used after it.
QCoro::Task<void> openConfirmationFilterSheet(QWidget *context, MarketConfirmationInsightsState &state,
                                              QString shownSymbol, QStringList symbolOptions)
{
    // Both pointers are set before the wait, because the state or the view can be destroyed while
    // the sheet is open.
    QPointer<MarketConfirmationInsightsState> guard(&state);
    QPointer<QWidget> view(context);
    auto *sheet = new ConfirmationFilterSheet(state.pendingFilters(shownSymbol), std::move(symbolOptions));
    const ui::RouteResult result = co_await ui::showBottomSheet(context, sheet);
    // A dismissal without a filter value, a destroyed state and a destroyed view all end here with
    // the state untouched.
    if (!result || !result->canConvert<PendingConfirmationFilters>() || !guard || !view)
        co_return;
    // The sheet's widget may be gone by now: its copy comes with the result.
    guard->applyPendingFilters(result->value<PendingConfirmationFilters>());
}

} // namespace analytics
