/*
 * Builds a card with two ranked lists of coins, one per side, and lets the user widen or shorten
 * each. The constructor makes the fixed parts once and then calls rebuildSides, which asks
 * buildSide for both columns; toggle changes the stored choice and calls rebuildSides again. Which
 * sides are open is kept in the host's memory when there is one, else in the widget. Taps on rows
 * and bar segments leave through the host's callback. The width decides whether the columns stand
 * next to each other or one below the other.
 */
#include "analytics/structure/market_brief_summary.h"

#include "analytics/structure/market_brief_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/widgets/legend_toggle.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/signed_value_color.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QToolTip>

namespace analytics {

namespace {

// Plain text keeps Qt from reading a symbol or a translated text as rich text when it happens to
// contain markup.
QLabel *plainLabel(ui::TextRole role, const QString &text, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *label = ui::label(role, text, tone);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor warningColor() { return settings::chartRoleColor(settings::ChartColor::Warning); }

// The result also becomes part of object names, so changing these words changes the names by which
// the columns, rows and buttons are found.
QString sideName(const QString &side) { return side == QLatin1String("LONG") ? QStringLiteral("bullish") : QStringLiteral("bearish"); }

// A coin row: the whole row is a button; the strip's segments take their own taps.
class LookNextCoinRow : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves painting to its subclasses. The row draws nothing of its own, and
    // what is seen comes from the child widgets laid out in it.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

MarketBriefSummary::MarketBriefSummary(MarketBriefSummaryInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::Card;
    card->setObjectName(QString::fromLatin1(look_next_key::kCard));
    outer->addWidget(card);
    QVBoxLayout *body = card->body();
    body->setSpacing(ui::kSpacingS);

    auto *title = new QHBoxLayout;
    title->setSpacing(ui::kSpacingXs);
    title->addWidget(settings::buildCaptionText(this, l.briefLookNextTitle(m_inputs.timeframe)));
    auto *info = new QToolButton;
    info->setObjectName(QString::fromLatin1(look_next_key::kInfo));
    info->setAutoRaise(true);
    info->setIcon(ui::materialIcon(QStringLiteral("info_outline"), ui::theme().colors().onSurfaceVariant, 16));
    // One text serves as tooltip, as accessible name and as what a click shows, so the explanation
    // can be reached without hovering.
    const QString infoText = l.briefLookNextInfo(m_inputs.timeframe);
    ui::setPlainToolTip(info, infoText);
    info->setAccessibleName(infoText);
    connect(info, &QToolButton::clicked, info, [info, infoText] {
        // The lower left corner of the button, so the tip opens below the icon and does not cover
        // it.
        QToolTip::showText(info->mapToGlobal(QPoint(0, info->height())), ui::plainToolTip(infoText), info);
    });
    title->addWidget(info);
    title->addStretch(1);
    body->addLayout(title);

    if (m_inputs.stale) {
        QLabel *stale = plainLabel(ui::TextRole::BodySmall, l.briefStaleReadings(m_inputs.timeframe));
        stale->setObjectName(QString::fromLatin1(look_next_key::kStale));
        stale->setWordWrap(true);
        QPalette palette = stale->palette();
        palette.setColor(QPalette::WindowText, warningColor());
        stale->setPalette(palette);
        body->addWidget(stale);
    }

    // The columns start stacked; resizeEvent sets the real direction once a width is known. The
    // layout must exist before rebuildSides, which adds the columns to it.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom);
    m_columns->setSpacing(ui::kSpacingM);
    body->addLayout(m_columns);
    rebuildSides();
}

// Has to choose between the host's set and the widget's own in the same way as toggle; otherwise a
// tap would change one set while the other is read.
bool MarketBriefSummary::expanded(const QString &side) const
{
    const widget_kit::BriefCardMemory *memory = m_inputs.links ? m_inputs.links->memory : nullptr;
    return memory ? memory->expandedSides.contains(side) : m_ownExpanded.contains(side);
}

void MarketBriefSummary::toggle(const QString &side)
{
    // The links are const, but the memory they point to is not, so the choice can be written
    // through them. Held by the host, it can outlast this widget.
    widget_kit::BriefCardMemory *memory = m_inputs.links ? m_inputs.links->memory : nullptr;
    QSet<QString> &set = memory ? memory->expandedSides : m_ownExpanded;
    if (set.contains(side))
        set.remove(side);
    else
        set.insert(side);
    // Both columns are built again, although only one has changed.
    rebuildSides();
}

void MarketBriefSummary::open(const QString &source, const QString &symbol) const
{
    // Without links or without a callback a tap does nothing.
    if (m_inputs.links && m_inputs.links->onOpenSource)
        m_inputs.links->onOpenSource(source, symbol);
}

void MarketBriefSummary::rebuildSides()
{
    QString focused;
    if (QWidget *f = focusWidget(); f && isAncestorOf(f))
        focused = f->objectName();
    for (QWidget *&side : m_sides) {
        if (side) {
            // Hidden at once but deleted later: toggle is called from a button inside one of these
            // columns, and deleting that button during its own click signal would pull it from
            // under the running handler. On the first call both places are null and nothing is
            // removed.
            side->hide();
            side->deleteLater();
            side = nullptr;
        }
    }
    m_sides[0] = buildSide(QStringLiteral("LONG"));
    m_sides[1] = buildSide(QStringLiteral("SHORT"));
    // Equal stretch gives both columns the same share, and the top alignment keeps a short list
    // level with the head of a longer one.
    m_columns->addWidget(m_sides[0], 1, Qt::AlignTop);
    m_columns->addWidget(m_sides[1], 1, Qt::AlignTop);
    if (!focused.isEmpty())
        if (QWidget *again = findChild<QWidget *>(focused); again && again->isVisibleTo(this))
            again->setFocus();
}

// Returns a column without a parent; adding it to m_columns gives it one. The ranking is worked
// out again on each call from the rows given at construction.
QWidget *MarketBriefSummary::buildSide(const QString &side)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool isLong = side == QLatin1String("LONG");
    const QString name = sideName(side);
    const QColor sideColor = isLong ? widget_kit::signedUpColor() : widget_kit::signedDownColor();
    const std::vector<RankedBriefCoin> list = rankCoinsForSide(m_inputs.rows, side, m_inputs.topLimit);
    const int n = int(list.size());
    const bool open = expanded(side);
    // With 8 ranked coins a closed side shows 5 and an open one 8; with 3 coins both show 3. As
    // topLimit has already cut the list, an open side never shows more than that limit when it is
    // not negative.
    const int shown = open ? n : std::min(n, kBriefShortList);

    auto *column = new QWidget;
    column->setObjectName(QString::fromLatin1(look_next_key::kSidePrefix) + name);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingXs);
    // The heading counts all ranked coins, not just the rows now visible.
    QLabel *heading = plainLabel(ui::TextRole::SectionTitle, isLong ? l.briefTopBullish(n) : l.briefTopBearish(n));
    heading->setFont(ui::theme().font(ui::textStyle(ui::TextRole::SectionTitle).px, QFont::Bold));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, sideColor);
    heading->setPalette(palette);
    layout->addWidget(heading);

