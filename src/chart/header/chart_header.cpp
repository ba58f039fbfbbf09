/*
 * Builds the chart header in one of four arrangements and fills it from the chart state. The page
 * asks heightFor for a width, which picks the layout and makes applyLayout replace the content
 * widget when that layout differs; later resizes take the same path. refresh then writes the
 * symbol, timeframes, refresh time and tour card into the pieces that exist. Piece pointers stay
 * null in layouts without that piece, so shared code tests them first. User choices travel the
 * other way, through callbacks that call the state.
 */
#include "chart/header/chart_header.h"

#include "chart/header/chart_header_actions.h"
#include "chart/header/chart_header_chips.h"
#include "chart/header/indicator_picker.h"
#include "chart/header/indicator_shortcut_row.h"
#include "chart/model/candle_payload.h"
#include "chart/state/price_chart_state.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/coin_link.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/quick_pick.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr int kHeaderInset = 12;
constexpr int kLandscapeLeftExtra = 72;
constexpr int kLandscapeRightExtra = 40;
constexpr int kShortcutTop = 6;
constexpr int kOneRowPadV = 2;
constexpr int kOneRowGapCompact = 6;
constexpr int kOneRowGap = 8;
constexpr int kRuleHeight = 20;
constexpr int kRuleMargin = 8;
constexpr double kChipsShare = 0.7;
constexpr int kWideRowPadV = 6;
constexpr int kLastRefreshedGap = 12;
constexpr int kActionsGap = 4;
constexpr int kFlowGap = 8;
constexpr int kFlowTop = 10;
constexpr int kFlowBottom = 6;
constexpr int kStatusBottom = 8;

// The margins are part of the widget's own width, because the row it stands in has no spacing. The
// colour is read from the theme at each paint, so nothing has to be stored or updated when the
// theme changes.
class HeaderRule : public QWidget {
public:
    HeaderRule()
    {
        setFixedSize(ui::kBorderWidth + 2 * kRuleMargin, kRuleHeight);
        // Mouse events pass through to the widget beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(kRuleMargin, 0, ui::kBorderWidth, height()), ui::theme().colors().outlineVariant);
    }
};

} // namespace

namespace header_tasks {

// Both pointers are taken by value, so the coroutine frame holds its own guarded copies while the
// picker is open. Neither is read after the wait, so the header and the state need not outlive it
// for this function's sake.
QCoro::Task<void> runIndicatorPicker(QPointer<QWidget> context, QPointer<PriceChartState> state)
{
    if (!context || !state)
        co_return;
    auto closed = openIndicatorPicker(context, *state);
    co_await closed;
}

} // namespace header_tasks

// The order of the tests matters: a landscape workspace wide enough for the full row gets the full
// row, and the compact one serves only the widths below that. Outside landscape those widths fall
// through to the stacked layouts, the wide one from kStackedWideFromWidth on.
ChartHeaderLayout chooseChartHeaderLayout(int width, bool landscapeWorkspace)
{
    if (width >= kOneRowHeaderFromWidth)
        return ChartHeaderLayout::OneRow;
    if (landscapeWorkspace && width >= kCompactOneRowFromWidth)
        return ChartHeaderLayout::CompactOneRow;
    return width >= kStackedWideFromWidth ? ChartHeaderLayout::StackedWide : ChartHeaderLayout::Stacked;
}

ChartHeader::ChartHeader(PriceChartState &state, ChartHeaderHost host, QWidget *parent)
    : QWidget(parent), m_state(state), m_host(std::move(host)), m_outer(new QVBoxLayout(this))
{
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // The fixed vertical policy holds the header to the height of sizeHint, which follows the
    // content built for the current layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui::onLanguageChanged(this, [this] { retranslate(); });
    // Built once its width is known (heightFor, the first resize): for the layout of that width.
}

ChartHeader::~ChartHeader() = default;

// The wide stacked layout holds two alert buttons, one in the filter bar and one in the controls,
// so the one to use is the one that shows. isVisibleTo asks relative to this header and therefore
// also works while the header itself is hidden. When none qualifies the first one is returned, and
// null before anything is built.
PriceAlertsButton *ChartHeader::alertsButton() const
{
    for (PriceAlertsButton *b : m_alerts)
        if (b && b->isVisibleTo(const_cast<ChartHeader *>(this)))
            return b;
    return m_alerts.isEmpty() ? nullptr : m_alerts.first();
}

