/*
 * Builds the market brief card of the dashboard from one MarketBriefInputs value: a header, an
 * optional failure notice and a body of panels. MarketBriefCard keeps the current inputs and one
 * layout slot for each of these parts; showInputs compares new inputs with the stored ones and
 * refills only the slots whose data differ. The panels take their data in their constructors and
 * are replaced as a whole on a change, while a live benchmark price is written into the market
 * panel that already exists. A resize that crosses between one and two columns also rebuilds the
 * body, and keyboard focus is carried over a rebuild by object name.
 */
#include "dashboard/market_brief_card.h"

#include "alerts/notification_message.h"
#include "core/number_format.h"
#include "widget_kit/alert_symbol_watcher.h"
#include "widget_kit/candle_times.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/open_in_my_chart_button.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/signed_value_color.h"
#include "widget_kit/widget_kinds.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace dashboard {

namespace {

// The colours are looked up at each call, but widgets bake them into pixmaps and HTML when they
// are built, so a built widget keeps the colours it was built with.
const ui::ColorScheme &briefCardColors() { return ui::theme().colors(); }
QColor briefUpColor() { return widget_kit::signedUpColor(); }
QColor briefDownColor() { return widget_kit::signedDownColor(); }

// Plain text format is forced so that a symbol or message containing < or & appears literally
// instead of being parsed as markup. The key becomes the object name by which a widget can be
// looked up; without one the label stays unnamed.
QLabel *briefLabel(ui::TextRole role, const QString &text, ui::Tone tone = ui::Tone::Normal, const char *key = nullptr)
{
    QLabel *label = ui::label(role, text, tone);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (key)
        label->setObjectName(QString::fromLatin1(key));
    return label;
}

// The height is the whole gap between two entries, with the line centred in it: the 18 used by the
// callers leaves about 9 px above and below. The card bodies that use it set their own spacing to
// 0, so nothing is added to that gap.
QFrame *briefDivider(int height)
{
    auto *frame = new QFrame;
    frame->setFixedHeight(height);
    frame->setFrameShape(QFrame::NoFrame);
    auto *line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return frame;
}

ui::Card *briefElevatedCard(const char *key)
{
    auto *card = new ui::Card;
    card->setObjectName(QString::fromLatin1(key));
    return card;
}

// The button has an icon and no text, so the tooltip also serves as its accessible name. Strong
// focus makes it reachable by Tab as well as by click, which QToolButton does not offer by
// default.
QToolButton *briefIconButton(const QString &icon, const QString &tooltip, const char *key)
{
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(key));
    button->setIcon(ui::materialIcon(icon, briefCardColors().onSurfaceVariant, 20));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel *briefIconLabel(const QString &icon, const QColor &color, int px)
{
    auto *label = new QLabel;
    label->setPixmap(ui::materialIcon(icon, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    return label;
}

QString briefHtmlEscaped(const QString &text) { return text.toHtmlEscaped(); }

// The keyed template as rich text: literals escaped, keys replaced by their styled spans.
QString briefTemplateHtml(const QString &templ, const QMap<QString, QString> &spans)
{
    QString html;
    // A key that has no entry in spans yields an empty string and so drops out of the sentence.
    // The span values are inserted unescaped and must already be finished HTML, as briefSpan
    // returns it.
    for (const TemplatePiece &piece : templatePieces(templ))
        html += piece.isKey ? spans.value(piece.text) : briefHtmlEscaped(piece.text);
    return html;
}

// Escapes the text itself, so callers pass raw text; escaping it beforehand would show entities
// such as &amp;amp; to the user.
QString briefSpan(const QString &text, const QColor &color, int weight)
{
    // The text goes in last on purpose: chained arg() calls replace the lowest marker still
    // present, so a %2 inside the text would be taken for a marker if the colour were filled in
    // after it.
    return QStringLiteral("<span style=\"font-weight:%1; color:%2\">%3</span>")
        .arg(weight)
        .arg(color.name(QColor::HexArgb).startsWith(QLatin1String("#ff")) ? color.name() : color.name(QColor::HexRgb))
        .arg(briefHtmlEscaped(text));
}

// A plain filled rounded rectangle. It sets no size of its own, so the layout stretch or a fixed
// height given by the user of the block decides how large it is: stretch in the breadth bar, fixed
// heights in the skeleton.
class BriefColorBlock : public QWidget {
public:
    BriefColorBlock(const QColor &color, int radius, QWidget *parent = nullptr) : QWidget(parent), m_color(color), m_radius(radius) {}
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {m_color, QColor(), qreal(m_radius)});
    }

private:
    QColor m_color;
    int m_radius;
};

QColor briefNeutralColor() { return briefCardColors().outline; }

} // namespace

// Replaces the price alone and keeps price24hAgo, so the 24-hour change is measured against the
// same base. With a stored price of 100, a base of 80 and a live price of 90 the result is 90 over
// 80, a change of 12.5 %.
BenchmarkQuote withLivePrice(const BenchmarkQuote &quote, std::optional<double> lastPrice)
{
    // A missing, zero or negative live price counts as no price, and the stored quote is returned
    // unchanged.
    if (!lastPrice || *lastPrice <= 0)
        return quote;
    return {quote.symbol, *lastPrice, quote.price24hAgo};
}

// ---- Market panel --------------------------------------------------------------------------------

