/*
 * Lets the user narrow and sort the trend rows by symbol, direction, sort order, age of change and
 * time window. The controls do not keep the choice themselves: each callback passes it to the
 * tracker state, and refresh() reads the state and the latest reply back into every control. The
 * constructor connects no signal of the state, so refresh() has to be called from outside after
 * the state changes. Stored values that the reply does not offer are replaced for display by the
 * effective... helpers, which leave the state as it is.
 */
#include "analytics/trends/trend_filter_bar.h"

#include "analytics/trends/trend_tracker_state.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_options.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/symbol_options.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace trend_filter_bar_parts {

constexpr int kDirectionMin = 72, kDirectionMax = 125;
constexpr int kSortMin = 72, kSortMax = 150;
constexpr int kChangedMin = 72, kChangedMax = 140;
constexpr int kControlsTop = 10;
constexpr int kControlsBottom = 6;

QString hoursText(int hours)
{
    return QString::number(hours) + QLatin1Char('h');
}

// Any code other than LONG and SHORT reads as all directions, in step with
// effectiveTrendDirection, so the summary and the dropdown agree on an unknown code.
QString directionText(const l10n::AppLocalizations &l, const QString &direction)
{
    if (direction == QLatin1String("LONG"))
        return l.ttLong();
    if (direction == QLatin1String("SHORT"))
        return l.ttShort();
    return l.ttAllDirections();
}

// Only the limits offered in the menu have a text of their own; 0, and any other number such as
// 30, reads as All.
QString changedText(const l10n::AppLocalizations &l, int minutes)
{
    switch (minutes) {
    case 5: return QStringLiteral("≤5m");
    case 15: return QStringLiteral("≤15m");
    case 60: return QStringLiteral("≤1h");
    default: return l.ttAll();
    }
}

} // namespace trend_filter_bar_parts

using namespace trend_filter_bar_parts;

// An unknown code gets the attention label, so a sort that this list does not know still has a
// readable entry. A new sort code needs its own line here to be told apart.
QString trendSortLabel(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("time_to_market")) return l.ttSortTimeToMarket();
    if (code == QLatin1String("highest_confidence")) return l.ttSortHighestConfidence();
    if (code == QLatin1String("strongest_confirmed")) return l.ttSortStrongestConfirmed();
    if (code == QLatin1String("fastest_weakening")) return l.ttSortFastestWeakening();
    if (code == QLatin1String("newest_change")) return l.ttSortNewestChange();
    if (code == QLatin1String("decaying")) return l.ttSortDecaying();
    if (code == QLatin1String("improving")) return l.ttSortImproving();
    if (code == QLatin1String("strongest_up")) return l.ttSortStrongestUp();
    if (code == QLatin1String("strongest_down")) return l.ttSortStrongestDown();
    if (code == QLatin1String("symbol")) return l.ttSortSymbol();
    return l.ttSortAttention();
}

// A reply may carry an empty list of windows; the choices used without a reply then stand in.
// effectiveTrendWindow calls first() on the result, which requires at least one entry.
QList<int> trendBarWindowChoices(const TrendTrackerReply *reply)
{
    QList<int> choices = trendWindowChoices(reply);
    return choices.isEmpty() ? trendWindowChoices(nullptr) : choices;
}

// Falls back in the same way as the window choices, and effectiveTrendSort depends on it for the
// same reason.
QStringList trendBarSortChoices(const TrendTrackerReply *reply)
{
    QStringList choices = trendSortChoices(reply);
    return choices.isEmpty() ? trendSortChoices(nullptr) : choices;
}

// With choices 12, 24 and 48, a stored 24 stays 24, while a stored 72 shows as 12, the first
// choice.
int effectiveTrendWindow(const TrendTrackerReply *reply, int windowHours)
{
    const QList<int> choices = trendBarWindowChoices(reply);
    return choices.contains(windowHours) ? windowHours : choices.first();
}

QString effectiveTrendSort(const TrendTrackerReply *reply, const QString &sort)
{
    const QStringList choices = trendBarSortChoices(reply);
    return choices.contains(sort) ? sort : choices.first();
}

