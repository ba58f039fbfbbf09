/*
 * Builds and paints the card of one strategy signal. The constructor turns the signal into child
 * widgets: tags, details, a strength ring, a five-step pipeline and an evidence part that folds.
 * The surface, badge, chevron and focus frame are painted by the card itself, the icons in rooms
 * that spacers keep in the layout. Surfaces, rings and pipelines come from pictures kept under a
 * text key, so whatever changes a drawing must also be in its key. Clicks and keys only report the
 * card's key through toggleExpanded; setExpanded is what changes the fold.
 */
#include "signals/strategy/strategy_signal_card.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/kept_pixmap.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/candle_times.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sig {

namespace strategy_card_parts {

// The shades the widget names for its colours when nothing custom is set.
constexpr QRgb kSetupGreen = 0xFF009688;
constexpr QRgb kSetupRed = 0xFFF44336;
constexpr QRgb kCautionDefault = 0xFFFF8F00;
constexpr QRgb kWarningDefault = 0xFFFF9800;
constexpr QRgb kSpecialDefault = 0xFF7C4DFF;
constexpr QRgb kInfoDefault = 0xFF448AFF;
// The side is scaled to the layout by StrengthRing, while the stroke below is used at its plain
// width whatever the scale.
constexpr int kRingSide = 46;
constexpr int kRingStroke = 4;
constexpr int kStepCircle = 23;
constexpr int kEvidenceAnimationMs = 180;
constexpr int kBadgeSide = 34;
constexpr int kBadgeIcon = 20;
constexpr int kChevronIcon = 20;

// Works on its own copy, so the caller's colour keeps its opacity. The opacity runs from 0 to 1
// and replaces the old one instead of multiplying it.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// A tag: the text in its colour on the colour at 11 %, bordered at 42 %, fully rounded.
QWidget *tag(const QString &text, const QColor &color)
{
    auto *chip = new ui::InfoChip(text, color);
    chip->setChipSize(ui::AppChipSize::Small);
    return chip;
}

// The strength as a ring filled to strength / 100 with the number in its centre, drawn from a
// picture kept per look (strength, colours, size, font): a list repaints its rings without
// stroking a path per card.
class StrengthRing : public QWidget {
public:
    StrengthRing(int strength, QColor accent, QWidget *parent = nullptr)
        : QWidget(parent), m_strength(strength), m_accent(accent)
    {
        // The widget is a fixed square, which lets paintEvent pass its width alone as the side of
        // the kept picture.
        const int side = int(std::lround(ui::layoutScaled(this, kRingSide)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The look is put together at each paint, so a changed palette or theme font leads to
        // another key and a fresh picture without any reset here.
        const StrategyRingLook look{m_strength, m_accent, palette().color(QPalette::WindowText),
                                    ui::theme().font(12, QFont::DemiBold)};
        p.drawPixmap(0, 0, keptStrategyRing(width(), devicePixelRatioF(), look));
    }

private:
    int m_strength;
    QColor m_accent;
};

// The five steps: circles above their labels, equal shares, 1 px connectors between them, drawn
// from a picture kept per look and size.
class PipelineView : public QWidget {
public:
    PipelineView(std::array<bool, 5> passed, QStringList labels, QColor accent, QWidget *parent = nullptr)
        : QWidget(parent), m_passed(passed), m_labels(std::move(labels)), m_accent(accent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The compact layout uses the plain 23 px; otherwise the side grows by 14/11, so 23 becomes
    // 29.27 and rounds to 29. Both the size hint and the painting ask here and must keep agreeing.
    int circleSide() const
    {
        return ui::isCompactLayout(this) ? kStepCircle : int(std::lround(kStepCircle * 14.0 / 11.0));
    }
    QSize sizeHint() const override
    {
        // The height adds up what paintStrategyPipeline draws: the circle, the gap and a label of
        // the font's height plus 3. Change both together, or the labels are cut off.
        return QSize(320, circleSide() + ui::kSpacingXs + QFontMetrics(labelFont()).height() + 3);
    }
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    QFont labelFont() const { return ui::theme().font(ui::scaledFontSize(this, 10)); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ui::ColorScheme &colors = ui::theme().colors();
        const StrategyPipelineLook look{m_passed, m_labels, m_accent, colors.outline, colors.surface,
                                        colors.onSurfaceVariant, labelFont(), circleSide()};
        p.drawPixmap(0, 0, keptStrategyPipeline(size(), devicePixelRatioF(), look));
    }

private:
    std::array<bool, 5> m_passed;
    QStringList m_labels;
    QColor m_accent;
};

// A label with a small icon painted in its indent, vertically centred: one widget where an icon
// label beside a text label would cost a second polish and a layout.
class IconTextLabel : public QLabel {
public:
    IconTextLabel(QPixmap icon, int gap, ui::TextRole role, const QString &text, ui::Tone tone)
        : m_icon(std::move(icon))
    {
        // The text can come from the signal, so it is shown as it stands and not read as rich
        // text.
        setTextFormat(Qt::PlainText);
        ui::setTextRole(this, role);
        ui::setTone(this, tone);
        setText(text);
        // The indent keeps the icon's width plus the gap free to the left of the text. The width
        // is device independent: a 28 pixel picture at ratio 2 counts as 14.
        setIndent(int(std::ceil(m_icon.deviceIndependentSize().width())) + gap);
    }
    QSize sizeHint() const override { return withIcon(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return withIcon(QLabel::minimumSizeHint()); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter p(this);
        const QRect box = contentsRect();
        // Half of the spare height goes above the icon: a 14 px icon in a 20 px high box starts 3
        // px down.
        p.drawPixmap(QPointF(box.left(), box.top() + (box.height() - m_icon.deviceIndependentSize().height()) / 2), m_icon);
    }

private:
    // Only the height can grow. The indent already accounts for the icon's width, but a line of
    // text lower than the icon would cut it off.
    QSize withIcon(QSize size) const
    {
        return size.expandedTo(QSize(0, int(std::ceil(m_icon.deviceIndependentSize().height()))));
    }
    QPixmap m_icon;
};

// One evidence chip: the icon, the label and the value below it.
class EvidenceChip : public QWidget {
public:
    EvidenceChip(const EvidenceRow &row, QColor accent, QWidget *parent = nullptr) : QWidget(parent), m_passed(row.passed)
    {
        // A step not passed gives up the accent for the muted text colour; icon, fill and border
        // all derive from this one colour.
        m_color = row.passed ? accent : ui::theme().colors().onSurfaceVariant;
        setMinimumWidth(112);
        setMaximumWidth(210);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(ui::kSpacingS, ui::kSpacingXsPlus, ui::kSpacingS, ui::kSpacingXsPlus);
        layout->setSpacing(ui::kSpacingXsPlus);
        // The icon is painted in a room at the top of the chip (a spacer gets no spacing
        // beside it: the room holds the gap).
        m_icon = ui::materialIcon(row.passed ? QStringLiteral("check_circle") : QStringLiteral("remove_circle_outline"),
                                  m_color, 16)
                     .pixmap(16, 16);
        m_iconRoom = new QSpacerItem(16 + ui::kSpacingXsPlus, 16, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The layout takes ownership of the spacer. The pointer is kept only so that paintEvent
        // can ask where the layout has put it.
        layout->addItem(m_iconRoom);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        auto *label = ui::label(ui::TextRole::BodyStrong, row.label);
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
        // An empty value shows as a dash, and the accessible name below uses the same dash so that
        // both tell the same.
        auto *value = new ui::PaintedText(row.value.isEmpty() ? QStringLiteral("-") : row.value);
        value->setTone(ui::Tone::Muted);
        value->setTextStyle(12);
        value->setMaxLines(2);
        texts->addWidget(value);
        layout->addLayout(texts, 1);
        setObjectName(QStringLiteral("strategy-evidence-") + row.label);
        setAccessibleName(row.label + QStringLiteral(": ") + (row.value.isEmpty() ? QStringLiteral("-") : row.value));
    }
    bool passed() const { return m_passed; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A passed chip is filled at 10 % and bordered at 50 % of its colour; one not passed gets
        // 4 % and 25 %.
        ui::paintRoundedBox(p, QRectF(rect()),
                            {withAlpha(m_color, m_passed ? 0.1 : 0.04), withAlpha(m_color, m_passed ? 0.5 : 0.25), ui::kRadiusM});
        p.drawPixmap(m_iconRoom->geometry().topLeft(), m_icon);
    }

private:
    bool m_passed;
    QColor m_color;
    QPixmap m_icon;
    QSpacerItem *m_iconRoom = nullptr;
};

// A small icon and a small text in the secondary text colour.
QWidget *metaItem(const QString &icon, const QString &text)
{
    return new IconTextLabel(ui::materialIcon(icon, ui::theme().colors().onSurfaceVariant, 14).pixmap(14, 14), ui::kSpacingXs,
                             ui::TextRole::BodySmall, text, ui::Tone::Muted);
}

QString directionIcon(const QString &direction)
{
    if (direction == QLatin1String("BULLISH"))
        return QStringLiteral("north_east");
    if (direction == QLatin1String("BEARISH"))
        return QStringLiteral("south_east");
    // Any direction other than the two exact texts, an empty one included, gets the two-way arrow.
    return QStringLiteral("swap_vert");
}

} // namespace strategy_card_parts

// The category is part of the key, so the same signal listed under two categories folds and
// unfolds separately. The card passes this key to toggleExpanded and uses it in its object name.
QString signalExpansionKey(StrategySignalCategory category, const StrategySignal &signal)
{
    return categoryName(category) + QLatin1Char(':') + signal.keyTail;
}

QString shortSignalTime(const QString &text, const QString &timeZone) { return widget_kit::shortDateTimeText(text, timeZone); }

// The timeframes follow the tip in brackets, so 1h and 4h add " (1h, 4h)". An empty list leaves
// the tip alone, without empty brackets.
QString stretchedTooltip(const l10n::AppLocalizations &l, const QStringList &timeframes)
{
    QString text = l.strategyStretchedTip();
    if (!timeframes.isEmpty())
        text += QStringLiteral(" (") + timeframes.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

// A recorded cross wins over the RSI tag. Its first number is printed with one decimal; a second
// number of 0 means this candle, and any other value reads as the previous one. So 31.24 with 0
// gives "RSI 31.2" followed by the text for this candle.
QString rsiEvidenceText(const l10n::AppLocalizations &l, const StrategySignal &signal)
{
    if (signal.rsiCross)
        return QStringLiteral("RSI ") + numtext::fixed(signal.rsiCross->first, 1)
               + (signal.rsiCross->second == 0 ? l.strategyCrossedThisCandle() : l.strategyCrossedPreviousCandle());
    return formatIndicatorTag(l, signal.rsiTag);
}

// The order must match confirmationStepLabels, because the pipeline pairs them by index. A mega
// signal counts the three middle steps as passed whatever its flags say, while the first and last
// come from the signal. With just tradeReady set, mega gives false, true, true, true, true.
std::array<bool, 5> confirmationSteps(StrategySignalCategory category, const StrategySignal &signal)
{
    const bool mega = category == StrategySignalCategory::mega;
    return {signal.earlySignal, mega || signal.qualityPassed, mega || signal.macdConfirmation,
            mega || signal.htfConfirmation, signal.tradeReady};
}

QStringList confirmationStepLabels(const l10n::AppLocalizations &l)
{
    return {l.strategyEarlySignal(), l.strategyScanner(), QStringLiteral("MACD"), l.strategyHtfStep(), l.strategyConfirmed()};
}

std::array<EvidenceRow, 5> confluenceEvidence(const l10n::AppLocalizations &l, StrategySignalCategory category,
                                              const StrategySignal &signal)
{
    // Mega marks the first four rows as passed, but KDJ / BBI still follows its own flag. The
    // value texts come from the signal in any case, so a passed row can still show a dash.
    const bool mega = category == StrategySignalCategory::mega;
    const SignalValue &htf = signal.htfDirection;
    const QString htfText = !htf.isAbsent() && !htf.text().isEmpty() ? formatDirection(l, htf) : QStringLiteral("-");
    return {EvidenceRow{QStringLiteral("HTF"), mega || signal.htfConfirmation, htfText},
            EvidenceRow{QStringLiteral("RSI"), mega || signal.rsiConfirmation, rsiEvidenceText(l, signal)},
            EvidenceRow{QStringLiteral("EMA"), mega || signal.emaConfirmation, formatIndicatorTag(l, signal.emaTag)},
            EvidenceRow{QStringLiteral("MACD"), mega || signal.macdConfirmation, signal.macdEvidence},
            EvidenceRow{QStringLiteral("KDJ / BBI"), signal.technicalConfirmation, formatSignalStatus(l, signal.technicalStatus)}};
}

QString categoryLabel(const l10n::AppLocalizations &l, StrategySignalCategory category)
{
    // There is no default label, so the compiler can warn when a category is added. Upcoming
    // breaks out to the last return, which also gives the function a result for a value outside
    // the enumeration.
    switch (category) {
    case StrategySignalCategory::mega: return l.strategyMega();
    case StrategySignalCategory::superSignal: return l.strategySuper();
    case StrategySignalCategory::upcoming: break;
    }
    return l.strategyUpcoming();
}

// Expects the direction already normalized: the comparison is exact, so "bullish" in lower case
// would get the caution colour.
QColor directionColor(const QString &normalizedDirection)
{
    using namespace strategy_card_parts;
    if (normalizedDirection == QLatin1String("BULLISH"))
        return settings::resolvedUpColor();
    if (normalizedDirection == QLatin1String("BEARISH"))
        return settings::resolvedDownColor();
    return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kCautionDefault));
}

// Both shades are handed to the market colour scheme's upColor, so the green is not fixed here and
// the tag follows the scheme in force.
QColor confirmedSetupColor()
{
    using namespace strategy_card_parts;
    return settings::currentMarketColorScheme().upColor(QColor::fromRgba(kSetupGreen), QColor::fromRgba(kSetupRed));
}

QColor categoryTagColor(StrategySignalCategory category)
{
    using namespace strategy_card_parts;
    switch (category) {
    case StrategySignalCategory::mega:
        return settings::chartRoleColor(settings::ChartColor::Special, QColor::fromRgba(kSpecialDefault));
    // Super shares its colour with the confirmed setup tag, so the two tags match on a super card
    // that is ready to trade.
    case StrategySignalCategory::superSignal: return confirmedSetupColor();
    case StrategySignalCategory::upcoming: break;
    }
    return settings::chartRoleColor(settings::ChartColor::Info, QColor::fromRgba(kInfoDefault));
}

// The signal is read only during construction: the children and callbacks take copies of what they
// need, so it need not outlive this call. A changed signal therefore needs a new card.
StrategySignalCard::StrategySignalCard(const StrategySignal &signal, StrategySignalCategory category, bool expanded,
                                       StrategySignalCardActions actions, const QString &timeZone, QWidget *parent)
    : QWidget(parent), m_key(signalExpansionKey(category, signal)), m_expanded(expanded), m_actions(std::move(actions))
{
    using namespace strategy_card_parts;
    const l10n::AppLocalizations &l = l10n::catalogueOf(parent ? static_cast<QObject *>(parent) : this);
    const QString &direction = signal.direction;
    const int strength = signal.strength;
    m_accent = directionColor(direction);
    setObjectName(QStringLiteral("strategy-signal-card:") + m_key);
    // Without focus the card would receive no key presses, and Space and Enter could not fold it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    // The direction badge and the chevron are painted in rooms the row keeps.
    m_badgeRoom = new QSpacerItem(kBadgeSide + ui::kSpacingSPlus, kBadgeSide, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The layout owns this spacer from here on; m_badgeRoom stays valid as long as the layout
    // keeps it, and paintEvent reads its position.
    top->addItem(m_badgeRoom);
    m_badgeIcon = ui::materialIcon(directionIcon(direction), m_accent, kBadgeIcon).pixmap(kBadgeIcon, kBadgeIcon);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(ui::kSpacingXs);
    auto *titleHost = new QWidget;
    auto *title = new ui::FlowLayout(titleHost, 7, 5);
    const QString &symbolText = signal.symbol;
    const QString label = strategySymbolLabel(symbolText);
    m_link = new QToolButton;
    m_link->setObjectName(QString::fromLatin1(kStrategySymbolLinkKey));
    m_link->setText(label);
    m_link->setAutoRaise(true);
    m_link->setCursor(Qt::PointingHandCursor);
    ui::setStyleProperty(m_link, "textRole", QStringLiteral("link"));
    // The button handles its own clicks, so opening the symbol does not also reach the card's
    // mouse handler and fold it. The action may be unset, in which case a click does nothing.
    connect(m_link, &QToolButton::clicked, this, [this, label] {
        if (m_actions.openSymbol)
            m_actions.openSymbol(this, label);
    });
    title->addWidget(m_link);
    if (m_actions.makeChartButton) {
        // The signal's own timeframe comes first, then the first of its list. With neither, the
        // factory is called with no timeframe and has to cope with that.
        std::optional<QString> chartTimeframe = signal.timeframe;
        if (!chartTimeframe && !signal.timeframes.isEmpty())
            chartTimeframe = signal.timeframes.first();
        // The factory gets the symbol as the signal has it, not the shortened or formatted label
        // of the link. It may return null, and then no button is added.
        if (QWidget *chart = m_actions.makeChartButton(symbolText, chartTimeframe, 16))
            title->addWidget(chart);
    }
    title->addWidget(tag(categoryLabel(l, category), categoryTagColor(category)));
    title->addWidget(tag(formatDirection(l, SignalValue(direction)), m_accent));
    if (signal.tradeReady)
        title->addWidget(tag(l.strategyConfirmedSetup(), confirmedSetupColor()));
    // The optional itself decides about the tag: an empty list of timeframes still shows it, just
    // with a shorter tooltip.
    if (const auto &stretched = signal.stretched) {
        auto *chip = tag(l.strategyStretched(),
                         settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kWarningDefault)));
        chip->setObjectName(QString::fromLatin1(kStrategyStretchedKey));
        chip->setToolTip(stretchedTooltip(l, *stretched));
        title->addWidget(chip);
    }
    titleBlock->addWidget(titleHost);

    auto *metaHost = new QWidget;
    auto *meta = new ui::FlowLayout(metaHost, 12, 5);
    const QStringList &timeframes = signal.timeframes;
    meta->addWidget(metaItem(QStringLiteral("schedule"), timeframes.isEmpty() ? QStringLiteral("-") : timeframes.join(QStringLiteral(", "))));
    if (!signal.price.isAbsent())
        meta->addWidget(metaItem(QStringLiteral("paid"), formatPriceValue(signal.price)));
    if (signal.confidence)
        meta->addWidget(metaItem(QStringLiteral("insights"), l.strategyConfidence() + QStringLiteral(": ") + *signal.confidence));
    // The scanner and HTF times only decide whether this item appears; the time it shows is the
    // signal's timestamp. The two times themselves stand in the evidence part.
    if (signal.scannerTime || signal.htfTime)
        meta->addWidget(metaItem(QStringLiteral("update"), shortSignalTime(signal.timestamp, timeZone)));
    metaHost->setObjectName(QStringLiteral("strategy-signal-meta"));
    titleBlock->addWidget(metaHost);
    top->addLayout(titleBlock, 1);
    top->addSpacing(ui::kSpacingS);

    auto *ring = new StrengthRing(strength, m_accent);
    ring->setObjectName(QStringLiteral("strategy-signal-strength"));
    ring->setToolTip(l.strategySignalStrength() + QStringLiteral(": ") + QString::number(strength) + QStringLiteral("/100"));
    // The ring is only a picture, so its tooltip also serves as the name that assistive tools
    // read.
    ring->setAccessibleName(ring->toolTip());
    top->addWidget(ring, 0, Qt::AlignTop);
    m_chevronRoom = new QSpacerItem(kChevronIcon, kChevronIcon, QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addItem(m_chevronRoom);
    column->addLayout(top);

    column->addSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::BodySmall, l.strategyConfirmationPipeline(), ui::Tone::Muted));
    column->addSpacing(ui::kSpacingS);
    auto *pipeline = new PipelineView(confirmationSteps(category, signal), confirmationStepLabels(l), m_accent);
    pipeline->setObjectName(QStringLiteral("strategy-signal-pipeline"));
    column->addWidget(pipeline);

    m_evidence = new QWidget;
    m_evidence->setObjectName(QString::fromLatin1(kStrategyEvidenceKey));
    auto *evidence = new QVBoxLayout(m_evidence);
    // The gap above the evidence is its own top margin and not a spacing in the card's column, so
    // it folds away together with the content.
    evidence->setContentsMargins(0, ui::kSpacingM, 0, 0);
    evidence->setSpacing(0);
    evidence->addWidget(new IconTextLabel(ui::materialIcon(QStringLiteral("checklist"), m_accent, 16).pixmap(16, 16),
                                          ui::kSpacingXsPlus, ui::TextRole::BodyStrong, l.strategyConfluenceEvidence(),
                                          ui::Tone::Normal));
    evidence->addSpacing(ui::kSpacingS);
    auto *chipsHost = new QWidget;
    auto *chips = new ui::FlowLayout(chipsHost, ui::kSpacingS, ui::kSpacingS);
    for (const EvidenceRow &row : confluenceEvidence(l, category, signal))
        chips->addWidget(new EvidenceChip(row, m_accent));
    evidence->addWidget(chipsHost);
    const std::optional<QString> &scannerTime = signal.scannerTime;
    const std::optional<QString> &htfTime = signal.htfTime;
    // The whole block, the skew included, is left out when neither time is known, so the evidence
    // part does not end in an empty gap.
    if (scannerTime || htfTime) {
        evidence->addSpacing(ui::kSpacingSPlus);
        auto *timesHost = new QWidget;
        timesHost->setObjectName(QStringLiteral("strategy-signal-times"));
        auto *times = new ui::FlowLayout(timesHost, 16, 5);
        if (scannerTime)
            times->addWidget(metaItem(QStringLiteral("radar"), l.strategyScannerTime() + QStringLiteral(": ")
                                                      + widget_kit::dateTimeSecondsText(*scannerTime, timeZone)));
        if (htfTime)
            times->addWidget(metaItem(QStringLiteral("timeline"), l.strategyHtfTime() + QStringLiteral(": ")
                                                         + widget_kit::dateTimeSecondsText(*htfTime, timeZone)));
        if (signal.sourceSkew)
            times->addWidget(metaItem(QStringLiteral("sync"), l.strategySeconds(*signal.sourceSkew)));
        evidence->addWidget(timesHost);
    }
    column->addWidget(m_evidence);
    // Animating the maximum height lets the layout shrink and grow the part step by step, while
    // its contents keep their own sizes.
    m_animation = new QPropertyAnimation(m_evidence, "maximumHeight", this);
    m_animation->setDuration(kEvidenceAnimationMs);
    // The part is hidden only once it has folded completely. The height limit is then lifted in
    // both cases, so that open evidence can still grow when its chips wrap onto more lines.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        m_evidence->setVisible(m_expanded);
        m_evidence->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    m_evidence->setVisible(m_expanded);
    setAccessibleName(label);
    // With the same value setExpanded finds no change: it only prepares the chevron and returns
    // before the animation, so a new card appears in its final state.
    setExpanded(m_expanded);
}

void StrategySignalCard::setExpanded(bool expanded)
{
    using namespace strategy_card_parts;
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_chevronIcon = ui::materialIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                     ui::theme().colors().onSurfaceVariant, kChevronIcon)
                        .pixmap(kChevronIcon, kChevronIcon);
    update();
    // An unchanged state ends here; otherwise a repeated call would replay the opening from height
    // 0.
    if (!changed)
        return;
    // A run still under way is stopped before its values are replaced. Stopping early does not
    // emit finished, so the handler that hides the part does not interfere with the new direction.
    m_animation->stop();
    const int full = m_evidence->sizeHint().height();
    // The part must be visible in both directions: hidden widgets get no room from the layout, so
    // nothing would be seen unfolding.
    m_evidence->setVisible(true);
    // Opening runs from 0 to the full height; folding starts at the present height, so folding a
    // part only 60 px open runs from 60 to 0 without a jump.
    m_animation->setStartValue(expanded ? 0 : m_evidence->height());
    m_animation->setEndValue(expanded ? full : 0);
    m_animation->start();
}

namespace {

// How far the rounded corners, the border and the shadow reach in from the card's edges, and the
// length of the edge strips kept between the corners.
constexpr int kSurfaceCorner = ui::kRadiusL + 4;
constexpr int kSurfaceStrip = 64;

// Holds all that the surface drawing depends on except the card's size, so cards of different
// sizes share one picture. A new field in the surface's look must be added here too. A missing
// shadow is written as a dash.
QString surfaceKey(const StrategyCardSurface &s, qreal ratio)
{
    return QStringLiteral("strategy-card:%1:%2:%3:%4@%5")
        .arg(s.fill.name(QColor::HexArgb), s.border.name(QColor::HexArgb))
        .arg(s.borderWidth)
        .arg(s.shadow.isValid() ? s.shadow.name(QColor::HexArgb) : QStringLiteral("-"))
        .arg(ratio);
}

} // namespace

void paintStrategyCardSurfaceDirect(QPainter &p, QSize size, const StrategyCardSurface &surface)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset leaves room for the outer half of the border, which is drawn centred on this
    // rectangle: 0.75 px at a width of 1.5.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    if (surface.shadow.isValid()) {
        // The shadow is drawn before the fill and border, which then cover it; the other order
        // would lay it over the card.
        p.setPen(Qt::NoPen);
        p.setBrush(surface.shadow);
        p.drawRoundedRect(r.translated(0, 2), ui::kRadiusL, ui::kRadiusL);
    }
    p.setBrush(surface.fill);
    p.setPen(QPen(surface.border, surface.borderWidth));
    p.drawRoundedRect(r, ui::kRadiusL, ui::kRadiusL);
    p.restore();
}