MarketPanel::MarketPanel(const MarketBriefInputs &inputs, std::function<void()> onExplore, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ui::Card *card = briefElevatedCard(brief_key::kMarket);
    card->body()->setContentsMargins(ui::kSpacingLPlus, ui::kSpacingLPlus, ui::kSpacingLPlus, ui::kSpacingLPlus);
    // The direction set here is a starting value; resizeEvent picks the real one once the width is
    // known.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom);
    m_columns->setSpacing(ui::kSpacingMPlus);
    card->body()->addLayout(m_columns);

    // Left: caption and benchmark.
    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    leftColumn->addWidget(settings::buildCaptionText(this, l.briefHowsMarket()));
    // Without a benchmark m_benchmark stays empty, and showLivePrice tests it before it goes on to
    // m_price. The two must be set together, because showQuote uses m_price without a check.
    if (inputs.benchmark) {
        m_benchmark = inputs.benchmark;
        leftColumn->addSpacing(ui::kSpacingSPlus);
        leftColumn->addWidget(briefLabel(ui::TextRole::BodySmall, inputs.benchmark->symbol, ui::Tone::Muted));
        m_price = briefLabel(ui::TextRole::Headline, QString(), ui::Tone::Normal, brief_key::kBenchmark);
        m_price->setFont(ui::theme().font(ui::textStyle(ui::TextRole::Headline).px, QFont::Bold));
        leftColumn->addWidget(m_price);
        // The old price is the divisor of the percentage, so the change label is created only for
        // a positive one. showQuote applies the same test before it computes anything.
        if (inputs.benchmark->price24hAgo && *inputs.benchmark->price24hAgo > 0) {
            m_change = new QLabel;
            m_change->setTextFormat(Qt::RichText);
            m_change->setObjectName(QString::fromLatin1(brief_key::kChange));
            leftColumn->addWidget(m_change);
        }
        // Fills the labels created empty above, so it has to come after them. With no lookup
        // function, or no usable price from it, the stored benchmark price is shown.
        showLivePrice(inputs.lastPriceOf ? inputs.lastPriceOf(inputs.benchmark->symbol) : std::nullopt);
    }
    leftColumn->addStretch(1);

    // Right: sentence, breadth bar, lean and Explore.
    const HeatmapCounts counts = countCombinedHeatmap(inputs.pulseReply, inputs.timeframe);
    const BriefLean lean = briefLeanOf(counts);
    // One template gives both forms of the sentence: rich text with coloured counts for the label,
    // and plain text for the accessible names of the label and the bar, so that assistive tools
    // are not handed HTML.
    const QString templ = breadthSentenceTemplate(l, counts, inputs.timeframe);
    const QString plainSentence = templateText(templ, countTexts(counts));
    auto *right = new QWidget;
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    // The keys b, s and n stand for the bullish, bearish and neutral counts. They must match the
    // keys in the template, because a key not listed here would vanish from the sentence.
    auto *sentence = new QLabel(briefTemplateHtml(templ, {{QStringLiteral("b"), briefSpan(QString::number(counts.bullish), briefUpColor(), 700)},
                                                     {QStringLiteral("s"), briefSpan(QString::number(counts.bearish), briefDownColor(), 700)},
                                                     {QStringLiteral("n"), briefSpan(QString::number(counts.neutral), briefCardColors().onSurface, 700)}}));
    sentence->setTextFormat(Qt::RichText);
    sentence->setWordWrap(true);
    sentence->setObjectName(QString::fromLatin1(brief_key::kSentence));
    sentence->setAccessibleName(plainSentence);
    rightColumn->addWidget(sentence);
    // The bar and the lean chip below share this condition, so they appear or stay away together;
    // the sentence and the Explore button are there in either case.
    if (lean != BriefLean::none) {
        rightColumn->addSpacing(ui::kSpacingM);
        auto *bar = new QWidget;
        bar->setObjectName(QString::fromLatin1(brief_key::kBreadth));
        bar->setAccessibleName(plainSentence);
        bar->setFixedHeight(14);
        auto *segments = new QHBoxLayout(bar);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        // The count is used as the stretch factor, which makes the widths proportional without any
        // arithmetic: 6 bullish, 3 neutral and 1 bearish split the bar 60, 30 and 10 percent. A
        // count of zero gets no segment at all.
        const auto addSegment = [&](int count, const QColor &color, const char *name) {
            if (count <= 0)
                return;
            auto *segment = new BriefColorBlock(color, 7);
            // The name is the bar's key, a colon and the side, so that each segment can be looked
            // up apart from the bar itself.
            segment->setObjectName(QString::fromLatin1(brief_key::kBreadth) + QLatin1Char(':') + QLatin1String(name));
            segments->addWidget(segment, count);
        };
        addSegment(counts.bullish, briefUpColor(), "bullish");
        addSegment(counts.neutral, briefNeutralColor(), "neutral");
        addSegment(counts.bearish, briefDownColor(), "bearish");
        rightColumn->addWidget(bar);
    }
    rightColumn->addSpacing(ui::kSpacingM);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::kSpacingS);
    if (lean != BriefLean::none) {
        // Strength does not change the colour: mostly and leaning share one colour per side, and
        // whatever is neither bullish nor bearish falls to the neutral one.
        const QColor leanColor = (lean == BriefLean::mostlyBullish || lean == BriefLean::leaningBullish)   ? briefUpColor()
                                 : (lean == BriefLean::mostlyBearish || lean == BriefLean::leaningBearish) ? briefDownColor()
                                                                                                           : briefNeutralColor();
        auto *chip = new ui::InfoChip(briefLeanLabel(l, lean), leanColor);
        chip->setIcon(QStringLiteral("public"));
        chip->setChipSize(ui::AppChipSize::Large);
        chip->setObjectName(QString::fromLatin1(brief_key::kLean));
        actions->addWidget(chip);
    }
    actions->addStretch(1);
    QPushButton *explore = ui::textButton(l.briefExplore());
    explore->setObjectName(QString::fromLatin1(brief_key::kExplore));
    explore->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), briefCardColors().primary, 18));
    // Right-to-left layout puts the icon after the text, so that the chevron points away from the
    // label.
    explore->setLayoutDirection(Qt::RightToLeft);
    explore->setToolTip(l.briefExploreEvidence());
    explore->setMinimumHeight(48);
    // The callback is captured by value, because the constructor's parameter is gone by the time
    // the button is clicked.
    connect(explore, &QPushButton::clicked, this, [onExplore] {
        if (onExplore)
            onExplore();
    });
    actions->addWidget(explore);
    rightColumn->addLayout(actions);

    // With the columns side by side the left gets one third of the width and the right two thirds.
    m_columns->addWidget(left, 1);
    m_columns->addWidget(right, 2);

    std::optional<QString> watched;
    if (inputs.benchmark)
        watched = inputs.benchmark->symbol;
    // The card is handed to the watcher, and the watcher, not the card, goes into the outer
    // layout. Without a benchmark the watched symbol is empty, but the wrapper is still there, so
    // the layout has the same shape in both cases.
    m_watcher = inputs.benchmarkWatch ? new widget_kit::AlertSymbolWatcher(*inputs.benchmarkWatch, watched, inputs.monitor, card)
                                      : new widget_kit::AlertSymbolWatcher(watched, inputs.monitor, card);
    outer->addWidget(m_watcher);
}

