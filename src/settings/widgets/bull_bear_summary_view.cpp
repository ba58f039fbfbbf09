/*
 * Shows the coins of one side, bullish or bearish, as numbered cards under a side selector and an
 * explanation, in a scrolling column. BullBearSummaryView::rebuild makes the whole content anew
 * from m_params; new parameters and changes of language, theme, colour preferences or window
 * layout class lead to it. A picked side goes out through onSideChanged, and the cards change once
 * the owner answers with setParams. A SummaryRankRow takes its form in two stages: the constructor
 * builds the narrow form and measures the tags, then resizeEvent compares that measure with the
 * real width and builds the card again if another form fits better.
 */
#include "settings/widgets/bull_bear_summary_view.h"

#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/window_watch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace settings {

namespace {

// Before layoutScaled, which the badge applies to itself.
constexpr int kSummaryRankBadgeSize = 24;
constexpr int kSummaryCardPadding = ui::kSpacingM;
// Opacities of the side's accent colour: a tappable card under the mouse or with the focus doubles
// its fill from 0.06 to 0.12.
constexpr double kSummaryCardFillOpacity = 0.06;
constexpr double kSummaryCardHoverOpacity = 0.12;
constexpr double kSummaryCardBorderOpacity = 0.35;
constexpr double kSummaryBadgeFillOpacity = 0.15;

// The alpha is replaced, not multiplied: a colour already half transparent comes out at `opacity`,
// not at half of it. `c` is a copy, so the caller's colour keeps its alpha.
QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// The rank: a small circle tinted with the side's colour, the number bold in it.
class SummaryRankBadge : public QWidget {
public:
    SummaryRankBadge(int rank, QColor accent) : m_rank(rank), m_accent(accent)
    {
        // The size is fixed here, once; a new scale reaches the badge when its card is built
        // again.
        const int size = int(ui::layoutScaled(this, kSummaryRankBadgeSize));
        setFixedSize(size, size);
        // The number is painted, not held by a child label, so assistive tools learn it from this
        // name.
        setAccessibleName(QString::number(rank));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_accent, kSummaryBadgeFillOpacity));
        // Half a pixel in on each side, so the antialiased rim is not cut at the widget's edge: a
        // 24 px badge gets a circle 23 px across.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The circle was filled without a pen; the text is drawn with the pen, so it has to be set
        // again first.
        p.setPen(m_accent);
        p.setFont(ui::theme().font(ui::scaledFontSize(this, 11), QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_rank));
    }

private:
    int m_rank;
    QColor m_accent;
};

// The box shown when a side has no card: faintly filled, thinly bordered, the text centred.
class SummaryEmptyBox : public QWidget {
public:
    explicit SummaryEmptyBox(const QString &text)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(ui::kSpacingL, ui::kSpacingXl, ui::kSpacingL, ui::kSpacingXl);
        QLabel *label = ui::label(ui::TextRole::BodySmall, text, ui::Tone::Muted);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ui::ColorScheme &c = ui::theme().colors();
        ui::paintRoundedBox(p, QRectF(rect()), {c.surfaceContainerLow, c.outlineVariant, ui::kRadiusM});
    }
};

// Wraps a layout in a widget, so that it can carry an object name, a size policy or a width limit.
// setLayout makes the widgets already in the layout children of the holder; the holder itself has
// no parent until the caller places it.
QWidget *plainHolder(QLayout *layout)
{
    auto *w = new QWidget;
    w->setLayout(layout);
    return w;
}

} // namespace

// The catalogue is looked up inside the lambda, at each call, so the titles made by a rebuild
// after a language change are in the new language. A text fetched out here would stay in the old
// one.
std::function<QString(int)> topBullishCount()
{
    return [](int count) { return l10n::catalogueOf(nullptr).topBullishTitle(count); };
}

std::function<QString(int)> topBearishCount()
{
    return [](int count) { return l10n::catalogueOf(nullptr).topBearishTitle(count); };
}

// ---- one card ----

QString SummaryRankRow::nameKey(const QString &symbol) { return QStringLiteral("summary-row-name:") + symbol; }
QString SummaryRankRow::badgesKey(const QString &symbol) { return QStringLiteral("summary-row-badges:") + symbol; }

