/*
 * Builds the status and lifecycle chip rows from the reply and filters that a TrendTrackerState
 * holds. Rows are counted per value with the row's own filter left out, the counts become chip
 * choices, and each choice becomes a painted button. A click writes a changed copy of the filters
 * back through setFilters. Both the selected look and what a click will do are fixed from the
 * filters at build time, so a chip row describes one moment and must be built again once the
 * filters change.
 */
#include "analytics/trends/trend_filter_chips.h"

#include "analytics/trends/trend_coin_row.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_vocabulary.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/material_icon_names.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace analytics {

namespace trend_chips_parts {

constexpr int kChipIcon = 14;
constexpr int kChipHeight = 28;
constexpr int kChipPadding = 8;
constexpr int kChipGap = 6;
constexpr double kChipLabelPx = 11;
constexpr int kSelectedFillAlpha = 46;  // about 18 %
constexpr int kStatusGapBelow = 6;
constexpr int kLifecycleGapBelow = 4;
constexpr double kDisabledChipOpacity = 0.38;

// Walks the choices, not the counts, so the list decides the order and a counted value outside it
// gets no chip. With choices A, B, C, counts A=3 and C=1, and B selected, the result is A 3, B 0,
// C 1; with nothing selected B drops out. Keeping the selected one at 0 leaves the user a chip to
// tap it off.
QList<TrendChipChoice> keptChoices(const QStringList &choices, const QHash<QString, int> &counts, const QString &selected)
{
    QList<TrendChipChoice> out;
    for (const QString &choice : choices) {
        const int count = counts.value(choice, 0);
        if (count >= 1 || choice == selected)
            out.append({choice, count});
    }
    return out;
}

// Gives the builders a real widget to return instead of null, so a caller can add it to a layout
// unchecked. It has no parent; the caller takes it over.
QWidget *emptyRow()
{
    auto *w = new QWidget;
    w->setFixedSize(0, 0);
    return w;
}

// Nests the chips in a strip, the strip in a scroll area and that in a keyed outer widget. The
// layouts and the scroll area take ownership on the way, so only the returned widget is left
// without a parent for the caller to place.
QWidget *chipRow(const QList<QWidget *> &chips, bool compact, int gapBelow, const char *key)
{
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kChipGap);
    for (QWidget *chip : chips)
        row->addWidget(chip);
    // The stretch takes the spare width; without it the layout would spread the fixed-size chips
    // across the row.
    row->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the strip fill a wide viewport. When the chips need more room, their fixed sizes keep
    // the strip wider than the viewport and it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by the focus moving along the chips and by the wheel; no bar takes the row's height.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(strip);
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    // A scroll area would otherwise claim spare height from the column around it.
    scroll->setFixedHeight(kChipHeight + ui::kSpacingXxs);
    auto *outer = ui::keyed(new QWidget, QString::fromLatin1(key));
    auto *column = new QVBoxLayout(outer);
    const int side = compact ? ui::kSpacingS : ui::kSpacingM;
    // The gap below is part of this widget's margin, so a row that is replaced by emptyRow leaves
    // no gap behind.
    column->setContentsMargins(side, 0, side, gapBelow);
    column->addWidget(scroll);
    return outer;
}

} // namespace trend_chips_parts

using namespace trend_chips_parts;

// `field` points to a member of TrendCoin, so one loop serves both status and lifecycle. The
// caller switches off the filter of the field it counts; left on, it would bring the other values
// of that field down to 0.
QHash<QString, int> countRowsByField(const TrendTrackerReply *reply, const TrendFilters &filters, QString TrendCoin::*field,
                                     bool applyStatus, bool applyLifecycle)
{
    QHash<QString, int> counts;
    const std::vector<TrendRow> rows = trendRows(reply);
    // The symbol is resolved once, against the symbols of all rows, before any row is filtered
    // out.
    const QString symbol = effectiveSymbolFilter(filters, trendRowSymbols(rows));
    for (TrendRow row : rows) {
        if (!matchesTrendFilters(*row, filters, symbol, applyStatus, applyLifecycle))
            continue;
        const QString &text = (*row).*field;
        // A missing key starts at 0, so the first match makes it 1. A row with an empty text
        // passes the filters but is counted under no value.
        if (!text.isEmpty())
            ++counts[text];
    }
    return counts;
}