// Starts from the stored benchmark each time and does not overwrite it. After a live price of 90
// on a stored 100, a call without a price therefore goes back to 100 instead of staying at 90.
void MarketPanel::showLivePrice(std::optional<double> lastPrice)
{
    if (m_benchmark)
        showQuote(withLivePrice(*m_benchmark, lastPrice));
}

// Needs m_price, which exists only when the panel was built with a benchmark; showLivePrice checks
// that before calling.
void MarketPanel::showQuote(const BenchmarkQuote &quote)
{
    m_price->setText(numtext::formatPrice(quote.price));
    if (!m_change || !quote.price24hAgo || *quote.price24hAgo <= 0)
        return;
    // The result is already in percent: a price of 103 against 100 a day earlier gives 3, not
    // 0.03.
    const double change = (quote.price - *quote.price24hAgo) / *quote.price24hAgo * 100;
    // The sign is taken from the unrounded change, so the muted colour is used for an exact zero
    // and not for a small move that the text may round away.
    const QColor changeColor = change > 0 ? briefUpColor() : change < 0 ? briefDownColor() : briefCardColors().onSurfaceVariant;
    // The localized text receives a key in place of the number, and the key is then swapped for
    // the styled span. This lets each language put the number where it belongs while the colour
    // stays on the number alone.
    const QString html = briefTemplateHtml(l10n::catalogueOf(this).briefChangeIn24h(templateKey('c')),
                                           {{QStringLiteral("c"), briefSpan(numtext::formatSignedPercent(change), changeColor, 600)}});
    // The two-argument arg() fills both markers in one pass, so the percent sign in the formatted
    // change cannot be mistaken for a marker.
    m_change->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(briefCardColors().onSurfaceVariant.name(), html));
    m_change->setAccessibleName(templateText(l10n::catalogueOf(this).briefChangeIn24h(templateKey('c')),
                                             {{QStringLiteral("c"), numtext::formatSignedPercent(change)}}));
}

// Reads the layout itself rather than a separate flag, so the answer cannot drift from what
// resizeEvent has set.
bool MarketPanel::sideBySide() const { return m_columns->direction() == QBoxLayout::LeftToRight; }

void MarketPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card's inner width: its 20 px paddings on both sides.
    const bool wide = event->size().width() - 40 >= kMarketPanelSideBySideWidth;
    // Changing the direction rearranges the two existing columns, so crossing the threshold
    // rebuilds nothing and the live price on show is kept. The 40 subtracted above has to follow
    // the card's margins set in the constructor.
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setSpacing(wide ? ui::kSpacingXl : ui::kSpacingMPlus);
}

// ---- Notification row ----------------------------------------------------------------------------

PriceAlertSinceRow::PriceAlertSinceRow(const AlertNotice &row, bool showFullTime, const QString &timeZone,
                                       DashboardRouter *router, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, ui::kSpacingXxs, 0, ui::kSpacingXxs);
    layout->setSpacing(ui::kSpacingS);
    layout->addWidget(briefIconLabel(QStringLiteral("notifications"), briefCardColors().primary, 18), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(ui::kSpacingXxs);
    QLabel *message = briefLabel(ui::TextRole::Body, row.message(l10n::catalogueOf(this)));
    // Caps the message at two lines: with a line spacing of 18 the limit is 18 * 2 + 2 = 38 px.
    // The label still wraps, and lines beyond the second are cut off.
    message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(message);
    // An empty time text adds no second label, so the row shrinks to the message.
    const QString time = row.timeText(showFullTime, timeZone);
    if (!time.isEmpty())
        column->addWidget(briefLabel(ui::TextRole::BodySmall, time, ui::Tone::Muted));
    layout->addLayout(column, 1);
    // Without a router there is nowhere to open the chart, so the button is left out. The text
    // column has stretch 1, which pushes the button to the right edge.
    if (router)
        layout->addWidget(new OpenInMyChartButton(*router, row.symbol, row.timeframe, 16));
}

// ---- Since your last visit -----------------------------------------------------------------------

