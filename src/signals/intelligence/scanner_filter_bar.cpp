/*
 * Builds the section tabs and the filter controls once, in the constructor, and fills them from
 * the state on each show. A user's choice goes to one of the state's select methods, and the next
 * show sets the controls to what the state then holds. scannerFilterBarModel works out coins,
 * timeframes, selections and summary without touching a widget. Two remembered texts, one for the
 * tabs and one for the coin and quick choices, let show skip rebuilding what has not changed.
 */
#include "signals/intelligence/scanner_filter_bar.h"

#include "l10n/catalogue.h"
#include "settings/widgets/widget_options.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/scanner/scanner_window_rules.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/symbol_options.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <QVBoxLayout>

namespace sig {

namespace filter_bar_parts {

inline constexpr int kTimeframeFieldMin = 72;
inline constexpr int kTimeframeFieldMax = 110;
// Side of the dot's square, in the painter's logical pixels.
inline constexpr int kBadgeDot = 7;

QString tabLabel(const l10n::AppLocalizations &l, IntelligenceView view)
{
    switch (view) {
    case IntelligenceView::leaders: return l.siTabSummary();
    case IntelligenceView::rotation: return l.siTabRotation();
    case IntelligenceView::funnel: return l.siTabFunnel();
    case IntelligenceView::replay: return l.siTabReplay();
    case IntelligenceView::confluence: return l.siTabConfluence();
    case IntelligenceView::outcomes: return l.siTabOutcomes();
    case IntelligenceView::recentBreakouts: return l.siTabBreakouts();
    }
    return {};
}

// The names must stay within Latin-1, since show reads them with fromLatin1.
const char *tabIcon(IntelligenceView view)
{
    switch (view) {
    case IntelligenceView::leaders: return "leaderboard";
    case IntelligenceView::rotation: return "grid_view";
    case IntelligenceView::funnel: return "filter_alt";
    case IntelligenceView::replay: return "insights";
    case IntelligenceView::confluence: return "view_module";
    case IntelligenceView::outcomes: return "assessment";
    case IntelligenceView::recentBreakouts: return "bolt";
    }
    return "";
}

// Keeps the first position of a coin. The comparison is exact, so two spellings that differ in
// case both stay.
void appendOnce(QStringList &list, const QString &coin)
{
    if (!coin.isEmpty() && !list.contains(coin))
        list.append(coin);
}

QIcon filtersIcon(bool badge)
{
    // Colours are read on every call, so a changed theme appears with the next show.
    const ui::ColorScheme &colors = ui::theme().colors();
    QPixmap pixmap = ui::materialIcon(QStringLiteral("tune"), colors.primary, ui::kSmallIconSize)
                         .pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
    if (badge) {
        // The painter lives in this block so that it has finished before the pixmap is handed to
        // the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.error);
        // width() counts device pixels while the painter works in logical ones. A pixmap 36 pixels
        // wide at ratio 2 has a side of 18, so the dot starts at 18 - 7 = 11 and touches the top
        // right corner.
        const qreal side = pixmap.width() / pixmap.devicePixelRatio();
        painter.drawEllipse(QRectF(side - kBadgeDot, 0, kBadgeDot, kBadgeDot));
    }
    return QIcon(pixmap);
}

} // namespace filter_bar_parts

using namespace filter_bar_parts;

QList<IntelligenceView> scannerTabs(bool canSeeShadowBookSections)
{
    QList<IntelligenceView> tabs{IntelligenceView::leaders,  IntelligenceView::rotation,   IntelligenceView::funnel,
                                 IntelligenceView::replay,   IntelligenceView::confluence, IntelligenceView::outcomes};
    // Appended last, so the other tabs keep their places whether or not this one is offered.
    if (canSeeShadowBookSections)
        tabs.append(IntelligenceView::recentBreakouts);
    return tabs;
}

QString scannerSectionTitle(const l10n::AppLocalizations &l, IntelligenceView view)
{
    return tabLabel(l, view);
}

ScannerFilterBarModel scannerFilterBarModel(const ScannerIntelligenceState &state, const QString &allLabel)
{
    ScannerFilterBarModel model;
    model.marketWide = isMarketWideView(state.view());
    // Before the first reply the timeframes stay empty and the coins come from the state's own
    // choices below.
    if (const std::optional<ScannerIntelligenceReply> &reply = state.data()) {
        for (const QString &coin : reply->availableSymbols)
            appendOnce(model.coins, coin);
        model.timeframes = reply->availableTimeframes;
    }
    // A chosen coin stays on offer even when the reply does not list it. With BTC and ETH in the
    // reply, SOL as the filter and ETH as the coin, the list is BTC, ETH, SOL.
    if (state.rotationSymbolFilter() != QLatin1String("ALL"))
        appendOnce(model.coins, state.rotationSymbolFilter());
    if (state.symbol())
        appendOnce(model.coins, *state.symbol());
    // A market-wide section selects the filter as stored, which may be "ALL". The others take the
    // state's coin, else the first in the list, and with no coins nothing is selected.
    if (model.marketWide)
        model.selectedCoin = state.rotationSymbolFilter();
    else if (state.symbol())
        model.selectedCoin = state.symbol();
    else if (!model.coins.isEmpty())
        model.selectedCoin = model.coins.first();
    // A timeframe the reply does not offer is replaced by the first one offered, for the control
    // alone; the state keeps its own value.
    if (state.timeframe() && model.timeframes.contains(*state.timeframe()))
        model.selectedTimeframe = state.timeframe();
    else if (!model.timeframes.isEmpty())
        model.selectedTimeframe = model.timeframes.first();
    // The summary reads the state and not the fallbacks chosen above. The label passed in is used
    // when a section that is not market-wide has no coin yet.
    const QString coin = model.marketWide ? state.rotationSymbolFilter() : state.symbol().value_or(allLabel);
    model.summary = coin + QStringLiteral(" · ") + state.timeframe().value_or(QStringLiteral("—")) + QStringLiteral(" · ")
                    + QString::number(state.windowHours()) + QLatin1Char('h');
    return model;
}

// Creates the widgets and wires them up, but leaves tabs, coins, timeframes and texts empty until
// show runs. The state is held by reference and must outlive the bar's callbacks.
ScannerFilterBar::ScannerFilterBar(ScannerIntelligenceState &state, std::function<bool()> canSeeShadowBookSections,
                                   std::function<void()> openFilters, QWidget *parent)
    : QWidget(parent), m_state(state), m_canSeeShadow(std::move(canSeeShadowBookSections))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    m_tabs = new ui::SegmentedChoice;
    m_tabs->setLabelsFromWidth(0);
    m_tabsScroll = ui::plainScrollArea(m_tabs);
    m_tabsScroll->setObjectName(QString::fromLatin1(kTabs));
    m_tabsScroll->setWidgetResizable(true);
    // No bar over the row: the wheel moves it sideways, and the chosen tab is brought into view.
    m_tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabsScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_tabsScroll);
    // The callbacks hold this guarded pointer because some are stored as plain functions, not as
    // connections that end with the bar. A call after the bar is destroyed then does nothing.
    QPointer<ScannerFilterBar> self(this);
    connect(m_tabs, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (!self)
            return;
        // The tab's value is the view name that show put there; a name that matches no view is
        // ignored.
        if (const std::optional<IntelligenceView> view = intelligenceViewFromName(value.toString()))
            self->m_state.selectView(*view);
    });

    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kBar));
    m_bar->setBreakpoint(ui::kFilterBarBreakpoint);
    m_bar->setPadding(QMargins());
    m_bar->setToggleKey(QString::fromLatin1(kToggle));
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    // Starts with an empty spec; show supplies the coins.
    m_symbol = ui::keyed(new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight), QString::fromLatin1(kSymbol));
    flow->addWidget(m_symbol);
    m_timeframe = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kTimeframe));
    m_timeframe->setOnChanged([self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state.selectTimeframe(value.toString());
    });
    m_timeframeField = new ui::CompactDropdownField(m_timeframe, kTimeframeFieldMin, kTimeframeFieldMax);
    flow->addWidget(m_timeframeField);
    m_window = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kWindow));
    m_window->setFitsLabels(true);
    QList<ui::SegmentOption> windows;
    // The window lengths are fixed, so they are set once here. Their values are ints, like the one
    // show passes to setSelected.
    for (int hours : kScannerWindows)
        windows.append({hours, QString(), formatWindowHours(hours)});
    m_window->setOptions(windows);
    m_window->setFitsLabels(false);
    m_window->setLabelsFromWidth(0);
    widget_kit::fitSegments(m_window);
    connect(m_window, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (self)
            self->m_state.selectWindowHours(value.toInt());
    });
    flow->addWidget(m_window);
    m_filters = ui::keyed(ui::textButton(), QString::fromLatin1(kFilters));
    // The function is copied into the handler, and an unset one makes the button do nothing.
    connect(m_filters, &QPushButton::clicked, this, [openFilters] {
        if (openFilters)
            openFilters();
    });
    flow->addWidget(m_filters);
    m_bar->setControls(controls);
    column->addWidget(m_bar);
}