QString effectiveTrendDirection(const QString &direction)
{
    return direction == QLatin1String(kTrendAll) || direction == QLatin1String("LONG") || direction == QLatin1String("SHORT")
               ? direction
               : QString::fromLatin1(kTrendAll);
}

// Joins symbol, direction and hours into one line, such as "All · Long · 24h" in English. The
// symbol is first checked against those in the reply, so the text follows the same rule as the
// symbol picker.
QString trendFilterSummary(const l10n::AppLocalizations &l, const TrendTrackerReply *reply, const TrendFilters &filters,
                           int windowHours)
{
    const QString symbol = effectiveSymbolFilter(filters, trendRowSymbols(trendRows(reply)));
    return (symbol == QLatin1String(kTrendAll) ? l.ttAll() : symbol) + QStringLiteral(" · ")
           + directionText(l, filters.direction) + QStringLiteral(" · ") + hoursText(windowHours);
}

TrendFilterBar::TrendFilterBar(TrendTrackerState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kBar));
    m_bar->setBreakpoint(kTrendFilterBreakpoint);
    m_bar->setPadding(ui::kFilterBarPadding);
    outer->addWidget(m_bar);

    // The callbacks hold a guarded pointer and not the reference, since a control could still call
    // back after the state has been destroyed.
    QPointer<TrendTrackerState> guard(&m_state);
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    flow->setContentsMargins(ui::kSpacingM, kControlsTop, ui::kSpacingM, kControlsBottom);
    m_symbol = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    flow->addWidget(m_symbol);
    m_direction = new ui::CompactDropdown;
    m_direction->setOnChanged([guard](const QVariant &value) {
        // An invalid variant carries no choice; converted, it would reach the state as an empty
        // text or 0.
        if (guard && value.isValid())
            guard->changeTrendDirection(value.toString());
    });
    flow->addWidget(new ui::CompactDropdownField(m_direction, kDirectionMin, kDirectionMax));
    m_sort = new ui::CompactDropdown;
    m_sort->setOnChanged([guard](const QVariant &value) {
        if (guard && value.isValid())
            guard->selectSort(value.toString());
    });
    flow->addWidget(new ui::CompactDropdownField(m_sort, kSortMin, kSortMax));
    m_changed = new ui::CompactDropdown;
    m_changed->setOnChanged([guard](const QVariant &value) {
        if (guard && value.isValid())
            guard->changeChangedWithin(value.toInt());
    });
    flow->addWidget(new ui::CompactDropdownField(m_changed, kChangedMin, kChangedMax));
    m_window = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kWindow));
    m_window->setLabelsFromWidth(0);
    connect(m_window, &ui::SegmentedChoice::changed, this, [guard](const QVariant &value) {
        if (guard && value.isValid())
            guard->selectWindow(value.toInt());
    });
    flow->addWidget(m_window);
    m_bar->setControls(controls);
    // Comes last because refresh() uses every control created above without checking for null.
    refresh();
}