SinceLastVisitCard::SinceLastVisitCard(const MarketBriefInputs &inputs, std::function<void(int)> onSeeAll,
                                       DashboardRouter *router, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ui::Card *card = briefElevatedCard(brief_key::kSince);
    outer->addWidget(card);
    QVBoxLayout *body = card->body();
    body->setSpacing(0);

    // An invalid time in the inputs means the current moment in UTC. It is read once, so that the
    // elapsed time and the entry times in this card refer to the same instant.
    const QDateTime now = inputs.now.isValid() ? inputs.now : QDateTime::currentDateTimeUtc();
    // A missing last visit is treated as a visit right now, which gives an elapsed time of zero.
    // MarketBriefCard does not get here in that case, since it creates this card only when
    // lastVisit is set.
    const QDateTime visit = inputs.lastVisit.value_or(now);
    const std::chrono::milliseconds elapsed(visit.msecsTo(now));

    // An alert is new if it was triggered strictly after the visit; one triggered at that very
    // instant, or not at all, is left out.
    QList<alerts::PriceAlert> fresh;
    for (const alerts::PriceAlert &alert : inputs.priceAlerts)
        if (alert.lastTriggeredAt && *alert.lastTriggeredAt > visit)
            fresh.append(alert);
    // Newest first. The comparator may dereference the trigger times because the filter above kept
    // only alerts that have one, and the stable sort leaves equal times in their input order.
    std::stable_sort(fresh.begin(), fresh.end(), [](const alerts::PriceAlert &a, const alerts::PriceAlert &b) {
        return *a.lastTriggeredAt > *b.lastTriggeredAt;
    });
    // The total counts everything new, while at most four entries are shown, price alerts first
    // and rows in the places left over. With 3 alerts and 5 rows the total is 8, and 3 alerts and
    // 1 row are shown; with 6 alerts no row is.
    const int total = int(inputs.sinceRows.size()) + int(fresh.size());
    const int alertEntries = std::min<int>(4, int(fresh.size()));
    const int rowEntries = std::min<int>(4 - alertEntries, int(inputs.sinceRows.size()));

    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingS);
    header->addWidget(settings::buildCaptionText(this, l.sinceLastVisitCaption() + relativeTimeText(l, elapsed)), 1);
    if (total > 0) {
        auto *chip = new ui::InfoChip(l.sinceNewCount(total), briefCardColors().primary);
        chip->setChipSize(ui::AppChipSize::Small);
        chip->setObjectName(QString::fromLatin1(brief_key::kSinceCount));
        header->addWidget(chip);
    }
    body->addLayout(header);
    // The note appears for a visit more than 24 hours ago; at exactly 24 hours it does not.
    if (elapsed > std::chrono::hours(24)) {
        body->addSpacing(ui::kSpacingXs);
        body->addWidget(briefLabel(ui::TextRole::BodySmall, l.sinceShowingLast24h(), ui::Tone::Muted, brief_key::kSinceNote));
    }
    body->addSpacing(ui::kSpacingSPlus);

    int shown = 0;
    // Has to be called exactly once before each entry: it puts a divider between entries but not
    // above the first, and its counter later decides whether the empty text and the See all button
    // appear.
    const auto separate = [&] {
        if (shown++ > 0)
            body->addWidget(briefDivider(18));
    };
    for (int i = 0; i < alertEntries; ++i) {
        const alerts::PriceAlert &alert = fresh[i];
        separate();
        auto *entry = new QWidget;
        // The alert's id is part of the name, so that entries of the same card can be told apart
        // in a lookup.
        entry->setObjectName(QString::fromLatin1(brief_key::kSincePriceAlert) + QString::number(alert.id));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ui::kSpacingS);
        row->addWidget(briefIconLabel(QStringLiteral("notifications"), alert.isUp ? briefUpColor() : briefDownColor(), 20), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(ui::kSpacingXxs);
        // The price at which the alert went off is preferred; if none was recorded, the target
        // price takes its place.
        const QString price = alert.lastTriggeredPrice ? numtext::formatPrice(*alert.lastTriggeredPrice) : numtext::formatPrice(alert.targetPrice);
        QLabel *message = briefLabel(ui::TextRole::BodyStrong, alert.isUp ? l.sincePriceAlertRose(alert.symbol, price)
                                                                          : l.sincePriceAlertFell(alert.symbol, price));
        lines->addWidget(message);
        lines->addWidget(briefLabel(ui::TextRole::BodySmall,
                                    l.sincePriceAlertsPrefix() + alertTimeText(*alert.lastTriggeredAt, now, inputs.timeZone),
                                    ui::Tone::Muted));
        row->addLayout(lines, 1);
        body->addWidget(entry);
    }
    for (int i = 0; i < rowEntries; ++i) {
        separate();
        auto *entry = new PriceAlertSinceRow(inputs.sinceRows[size_t(i)], false, inputs.timeZone, router);
        entry->setObjectName(QString::fromLatin1(brief_key::kSinceRow));
        body->addWidget(entry);
    }
    // Nothing is shown only if the total is zero too, since one new item of either kind already
    // fills a place. The empty text and the See all button therefore exclude each other.
    if (shown == 0) {
        body->addSpacing(ui::kSpacingS);
        body->addWidget(briefLabel(ui::TextRole::Body, l.sinceNothingNew(), ui::Tone::Muted, brief_key::kSinceEmpty));
        body->addSpacing(ui::kSpacingS);
    }
    if (total > shown) {
        QPushButton *seeAll = ui::textButton(l.sinceSeeAll(total));
        seeAll->setObjectName(QString::fromLatin1(brief_key::kSinceSeeAll));
        seeAll->setMinimumHeight(48);
        // The history window is worked out once from the elapsed time at build, so a later click
        // opens the window that fits the list on show, however long the card has been standing.
        const int window = alertHistoryWindowFor(elapsed);
        connect(seeAll, &QPushButton::clicked, this, [onSeeAll, window] {
            if (onSeeAll)
                onSeeAll(window);
        });
        body->addWidget(seeAll, 0, Qt::AlignLeft);
    }
}

// ---- Recent alerts -------------------------------------------------------------------------------