// Puts the surface together from one small kept picture: four corners copied as they are, edges
// laid out in strips and the middle filled flat. A card of any size thus needs no new rounded
// paths.
void paintStrategyCardSurface(QPainter &p, QSize size, qreal ratio, const StrategyCardSurface &surface)
{
    const int c = kSurfaceCorner;
    const int w = size.width(), h = size.height();
    const bool wholeRatio = ratio >= 1 && std::abs(ratio - std::round(ratio)) < 1e-9;
    // Draws directly where the pieces would not fit: in a small card the corners would overlap,
    // and at a ratio such as 1.25 the pieces could start between pixels and leave seams. Under a
    // translucent fill the shadow would show through the edge pieces but not through the flat
    // middle.
    if (w <= 2 * c || h <= 2 * c || !wholeRatio || surface.fill.alpha() != 255) {
        paintStrategyCardSurfaceDirect(p, size, surface);
        return;
    }
    // The picture is a tiny card of two corners with one strip of 64 between them, so the same
    // picture yields all corners and edges.
    const int side = 2 * c + kSurfaceStrip;
    const QPixmap pieces = ui::keptPixmap(surfaceKey(surface, ratio), QSize(side, side), ratio, [&](QPainter &q) {
        paintStrategyCardSurfaceDirect(q, QSize(side, side), surface);
    });
    const auto blit = [&](int x, int y, int width, int height, int sx, int sy) {
        // The target is in logical units, but the source rectangle counts the picture's own
        // pixels, hence the ratio on the source side only.
        p.drawPixmap(QRectF(x, y, width, height), pieces, QRectF(sx * ratio, sy * ratio, width * ratio, height * ratio));
    };
    blit(0, 0, c, c, 0, 0);
    blit(w - c, 0, c, c, side - c, 0);
    blit(0, h - c, c, c, 0, side - c);
    blit(w - c, h - c, c, c, side - c, side - c);
    // The last strip is cut to what remains. With 150 px between the corners, the strips are 64,
    // 64 and 22 long; a full last one would run over the right corner.
    for (int x = c; x < w - c; x += kSurfaceStrip) {
        const int length = std::min(kSurfaceStrip, w - c - x);
        blit(x, 0, length, c, c, 0);
        blit(x, h - c, length, c, c, side - c);
    }
    for (int y = c; y < h - c; y += kSurfaceStrip) {
        const int length = std::min(kSurfaceStrip, h - c - y);
        blit(0, y, c, length, 0, c);
        blit(w - c, y, c, length, side - c, c);
    }
    p.fillRect(QRect(c, c, w - 2 * c, h - 2 * c), surface.fill);
}