    if (n == 0) {
        QLabel *none = plainLabel(ui::TextRole::BodySmall, l.briefNoCoinOnSide(m_inputs.timeframe), ui::Tone::Muted);
        none->setWordWrap(true);
        layout->addWidget(none);
        // An empty side ends here, without column labels, rows or a button.
        return column;
    }
    auto *header = new widget_kit::SourceColumnHeader(QStringLiteral("market-brief-labels-") + name);
    header->setContentsMargins(ui::kSpacingXl, 0, 0, 0);
    layout->addWidget(header);
    for (int i = 0; i < shown; ++i) {
        const RankedBriefCoin &coin = list[size_t(i)];
        // Dividers stand between rows only, so there is none above the first.
        if (i > 0) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            layout->addWidget(divider);
        }
        auto *row = new LookNextCoinRow;
        row->setObjectName(QString::fromLatin1(look_next_key::kCoinPrefix) + name + QLatin1Char('-') + coin.symbol);
        row->setMinimumHeight(52);
        row->setFocusPolicy(Qt::StrongFocus);
        row->setCursor(Qt::PointingHandCursor);
        row->setAccessibleName(coin.symbol);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
        rowLayout->setSpacing(0);
        QLabel *position = plainLabel(ui::TextRole::BodySmall, QString::number(i + 1), ui::Tone::Muted);
        // A fixed width lets the symbols start at the same place whether the position has one
        // digit or two.
        position->setFixedWidth(24);
        rowLayout->addWidget(position, 0, Qt::AlignTop);
        auto *right = new QVBoxLayout;
        right->setSpacing(ui::kSpacingXs);
        auto *line = new QHBoxLayout;
        line->setSpacing(ui::kSpacingXs);
        QLabel *symbol = plainLabel(ui::TextRole::Body, coin.symbol);
        symbol->setFont(ui::theme().font(ui::textStyle(ui::TextRole::Body).px, QFont::DemiBold));
        // The stretch lets the symbol take the free width and pushes the counts to the right edge.
        line->addWidget(symbol, 1);
        QLabel *agree = plainLabel(ui::TextRole::BodySmall, l.briefAgreeOf6(coin.agree), ui::Tone::Muted);
        line->addWidget(agree);
        if (coin.against > 0) {
            // Painted: inside the row's button a label's palette colour does not hold.
            auto *against = new ui::PaintedText(l.briefAgainst(coin.against));
            against->setTextStyle(ui::textStyle(ui::TextRole::BodySmall).px);
            against->setColor(warningColor());
            line->addWidget(against);
        }
        right->addLayout(line);
        // A copy for the callbacks below: `list` is local and gone by the time the user taps.
        const QString sym = coin.symbol;
        right->addWidget(new widget_kit::SourceAgreementStrip(QStringLiteral("market-brief-coin-bar:") + sym, coin.row.sides,
                                                              [this, sym](const QString &source) { this->open(source, sym); }));
        rowLayout->addLayout(right, 1);
        // A tap on the row, outside the segments, uses a fixed source, while a segment passes its
        // own.
        connect(row, &QAbstractButton::clicked, this, [this, sym] { this->open(QStringLiteral("market_confirmation"), sym); });
        layout->addWidget(row);
    }
    // Tests the full count, not `shown`, so the button stays on an open side and can close it
    // again.
    if (n > kBriefShortList) {
        QPushButton *more = ui::textButton(open ? l.briefShowFewer() : l.briefSeeAll(n));
        more->setObjectName(QString::fromLatin1(look_next_key::kSeeAllPrefix) + name);
        // The side is captured by value, because the parameter is a reference that does not
        // outlive this call.
        connect(more, &QPushButton::clicked, this, [this, side] { toggle(side); });
        layout->addWidget(more, 0, Qt::AlignLeft);
    }
    return column;
}

// Reads the layout itself, so there is no separate flag to keep in step; before the first resize
// it gives false.
bool MarketBriefSummary::sideBySide() const { return m_columns->direction() == QBoxLayout::LeftToRight; }

void MarketBriefSummary::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At a width of 640 the columns stand side by side, at 639 they are stacked. The gap changes
    // too, as it runs across in one case and down in the other.
    const bool wide = event->size().width() >= kLookNextSideBySideWidth;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setSpacing(wide ? ui::kSpacingXl : ui::kSpacingL);
}

} // namespace analytics