BriefRecentAlertsCard::BriefRecentAlertsCard(const AlertNotices &rows, int windowMinutes, const QString &timeZone,
                                             std::function<void(int)> onWindowChanged, std::function<void()> onViewAll,
                                             DashboardRouter *router, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ui::Card *card = briefElevatedCard(brief_key::kAlerts);
    outer->addWidget(card);
    QVBoxLayout *body = card->body();
    body->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingXsPlus);
    header->addWidget(briefIconLabel(QStringLiteral("notifications"), briefCardColors().onSurface, 20));
    QLabel *title = briefLabel(ui::TextRole::SectionTitle, l.briefRecentAlerts());
    title->setWordWrap(false);
    header->addWidget(title);
    // The number counts all rows received, not just the five at most that are listed below.
    header->addWidget(briefLabel(ui::TextRole::BodySmall, QString::number(rows.size()), ui::Tone::Muted, brief_key::kAlertsCount));
    header->addStretch(1);
    QToolButton *viewAll = briefIconButton(QStringLiteral("arrow_forward"), l.briefViewAllAlerts(), brief_key::kAlertsViewAll);
    connect(viewAll, &QToolButton::clicked, this, [onViewAll] {
        if (onViewAll)
            onViewAll();
    });
    header->addWidget(viewAll);
    body->addLayout(header);

    // The window menu: the label of the window, a drop-down arrow, one checkable item per window.
    auto *menuButton = new QToolButton;
    menuButton->setObjectName(QString::fromLatin1(brief_key::kAlertsWindow));
    // The text is fixed for the life of the card. Choosing another window merely reports it; the
    // label and the check mark follow when new inputs with a different alertWindowMinutes make
    // MarketBriefCard rebuild its body.
    menuButton->setText(alertWindowLabel(l, windowMinutes));
    menuButton->setToolTip(l.briefAlertHistory());
    menuButton->setAccessibleName(l.briefAlertHistory());
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton->setFocusPolicy(Qt::StrongFocus);
    ui::setStyleProperty(menuButton, "role", QStringLiteral("underlined"));
    auto *menu = new QMenu(menuButton);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    QAction *initial = nullptr;
    for (int minutes : alertHistoryWindows()) {
        QAction *action = menu->addAction(alertWindowLabel(l, minutes));
        action->setCheckable(true);
        action->setChecked(minutes == windowMinutes);
        action->setData(minutes);
        group->addAction(action);
        // Picks the item for the current window, and the 30-minute one if the current window is
        // not in the list. An earlier match is not replaced by 30, because initial is then set,
        // while a match after 30 does replace it.
        if (minutes == windowMinutes || (!initial && minutes == 30))
            initial = action;
        // The signal triggered comes from a user's choice and not from setChecked above, so
        // building the menu does not call back. The minutes are captured by value, one number for
        // each action.
        connect(action, &QAction::triggered, this, [onWindowChanged, minutes] {
            if (onWindowChanged)
                onWindowChanged(minutes);
        });
    }
    // A window that is not one of the three checks nothing (exclusive groups would keep one).
    if (!alertHistoryWindows().contains(windowMinutes))
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    menu->setActiveAction(initial);
    menuButton->setMenu(menu);
    auto *menuRow = new QHBoxLayout;
    menuRow->setContentsMargins(0, 0, ui::kSpacingM, 0);
    menuRow->addStretch(1);
    menuRow->addWidget(menuButton);
    body->addLayout(menuRow);
    body->addSpacing(ui::kSpacingXs);

    const int shown = std::min<int>(5, int(rows.size()));
    for (int i = 0; i < shown; ++i) {
        if (i > 0)
            body->addWidget(briefDivider(18));
        auto *row = new PriceAlertSinceRow(rows[size_t(i)], false, timeZone, router);
        row->setObjectName(QString::fromLatin1(brief_key::kAlertRow));
        // Overrides the margins the row gave itself: the right margin matches that of the window
        // menu's row, so both end on the same line.
        row->layout()->setContentsMargins(0, ui::kSpacingXxs, ui::kSpacingM, ui::kSpacingXxs);
        body->addWidget(row);
    }
    if (shown == 0) {
        body->addSpacing(ui::kSpacingXl);
        QLabel *empty = briefLabel(ui::TextRole::Body, l.briefNoRecentAlerts(), ui::Tone::Muted, brief_key::kAlertsEmpty);
        empty->setAlignment(Qt::AlignCenter);
        body->addWidget(empty);
        body->addSpacing(ui::kSpacingXl);
    }
}

MarketBriefSkeleton::MarketBriefSkeleton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(brief_key::kSkeleton));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QColor muted = briefCardColors().surfaceContainerHigh;
    // Partly transparent, so that the blocks look paler than real content and let the background
    // show through.
    muted.setAlphaF(0.7);
    // Three blocks stacked in place of the panels, each with a fixed height and followed by a gap;
    // together they take 462 px plus the three gaps.
    for (int height : {92, 210, 160}) {
        auto *block = new BriefColorBlock(muted, 14);
        block->setFixedHeight(height);
        layout->addWidget(block);
        layout->addSpacing(ui::kSpacingM);
    }
}

// ---- The card ------------------------------------------------------------------------------------

