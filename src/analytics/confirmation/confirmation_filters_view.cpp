/*
 * Turns the confirmation state into labels, counters and controls, and sends the user's choices
 * back to that state. The free functions supply texts, icons and menu entries, and
 * confirmationStripEntries() counts the readings for the pills. ConfirmationControls creates its
 * widgets empty in the constructor; show() then fills them and must run again after a change of
 * state. To keep repeated calls cheap, show() compares short text keys with those of its last run
 * and rebuilds just the parts whose key differs. Callbacks reach the state through guarded
 * pointers, since they may fire after it is gone.
 */
#include "analytics/confirmation/confirmation_filters_view.h"

#include "analytics/confirmation/confirmation_rows.h"
#include "analytics/confirmation/confirmation_state.h"
#include "analytics/confirmation/confirmation_types.h"
#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/window_watch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace analytics {

namespace confirmation_filters_parts {

constexpr int kPillIcon = 16;
constexpr int kPillHeight = 32;
// The small sizes apply to the strip in a window narrower than 600 px, where the pills are created
// with small set.
constexpr int kPillSmallHeight = 28;
constexpr double kPillFillOpacity = 0.16;
constexpr double kPillTextPx = 12;
constexpr double kPillSmallTextPx = 11;

// Replaces the colour's alpha rather than multiplying it; the argument is a copy, so the caller's
// colour is unchanged.
QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// Shared by sizeHint() and paintEvent(), so the width that is measured fits the text that is
// drawn. The scaled size is rounded to whole pixels, as setPixelSize() takes an integer.
QFont pillFont(const QWidget *w, bool small)
{
    QFont f = w->font();
    f.setPixelSize(int(std::lround(ui::layoutScaled(w, small ? kPillSmallTextPx : kPillTextPx))));
    f.setWeight(QFont::DemiBold);
    return f;
}

QString pillText(const ConfirmationStripEntry &e) { return e.label + QLatin1Char(' ') + QString::number(e.count); }

} // namespace confirmation_filters_parts

namespace cfp = confirmation_filters_parts;

// The symbol case leaves the switch for the final return, which also covers a value outside the
// enum. With no default case, a compiler can warn about an enumerator that is added and not
// handled.
QString confirmationSortLabel(const l10n::AppLocalizations &l, widget_kit::MarketConfirmationSort sort)
{
    switch (sort) {
    case widget_kit::MarketConfirmationSort::strongest: return l.mcSortStrongest();
    case widget_kit::MarketConfirmationSort::newest: return l.mcSortNewest();
    case widget_kit::MarketConfirmationSort::symbol: break;
    }
    return l.mcSymbol();
}

QString confirmationMinimumEntryKey(int minimum)
{
    return QString::fromLatin1(kConfirmationMinimumKey) + QLatin1Char('-') + QString::number(minimum);
}

QString confirmationSortEntryKey(widget_kit::MarketConfirmationSort sort)
{
    return QString::fromLatin1(kConfirmationSortKey) + QLatin1Char('-') + widget_kit::marketConfirmationSortName(sort);
}

// An entry's value is the order's name, not the enum, so change handlers have to map it back with
// marketConfirmationSortNamed().
void fillConfirmationSortMenu(ui::CompactDropdown *sort, const l10n::AppLocalizations &l)
{
    QList<ui::MenuEntry> sorts;
    for (auto s : {widget_kit::MarketConfirmationSort::strongest, widget_kit::MarketConfirmationSort::newest,
                   widget_kit::MarketConfirmationSort::symbol})
        sorts.append({widget_kit::marketConfirmationSortName(s), confirmationSortLabel(l, s), true, confirmationSortEntryKey(s)});
    sort->setItems(sorts);
    sort->setToolTip(l.mcSortSummary());
}

QString confirmationMinimumLabel(const l10n::AppLocalizations &l, int minimum)
{
    return minimum == 0 ? l.mcStatusAll() : l.mcMinimumAtLeast(minimum);
}

// The comparison is case-sensitive, and "ALL" has no case of its own, so it gets the funnel too.
QString confirmationStatusIcon(const QString &status)
{
    if (status == QLatin1String("CONFIRMED")) return QStringLiteral("verified");
    if (status == QLatin1String("DEVELOPING")) return QStringLiteral("hourglass_empty");
    if (status == QLatin1String("WATCH")) return QStringLiteral("visibility");
    if (status == QLatin1String("CONFLICTED")) return QStringLiteral("warning_amber");
    if (status == QLatin1String("MIXED")) return QStringLiteral("shuffle");
    if (status == QLatin1String("STALE")) return QStringLiteral("schedule");
    return QStringLiteral("filter_alt");
}