// Counts the rows directly instead of adding up the stage counts, because a coin with an empty
// lifecycle belongs here but to no stage. With 5 matching rows, one of them without a stage, this
// gives 5 while the stages add up to 4.
int countRowsWithoutLifecycle(const TrendTrackerReply *reply, const TrendFilters &filters)
{
    const std::vector<TrendRow> rows = trendRows(reply);
    const QString symbol = effectiveSymbolFilter(filters, trendRowSymbols(rows));
    int count = 0;
    for (TrendRow row : rows)
        count += matchesTrendFilters(*row, filters, symbol, true, false) ? 1 : 0;
    return count;
}

QList<TrendChipChoice> trendStatusChipChoices(const TrendTrackerReply *reply, const TrendFilters &filters)
{
    // The false, true pair switches the status filter off and the lifecycle filter on; the
    // lifecycle variant below passes them the other way round.
    return keptChoices(trendStatusChoices(reply), countRowsByField(reply, filters, &TrendCoin::status, false, true), filters.status);
}

QList<TrendChipChoice> trendLifecycleChipChoices(const TrendTrackerReply *reply, const TrendFilters &filters)
{
    return keptChoices(trendLifecycleChoices(reply), countRowsByField(reply, filters, &TrendCoin::lifecycle, true, false),
                       filters.lifecycle);
}

// ---- The chip ---------------------------------------------------------------------------------

TrendFilterChip::TrendFilterChip(const QString &label, int count, const QString &icon, const QColor &color, bool selected,
                                 QWidget *parent)
    : QAbstractButton(parent), m_label(label + QLatin1Char(' ') + QString::number(count)), m_icon(icon), m_color(color),
      m_selected(selected)
{
    // The chip paints m_label itself; text and accessible name repeat it so that the button base
    // class and screen readers get the same words.
    setText(m_label);
    setAccessibleName(m_label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Fixed in both directions, so the row gives the chip exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TrendFilterChip::TrendFilterChip(const QString &text, const QString &icon, const QColor &color, bool selected, QWidget *parent)
    : TrendFilterChip(QString(), 0, icon, color, selected, parent)
{
    // The delegated constructor has built the label from an empty text and a count of 0, which
    // reads " 0". Label, text and accessible name must therefore all be replaced here.
    m_label = text;
    setText(m_label);
    setAccessibleName(m_label);
}

// Changes the look only: it neither touches the filters nor alters what a connected click handler
// captured. The size does not depend on the selection, so a repaint is enough.
void TrendFilterChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Goes by the width of the window, not of the chip. sizeHint and paintEvent must both use this
// font, or the text would no longer fit the measured width.
QFont TrendFilterChip::chipFont() const
{
    return ui::theme().font(ui::scaledFontSize(ui::windowSizeOf(this).width() < kTrendCompactWidth, kChipLabelPx),
                            QFont::Medium);
}

QSize TrendFilterChip::sizeHint() const
{
    // Rounded up so that a fraction of a pixel does not clip the last letter: a label of 40.2 px
    // without an icon gives 2 * 8 + 41 = 57. The parts added here must match the offsets in
    // paintEvent.
    int width = 2 * kChipPadding + int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(m_label)));
    if (!m_icon.isEmpty())
        width += kChipIcon + ui::kSpacingXs;
    return {width, kChipHeight};
}