QStringList ChartHeader::offeredSymbols() const
{
    const CandlePayloadPtr &payload = m_state.payload();
    return payload ? parseStringListField(payload->field(payloadkey::kAvailableSymbols)) : QStringList();
}

QStringList ChartHeader::offeredTimeframes() const
{
    const CandlePayloadPtr &payload = m_state.payload();
    return payload ? parseStringListField(payload->field(payloadkey::kAvailableTimeframes)) : QStringList();
}

// The two empty results differ: no value means the payload is missing or has no such field, which
// hides the refresh label, while an empty string means the field is there but gives no text, which
// keeps the label shown with an empty value.
std::optional<QString> ChartHeader::lastUpdated() const
{
    const CandlePayloadPtr &payload = m_state.payload();
    if (!payload || !payload->field(payloadkey::kLastUpdated))
        return std::nullopt;
    return payload->text(payloadkey::kLastUpdated).value_or(QString());
}

ui::QuickPickSpec ChartHeader::symbolSpec() const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.label = l.chartSymbolLabel();
    const QStringList symbols = offeredSymbols();
    // A current symbol that is not among the offered ones leaves the value unset, so the picker
    // does not claim a choice its list lacks.
    if (const std::optional<QString> &current = m_state.symbol(); current && symbols.contains(*current))
        spec.value = *current;
    for (const QString &s : symbols)
        spec.options << ui::QuickPickOption{s, s, true};
    // The callback captures a guarded pointer rather than this, so it depends on neither the
    // header nor the state still being alive when a choice arrives.
    QPointer<PriceChartState> state(&m_state);
    spec.onSelected = [state](const QVariant &value) {
        if (state && value.isValid())
            state->selectChartSymbol(value.toString());
    };
    spec.isCoinField = true;
    return spec;
}

// With codes set, the options show the raw timeframe codes, as the compact drop-down does;
// otherwise they show the translated labels. The option's value is the code in both cases, so the
// selection callback works the same way.
ui::QuickPickSpec ChartHeader::timeframeSpec(bool codes) const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("timeframe");
    spec.label = l.chartSelectTimeframe();
    if (m_state.timeframe())
        spec.value = *m_state.timeframe();
    for (const QString &code : offeredTimeframes())
        spec.options << ui::QuickPickOption{code, codes ? code : timeframeDisplayLabel(code, l), true};
    QPointer<PriceChartState> state(&m_state);
    spec.onSelected = [state](const QVariant &value) {
        if (state && value.isValid())
            state->selectChartTimeframe(value.toString());
    };
    return spec;
}

QString ChartHeader::filterSummary() const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString tf = m_state.timeframe() ? timeframeDisplayLabel(*m_state.timeframe(), l) : QString();
    return m_state.symbol().value_or(QString()) + QStringLiteral(" · ") + tf;
}

QWidget *ChartHeader::buildRule() { return ui::keyed(static_cast<QWidget *>(new HeaderRule), QString::fromLatin1(kRule)); }

// Each call makes a new pair of buttons and appends its alerts button to m_alerts, which refresh
// walks through. applyLayout has to empty that list before a rebuild, or it would keep pointers to
// deleted buttons. The box has no parent until the caller places it.
QWidget *ChartHeader::buildActions(bool compact)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *alerts = new PriceAlertsButton(m_state, m_host.alerts, compact, box);
    m_alerts.append(alerts);
    row->addWidget(alerts);
    ChartMoreActions actions{m_host.hasPanels, m_host.editPanels, m_host.share};
    row->addWidget(new ChartMoreButton(std::move(actions), compact, box));
    return box;
}