// "ALL" stands for no coin filter and is not a pair, so it gets its own label instead of the pair
// formatter. The direction filter does not appear in the summary.
QString confirmationFilterSummary(const l10n::AppLocalizations &l, const MarketConfirmationInsightsState &state)
{
    const QString symbol = state.filters().symbol == QLatin1String("ALL") ? l.mcStatusAll()
                                                                          : formatConfirmationPair(state.filters().symbol);
    const QString dot = QStringLiteral(" · ");
    return confirmationStatusText(l, state.filters().status) + dot + symbol + dot
           + confirmationMinimumLabel(l, state.minimumConfirmations()) + dot + confirmationSortLabel(l, state.sort());
}

// Counts depend on the coin filter alone. With 6 bullish and 4 bearish readings, choosing Bullish
// still shows Bearish with 4, so the user sees what another pill would give.
QList<ConfirmationStripEntry> confirmationStripEntries(const l10n::AppLocalizations &l,
                                                       const MarketConfirmationInsightsState &state, bool wide)
{
    const std::vector<const ConfirmationRow *> rows = symbolFilteredRows(state.reply(), state.filters().symbol);
    QHash<QString, int> directions;
    QHash<QString, int> statuses;
    // Each reading is counted once by direction and once by status. A code that has no pill still
    // counts towards the All total, so the shown pills need not add up to it.
    for (const ConfirmationRow *row : rows) {
        ++directions[row->direction.text()];
        ++statuses[row->status.text()];
    }
    const QString &direction = state.filters().direction;
    const QString &status = state.filters().status;
    const QString all = QStringLiteral("ALL");
    QList<ConfirmationStripEntry> entries;
    // All is selected when neither a direction nor a status is chosen. Its status flag is false,
    // so a tap on it goes to the direction handler with "ALL".
    entries.append({false, all, l.mcStatusAll(), QString(), QStringLiteral("hub"), ui::theme().colors().primary,
                    int(rows.size()), direction == all && status == all});
    // A code that is absent from the readings counts as 0, and its pill is still shown.
    const auto directionEntry = [&](const char *code, const QString &label, const char *icon, bool tooltip) {
        const QString c = QString::fromLatin1(code);
        entries.append({false, c, label, tooltip ? l.mcRoleValue(l.mcDirection(), label) : QString(), QString::fromLatin1(icon),
                        directionColor(c), directions.value(c), direction == c});
    };
    directionEntry("BULLISH", l.mcBullish(), "trending_up", false);
    directionEntry("BEARISH", l.mcBearish(), "trending_down", false);
    // MIXED is also a status code, so the tooltip spells out that this pill filters by direction.
    directionEntry("MIXED", l.mcMixed(), "compare_arrows", true);
    QStringList shownStatuses{QStringLiteral("CONFIRMED")};
    if (wide)
        shownStatuses << QStringLiteral("DEVELOPING") << QStringLiteral("WATCH") << QStringLiteral("CONFLICTED")
                      << QStringLiteral("STALE");
    for (const QString &c : shownStatuses) {
        const QString label = confirmationStatusText(l, c);
        entries.append({true, c, label, l.mcRoleValue(l.mcStatus(), label), confirmationStatusIcon(c),
                        confirmationStatusColor(c), statuses.value(c), status == c});
    }
    return entries;
}