void TrendFilterChip::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(kDisabledChipOpacity);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = c.surfaceContainerHigh;
    if (m_selected) {
        // A chip without a colour of its own, such as the All chip, takes the primary colour as
        // its tint.
        fill = m_color.isValid() ? m_color : c.primary;
        fill.setAlpha(kSelectedFillAlpha);
    }
    // The outline appears only with keyboard focus, and separately from the selected fill, so both
    // states can show at once.
    p.setPen(hasFocus() ? QPen(c.primary, 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, ui::kRadiusS, ui::kRadiusS);
    double left = kChipPadding;
    if (!m_icon.isEmpty()) {
        const QPixmap icon = ui::materialIcon(ui::materialGlyphName(m_icon), m_color, kChipIcon).pixmap(kChipIcon, kChipIcon);
        // Centred in the height: (28 - 14) / 2 = 7 px from the top for a chip of the usual height.
        p.drawPixmap(QPointF(left, (height() - kChipIcon) / 2.0), icon);
        left += kChipIcon + ui::kSpacingXs;
    }
    p.setFont(chipFont());
    p.setPen(m_selected ? c.onSurface : c.onSurfaceVariant);
    p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// ---- The rows ---------------------------------------------------------------------------------

QWidget *buildStatusChipRow(const l10n::AppLocalizations &l, TrendTrackerState &state, bool compact)
{
    const TrendTrackerReply *reply = state.reply().get();
    if (!reply)
        return emptyRow();
    // The chips may outlive the state, so the handlers hold a guarded pointer and do nothing once
    // it is gone.
    QPointer<TrendTrackerState> guard(&state);
    QList<QWidget *> chips;
    for (const TrendChipChoice &choice : trendStatusChipChoices(reply, state.filters())) {
        const bool selected = state.filters().status == choice.value;
        auto *chip = new TrendFilterChip(trendStatusLabel(l, choice.value), choice.count, trendStatusIcon(choice.value),
                                         trendStatusColor(choice.value), selected);
        chip->setObjectName(QString::fromLatin1(kTrendStatusChipKey) + choice.value);
        ui::setPlainToolTip(chip, trendStatusExplanation(l, choice.value));
        const QString value = choice.value;
        QObject::connect(chip, &QAbstractButton::clicked, chip, [guard, value, selected] {
            if (!guard)
                return;
            // Starts from the filters at the time of the click, not those at build time, so
            // changes made to other filters in between are kept.
            TrendFilters next = guard->filters();
            next.status = selected ? QString::fromLatin1(kTrendAll) : value;
            guard->setFilters(next);
        });
        chips.append(chip);
    }
    return chipRow(chips, compact, kStatusGapBelow, "trend-tracker-status-chips");
}

QWidget *buildLifecycleChipRow(const l10n::AppLocalizations &l, TrendTrackerState &state, bool compact)
{
    const TrendTrackerReply *reply = state.reply().get();
    if (!reply)
        return emptyRow();
    QPointer<TrendTrackerState> guard(&state);
    // Shared by the All chip and the stage chips; each connection holds its own copy, so it may
    // outlive this function.
    const auto tap = [guard](const QString &value, bool selected) {
        if (!guard)
            return;
        TrendFilters next = guard->filters();
        next.lifecycle = selected ? QString::fromLatin1(kTrendAll) : value;
        guard->setFilters(next);
    };
    QList<QWidget *> chips;
    const QString all = QString::fromLatin1(kTrendAll);
    const bool allSelected = state.filters().lifecycle == all;
    // Added outside the kept choices, so this chip stays even when its count is 0.
    auto *allChip = new TrendFilterChip(l.ttAll(), countRowsWithoutLifecycle(reply, state.filters()), QString(), QColor(),
                                        allSelected);
    allChip->setObjectName(QString::fromLatin1(kTrendLifecycleChipKey) + all);
    // Either branch of tap stores kTrendAll here, since the value is kTrendAll too; tapping a
    // selected All chip leaves the choice as it is.
    QObject::connect(allChip, &QAbstractButton::clicked, allChip, [tap, all, allSelected] { tap(all, allSelected); });
    chips.append(allChip);
    for (const TrendChipChoice &choice : trendLifecycleChipChoices(reply, state.filters())) {
        const bool selected = state.filters().lifecycle == choice.value;
        auto *chip = new TrendFilterChip(trendLifecycleLabel(l, choice.value), choice.count, trendLifecycleIcon(choice.value),
                                         trendLifecycleColor(choice.value), selected);
        chip->setObjectName(QString::fromLatin1(kTrendLifecycleChipKey) + choice.value);
        const QString value = choice.value;
        QObject::connect(chip, &QAbstractButton::clicked, chip, [tap, value, selected] { tap(value, selected); });
        chips.append(chip);
    }
    return chipRow(chips, compact, kLifecycleGapBelow, "trend-tracker-lifecycle-chips");
}

} // namespace analytics