namespace {

// What the header shows: its busy ring, timeframes and last refreshed time.
// What the header shows beside its refresh button (or busy ring).
bool sameHeader(const MarketBriefInputs &a, const MarketBriefInputs &b)
{
    // Covers the inputs that buildHeader reads, except refreshing, which showInputs handles
    // through fillRefreshSlot. An input newly used in the header must be added here, or the header
    // keeps showing the old value.
    return a.pulseReply == b.pulseReply && a.statusReply == b.statusReply && a.timeframe == b.timeframe &&
           a.timeZone == b.timeZone;
}

// What the body shows (the loading and refreshing flags and the failure are not in it).
bool sameBody(const MarketBriefInputs &a, const MarketBriefInputs &b)
{
    // The replies, alerts and rows feed the panels when they are built, so a change left out here
    // would not reach the screen. The time now is compared because relative times are computed
    // from it at build, so a new now alone rebuilds the body. lastPriceOf is not compared; a live
    // price arrives through showBenchmarkLivePrice.
    return a.pulseReply == b.pulseReply && a.statusReply == b.statusReply && a.recentAlertRows == b.recentAlertRows &&
           a.timeframe == b.timeframe && a.benchmark == b.benchmark && a.lastVisit == b.lastVisit &&
           a.sinceRows == b.sinceRows && a.alertWindowMinutes == b.alertWindowMinutes && a.priceAlerts == b.priceAlerts &&
           a.timeZone == b.timeZone && a.monitor == b.monitor && a.benchmarkWatch == b.benchmarkWatch &&
           a.briefMemory == b.briefMemory && a.now == b.now;
}

// Takes the slot's widgets out of the card. Later: a control of theirs may be the sender of what
// led here; out of the tree at once, so that no lookup by key finds them.
void clearSlot(QLayout *slot)
{
    // takeAt hands over the item, which must be deleted here, and deleting a widget's item does
    // not delete the widget. Spacing items have no widget and are simply deleted. Slots may hold
    // only widgets and spacing: the widgets of a nested layout would be left behind in the card.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// The key of the focused control inside `within`, to give the focus back after a rebuild.
QString focusedKeyIn(const QWidget *within)
{
    // Gives an empty key if the focus is elsewhere or its control has no object name. focusKeyIn
    // then does nothing, so a control must be named to get its focus back.
    QWidget *focused = QApplication::focusWidget();
    return within && focused && within->isAncestorOf(focused) ? focused->objectName() : QString();
}

// If the rebuilt part no longer has a control of that name, the focus stays where Qt moved it.
void focusKeyIn(QWidget *within, const QString &key)
{
    if (within && !key.isEmpty())
        if (QWidget *again = within->findChild<QWidget *>(key))
            again->setFocus();
}

} // namespace

MarketBriefCard::MarketBriefCard(MarketBriefInputs inputs, MarketBriefActions actions, const widget_kit::WidgetKinds *kinds,
                                 DashboardRouter *router, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)), m_kinds(kinds), m_router(router)
{
    setObjectName(QString::fromLatin1(brief_key::kCard));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Each slot is a nested layout with a fixed place in the column. Its content can be emptied
    // and refilled without knowing any index, and an empty slot takes no room.
    const auto slot = [this] {
        auto *layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_column->addLayout(layout);
        return layout;
    };
    m_headerSlot = slot();
    m_column->addSpacing(ui::kSpacingM);
    m_noticeSlot = slot();
    m_contentSlot = slot();
    m_column->addStretch(1);
    m_headerSlot->addWidget(buildHeader());
    // The notice is held back as long as the skeleton shows; showInputs adds it when the skeleton
    // gives way to the body.
    if (!showsSkeleton())
        if (QWidget *notice = buildNotice()) {
            m_noticeSlot->addWidget(notice);
            m_noticeSlot->addSpacing(ui::kSpacingM);
        }
    // Built inside its page, the card gets the page's width: its body is built for it at once.
    m_twoColumns = briefTwoColumns(parentWidget() ? parentWidget()->contentsRect().width() : width());
    // m_twoColumns has to be set by now, because buildBody chooses its arrangement by it.
    showContent();
}

// The skeleton stands for a first load with nothing to show. As soon as one of the two replies is
// there the body is shown, and a later load with data at hand keeps it.
bool MarketBriefCard::showsSkeleton() const { return m_inputs.loading && !m_inputs.pulseReply && !m_inputs.statusReply; }

// Applies new inputs with as little rebuilding as they allow. The parts left alone keep their
// widgets, and with them their focus and any state of their own.
void MarketBriefCard::showInputs(MarketBriefInputs inputs)
{
    // All comparisons have to be made before the move below, which replaces the old inputs and
    // empties the new ones.
    const bool wasSkeleton = showsSkeleton();
    const bool header = !sameHeader(inputs, m_inputs);
    // A refresh that starts or ends changes the button alone: the rest of the header stays.
    const bool refreshButton = inputs.refreshing != m_inputs.refreshing;
    const bool body = !sameBody(inputs, m_inputs);
    const bool notice = inputs.errorText != m_inputs.errorText;
    m_inputs = std::move(inputs);
    const bool skeleton = showsSkeleton();
    // Taken before any slot is cleared, because Qt moves the focus away from a control that is
    // hidden and its name would be lost.
    const QString focusedKey = focusedKeyIn(this);
    // A rebuilt header fills its refresh slot from the new inputs, so a change of refreshing needs
    // separate handling only when the header stays.
    if (header) {
        clearSlot(m_headerSlot);
        m_headerSlot->addWidget(buildHeader());
    } else if (refreshButton) {
        fillRefreshSlot();
    }
    // The switch between skeleton and body counts as well, even if the error text is the same,
    // because the notice is suppressed under the skeleton.
    if (notice || skeleton != wasSkeleton) {
        clearSlot(m_noticeSlot);
        if (!skeleton)
            if (QWidget *shown = buildNotice()) {
                m_noticeSlot->addWidget(shown);
                m_noticeSlot->addSpacing(ui::kSpacingM);
            }
    }
    // Body changes that arrive under the skeleton are not drawn; the switch to the body then
    // builds it from the stored inputs, which hold them all. A body replaced by the skeleton is
    // cleared by the same call.
    if (skeleton != wasSkeleton || (body && !skeleton))
        showContent();
    // The focus is restored only if it was lost. If the focused refresh button has been replaced
    // by the busy ring, no control with its key is found and the focus is not forced anywhere.
    if (!focusedKey.isEmpty() && focusedKeyIn(this) != focusedKey)
        focusKeyIn(this, focusedKey);
}

// Returns null when there is no error or its text is empty. The text works as a switch and is not
// displayed: the user reads a fixed localized sentence. Retry runs the same callback as the
// refresh button in the header.
QWidget *MarketBriefCard::buildNotice()
{
    if (!m_inputs.errorText || m_inputs.errorText->isEmpty())
        return nullptr;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    ui::Card *notice = briefElevatedCard(brief_key::kFailure);
    notice->setTone(ui::Tone::Error);
    auto *row = new QHBoxLayout;
    row->addWidget(briefIconLabel(QStringLiteral("cloud_off"), briefCardColors().onErrorContainer, 20), 0, Qt::AlignTop);
    row->addWidget(briefLabel(ui::TextRole::Body, l.briefRefreshFailed()), 1);
    QPushButton *retry = ui::textButton(l.briefRetry());
    retry->setObjectName(QString::fromLatin1(brief_key::kRetry));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_actions.onRefresh)
            m_actions.onRefresh();
    });
    row->addWidget(retry);
    notice->body()->addLayout(row);
    return notice;
}