// The entry is copied, so a pill is a snapshot and a new count or selection needs a new pill. The
// object name holds the code without its kind; a MIXED status pill would share its name with the
// MIXED direction pill.
ConfirmationStatusPill::ConfirmationStatusPill(const ConfirmationStripEntry &entry, bool small, QWidget *parent)
    : QAbstractButton(parent), m_entry(entry), m_small(small)
{
    setObjectName(QString::fromLatin1(kConfirmationPillKeyPrefix) + entry.code);
    // A click must not toggle the button by itself: the selected look comes from the entry, which
    // follows the state.
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(cfp::pillText(entry));
    setAccessibleName(cfp::pillText(entry));
    if (!entry.tooltip.isEmpty())
        ui::setPlainToolTip(this, entry.tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Width is padding, icon, gap, text and padding again, in the order paintEvent() draws them;
// change both together. Text of 80 px needs 96 px plus the gap and two paddings. The height is
// fixed and does not grow with the font.
QSize ConfirmationStatusPill::sizeHint() const
{
    const QFontMetrics fm(cfp::pillFont(this, m_small));
    const int pad = m_small ? ui::kSpacingS : ui::kSpacingM;
    return {pad + cfp::kPillIcon + ui::kSpacingXs + fm.horizontalAdvance(text()) + pad,
            m_small ? cfp::kPillSmallHeight : cfp::kPillHeight};
}

void ConfirmationStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorScheme &colors = ui::theme().colors();
    // The half-pixel inset centres lines on the pixel grid. A 32 px pill gives a height of 31 and
    // a radius of 15.5, which makes the ends round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    // An unselected pill passes an invalid colour as its fill and takes the neutral outline as its
    // frame.
    ui::paintRoundedBox(p, QRectF(rect()),
                        {m_entry.selected ? cfp::withAlpha(m_entry.color, cfp::kPillFillOpacity) : QColor(),
                         m_entry.selected ? m_entry.color : colors.outlineVariant, radius});
    // The focus ring is painted over the frame, 2 px wide, so keyboard focus shows on selected and
    // unselected pills alike.
    if (hasFocus())
        ui::paintRoundedBox(p, r, {QColor(), colors.primary, radius - 1, 2});
    const int pad = m_small ? ui::kSpacingS : ui::kSpacingM;
    const QPixmap icon = ui::materialIcon(m_entry.icon, m_entry.color, cfp::kPillIcon).pixmap(cfp::kPillIcon, cfp::kPillIcon);
    p.drawPixmap(pad, (height() - cfp::kPillIcon) / 2, icon);
    p.setFont(cfp::pillFont(this, m_small));
    p.setPen(colors.onSurface);
    p.drawText(QRect(pad + cfp::kPillIcon + ui::kSpacingXs, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Sets up structure and handlers only; titles, options and values arrive with show(). The widget
// keeps a plain reference to the state, while the handlers use a guarded pointer.
ConfirmationControls::ConfirmationControls(MarketConfirmationInsightsState &state,
                                           std::function<void(const QString &, const QStringList &)> openSheet,
                                           QWidget *parent)
    : QWidget(parent), m_state(state), m_openSheet(std::move(openSheet))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    QPointer<MarketConfirmationInsightsState> guard(&state);

    m_selector = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kConfirmationViewSelectorKey));
    m_selector->setLabelsFromWidth(0);
    connect(m_selector, &ui::SegmentedChoice::changed, this, [guard](const QVariant &value) {
        if (!guard)
            return;
        // A name that matches no presentation is ignored, and the current one stays.
        if (const auto view = widget_kit::marketConfirmationViewNamed(value.toString()))
            guard->changeView(*view);
    });
    column->addWidget(m_selector, 0, Qt::AlignLeft);

    // Groups the strip and the filter bar so that show() can hide both with one call in the
    // Summary.
    m_candidatesOnly = new QWidget;
    auto *candidates = new QVBoxLayout(m_candidatesOnly);
    candidates->setContentsMargins(0, 0, 0, 0);
    candidates->setSpacing(ui::kSpacingS);
    m_strip = new QWidget;
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(ui::kSpacingXs);
    m_stripScroll = ui::plainScrollArea(m_strip);
    m_stripScroll->setObjectName(QString::fromLatin1(kConfirmationStripKey));
    m_stripScroll->setWidgetResizable(true);
    // Both scroll bars stay hidden, so the strip's height can be that of its pills; show() fixes
    // it once they exist.
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    candidates->addWidget(m_stripScroll);

    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kConfirmationFilterBarKey));
    // The bar folds at the same width at which the strip loses its extra pills, so both change
    // together.
    m_bar->setBreakpoint(kConfirmationWideStripFrom);
    m_bar->setPadding(QMargins());
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    flow->setContentsMargins(0, 0, 0, 0);
    // The empty spec is a placeholder until show() knows the coins.
    m_symbol = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    flow->addWidget(m_symbol);
    m_minimum = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kConfirmationMinimumKey));
    // An invalid value is dropped, because its conversion would give 0 and choose "All".
    m_minimum->setOnChanged([guard](const QVariant &value) {
        if (guard && value.isValid())
            guard->chooseMinimum(value.toInt());
    });
    flow->addWidget(new ui::CompactDropdownField(m_minimum, kConfirmationMinimumFieldMin, kConfirmationMinimumFieldMax));
    m_sort = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kConfirmationSortKey));
    m_sort->setOnChanged([guard](const QVariant &value) {
        if (!guard)
            return;
        // Unlike the view selector, an unknown or invalid name is not ignored here: it chooses the
        // symbol order.
        guard->chooseSort(widget_kit::marketConfirmationSortNamed(value.toString()).value_or(widget_kit::MarketConfirmationSort::symbol));
    });
    flow->addWidget(new ui::CompactDropdownField(m_sort, kConfirmationMinimumFieldMin, kConfirmationSortFieldMax));
    m_bar->setControls(controls);
    QPointer<ConfirmationControls> self(this);
    // The shown coin and the options are read when the bar is opened, so the sheet gets what the
    // latest show() stored, not what was there at construction.
    m_bar->setOnOpen([self] {
        if (self && self->m_openSheet)
            self->m_openSheet(self->m_shownSymbol, self->m_options);
    });
    candidates->addWidget(m_bar);
    column->addWidget(m_candidatesOnly);

    // The window size is reduced to 1 below 600 px and 0 from there on: 599 and 600 differ, 700
    // and 900 do not.
    new ui::WindowSizeWatch(
        this, [](QSize s) { return s.width() < kConfirmationWideStripFrom ? 1 : 0; },
        [self] {
            // The state's data need not have changed here; the width flag inside the read key is
            // what lets show() go on to rebuild the strip.
            if (self)
                self->show(self->m_state);
        });
}