void paintStrategyRing(QPainter &p, int side, const StrategyRingLook &look)
{
    using namespace strategy_card_parts;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, side, side);
    // The pen is centred on the path, so the circle moves in by half the stroke, 2 px of 4, to
    // keep the ring inside its square.
    const QRectF r = box.adjusted(kRingStroke / 2.0, kRingStroke / 2.0, -kRingStroke / 2.0, -kRingStroke / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(look.accent, 0.14), kRingStroke));
    p.drawEllipse(r);
    p.setPen(QPen(look.accent, kRingStroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree and anticlockwise, so 90 * 16 is the top and the minus
    // makes the ring fill clockwise. A strength of 75 gives a span of -4320, which is 270 degrees.
    p.drawArc(r, 90 * 16, -int(std::lround(360.0 * 16 * look.strength / 100.0)));
    p.setPen(look.text);
    p.setFont(look.font);
    p.drawText(box, Qt::AlignCenter, QString::number(look.strength));
    p.restore();
}

QPixmap keptStrategyRing(int side, qreal ratio, const StrategyRingLook &look)
{
    // Side and ratio belong to the key beside the look, because the same strength is drawn at
    // different sizes in the compact layout and on screens of another ratio.
    const QString key = QStringLiteral("strategy-ring:%1:%2:%3:%4:%5@%6")
                            .arg(look.strength)
                            .arg(look.accent.name(QColor::HexArgb), look.text.name(QColor::HexArgb), look.font.key())
                            .arg(side)
                            .arg(ratio);
    return ui::keptPixmap(key, QSize(side, side), ratio, [&](QPainter &q) { paintStrategyRing(q, side, look); });
}

void paintStrategyPipeline(QPainter &p, QSize size, const StrategyPipelineLook &look)
{
    using namespace strategy_card_parts;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int side = look.circleSide;
    // Each step gets a fifth of the width and sits in its middle: 600 px give shares of 120 with
    // centres at 60, 180, 300, 420 and 540.
    const double share = size.width() / 5.0;
    const int connector = size.width() >= 520 ? 14 : 5;
    p.setFont(look.font);
    const QFontMetrics metrics(p.font());
    for (int i = 0; i < 5; ++i) {
        const double centre = share * i + share / 2;
        // The half pixel from the top keeps the upper half of the 1 px outline inside the picture.
        const QRectF circle(centre - side / 2.0, 0.5, side, side);
        if (i > 0) {
            p.setPen(QPen(look.outline, 1));
            const double y = side / 2.0;
            // The connector is centred on the border between this step and the one before, so the
            // first step has none. At 600 px the second step's centre is 180 and its border 120,
            // and the 14 px line runs from 113 to 127.
            p.drawLine(QPointF(centre - share / 2 - connector / 2.0, y), QPointF(centre - share / 2 + connector / 2.0, y));
        }
        const bool passed = look.passed[size_t(i)];
        p.setPen(QPen(passed ? look.accent : look.outline, 1));
        p.setBrush(passed ? look.accent : look.surface);
        p.drawEllipse(circle);
        // The glyph takes 60 % of the circle, cut to whole pixels: 13 for a circle of 23 and 17
        // for one of 29.
        const int glyph = int(side * 0.6);
        const QRect glyphRect(int(centre - glyph / 2.0), int(side / 2.0 - glyph / 2.0 + 0.5), glyph, glyph);
        ui::materialIcon(passed ? QStringLiteral("check") : QStringLiteral("more_horiz"),
                         passed ? QColor(Qt::white) : look.muted, glyph)
            .paint(&p, glyphRect);
        p.setFont(look.font);
        p.setPen(passed ? look.accent : look.muted);
        // Two pixels stay free on each side, so neighbouring labels cannot touch, and longer text
        // ends in an ellipsis. The height must match the size hint of PipelineView.
        const QRectF label(share * i + 2, side + ui::kSpacingXs, share - 4, metrics.height() + 3);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   metrics.elidedText(look.labels.value(i), Qt::ElideRight, int(label.width())));
    }
    p.restore();
}