void ChartHeader::applyLayout(ChartHeaderLayout layout, bool force)
{
    // The offered lists and the refresh time change the pieces in place; only the compact row
    // holds its timeframe drop-down while there are timeframes.
    const QStringList timeframes = offeredTimeframes();
    const bool compactPicks = layout == ChartHeaderLayout::CompactOneRow && !timeframes.isEmpty();
    // In the compact row the presence of the drop-down must match the presence of timeframes: when
    // the offered list goes from none to five, compactPicks is true while m_timeframePick is still
    // null, and the row is rebuilt. In the other layouts both sides are false, so only a change of
    // layout or force gets past this test.
    if (!force && m_built && layout == m_layout && compactPicks == (m_timeframePick != nullptr))
        return;
    m_layout = layout;
    m_built = true;
    m_builtTimeframes = timeframes;
    // Every pointer into the old content is cleared before that content is deleted, since the new
    // layout sets only the ones it uses and the rest would be left dangling.
    m_symbolPick = nullptr;
    m_timeframePick = nullptr;
    m_chips = nullptr;
    m_shortcuts = nullptr;
    m_alerts.clear();
    m_lastRefreshed = nullptr;
    m_lastRefreshedGap = nullptr;
    m_filterBar = nullptr;
    m_status = nullptr;
    m_tour = nullptr;
    m_firstRow = nullptr;
    m_middle = nullptr;
    // Deleted at once rather than later, so the old content no longer counts in m_outer when the
    // height is next read. On the first build this is a delete of null.
    delete m_content;
    m_content = new QWidget(this);
    m_outer->addWidget(m_content);
    switch (layout) {
    case ChartHeaderLayout::OneRow: buildOneRow(false); break;
    case ChartHeaderLayout::CompactOneRow: buildOneRow(true); break;
    case ChartHeaderLayout::Stacked: buildStacked(false); break;
    case ChartHeaderLayout::StackedWide: buildStacked(true); break;
    }
    updateInsets();
    // refresh calls applyLayout again, but m_built, m_layout and the drop-down now agree, so that
    // inner call returns early and the recursion ends there.
    refresh();
    updateGeometry();
}