// Measures the window, not this widget, so margins or side panels do not shift the breakpoint.
bool ConfirmationControls::wideWindow() const { return ui::windowSizeOf(this).width() >= kConfirmationWideStripFrom; }

// Works in stages: language-dependent texts, the selected presentation, then the strip and the
// bar, each skipped when its stored key still matches. The catalogue is looked up anew on each
// call, so a language switch takes effect at the next show().
void ConfirmationControls::show(const MarketConfirmationInsightsState &state)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The two view labels stand in for the language: when either changes, the fixed texts and
    // menus are filled again.
    const QString texts = l.mcViewSummary() + l.mcViewCandidates();
    if (texts != m_texts) {
        m_texts = texts;
        // Filling the selector must not emit a change, which would reach the state as if the user
        // had chosen a view.
        const QSignalBlocker block(m_selector);
        m_selector->setOptions({{widget_kit::marketConfirmationViewName(widget_kit::MarketConfirmationView::summary),
                                 QStringLiteral("leaderboard"), l.mcViewSummary()},
                                {widget_kit::marketConfirmationViewName(widget_kit::MarketConfirmationView::candidates),
                                 QStringLiteral("view_list"), l.mcViewCandidates()}});
        // The row asks for no width of its own: it takes its segments' natural size.
        int width = 0;
        // Widths add up while the height is the tallest segment's, never below the standard one:
        // segments of 90 and 110 px give a minimum width of 200.
        int height = ui::kSegmentHeight;
        for (const ui::SegmentButton *b : m_selector->segments()) {
            width += b->sizeHint().width();
            height = std::max(height, b->sizeHint().height());
        }
        m_selector->setMinimumSize(width, height);
        m_bar->setTitle(l.mcFilterAndSort());
        QList<ui::MenuEntry> minimums;
        for (int m : kConfirmationMinimumChoices)
            minimums.append({m, confirmationMinimumLabel(l, m), true, confirmationMinimumEntryKey(m)});
        m_minimum->setItems(minimums);
        m_minimum->setToolTip(l.mcMinimumConfirmations());
        fillConfirmationSortMenu(m_sort, l);
        // Codes and counts are the same in any language, so the stored keys are cleared to force
        // new pills and coin entries with the new labels.
        m_stripText.clear();
        m_symbolText.clear();
    }
    {
        // Blocked for the same reason: the selection comes from the state and must not be sent
        // back to it.
        const QSignalBlocker block(m_selector);
        m_selector->setSelected(widget_kit::marketConfirmationViewName(state.view()));
    }
    const bool candidates = state.view() == widget_kit::MarketConfirmationView::candidates;
    m_candidatesOnly->setVisible(candidates);
    // The read key is left as it was, so a return to the Candidates does the work only if
    // something changed meanwhile.
    if (!candidates)
        return;

    // The strip and the bar read every reading: only again when the reply or a choice changed
    // (not for the busy flags).
    const bool wide = wideWindow();
    const ConfirmationFilters &f = state.filters();
    // The reply is recognised by its address, not by its contents. The language texts are part of
    // the key, so that a switch of language gets past the early return below.
    const QString readKey = QString::number(quintptr(state.reply()), 16) + QLatin1Char('|') + f.direction + QLatin1Char('|')
                            + f.status + QLatin1Char('|') + f.symbol + QLatin1Char('|')
                            + QString::number(state.minimumConfirmations()) + QLatin1Char('|')
                            + QString::number(int(state.sort())) + QLatin1Char('|') + QString::number(int(wide)) + m_texts;
    if (readKey == m_readKey)
        return;
    m_readKey = readKey;
    const QList<ConfirmationStripEntry> entries = confirmationStripEntries(l, state, wide);
    // The key looks like "0|ALL:12*|BULLISH:7|BEARISH:3|MIXED:2|CONFIRMED:4", with a star on a
    // selected pill. A new minimum or order leaves it equal, so the existing pills stay, along
    // with their keyboard focus.
    QString stripText = QString::number(int(wide));
    for (const ConfirmationStripEntry &e : entries)
        stripText += QLatin1Char('|') + e.code + QLatin1Char(':') + QString::number(e.count) + (e.selected ? QStringLiteral("*") : QString());
    if (stripText != m_stripText) {
        m_stripText = stripText;
        for (ConfirmationStatusPill *pill : m_pills)
            delete pill;
        m_pills.clear();
        // takeAt() hands over ownership of the item, so it is deleted here. Deleting a layout item
        // does not delete its widget, which is why the pills are destroyed separately first.
        while (QLayoutItem *item = m_stripRow->takeAt(0))
            delete item;
        QPointer<MarketConfirmationInsightsState> guard(&m_state);
        int height = 0;
        for (const ConfirmationStripEntry &e : entries) {
            auto *pill = new ConfirmationStatusPill(e, !wide, m_strip);
            connect(pill, &QAbstractButton::clicked, this, [guard, status = e.status, code = e.code] {
                if (!guard)
                    return;
                // The flag and not the code decides the handler, since a code such as MIXED can
                // mean either kind.
                if (status)
                    guard->tapStatusPill(code);
                else
                    guard->tapDirectionPill(code);
            });
            m_stripRow->addWidget(pill);
            m_pills.append(pill);
            height = std::max(height, pill->sizeHint().height());
        }
        // The stretch takes the spare width, so the pills keep to the left at their own size.
        m_stripRow->addStretch(1);
        m_stripScroll->setFixedHeight(height);
    }

    // The bar.
    const QStringList options = confirmationBarSymbolOptions(confirmationSymbolOptions(state.reply()), state.filters().symbol);
    const QString shown = confirmationShownSymbol(options, state.filters().symbol);
    // Kept for the bar's open callback, which passes them to the sheet.
    m_options = options;
    m_shownSymbol = shown;
    m_bar->setSummary(confirmationFilterSummary(l, state));
    // The key holds the shown coin and the options, for example "ALL|AAA,BBB"; while it is equal,
    // the coin menu is left alone.
    const QString symbolText = shown + QLatin1Char('|') + options.join(QLatin1Char(','));
    if (symbolText != m_symbolText) {
        m_symbolText = symbolText;
        ui::QuickPickSpec spec;
        spec.field = QStringLiteral("symbol");
        spec.label = l.mcSymbol();
        spec.value = shown;
        spec.options.append({QStringLiteral("ALL"), l.mcStatusAll(), true});
        for (const QString &option : options)
            spec.options.append({option, formatConfirmationPair(option), true});
        QPointer<MarketConfirmationInsightsState> guard(&m_state);
        spec.onSelected = [guard](const QVariant &value) {
            if (guard && value.isValid())
                guard->selectConfirmationSymbol(value.toString());
        };
        m_symbol->setObjectName(QString::fromLatin1(kConfirmationSymbolKeyPrefix) + shown);
        m_symbol->setSpec(spec);
        // The bar gets the same spec as the dropdown, so a coin picked in either place reaches the
        // state by the same callback.
        m_bar->setQuickItems({spec});
    }
    // Set outside the key checks above, because a new minimum or order changes neither the strip's
    // key nor the coin menu's.
    m_minimum->setValue(state.minimumConfirmations());
    m_sort->setValue(widget_kit::marketConfirmationSortName(state.sort()));
}

} // namespace analytics