// The final width is not known yet, so the narrow form is built first. That build also sets
// m_widestTag, which resizeEvent needs before it can choose between the forms.
SummaryRankRow::SummaryRankRow(SummaryCoinCard card, int rank, QColor accentColor, int namePartWeight,
                               int detailPartWeight, ChartButtonFactory chartButton, QWidget *parent)
    : QWidget(parent), m_card(std::move(card)), m_rank(rank), m_accent(accentColor), m_nameWeight(namePartWeight),
      m_detailWeight(detailPartWeight), m_chartButton(std::move(chartButton))
{
    setAttribute(Qt::WA_Hover);
    // Vertically the size hint is the least height, so a full list scrolls instead of pressing its
    // cards together.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // A card without onTap takes no focus and keeps the plain cursor; the event handlers and
    // paintEvent ask isTappable() again.
    if (isTappable()) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    setAccessibleName(m_card.symbol);
    build(false);
}

QWidget *SummaryRankRow::rankBadge() { return new SummaryRankBadge(m_rank, m_accent); }

QWidget *SummaryRankRow::nameLine()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    QString text = m_card.symbol;
    // A detail that is absent or empty adds no separator: "BTC" with "1h" reads "BTC · 1h",
    // without it just "BTC".
    if (m_card.detail && !m_card.detail->isEmpty())
        text += QStringLiteral(" \u00B7 ") + *m_card.detail;
    auto *name = new ui::PaintedText(text);
    name->setTextStyle(ui::scaledFontSize(this, 14), QFont::Bold);
    name->setMaxLines(1);
    // The text's own width is left out of the layout's sums, so a long name cannot widen the card;
    // the stretch gives it what the chart button leaves.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    if (m_card.showChartButton && m_chartButton) {
        // The factory may return null for a symbol it has no button for; the name then takes the
        // whole line.
        if (QWidget *button = m_chartButton(m_card.symbol, m_card.chartTimeframe, kSummaryChartButtonSize))
            row->addWidget(button);
    }
    QWidget *line = plainHolder(row);
    line->setObjectName(nameKey(m_card.symbol));
    return line;
}

// Makes fresh tag widgets from the factories, as the former ones were deleted with the previous
// build, and measures them on the way. Empty factories and null results are skipped.
QWidget *SummaryRankRow::tagArea()
{
    auto *flow = new ui::FlowLayout(nullptr, ui::kSpacingXs, ui::kSpacingXs);
    flow->setContentsMargins(0, 0, 0, 0);
    // Started again from zero at each build. What counts is the widest single tag, not the sum:
    // tags of 40, 90 and 60 px give 90.
    m_widestTag = 0;
    for (const WidgetFactory &make : m_card.tags)
        if (make)
            if (QWidget *tag = make()) {
                flow->addWidget(tag);
                m_widestTag = std::max(m_widestTag, tag->sizeHint().width());
            }
    QWidget *area = plainHolder(flow);
    area->setObjectName(badgesKey(m_card.symbol));
    m_tagArea = area;
    return area;
}

// A label over its value. `fixedWidth` is for the statistics of the one-row card, whose width
// resizeEvent counts on; the narrow card's cells and the footer pass false and take the width
// their layout gives them.
QWidget *SummaryRankRow::statCell(const SummaryStat &stat, bool fixedWidth)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    auto *label = new ui::PaintedText(stat.label);
    label->setTextStyle(ui::scaledFontSize(this, 10));
    label->setTone(ui::Tone::Muted);
    label->setMaxLines(2);
    auto *value = new ui::PaintedText(stat.value);
    value->setTextStyle(ui::scaledFontSize(this, 11), QFont::Bold);
    // An invalid colour, which is what a SummaryStat has when none was set, is passed on as no
    // colour at all.
    value->setColor(stat.color.isValid() ? std::optional<QColor>(stat.color) : std::nullopt);
    value->setMaxLines(2);
    column->addWidget(label);
    column->addWidget(value);
    // No stretch: a cell that could grow would let the whole card grow with the list's free space.
    QWidget *cell = plainHolder(column);
    // The same formula as `cell` in resizeEvent; if one changes, the other must follow, or the
    // one-row form is chosen at widths where it does not fit.
    if (fixedWidth)
        cell->setFixedWidth(int(ui::layoutScaled(this, kSummaryStatCellWidth)));
    else
        cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // shares by stretch, wraps in place
    return cell;
}