// The skeleton of a first load, or the body.
void MarketBriefCard::showContent()
{
    if (showsSkeleton()) {
        clearSlot(m_contentSlot);
        // clearSlot deletes its widgets later, so these pointers would go on naming the old body
        // for a while. Cleared by hand, they make resizeEvent and showBenchmarkLivePrice do
        // nothing while the skeleton is up.
        m_body.clear();
        m_market.clear();
        m_contentSlot->addWidget(new MarketBriefSkeleton);
        return;
    }
    buildBody();
}

QStringList MarketBriefCard::offeredTimeframes() const { return briefTimeframes(m_inputs.pulseReply); }

// Falls back to the first offered timeframe when the stored one is not among them: with 1h and 4h
// offered and 1d stored, the selector marks 1h. The stored input is not changed.
QString MarketBriefCard::selectedTimeframe() const
{
    const QStringList offered = offeredTimeframes();
    if (offered.isEmpty())
        return {};
    return offered.contains(m_inputs.timeframe) ? m_inputs.timeframe : offered.first();
}

// Swaps the button for a busy ring and back without touching the rest of the header. While the
// ring shows there is no button to press, so no second refresh can be started from here.
void MarketBriefCard::fillRefreshSlot()
{
    if (!m_refreshSlot)
        return;
    clearSlot(m_refreshSlot);
    // Valid once the slot is part of the header's layout; buildHeader therefore calls this only
    // after adding the title row to its column.
    QWidget *parent = m_refreshSlot->parentWidget();
    if (m_inputs.refreshing) {
        auto *ring = new ui::BusyRing(18, parent);
        ring->setObjectName(QString::fromLatin1(brief_key::kBusy));
        m_refreshSlot->addWidget(ring, 0, Qt::AlignTop);
    } else {
        QToolButton *refresh = briefIconButton(QStringLiteral("refresh"), l10n::catalogueOf(this).briefRefresh(), brief_key::kRefresh);
        connect(refresh, &QToolButton::clicked, this, [this] {
            if (m_actions.onRefresh)
                m_actions.onRefresh();
        });
        m_refreshSlot->addWidget(refresh, 0, Qt::AlignTop);
        // Tab reaches it right after the guide, as in a header built whole.
        if (m_refreshAfter && m_refreshAfter->window() == refresh->window())
            QWidget::setTabOrder(m_refreshAfter, refresh);
    }
}

QWidget *MarketBriefCard::buildHeader()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);

    auto *titleRow = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::kSpacingXs);
    titles->addWidget(briefLabel(ui::TextRole::Title, l.briefTitle()));
    titles->addWidget(briefLabel(ui::TextRole::Body, l.briefSubtitle(), ui::Tone::Muted));
    titleRow->addLayout(titles, 1);
    QWidget *guide = settings::newWidgetGuideButton(QStringLiteral("market-brief"), l.briefTitle());
    titleRow->addWidget(guide, 0, Qt::AlignTop);
    // Both members point into the newest header and are set anew with each one, so that
    // fillRefreshSlot does not work on a header already taken out.
    m_refreshAfter = guide;
    m_refreshSlot = new QHBoxLayout;
    m_refreshSlot->setContentsMargins(0, 0, 0, 0);
    titleRow->addLayout(m_refreshSlot);
    column->addLayout(titleRow);
    fillRefreshSlot();

    const QStringList offered = offeredTimeframes();
    const QString refreshed = briefLastRefreshedValue(m_inputs.statusReply, m_inputs.pulseReply);
    // A selector needs at least two timeframes to offer a choice. With fewer, and no refresh time
    // either, the whole row is left out so that it leaves no gap.
    if (offered.size() >= 2 || !refreshed.isEmpty()) {
        auto *row = new QWidget;
        auto *flow = new ui::FlowLayout(row, 12, 8);
        if (offered.size() >= 2) {
            auto *selector = new ui::SegmentedChoice;
            selector->setObjectName(QString::fromLatin1(brief_key::kTimeframe));
            selector->setAccessibleName(l.briefTimeframe());
            QList<ui::SegmentOption> options;
            for (const QString &timeframe : offered)
                options.append({timeframe, QString(), timeframe});
            selector->setOptions(options);
            selector->setSelected(selectedTimeframe());
            // A compact control: as wide as its segments (the choice itself fills its row).
            int width = 0;
            for (ui::SegmentButton *segment : selector->segments())
                width += segment->sizeHint().width();
            // The width is the sum of the segments' hints, but at least 48 px for each: three
            // segments of 40 give 120, which is raised to 144.
            selector->setFixedSize(std::max(width, 48 * int(offered.size())), ui::kSegmentHeight);
            // Connected after setSelected, so that marking the initial timeframe cannot come back
            // as a user's change.
            connect(selector, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
                if (m_actions.onTimeframeChanged)
                    m_actions.onTimeframeChanged(value.toString());
            });
            flow->addWidget(selector);
        }
        if (!refreshed.isEmpty()) {
            auto *label = new ui::LastRefreshedLabel;
            label->setObjectName(QString::fromLatin1(brief_key::kLastRefreshed));
            label->setLabel(l.briefLastRefreshed());
            // A backend time in the user's time zone (a text that is no time as it came).
            label->setValue(widget_kit::dateTimeSecondsText(refreshed, m_inputs.timeZone));
            flow->addWidget(label);
        }
        column->addWidget(row);
    }
    return header;
}