QPixmap keptStrategyPipeline(QSize size, qreal ratio, const StrategyPipelineLook &look)
{
    QString passed;
    // The five steps become a text such as 11010, so each combination has its own picture.
    for (bool step : look.passed)
        passed += step ? QLatin1Char('1') : QLatin1Char('0');
    // The labels are part of the key, so a language change gets new pictures. They are joined with
    // a control character, not expected in a label, so that different lists do not run together
    // into the same text.
    const QString key = QStringLiteral("strategy-pipeline:%1:%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(passed, look.labels.join(QChar(0x1f)), look.accent.name(QColor::HexArgb),
                                 look.outline.name(QColor::HexArgb), look.surface.name(QColor::HexArgb),
                                 look.muted.name(QColor::HexArgb), look.font.key())
                            .arg(look.circleSide)
                            .arg(QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio));
    return ui::keptPixmap(key, size, ratio, [&](QPainter &q) { paintStrategyPipeline(q, size, look); });
}

void StrategySignalCard::paintEvent(QPaintEvent *)
{
    using namespace strategy_card_parts;
    QPainter p(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    // An expanded card stands out by a stronger border, 70 % and 1.5 px against 30 % and 1 px, and
    // by a shadow. The invalid colour of a folded card means no shadow.
    paintStrategyCardSurface(p, size(), devicePixelRatioF(),
                             {colors.surfaceContainerLow, withAlpha(m_accent, m_expanded ? 0.7 : 0.3),
                              m_expanded ? 1.5 : 1.0, m_expanded ? withAlpha(colors.shadow, 0.12) : QColor()});
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The direction badge's tint behind it.
    const QRect badge(m_badgeRoom->geometry().topLeft(), QSize(kBadgeSide, kBadgeSide));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_accent, 0.14));
    p.drawRoundedRect(QRectF(badge), ui::kRadiusM, ui::kRadiusM);
    // Centres the icon in its badge: (34 - 20) / 2 leaves 7 px on each side.
    const int inset = (kBadgeSide - kBadgeIcon) / 2;
    p.drawPixmap(badge.topLeft() + QPoint(inset, inset), m_badgeIcon);
    p.drawPixmap(m_chevronRoom->geometry().topLeft(), m_chevronIcon);
    // The focus frame comes last, so it lies over the surface, and it sits 1 px further in than
    // the card's border.
    if (hasFocus()) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), ui::kRadiusL, ui::kRadiusL);
    }
}

void StrategySignalCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the card does not count, so a press can be called off by dragging away.
    // Other buttons, or a card without the action, fall through to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.toggleExpanded) {
        // The callback runs from a copy, because toggling may lead the owner to rebuild its list
        // and destroy this card along with m_actions. For the same reason nothing of the card may
        // be used after the call.
        const auto toggle = m_actions.toggleExpanded;
        toggle(m_key);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StrategySignalCard::keyPressEvent(QKeyEvent *event)
{
    // Space, Return and the keypad's Enter fold the card as a click does. Other keys go to the
    // base class, which leaves them unaccepted so that a parent can still use them, for scrolling
    // for example.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && m_actions.toggleExpanded) {
        // Copied first for the same reason as in mouseReleaseEvent: the card may not survive the
        // call.
        const auto toggle = m_actions.toggleExpanded;
        toggle(m_key);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sig