void ChartHeader::buildOneRow(bool compact)
{
    // Every piece is made with its parent: none is polished again by a re-parenting.
    QVBoxLayout *column = beginColumn(kOneRowKey);
    auto *row = new QHBoxLayout(m_firstRow);
    row->setSpacing(0);
    const ui::QuickPickSpec symbols = symbolSpec();
    m_symbolPick = ui::keyed(new ui::QuickPickButton(symbols, ui::kQuickPickCompactHeight, m_firstRow), QString::fromLatin1(kSymbolPick));
    row->addWidget(m_symbolPick);
    row->addSpacing(compact ? kOneRowGapCompact : kOneRowGap);
    // The timeframe pieces, the rule and the shortcuts share one widget, so the event filter can
    // divide its width between chips and shortcuts whenever it is resized.
    m_middle = new QWidget(m_firstRow);
    m_middle->installEventFilter(this);
    auto *middle = new QHBoxLayout(m_middle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    if (compact) {
        if (!m_builtTimeframes.isEmpty()) {
            m_timeframePick = ui::keyed(new ui::QuickPickDropdown(timeframeSpec(true), ui::kQuickPickHeight, m_middle),
                                        QString::fromLatin1(kTimeframePick));
            middle->addWidget(m_timeframePick);
        }
    } else {
        m_chips = newTimeframeChips(true, m_middle);
        m_chips->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        middle->addWidget(m_chips);
    }
    middle->addWidget(buildRule());
    // The row sets its chips' style properties before it has a parent (a shown parent would
    // polish them first).
    m_shortcuts = newShortcutRow(true);
    middle->addWidget(m_shortcuts, 1);
    row->addWidget(m_middle, 1);
    addLastRefreshed(row, m_firstRow, kOneRowGap);
    m_lastRefreshed->setIconOnly(true);
    row->addWidget(buildActions(true));
    column->addWidget(m_firstRow);
    addTourHolderAndDivider(column);
    if (compact) {
        // The compact header follows the coin linked across the dashboard's widgets.
        auto *scope = new ui::LinkedCoinScope(m_content);
        scope->setSpec(symbols);
    }
}

void ChartHeader::buildStacked(bool wide)
{
    QVBoxLayout *column = beginColumn(kStackedKey);
    auto *first = new QHBoxLayout(m_firstRow);
    first->setSpacing(0);
    m_shortcuts = newShortcutRow(false);
    first->addWidget(m_shortcuts, 1, Qt::AlignLeft);
    column->addWidget(m_firstRow);

    m_filterBar = new ui::CollapsibleFilterBar;
    m_filterBar->setBreakpoint(kStackedWideFromWidth);
    m_filterBar->setPadding(ui::kFilterBarPadding);
    QList<ui::QuickPickSpec> quick;
    // A drop-down with nothing to offer is left out. refresh builds the same list in the same
    // order, so the two places have to change together.
    if (!offeredSymbols().isEmpty())
        quick << symbolSpec();
    if (!m_builtTimeframes.isEmpty())
        quick << timeframeSpec(false);
    m_filterBar->setQuickItems(quick);
    // In the wide form buildActions runs a second time for the controls row below, which is why
    // m_alerts is a list.
    m_filterBar->setTrailing(buildActions(false));

    auto *controls = new QWidget;
    m_symbolPick = ui::keyed(new ui::QuickPickButton(symbolSpec(), ui::kQuickPickHeight), QString::fromLatin1(kSymbolPick));
    m_chips = newTimeframeChips(false, nullptr);
    if (wide) {
        auto *row = new QHBoxLayout(controls);
        row->setContentsMargins(kHeaderInset, kWideRowPadV, kHeaderInset, kWideRowPadV);
        row->setSpacing(0);
        row->addWidget(m_symbolPick);
        row->addSpacing(kOneRowGap);
        row->addWidget(m_chips, 1);
        addLastRefreshed(row, controls, kLastRefreshedGap);
        row->addSpacing(kActionsGap);
        row->addWidget(buildActions(false));
    } else {
        // The narrow form wraps its controls, so its height depends on the width; heightFor
        // handles that through the layout's height-for-width.
        auto *flow = new ui::FlowLayout(controls, kFlowGap, kFlowGap);
        flow->setContentsMargins(kHeaderInset, kFlowTop, kHeaderInset, kFlowBottom);
        flow->addWidget(m_symbolPick);
        m_chips->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        flow->addWidget(m_chips);
    }
    m_filterBar->setControls(controls);
    column->addWidget(m_filterBar);
    // The narrow form has no refresh label in its controls, so this status row carries the refresh
    // time instead.
    if (!wide) {
        m_status = new settings::WidgetStatusHeader;
        m_status->setShowLeading(false);
        m_status->setBusy(false);
        m_status->setPadding(QMargins(kHeaderInset, 0, kHeaderInset, kStatusBottom));
        column->addWidget(m_status);
    }
    addTourHolderAndDivider(column);
}

// The first row is created here but not yet placed: the caller gives it a layout and adds it to
// the column. updateInsets uses that layout without a test, so each builder must set one before
// applyLayout goes on.
QVBoxLayout *ChartHeader::beginColumn(const char *key)
{
    m_content->setObjectName(QString::fromLatin1(key));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_firstRow = new QWidget(m_content);
    return column;
}

IndicatorShortcutRow *ChartHeader::newShortcutRow(bool oneRow)
{
    // The row and the picker both work on the same state; the picker runs detached, with this
    // header as its context, so the click handler returns without waiting for it to close.
    return new IndicatorShortcutRow(m_state, oneRow, oneRow, [this] {
        ui::startDetached(this, header_tasks::runIndicatorPicker(this, &m_state), "Indicator picker failed: ");
    });
}

TimeframeChips *ChartHeader::newTimeframeChips(bool oneRow, QWidget *parent)
{
    QPointer<PriceChartState> state(&m_state);
    return new TimeframeChips(oneRow, [state](const QString &code) {
        if (state)
            state->selectChartTimeframe(code);
    }, parent);
}

// parent must be the widget whose layout is row, because refresh finds the row again through the
// label's parent. The spacer starts at zero width, so a hidden label leaves no gap, and the wanted
// width is kept for the moment it shows. The row owns the spacer, so a rebuild deletes it too.
void ChartHeader::addLastRefreshed(QHBoxLayout *row, QWidget *parent, int gapWidth)
{
    // The refresh time shows once the payload has one (refresh).
    m_lastRefreshedGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_lastRefreshedGapWidth = gapWidth;
    row->addItem(m_lastRefreshedGap);
    m_lastRefreshed = ui::keyed(new ui::LastRefreshedLabel(parent), QString::fromLatin1(kLastRefreshed));
    m_lastRefreshed->hide();
    row->addWidget(m_lastRefreshed);
}

void ChartHeader::addTourHolderAndDivider(QVBoxLayout *column)
{
    // The holder stays empty until updateTour puts a card in it, which places the card between the
    // controls and the divider in every layout.
    m_tourHolder = new QVBoxLayout;
    m_tourHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_tourHolder);
    auto *divider = ui::keyed(new QFrame, QString::fromLatin1(kDivider));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(ui::kBorderWidth);
    column->addWidget(divider);
}