void TrendFilterBar::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // A raw pointer into the reply the state holds; it may be null before the first reply, which
    // the helpers below accept. It must not be kept beyond this call.
    const TrendTrackerReply *reply = m_state.reply().get();
    const TrendFilters &filters = m_state.filters();
    const QStringList symbols = trendRowSymbols(trendRows(reply));
    const QString symbol = effectiveSymbolFilter(filters, symbols);
    const QList<int> windows = trendBarWindowChoices(reply);
    const int window = effectiveTrendWindow(reply, m_state.windowHours());
    const QStringList sorts = trendBarSortChoices(reply);
    const QString sort = effectiveTrendSort(reply, m_state.sort());
    const QString direction = effectiveTrendDirection(filters.direction);
    QPointer<TrendTrackerState> guard(&m_state);

    m_bar->setTitle(l.filterAndSort());
    m_bar->setSummary(trendFilterSummary(l, reply, filters, m_state.windowHours()));

    ui::QuickPickSpec coin;
    coin.field = QStringLiteral("symbol");
    coin.label = l.ttFilterSymbol();
    coin.isCoinField = true;
    coin.value = symbol;
    coin.options = widget_kit::buildSymbolQuickPickOptions(symbols, l.ttAll());
    coin.onSelected = [guard](const QVariant &value) {
        if (guard && value.isValid())
            guard->changeTrendSymbol(value.toString());
    };
    ui::QuickPickSpec win;
    win.field = QStringLiteral("window");
    win.label = l.ttFilterWindow();
    win.value = QString::number(window);
    win.options = settings::buildWindowOptions(windows);
    // The window travels through the quick pick as text, so it is parsed back, and anything that
    // is not a whole number is dropped.
    win.onSelected = [guard](const QVariant &value) {
        bool ok = false;
        const int hours = value.toString().toInt(&ok);
        if (guard && ok)
            guard->selectWindow(hours);
    };

    QStringList windowTexts;
    for (int hours : windows)
        windowTexts << QString::number(hours);
    // Sums up what the two quick picks show, for example "All|AAA,BBB|AAA|12,24|24". They are set
    // again only when this text differs, so an ordinary refresh leaves them alone. The translated
    // word at the front makes a change of language count as a difference. Anything new that the
    // specs come to depend on must be added here, or its changes will not appear.
    const QString key = l.ttAll() + QLatin1Char('|') + symbols.join(QLatin1Char(',')) + QLatin1Char('|') + symbol
                        + QLatin1Char('|') + windowTexts.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(window);
    if (key != m_quickKey) {
        m_quickKey = key;
        m_symbol->setSpec(coin);
        m_bar->setQuickItems({coin, win});
    }
    // The object name carries the value shown, so it is renewed on each refresh, outside the check
    // above.
    m_symbol->setObjectName(QStringLiteral("trend-tracker-symbol:") + symbol);

    // The first field of each entry is the code that the callback hands to the state; only the
    // second is translated. Items are set before the value so that the value can be matched to one
    // of them.
    m_direction->setItems({{QString::fromLatin1(kTrendAll), l.ttAllDirections(), true, QString()},
                           {QStringLiteral("LONG"), l.ttLong(), true, QString()},
                           {QStringLiteral("SHORT"), l.ttShort(), true, QString()}});
    m_direction->setValue(direction);
    m_direction->setToolTip(l.ttFilterDirection());
    // Uses the stored code, not the effective one: an unknown stored code appears in the name
    // while the dropdown shows all directions.
    m_direction->setObjectName(QStringLiteral("trend-tracker-direction:") + filters.direction);

    QList<ui::MenuEntry> sortEntries;
    for (const QString &code : sorts)
        sortEntries.append({code, trendSortLabel(l, code), true, QString()});
    m_sort->setItems(sortEntries);
    m_sort->setValue(sort);
    m_sort->setToolTip(l.ttSortSummary());
    m_sort->setObjectName(QStringLiteral("trend-tracker-sort:") + m_state.sort());

    // The values are minutes as integers, matching the toInt() in the callback; 0 is the entry
    // that reads All.
    m_changed->setItems({{0, l.ttAll(), true, QString()},
                         {5, changedText(l, 5), true, QString()},
                         {15, changedText(l, 15), true, QString()},
                         {60, changedText(l, 60), true, QString()}});
    m_changed->setValue(filters.changedWithinMinutes);
    m_changed->setToolTip(l.ttRecentChanges());
    m_changed->setObjectName(QStringLiteral("trend-tracker-changed:") + QString::number(filters.changedWithinMinutes));

    QList<ui::SegmentOption> segments;
    for (int hours : windows)
        segments.append({hours, QString(), hoursText(hours)});
    // Setting the selection could emit changed, which the constructor ties to selectWindow.
    // Without the block, a refresh that only displays a fallback window could write it into the
    // state as if the user had picked it. The block lasts until the end of the function.
    const QSignalBlocker block(m_window);
    m_window->setOptions(segments);
    m_window->setSelected(window);
    // The same sum as trendSegmentsSize: widths add up and the tallest segment decides the height,
    // so three segments 36 wide need 108. As a minimum size it keeps the layout from squeezing the
    // labels, and it is worked out after setOptions because the segments depend on the windows
    // offered.
    int width = 0;
    int height = ui::kSegmentHeight;
    for (const ui::SegmentButton *b : m_window->segments()) {
        width += b->sizeHint().width();
        height = std::max(height, b->sizeHint().height());
    }
    m_window->setMinimumSize(width, height);
}

} // namespace analytics