// Creates a panel of the given kind through m_kinds and passes it what it needs in two ways: view
// state as plain values, and callbacks with live sources in a shared links object. It returns null
// without kinds or when none is created, and buildBody then leaves the panel out.
QWidget *MarketBriefCard::buildHosted(const char *kindId)
{
    if (!m_kinds)
        return nullptr;
    widget_kit::HostedWidgetParams params;
    QVariantMap state;
    // The rows travel as encoded JSON text inside the state map, so the receiving side has to
    // decode them.
    state.insert(QStringLiteral("rows"), json::encodeText(json::Value(briefRows(m_inputs.statusReply))));
    state.insert(QStringLiteral("timeframe"), m_inputs.timeframe);
    state.insert(QStringLiteral("topLimit"), briefTopLimit(m_inputs.statusReply));
    state.insert(QStringLiteral("stale"), briefStale(m_inputs.statusReply));
    params.viewState = state;
    auto links = std::make_shared<widget_kit::BriefCardLinks>();
    links->memory = m_inputs.briefMemory;
    // The callback is copied into the lambda rather than reached through this, so the links do not
    // depend on the card being alive, and an empty callback turns the request into a no-op.
    links->onOpenSource = [open = m_actions.onOpenSource](const QString &source, const QString &symbol) {
        if (open)
            open(source, symbol);
    };
    links->loadCandles = m_actions.loadCandles;
    // Only the symbol and the enabled flag of each price alert are handed over, not the whole
    // alert.
    for (const alerts::PriceAlert &alert : m_inputs.priceAlerts)
        links->priceAlerts.append({alert.symbol, alert.enabled});
    links->monitor = m_inputs.monitor;
    links->lastPriceOf = m_inputs.lastPriceOf;
    params.briefCard = std::move(links);
    widget_kit::HostedWidget *hosted = m_kinds->create(QString::fromLatin1(kindId), params);
    return hosted ? hosted->widget() : nullptr;
}

void MarketBriefCard::buildBody()
{
    // The old body leaves the tree before the new one is made, so that for a given key only the
    // new controls can be found. A caller that wants to keep the focus must read its key before
    // this call.
    clearSlot(m_contentSlot);
    ++m_bodyBuilds;
    // Under the card and at its width from the start, so that its wrapped texts are laid out once.
    m_body = new QWidget(this);
    m_body->resize(contentsRect().width() > 0 ? contentsRect().width() : (parentWidget() ? parentWidget()->contentsRect().width() : width()),
                   m_body->height());
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingM);

    const auto column = [](const char *key) {
        auto *widget = new QWidget;
        widget->setObjectName(QString::fromLatin1(key));
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ui::kSpacingM);
        return std::pair{widget, layout};
    };
    auto *market = new MarketPanel(m_inputs, m_actions.onExplore);
    // From here on live prices go to the new panel, even though the old one may still be waiting
    // for its deletion.
    m_market = market;
    QWidget *summary = buildHosted(widget_kit::kind::kMarketBriefSummary);
    QWidget *view = buildHosted(widget_kit::kind::kMarketBriefView);
    // Stays null without a last visit, as a hosted panel does when it cannot be created; the add
    // helper below skips nulls, so the arrangement needs no special cases.
    SinceLastVisitCard *since = m_inputs.lastVisit ? new SinceLastVisitCard(m_inputs, m_actions.onOpenAlertHistory, m_router) : nullptr;
    auto *recent = new BriefRecentAlertsCard(m_inputs.recentAlertRows, m_inputs.alertWindowMinutes, m_inputs.timeZone,
                                             m_actions.onAlertWindowChanged, m_actions.onViewAllAlerts, m_router);
    QLabel *disclaimer = briefLabel(ui::TextRole::BodySmall, l10n::catalogueOf(this).briefDisclaimer(), ui::Tone::Muted, brief_key::kDisclaimer);

    const auto add = [](QVBoxLayout *layout, QWidget *widget) {
        if (widget)
            layout->addWidget(widget);
    };
    // The same widgets are placed in both arrangements, and only the order and the columns differ.
    // Side by side the widths go 3 to 2, so 1000 px to share become 600 and 400. In one column the
    // view and the last visit come before the summary, and the disclaimer ends the list.
    if (m_twoColumns) {
        auto [left, leftLayout] = column(brief_key::kLeftColumn);
        auto [right, rightLayout] = column(brief_key::kRightColumn);
        add(leftLayout, market);
        add(leftLayout, summary);
        add(leftLayout, disclaimer);
        leftLayout->addStretch(1);
        add(rightLayout, view);
        add(rightLayout, since);
        add(rightLayout, recent);
        rightLayout->addStretch(1);
        row->addWidget(left, 3);
        row->addWidget(right, 2);
    } else {
        // The single column uses the key of the left one, so a lookup by that key succeeds in both
        // arrangements.
        auto [single, layout] = column(brief_key::kLeftColumn);
        add(layout, market);
        add(layout, view);
        add(layout, since);
        add(layout, summary);
        add(layout, recent);
        add(layout, disclaimer);
        row->addWidget(single, 1);
    }
    m_contentSlot->addWidget(m_body);
    // Shown at once in a shown card, so that the focus can come back to it.
    if (isVisible())
        m_body->show();
}

// Changes only the price and the change text, with no rebuild. Under the skeleton there is no
// market panel and the price is dropped; a panel built later asks lastPriceOf for itself.
void MarketBriefCard::showBenchmarkLivePrice(std::optional<double> lastPrice)
{
    if (m_market)
        m_market->showLivePrice(lastPrice);
}

void MarketBriefCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_body)
        return;
    // Most steps of a drag keep the column count and end here, so the costly rebuild runs only
    // when the width crosses the limit.
    const bool two = briefTwoColumns(event->size().width());
    if (two == m_twoColumns)
        return;
    m_twoColumns = two;
    // Read before buildBody removes the focused control. Looking in the body alone is enough,
    // since the header and the notice are not rebuilt here.
    const QString focusedKey = focusedKeyIn(m_body);
    buildBody();
    focusKeyIn(m_body, focusedKey);
}

} // namespace dashboard