void ChartHeader::updateInsets()
{
    if (!m_firstRow)
        return;
    // In landscape the left inset becomes 12 + 72 = 84 and the right one 12 + 40 = 52; otherwise
    // both are 12. The host is asked anew each time, so a switch of workspace takes effect at the
    // next refresh or resize.
    const bool landscape = m_host.landscapeWorkspace && m_host.landscapeWorkspace();
    const int left = kHeaderInset + (landscape ? kLandscapeLeftExtra : 0);
    const int right = kHeaderInset + (landscape ? kLandscapeRightExtra : 0);
    const bool oneRow = m_layout == ChartHeaderLayout::OneRow || m_layout == ChartHeaderLayout::CompactOneRow;
    m_firstRow->layout()->setContentsMargins(left, oneRow ? kOneRowPadV : kShortcutTop, right, oneRow ? kOneRowPadV : 0);
}

// The cheap path for a new refresh time: the text is set in place. Only when the label has to
// appear or disappear, which also changes the gap beside it, does the full refresh run.
void ChartHeader::refreshLastUpdated()
{
    const std::optional<QString> updated = lastUpdated();
    if (!m_content || (m_lastRefreshed && updated.has_value() != !m_lastRefreshed->isHidden())) {
        refresh();
        return;
    }
    if (m_lastRefreshed)
        m_lastRefreshed->setValue(updated.value_or(QString()));
    if (m_status)
        m_status->setLastUpdatedText(updated);
}