// Refills the bar from the state; it does not make the bar visible, and it hides QWidget::show()
// for calls through this class. The callbacks write to m_state, so the state passed here has to be
// that same object for choices and display to agree.
void ScannerFilterBar::show(const ScannerIntelligenceState &state)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Asked on every show, so a change in permission adds or removes the tab. Without a function
    // the internal section stays out.
    const QList<IntelligenceView> tabs = scannerTabs(m_canSeeShadow && m_canSeeShadow());
    QString tabsText;
    QList<ui::SegmentOption> options;
    for (IntelligenceView view : tabs) {
        options.append({intelligenceViewName(view), QString::fromLatin1(tabIcon(view)), tabLabel(l, view)});
        // The joined labels stand for the whole tab row: they change with the language and with
        // the set of tabs.
        tabsText += tabLabel(l, view) + QLatin1Char('|');
    }
    {
        // Without the block, a change signal caused by filling the tabs would come back as a
        // user's choice and call selectView. It ends with these braces.
        const QSignalBlocker block(m_tabs);
        if (tabsText != m_tabsText) {
            m_tabsText = tabsText;
            m_tabs->setOptions(options);
            widget_kit::fitSegments(m_tabs);
            // The scroll area has a fixed vertical size policy, so its height must follow the tabs
            // whenever they are rebuilt.
            m_tabsScroll->setFixedHeight(m_tabs->minimumHeight());
        }
        // Outside the check above, because the view can change while the tabs stay the same.
        m_tabs->setSelected(intelligenceViewName(state.view()));
    }
    // Must follow setSelected, since it looks for the checked segment.
    for (ui::SegmentButton *segment : m_tabs->segments())
        if (segment->isChecked())
            m_tabsScroll->ensureWidgetVisible(segment, 0, 0);

    const bool feed = state.view() == IntelligenceView::recentBreakouts;
    m_bar->setVisible(!feed);
    // While hidden, the controls and the badge flag keep their last content; the next show in
    // another section refreshes them.
    if (feed)
        return;
    const ScannerFilterBarModel model = scannerFilterBarModel(state, l.siAll());
    m_bar->setTitle(l.siFilterAndSort());
    m_bar->setSummary(model.summary);
    QPointer<ScannerFilterBar> self(this);

    QList<ui::QuickPickSpec> quick;
    ui::QuickPickSpec coin;
    coin.field = QStringLiteral("symbol");
    coin.label = l.siSymbol();
    coin.isCoinField = true;
    coin.value = model.selectedCoin ? QVariant(*model.selectedCoin) : QVariant();
    // The entry for all coins is offered in market-wide sections; elsewhere the list gets none.
    coin.options = widget_kit::buildSymbolQuickPickOptions(model.coins, model.marketWide ? std::optional<QString>(l.siAll())
                                                                                         : std::nullopt);
    // An invalid or empty value reaches the state as no coin.
    coin.onSelected = [self](const QVariant &value) {
        if (self)
            self->m_state.selectCoin(value.isValid() && !value.toString().isEmpty() ? std::optional<QString>(value.toString())
                                                                                    : std::nullopt);
    };
    // With no coins the dropdown is hidden and the quick item left out, so neither offers an empty
    // list. The timeframe below follows the same rule.
    m_symbol->setVisible(!model.coins.isEmpty());
    if (!model.coins.isEmpty())
        quick.append(coin);

    ui::QuickPickSpec timeframe;
    timeframe.field = QStringLiteral("timeframe");
    timeframe.label = l.siTimeframe();
    timeframe.value = model.selectedTimeframe ? QVariant(*model.selectedTimeframe) : QVariant();
    timeframe.options = settings::buildTimeframeOptions(l, model.timeframes, state.windowHours());
    timeframe.onSelected = [self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state.selectTimeframe(value.toString());
    };
    m_timeframeField->setVisible(!model.timeframes.isEmpty());
    if (!model.timeframes.isEmpty())
        quick.append(timeframe);
    // The dropdown takes over the quick item's options with their enabled flags, so both present
    // the same choices.
    QList<ui::MenuEntry> entries;
    for (const ui::QuickPickOption &option : timeframe.options)
        entries.append({option.value, option.label, option.enabled, QString()});
    m_timeframe->setItems(entries);
    m_timeframe->setValue(timeframe.value);
    m_timeframe->setToolTip(l.siTimeframe());

    ui::QuickPickSpec window;
    window.field = QStringLiteral("window");
    window.label = l.siTimeWindow();
    window.value = QString::number(state.windowHours());
    QList<int> hours(kScannerWindows.begin(), kScannerWindows.end());
    window.options = settings::buildWindowOptions(hours);
    // The value is read as text and must be a number: "24" selects 24 hours, while an empty text
    // clears ok and is ignored.
    window.onSelected = [self](const QVariant &value) {
        bool ok = false;
        const int h = value.toString().toInt(&ok);
        if (self && ok)
            self->m_state.selectWindowHours(h);
    };
    // Added without a condition, since the window lengths do not depend on the reply.
    quick.append(window);
    {
        // Keeps the selection set here from calling selectWindowHours.
        const QSignalBlocker block(m_window);
        m_window->setSelected(state.windowHours());
    }

    const bool filtersOffered = state.view() == IntelligenceView::rotation || state.view() == IntelligenceView::leaders;
    m_filters->setVisible(filtersOffered);
    // Updated even when the button is hidden, so filtersBadgeShown reports the row filters and not
    // what is visible.
    m_badge = state.rowFiltersActive();
    m_filters->setText(l.siFilterAndSort());
    m_filters->setIcon(filtersIcon(m_badge));

    // Sums up what the coin and quick choices depend on, for example "ALL · 1h ·
    // 24h|BTC,ETH|1h,4h|ALL|1h|1All". The summary brings in the window, and the last label stands
    // for the language. Anything new that these items display must be added here, or a change in
    // it will not reach them.
    QString specText = model.summary + QLatin1Char('|') + model.coins.join(QLatin1Char(',')) + QLatin1Char('|')
                       + model.timeframes.join(QLatin1Char(',')) + QLatin1Char('|') + coin.value.toString() + QLatin1Char('|')
                       + timeframe.value.toString() + QLatin1Char('|') + QString::number(int(model.marketWide)) + l.siAll();
    if (specText != m_specText) {
        // Remembered so that a show with the same content leaves both widgets as they are.
        m_specText = specText;
        m_symbol->setSpec(coin);
        m_bar->setQuickItems(quick);
    }
}

} // namespace sig