// Throws away the card's child widgets and makes them again in the asked form: two rows or more
// when narrow, one row when `wide`. `tagsBelow` has an effect in the narrow form alone.
void SummaryRankRow::build(bool wide, bool tagsBelow)
{
    // resizeEvent calls this at every change of size, and mostly the form stays the same.
    // Returning here keeps the existing children instead of making them again for each pixel of a
    // drag.
    if (m_built && wide == m_wide && tagsBelow == m_tagsBelow)
        return;
    m_built = true;
    m_wide = wide;
    m_tagsBelow = tagsBelow;
    // The area it points to is deleted below, and resizeEvent uses the pointer after build: it
    // stays null unless tagArea() runs again.
    m_tagArea = nullptr;
    // A widget takes no second layout while it has one, so the old layout goes first. Deleting a
    // layout and its items leaves the widgets alive; they are deleted separately below.
    if (QLayout *old = layout()) {
        while (QLayoutItem *item = old->takeAt(0))
            delete item;
        delete old;
    }
    // Direct children are enough, as each takes its own descendants along. A recursive list would
    // name those descendants too and delete them twice.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    const QMargins padding(kSummaryCardPadding, kSummaryCardPadding, kSummaryCardPadding, kSummaryCardPadding);
    const bool hasTags = !m_card.tags.isEmpty();
    if (!wide) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(padding);
        column->setSpacing(ui::kSpacingS);
        auto *head = new QHBoxLayout;
        head->setSpacing(ui::kSpacingS);
        head->addWidget(rankBadge(), 0, Qt::AlignVCenter);
        head->addWidget(nameLine(), 1);
        if (hasTags && !tagsBelow) {
            QWidget *tags = tagArea();
            // During the constructor width() is not yet the width in the list; resizeEvent sets
            // this limit again from the real one.
            tags->setMaximumWidth(qMax(0, width() / 2));
            head->addWidget(tags, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        column->addLayout(head);
        if (hasTags && tagsBelow)
            column->addWidget(tagArea());
        auto *stats = new QHBoxLayout;
        stats->setSpacing(ui::kSpacingS);
        // Equal stretch: three statistics get about a third of the row each, whatever the length
        // of their texts.
        for (const SummaryStat &stat : m_card.stats)
            stats->addWidget(statCell(stat, false), 1, Qt::AlignTop);
        column->addLayout(stats);
        if (m_card.footerStat)
            column->addWidget(statCell(*m_card.footerStat, false));
        return;
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(ui::kSpacingM);
    auto *head = new QHBoxLayout;
    head->setSpacing(ui::kSpacingS);
    head->addWidget(rankBadge(), 0, Qt::AlignVCenter);
    auto *nameAndTags = new QVBoxLayout;
    nameAndTags->setSpacing(ui::kSpacingXs);
    nameAndTags->addWidget(nameLine());
    if (hasTags)
        nameAndTags->addWidget(tagArea(), 0, Qt::AlignLeft);
    head->addLayout(nameAndTags, 1);
    QWidget *headPart = plainHolder(head);
    // Ignored here and on the footer, so their contents do not count and the weights alone share
    // out what the fixed cells leave: with 2 and 3, two fifths go to the name part and three
    // fifths to the detail part.
    headPart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(headPart, m_nameWeight, Qt::AlignVCenter);
    for (const SummaryStat &stat : m_card.stats)
        row->addWidget(statCell(stat, true), 0, Qt::AlignVCenter);
    // An empty widget stands in for a missing footer and takes its share, so the statistics do not
    // shift against those of a card that has one.
    QWidget *footer = m_card.footerStat ? statCell(*m_card.footerStat, false) : new QWidget;
    footer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(footer, m_detailWeight, Qt::AlignVCenter);
    // resizeEvent sets aside room for this icon under the same condition.
    if (isTappable()) {
        auto *chevron = new QLabel;
        chevron->setObjectName(QString::fromLatin1(kChevron));
        chevron->setPixmap(ui::materialIcon(QStringLiteral("chevron_right"), ui::theme().colors().onSurfaceVariant,
                                            ui::kSmallIconSize)
                               .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
}

// Chooses the card's form from its new width, using m_widestTag from the last build, and passes
// the choice to build(), which does nothing if it is already in place.
void SummaryRankRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // One row only when the fixed stat cells leave room for the name beside them (as wide as one
    // cell); a card of many statistics stays two rows rather than squeezing its name away.
    const int cell = int(ui::layoutScaled(this, kSummaryStatCellWidth));
    const int stats = int(m_card.stats.size());
    // Counts one cell more than there are statistics, for the name. With five statistics and an
    // unscaled cell of 104, six cells take 624 before gaps and padding, so this sum and not
    // kSummaryWideCardFrom decides.
    const int oneRow = 2 * kSummaryCardPadding + (stats + 1) * (cell + ui::kSpacingM);
    bool wide = width() >= std::max(kSummaryWideCardFrom, oneRow);
    const bool hasTags = !m_card.tags.isEmpty();
    if (wide && hasTags) {
        // The one-row card's name part shares what the fixed cells leave with the detail part;
        // a tag wider than that part would be cut, so such a card stays two rows.
        const int chevron = isTappable() ? ui::kSmallIconSize + ui::kSpacingM : 0;
        const int free = width() - 2 * kSummaryCardPadding - stats * (cell + ui::kSpacingM) - ui::kSpacingM - chevron;
        // At least 1, so two zero weights do not divide by zero.
        const int weights = std::max(1, m_nameWeight + m_detailWeight);
        // The name part's share less the rank badge and the gap after it. With weights 2 and 3,
        // 300 free pixels give 300 * 2 / 5 = 120, and the 24 of the badge leave at most 96: a 100
        // px tag keeps the card narrow.
        const int headRoom = free * m_nameWeight / weights - kSummaryRankBadgeSize - ui::kSpacingS;
        wide = m_widestTag <= headRoom;
    }
    // Beside the name the tags take at most half the card; wider tags go on their own line.
    const int besideRoom = width() / 2;
    // A tag of exactly half the width still stays beside the name: at 400 px, one of 200 does and
    // one of 201 moves below. A card that just lost its one-row form over its tags is tested here
    // too.
    build(wide, !wide && hasTags && m_widestTag > besideRoom);
    // When the form did not change, build() returned early and the limit is still that of the
    // former width.
    if (m_tagArea && !m_wide && !m_tagsBelow)
        m_tagArea->setMaximumWidth(std::max(0, besideRoom));
}

void SummaryRankRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The focus lights the card as the mouse does, so keyboard users see where they are; it also
    // draws the border in the full accent.
    const bool lit = isTappable() && (m_hovered || hasFocus());
    ui::paintRoundedBox(p, QRectF(rect()),
                        {withOpacity(m_accent, lit ? kSummaryCardHoverOpacity : kSummaryCardFillOpacity),
                         hasFocus() ? m_accent : withOpacity(m_accent, kSummaryCardBorderOpacity),
                         qreal(ui::theme().current().cornerRadius)});
}

// Releasing outside the card does not count as a tap, so a press can be taken back by dragging off
// it.
void SummaryRankRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (isTappable() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // A copy of the callback, so it outlives the card should the call lead to the card's
        // deletion. For the same reason no member is touched after tap().
        const std::function<void()> tap = m_card.onTap;  // the owner may rebuild the view from it
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Space, Return and the keypad's Enter do what a click does; other keys, and these on a card
// without onTap, go on to QWidget.
void SummaryRankRow::keyPressEvent(QKeyEvent *event)
{
    if (isTappable() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        const std::function<void()> tap = m_card.onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SummaryRankRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SummaryRankRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- the view ----

QString BullBearSummaryView::selectorKey(const QString &id) { return id + QStringLiteral("-summary-side-selector"); }
QString BullBearSummaryView::aboutKey(const QString &id) { return id + QStringLiteral("-summary-about"); }
// `side` is the lower-case word, unlike the values of selectedSide: id "x" and symbol "BTC" give
// "x-summary-bullish-BTC". A symbol listed twice on a side gives two cards with the same key.
QString BullBearSummaryView::cardKey(const QString &id, const QString &side, const QString &symbol)
{
    return id + QStringLiteral("-summary-") + side + QLatin1Char('-') + symbol;
}
QString BullBearSummaryView::emptyKey(const QString &id, const QString &side) { return id + QStringLiteral("-summary-empty-") + side; }
QString BullBearSummaryView::aboutTextKey(const QString &id) { return id + QStringLiteral("-summary-about-text"); }

// The lasting parts are the scroll area and the subscriptions; what is scrolled is made by
// rebuild(), which therefore runs last.
BullBearSummaryView::BullBearSummaryView(BullBearSummaryParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_scroll(ui::plainScrollArea(nullptr))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // The content follows the viewport's width, and with no horizontal bar the cards are resized
    // with the view; that is what brings their resizeEvent to pick a form.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The About button or the inline explanation follow the window's layout class.
    m_watch = new ui::WindowSizeWatch(this, [](QSize s) { return ui::isCompactLayout(s) ? 1 : 0; }, [this] { rebuild(); });
    ui::followLanguageAndTheme(this, [this] { rebuild(); }, [this] { rebuild(); });
    // There may be no preferences object; the accent is then read at the other rebuilds alone.
    if (ColorPreferences *prefs = currentColorPreferences())
        connect(prefs, &ui::Notifier::changed, this, [this] { rebuild(); });
    rebuild();
}

// Replaces the whole set of parameters without comparing it to the old one, so the cards are made
// again even for equal data.
void BullBearSummaryView::setParams(BullBearSummaryParams params)
{
    m_params = std::move(params);
    rebuild();
}

// The comparison is exact and case-sensitive: "bullish" or an empty string shows the bearish side.
bool BullBearSummaryView::bullishShown() const { return m_params.selectedSide == QLatin1String(kSideBullish); }

// Both defaults go to the scheme in either case, and it decides which one, or what other colour,
// stands for up and down. Asked for at each rebuild and not stored, so a changed preference shows.
QColor BullBearSummaryView::accentColor() const
{
    const MarketColorScheme scheme = currentMarketColorScheme();
    const QColor green = QColor::fromRgba(kSummaryDefaultGreen), red = QColor::fromRgba(kSummaryDefaultRed);
    return bullishShown() ? scheme.upColor(green, red) : scheme.downColor(green, red);
}

// Searches the current content, so cards of a former content that still wait for their deletion
// are not listed. The order is that in which rebuild() added them.
QList<SummaryRankRow *> BullBearSummaryView::rows() const
{
    return m_content ? m_content->findChildren<SummaryRankRow *>() : QList<SummaryRankRow *>{};
}

// Drops the scrolled content and builds it again from m_params: header, selector, explanation,
// then the cards or the empty box. Pointers from an earlier rows() must not be kept across it.
void BullBearSummaryView::rebuild()
{
    // The old content may hold the control whose signal led here: it goes after this turn.
    if (QWidget *old = m_scroll->takeWidget()) {
        // takeWidget gave the ownership to this method and left the old content without a parent,
        // so deleteLater is what frees it.
        old->hide();
        old->deleteLater();
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool bullish = bullishShown();
    const QString side = bullish ? QStringLiteral("bullish") : QStringLiteral("bearish");
    const QColor accent = accentColor();
    // Placed first and filled in place: content built apart and then placed is styled again as a whole.
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingS);
    m_scroll->setWidget(m_content);
    // The factory is asked at each rebuild and must make a new widget, since the former header is
    // deleted with the old content.
    if (m_params.header)
        if (QWidget *header = m_params.header())
            m_column->addWidget(header);

    auto *selector = ui::keyed(new ui::SegmentedChoice, selectorKey(m_params.id));
    selector->setFitsLabels(true);
    const int bullishCount = int(m_params.bullishCards.size());
    const int bearishCount = int(m_params.bearishCards.size());
    // Both sides show their count, not just the chosen one. Without a label function the segment
    // reads as the bare number, such as "0".
    selector->setOptions({
        {QString::fromLatin1(kSideBullish), QStringLiteral("trending_up"),
         m_params.bullishLabel ? m_params.bullishLabel(bullishCount) : QString::number(bullishCount)},
        {QString::fromLatin1(kSideBearish), QStringLiteral("trending_down"),
         m_params.bearishLabel ? m_params.bearishLabel(bearishCount) : QString::number(bearishCount)},
    });
    // Never empty: any side but BULLISH selects the bearish segment.
    selector->setSelected(QString::fromLatin1(bullish ? kSideBullish : kSideBearish));
    // Connected after setSelected, so that setting the initial side cannot reach the owner as if
    // the user had picked it.
    connect(selector, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        if (m_params.onSideChanged)
            m_params.onSideChanged(value.toString());
    });
    // A compact window has no room to spend on the explanation, so a button opens it in a dialog;
    // otherwise it stands under the selector.
    if (ui::isCompactLayout(this)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(ui::kSpacingS);
        row->addWidget(selector, 1);
        QPushButton *about = ui::keyed(ui::textButton(l.aboutThisView()), aboutKey(m_params.id));
        about->setIcon(ui::materialIcon(QStringLiteral("info_outline"), ui::theme().colors().primary, ui::kSmallIconSize));
        connect(about, &QPushButton::clicked, this, [this] { openAbout(); });
        row->addWidget(about);
        m_column->addLayout(row);
    } else {
        m_column->addWidget(selector);
        QLabel *about = ui::keyed(ui::label(ui::TextRole::BodySmall, m_params.aboutText, ui::Tone::Muted),
                                  aboutTextKey(m_params.id));
        about->setWordWrap(true);
        m_column->addWidget(about);
    }

    const QList<SummaryCoinCard> &cards = bullish ? m_params.bullishCards : m_params.bearishCards;
    if (cards.isEmpty()) {
        m_column->addWidget(ui::keyed(new SummaryEmptyBox(m_params.emptyText), emptyKey(m_params.id, side)));
    } else {
        for (qsizetype i = 0; i < cards.size(); ++i) {
            // Ranks follow the owner's order and start at 1. The row gets its own copy of the
            // card, so it does not depend on m_params later.
            auto *row = new SummaryRankRow(cards.at(i), int(i) + 1, accent, m_params.namePartWeight,
                                           m_params.detailPartWeight, m_params.chartButton);
            m_column->addWidget(ui::keyed(row, cardKey(m_params.id, side, cards.at(i).symbol)));
        }
    }
    // Takes the height left under a short list, so the cards stay together at the top.
    m_column->addStretch();
    // Widgets placed in a shown parent show on the next turn: shown and laid out now, so that the
    // rows have their sizes when this returns.
    if (m_content->isVisible()) {
        // The attribute is set once show or hide was called on a widget, so a header that its
        // factory hid on purpose stays hidden.
        for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        // Giving the cards their geometry now also runs their resizeEvent, so isWide() of each row
        // already tells the final form.
        m_column->activate();
    }
}

// Shows the explanation in a dialog. The text is taken from m_params at this moment; a later
// setParams does not change a dialog already open.
void BullBearSummaryView::openAbout()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingXl, ui::kSpacingL);
    column->setSpacing(ui::kSpacingL);
    column->addWidget(ui::label(ui::TextRole::Title, l.aboutThisView()));
    QLabel *text = ui::label(ui::TextRole::Body, m_params.aboutText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Just the explanation scrolls; the title above and the button below stay in sight however
    // long it is.
    QScrollArea *scroll = ui::plainScrollArea(text);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *done = ui::keyed(ui::textButton(l.done()), QString::fromLatin1(kAboutDone));
    done->setDefault(true);
    // `content` is the context object, so the connection ends with the dialog's content and does
    // not depend on the view.
    connect(done, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
    actions->addWidget(done);
    column->addLayout(actions);
    ui::DialogOptions options;
    options.title = l.aboutThisView();
    options.objectName = QString::fromLatin1(kAboutDialog);
    ui::showDialog(this, content, options);
    // After showDialog, because the button must be in the dialog's window to take the focus there;
    // Enter or Space then closes it.
    done->setFocus(Qt::OtherFocusReason);
}

} // namespace settings