void ChartHeader::refresh()
{
    // Nothing to show before the first build; then what the chosen layout holds may have changed
    // (offered lists, the refresh time).
    if (!m_built)
        return;
    // If the offered timeframes call for a rebuild, it happens here with its own nested refresh,
    // and the lines below then work on the new pieces. The member pointers must therefore be read
    // after this call, not before.
    applyLayout(m_layout);
    if (!m_content)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QStringList timeframes = offeredTimeframes();
    if (m_symbolPick)
        m_symbolPick->setSpec(symbolSpec());
    if (m_timeframePick)
        m_timeframePick->setSpec(timeframeSpec(true));
    if (m_chips)
        m_chips->setTimeframes(timeframes, m_state.timeframe());
    if (m_shortcuts)
        m_shortcuts->refresh();
    for (PriceAlertsButton *b : m_alerts)
        b->refresh();
    const std::optional<QString> updated = lastUpdated();
    if (m_lastRefreshed) {
        m_lastRefreshed->setLabel(l.lastRefreshed());
        m_lastRefreshed->setValue(updated.value_or(QString()));
        // True just when the label has to change: a time has arrived while it is hidden, or the
        // time is gone while it is shown. isHidden tells the label's own state even when the whole
        // header is not on screen.
        if (updated.has_value() == m_lastRefreshed->isHidden()) {
            m_lastRefreshed->setVisible(updated.has_value());
            if (m_lastRefreshedGap) {
                m_lastRefreshedGap->changeSize(updated ? m_lastRefreshedGapWidth : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
                // Resizing a spacer does not tell its layout, so without this the row would keep
                // the cached geometry with the old gap.
                if (QLayout *row = m_lastRefreshed->parentWidget()->layout())
                    row->invalidate();
            }
        }
    }
    if (m_status)
        m_status->setLastUpdatedText(updated);
    if (m_filterBar) {
        m_filterBar->setTitle(l.filterAndSort());
        m_filterBar->setSummary(filterSummary());
        QList<ui::QuickPickSpec> quick;
        if (!offeredSymbols().isEmpty())
            quick << symbolSpec();
        if (!timeframes.isEmpty())
            quick << timeframeSpec(false);
        // The drop-downs are made again only when what they show changes.
        QString signature;
        // Each drop-down adds its field, value and option count: symbol X out of three and
        // timeframe 1h out of five give "symbol=X;3|timeframe=1h;5|". The locale tag follows,
        // because the labels are translated. The string is kept as a property of the bar, so a
        // newly built bar starts without one and is filled again.
        for (const ui::QuickPickSpec &s : quick)
            signature += s.field + QLatin1Char('=') + s.value.toString() + QLatin1Char(';') + QString::number(s.options.size()) +
                QLatin1Char('|');
        signature += l.localeTag();
        if (m_filterBar->property("quickSignature").toString() != signature) {
            m_filterBar->setProperty("quickSignature", signature);
            m_filterBar->setQuickItems(quick);
        }
    }
    updateTour();
    updateInsets();
    updateGeometry();
}

// Brings the card in line with the state: it removes one no longer wanted, makes one that is
// missing, and otherwise does nothing. A rebuild of the content clears m_tour, so the card comes
// back in the new layout through the second branch.
void ChartHeader::updateTour()
{
    const bool shown = m_state.tourVisible();
    if (!shown && m_tour) {
        // Out of the column at once, so the height the page reads next is the header's without it.
        QWidget *inset = m_tour->parentWidget();
        m_tourHolder->removeWidget(inset);
        inset->hide();
        // The card's destroyed signal schedules the deletion of its inset, so only the card is
        // deleted here.
        delete m_tour;
        m_tour = nullptr;
        // The column may hold a cached size that still counts the card.
        if (QLayout *l = m_content ? m_content->layout() : nullptr)
            l->invalidate();
    } else if (shown && !m_tour && m_tourHolder) {
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        std::vector<settings::ChartTourStep> steps{
            {QStringLiteral("mouse"), l.chartTourZoomTitle(), l.chartTourZoomText()},
            {QStringLiteral("notifications_active"), l.chartTourAlertsTitle(), l.chartTourAlertsText()},
            {QStringLiteral("view_agenda"), l.chartTourPanelsTitle(), l.chartTourPanelsText()},
        };
        QPointer<PriceChartState> state(&m_state);
        m_tour = new settings::ChartTourCard(std::move(steps), [state] {
            if (state)
                state->dismissChartTour();
        });
        auto *inset = new QWidget;
        auto *row = new QHBoxLayout(inset);
        row->setContentsMargins(kHeaderInset, 0, kHeaderInset, ui::kSpacingS);
        row->addWidget(m_tour);
        m_tourHolder->addWidget(inset);
        // Ties the inset to the card, so code that deletes only the card, as retranslate does,
        // leaves no empty margin behind.
        connect(m_tour, &QObject::destroyed, inset, &QObject::deleteLater);
    }
}

void ChartHeader::retranslate()
{
    // A tour card holds its steps' texts: it is made again in the new language.
    if (m_tour) {
        delete m_tour;
        m_tour = nullptr;
    }
    // An emptied signature no longer matches, so the refresh below makes the drop-downs again with
    // translated labels.
    if (m_filterBar)
        m_filterBar->setProperty("quickSignature", QString());
    refresh();
}

// This is more than a query: it builds or replaces the content for the given width, and the first
// call is what brings the header into being. Where the layout's height depends on its width that
// height is returned, otherwise the size hint's.
int ChartHeader::heightFor(int width)
{
    const bool landscape = m_host.landscapeWorkspace && m_host.landscapeWorkspace();
    applyLayout(chooseChartHeaderLayout(width, landscape));
    QLayout *l = m_content ? m_content->layout() : nullptr;
    if (!l)
        return 0;
    return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
}

// Empty until the first build, then the size of the content in the layout last applied.
QSize ChartHeader::sizeHint() const
{
    QLayout *l = m_content ? m_content->layout() : nullptr;
    return l ? l->totalSizeHint() : QSize(0, 0);
}

// A minimum width of zero lets the page make the header narrower than its current content, which
// is what allows it to reach the widths of the smaller layouts.
QSize ChartHeader::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ChartHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The first build waits for the width the page lays the header out at (heightFor): a size
    // before that, or an empty one while the page's layout settles, is not the header's.
    if (!m_built || width() <= 0)
        return;
    const bool landscape = m_host.landscapeWorkspace && m_host.landscapeWorkspace();
    applyLayout(chooseChartHeaderLayout(width(), landscape));
    // applyLayout returns early when the layout stays the same, so the insets are brought up to
    // date separately.
    updateInsets();
}

bool ChartHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_middle && event->type() == QEvent::Resize && m_chips) {
        // The chips take at most 70 % of the middle and leave the shortcut row (and its
        // Indicators button) its whole width when the middle has it; the chips scroll then.
        const int width = m_middle->width();
        const int rowNeeds = (m_shortcuts ? m_shortcuts->sizeHint().width() : 0) + ui::kBorderWidth + 2 * kRuleMargin;
        const int share = int(std::floor(width * kChipsShare));
        // With a middle of 1000 and a row that needs 400, the share is 700 but only 600 is free,
        // so the chips get up to 600. At 500 only 100 would be free, and the floor of one third
        // gives them 166 instead, at the expense of the shortcut row.
        m_chips->setMaximumWidth(std::max(std::min(share, width - rowNeeds), width / 3));
    }
    // The resize is only observed; it goes on to the base class and is not swallowed here.
    return QWidget::eventFilter(watched, event);
}

} // namespace chart
