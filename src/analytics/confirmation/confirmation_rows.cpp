/*
 * Turns one confirmation reading into the texts, colours and widgets of a list row.
 * buildConfirmationRowSafely tries to make a ConfirmationRowCard and falls back to a plain failed
 * row when the constructor throws. The card builds its head at once and keeps a copy of the
 * reading; setExpanded makes the evidence panel from that copy on the first opening and afterwards
 * just shows or hides it. The text and colour functions work from upper-case codes and have a
 * fallback for codes they don't know. Badge and chevron are not widgets: paintEvent draws them
 * into spacers that the layout has placed.
 */
#include "analytics/confirmation/confirmation_rows.h"

#include "analytics/confirmation/confirmation_types.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace analytics {

namespace confirmation_row_parts {

// The green and red of a pair go together, in this order, to upColor and downColor, and the scheme
// returns the colour to use. Swapping the two values here would swap the colours for both
// directions.
constexpr QRgb kRisingGreen = 0xFF4CAF50;
constexpr QRgb kRisingRed = 0xFFFF5252;
constexpr QRgb kConfirmedGreen = 0xFF009688;
constexpr QRgb kConfirmedRed = 0xFFF44336;
// Serves two meanings, a direction that is neither bullish nor bearish and the WATCH status, so a
// change shows in both. kStaleDefault is shared in the same way by the STALE status and the higher
// timeframes chip.
constexpr QRgb kCautionDefault = 0xFFFF8F00;
constexpr QRgb kInfoDefault = 0xFF2196F3;
constexpr QRgb kConflictedDefault = 0xFFFF5722;
constexpr QRgb kMixedDefault = 0xFF9C27B0;
constexpr QRgb kStaleDefault = 0xFF607D8B;
constexpr QRgb kAllDefault = 0xFF9E9E9E;
constexpr QRgb kPriceDefault = 0xFF0097A7;
constexpr QRgb kOpposingDefault = 0xFFFF9800;
constexpr QRgb kTdDefault = 0xFF7C4DFF;
// Same value as kRisingRed but kept apart: the failed row uses it directly, without asking the
// market colour scheme, so its error icon does not follow the user's choice of up and down
// colours.
constexpr QRgb kFailedRowRed = 0xFFFF5252;
constexpr int kBadgeSize = 32;
constexpr int kBarHeight = 6;
constexpr double kBadgeOpacity = 0.14;
constexpr double kTrackOpacity = 0.12;
constexpr double kPanelOpacity = 0.35;
const QString kTable = QStringLiteral("market_confirmation_summary");

// Replaces the alpha and does not multiply it: a colour that is already half transparent comes
// back with exactly the given opacity.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// The text of a value, or `fallback` when it is absent or null.
QString codeOr(const sig::SignalValue &value, const QString &fallback) { return value.isAbsent() ? fallback : value.text(); }

// The evidence list; none when absent or null; throws when it is something else.
const QList<ConfirmationEvidence> *evidenceList(const ConfirmationRow &row)
{
    // The malformed flag becomes an exception here, so that the card's constructor fails and
    // buildConfirmationRowSafely can put the failed row in its place.
    if (row.evidenceMalformed)
        throw std::runtime_error("evidence is not a list");
    // The pointer leads into the row and is valid as long as the row is. An empty list gives a
    // non-null pointer, so callers can tell it from a missing one.
    return row.evidence ? &*row.evidence : nullptr;
}

// Counts the side the reading leans to. With 5 bullish and 2 bearish confirmations, BULLISH gives
// 5, BEARISH gives 2 and another code, such as MIXED, gives the larger, 5.
int confirmationCount(const ConfirmationRow &row, const QString &direction)
{
    if (direction == QLatin1String("BULLISH"))
        return row.bullishConfirmations;
    if (direction == QLatin1String("BEARISH"))
        return row.bearishConfirmations;
    return std::max(row.bullishConfirmations, row.bearishConfirmations);
}

// The score from 0 to 1 of the bar, on a track of the colour at 12 %.
class ScoreBar : public QWidget {
public:
    // Clamping keeps the fill inside the track: a score of 130 arrives as 1.3 and is drawn as a
    // full bar.
    ScoreBar(double fraction, QColor color) : m_fraction(std::clamp(fraction, 0.0, 1.0)), m_color(std::move(color))
    {
        setFixedHeight(kBarHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = rect();
        const double radius = r.height() / 2;
        p.setBrush(withAlpha(m_color, kTrackOpacity));
        p.drawRoundedRect(r, radius, radius);
        if (m_fraction > 0) {
            p.setBrush(m_color);
            // The fill is at least as wide as it is high, so that its round ends keep their shape.
            // On a bar 200 px wide and 6 px high, a fraction of 0.01 would give 2 px and is drawn
            // as 6. A fraction of 0 draws the bare track.
            p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * m_fraction), r.height()), radius, radius);
        }
    }

private:
    double m_fraction;
    QColor m_color;
};

// The panel behind the evidence: rounded, the muted surface at 35 %.
class EvidencePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {withAlpha(ui::theme().colors().surfaceContainerHighest, kPanelOpacity), QColor(), ui::kRadiusM});
    }
};

ui::InfoChip *buildStatusChip(const l10n::AppLocalizations &l, const QString &status)
{
    auto *chip = new ui::InfoChip(confirmationStatusText(l, status), confirmationStatusColor(status));
    chip->setChipSize(ui::AppChipSize::Small);
    chip->setEmphasised(true);
    return chip;
}

} // namespace confirmation_row_parts

namespace crp = confirmation_row_parts;

// Goes through the same builder as the card's own chip, so a status looks alike inside and outside
// a card.
ui::InfoChip *buildConfirmationStatusChip(const l10n::AppLocalizations &l, const QString &status)
{
    return crp::buildStatusChip(l, status);
}

// The codes are matched exactly, in upper case; an empty or unknown one takes the caution colour,
// in line with the mixed text and the two-way arrow of the next two functions.
QColor directionColor(const QString &code)
{
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    if (code == QLatin1String("BULLISH"))
        return scheme.upColor(QColor::fromRgba(crp::kRisingGreen), QColor::fromRgba(crp::kRisingRed));
    if (code == QLatin1String("BEARISH"))
        return scheme.downColor(QColor::fromRgba(crp::kRisingGreen), QColor::fromRgba(crp::kRisingRed));
    return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(crp::kCautionDefault));
}

QString confirmationDirectionText(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("BULLISH"))
        return l.mcBullish();
    if (code == QLatin1String("BEARISH"))
        return l.mcBearish();
    return l.mcMixed();
}

QString confirmationDirectionIcon(const QString &code)
{
    if (code == QLatin1String("BULLISH"))
        return QStringLiteral("north_east");
    if (code == QLatin1String("BEARISH"))
        return QStringLiteral("south_east");
    return QStringLiteral("sync_alt");
}

// An empty or unknown code reads as the "all" text. The card avoids this for an absent status by
// passing MIXED instead.
QString confirmationStatusText(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("CONFIRMED")) return l.mcStatusConfirmed();
    if (code == QLatin1String("DEVELOPING")) return l.mcStatusDeveloping();
    if (code == QLatin1String("WATCH")) return l.mcStatusWatch();
    if (code == QLatin1String("CONFLICTED")) return l.mcStatusConflicted();
    if (code == QLatin1String("MIXED")) return l.mcStatusMixed();
    if (code == QLatin1String("STALE")) return l.mcStatusStale();
    return l.mcStatusAll();
}

QColor confirmationStatusColor(const QString &code)
{
    using settings::ChartColor;
    // CONFIRMED takes the scheme's up colour whatever the direction of the reading, with its own
    // pair of green and red. The direction shows in the accent colour, not in this chip.
    if (code == QLatin1String("CONFIRMED"))
        return settings::currentMarketColorScheme().upColor(QColor::fromRgba(crp::kConfirmedGreen), QColor::fromRgba(crp::kConfirmedRed));
    if (code == QLatin1String("DEVELOPING")) return settings::chartRoleColor(ChartColor::Info, QColor::fromRgba(crp::kInfoDefault));
    if (code == QLatin1String("WATCH")) return settings::chartRoleColor(ChartColor::Caution, QColor::fromRgba(crp::kCautionDefault));
    if (code == QLatin1String("CONFLICTED")) return settings::chartRoleColor(ChartColor::Warning, QColor::fromRgba(crp::kConflictedDefault));
    if (code == QLatin1String("MIXED")) return settings::chartRoleColor(ChartColor::Special, QColor::fromRgba(crp::kMixedDefault));
    if (code == QLatin1String("STALE")) return settings::chartRoleColor(ChartColor::Neutral, QColor::fromRgba(crp::kStaleDefault));
    return settings::chartRoleColor(ChartColor::Neutral, QColor::fromRgba(crp::kAllDefault));
}

QString breakoutStatusText(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    return !value.isAbsent() ? sig::formatSignalStatus(l, value) : QStringLiteral("-");
}

// The field name tells the formatter which vocabulary the value belongs to; an absent value is
// shown as a dash without asking it.
QString participationDirectionText(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    return !value.isAbsent() ? sig::formatSignalFieldValue(l, QStringLiteral("price_oi_direction"), value) : QStringLiteral("-");
}

QString participationActionText(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    return !value.isAbsent() ? sig::formatParticipationAction(l, value) : QStringLiteral("-");
}

QString tdContextText(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    // An absent value is treated as the code NONE and looked up like the others. A code for which
    // the table has no text is shown as it is.
    const QString text = crp::codeOr(value, QStringLiteral("NONE"));
    return sig::formatTableSpecificValue(l, crp::kTable, QStringLiteral("td_context"), sig::SignalValue(text)).value_or(text);
}

QString riskContextText(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    const QString &text = value.text();
    // Empty text is returned as it is, without a lookup. evidenceRows leaves the risk line out
    // when the value is absent, so no dash is needed here.
    if (text.isEmpty())
        return text;
    return sig::formatTableSpecificValue(l, crp::kTable, QStringLiteral("risk_context"), sig::SignalValue(text)).value_or(text);
}

QString macdAgreementText(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    if (value.isAbsent())
        return QStringLiteral("-");
    // Upper case serves the comparison only, so "partial_bullish" matches as well. The formatter
    // at the end receives the value as it came.
    const QString code = value.text().toUpper();
    if (code == QLatin1String("BULLISH")) return l.mcAlignedBullish();
    if (code == QLatin1String("BEARISH")) return l.mcAlignedBearish();
    if (code == QLatin1String("PARTIAL_BULLISH")) return l.mcPartialBullish();
    if (code == QLatin1String("PARTIAL_BEARISH")) return l.mcPartialBearish();
    return sig::formatSignalFieldValue(l, QStringLiteral("macd_agreement"), value);
}

// No code and an unknown code both read as neutral. A caller that must tell "no reading" from
// "neutral" has to check before the call, as profileAgreementText does.
QString profileDirectionText(const l10n::AppLocalizations &l, const std::optional<QString> &code)
{
    const QString c = code.value_or(QString()).toUpper();
    if (c == QLatin1String("BULLISH"))
        return l.mcBullish();
    if (c == QLatin1String("BEARISH"))
        return l.mcBearish();
    return l.mcNeutral();
}

QString evidenceSourceLabel(const l10n::AppLocalizations &l, const sig::SignalValue &value)
{
    const QString source = value.text().trimmed();
    if (source.isEmpty())
        return source;
    // The two MACD profile sources are matched without regard to case and come before the table,
    // so a table entry for them would have no effect here.
    const QString lower = source.toLower();
    if (lower == QLatin1String("macd_profile_confirm"))
        return QStringLiteral("MACD ") + l.mcConfirm();
    if (lower == QLatin1String("macd_profile_trend"))
        return QStringLiteral("MACD ") + l.mcTrend();
    if (const auto label = sig::formatTableSpecificValue(l, crp::kTable, QStringLiteral("evidence_source"), sig::SignalValue(source)))
        return *label;
    // Last resort for a source the table doesn't know: "some_new_source" becomes "some new
    // source".
    QString spaced = source;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return spaced;
}

namespace {

// The direction of the first evidence element of the role's source, upper case; none without one.
std::optional<QString> evidenceProfileDirection(const QList<ConfirmationEvidence> *evidence, const QString &role)
{
    if (!evidence)
        return std::nullopt;
    // The role is the tail of the source name: "confirm" looks for "macd_profile_confirm". The
    // comparison is exact, including case.
    const QString source = QStringLiteral("macd_profile_") + role;
    for (const ConfirmationEvidence &e : *evidence) {
        if (e.source.text() != source)
            continue;
        // The first matching element decides. If it has no direction the search ends here, and a
        // later element of the same source is not consulted.
        if (e.direction.isAbsent())
            return std::nullopt;
        return e.direction.text().toUpper();
    }
    return std::nullopt;
}

} // namespace

// Adds detail to the MACD agreement in one of two forms. If the evidence gives a direction for the
// confirm or the trend profile, both roles are named, and a missing one reads as unavailable. If
// it gives neither, the bullish, bearish and neutral profile counts follow instead. Malformed
// evidence throws from here through evidenceRows.
QString profileAgreementText(const l10n::AppLocalizations &l, const ConfirmationRow &row)
{
    const QString agreement = macdAgreementText(l, row.macdAgreement);
    const QList<ConfirmationEvidence> *evidence = crp::evidenceList(row);
    const std::optional<QString> confirm = evidenceProfileDirection(evidence, QStringLiteral("confirm"));
    const std::optional<QString> trend = evidenceProfileDirection(evidence, QStringLiteral("trend"));
    const QString dash = QStringLiteral(" — ");
    if (!confirm && !trend) {
        return agreement + dash
               + l.mcProfileCounts(QString::number(row.macdBullishProfiles), QString::number(row.macdBearishProfiles),
                                   QString::number(row.macdNeutralProfiles));
    }
    const auto side = [&l](const std::optional<QString> &code) {
        // A missing direction must be caught before profileDirectionText, which would call it
        // neutral.
        return code ? profileDirectionText(l, code) : l.mcUnavailable();
    };
    return agreement + dash + l.mcRoleValue(l.mcConfirm(), side(confirm)) + QStringLiteral(" · ")
           + l.mcRoleValue(l.mcTrend(), side(trend));
}

// The label and value lines of the panel, in display order: eight fixed ones and, when the reading
// has a risk context, a ninth at the end.
std::vector<EvidenceRow> evidenceRows(const l10n::AppLocalizations &l, const ConfirmationRow &row)
{
    const QString dot = QStringLiteral(" · ");
    std::vector<EvidenceRow> rows{
        {l.mcBullishScore(), formatConfirmationNumber(row.bullishScore)},
        {l.mcBearishScore(), formatConfirmationNumber(row.bearishScore)},
        {l.mcConfidence(), formatConfirmationNumber(row.scannerConfidence)},
        {l.mcBreakouts(), breakoutStatusText(l, row.breakoutStatus) + dot + formatConfirmationNumber(row.breakoutLevel)},
        {l.mcProfileAgreement(), profileAgreementText(l, row)},
        {l.mcParticipation(), participationDirectionText(l, row.priceOiDirection) + dot + participationActionText(l, row.priceOiAction)},
        {l.mcMarketStructure(), QStringLiteral("S ") + formatConfirmationNumber(row.supportLevel) + QStringLiteral(" · R ")
                                    + formatConfirmationNumber(row.resistanceLevel)},
        {l.mcTdContext(), tdContextText(l, row.tdContext)},
    };
    if (!row.riskContext.isAbsent())
        rows.push_back({l.mcRiskContext(), riskContextText(l, row.riskContext)});
    return rows;
}

QWidget *buildEvidenceDetails(const l10n::AppLocalizations &l, const ConfirmationRow &row, QWidget *context)
{
    // Both calls can throw on malformed evidence, so they come before the first widget is made;
    // otherwise the panel, which has no parent yet, would be left behind.
    const std::vector<EvidenceRow> values = evidenceRows(l, row);
    const QList<ConfirmationEvidence> *evidence = crp::evidenceList(row);
    auto *panel = new crp::EvidencePanel;
    panel->setObjectName(QString::fromLatin1(kConfirmationEvidenceKey));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    column->addWidget(ui::label(ui::TextRole::BodyStrong, l.mcEvidenceDetails()));
    // Without a list there is no chip area. The grid below doesn't depend on it and is built
    // either way.
    if (evidence) {
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, ui::kSpacingXs, ui::kSpacingXs);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const ConfirmationEvidence &e : *evidence) {
            const QString &direction = e.direction.text();
            const QString label = evidenceSourceLabel(l, e.source);
            auto *chip = new ui::InfoChip(label, directionColor(direction));
            chip->setIcon(confirmationDirectionIcon(direction));
            // The chip shows the source and takes colour and arrow from the direction; the weight,
            // with one decimal, appears just in the tooltip.
            chip->setTooltip(label + QStringLiteral(" · ") + numtext::fixed(e.weight, 1));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(ui::kSpacingS);
    grid->setVerticalSpacing(ui::kSpacingXs);
    // The same rounded width is set on the column and on the name labels below. If one changes
    // alone, the names no longer fill the column that the values start from.
    grid->setColumnMinimumWidth(0, int(std::lround(ui::layoutScaled(context, kConfirmationLabelWidth))));
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const EvidenceRow &value : values) {
        QLabel *name = ui::label(ui::TextRole::BodySmall, value.label, ui::Tone::Muted);
        // Plain text is forced because a QLabel by default guesses the format, and a text with
        // something like a tag in it would be drawn as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setFixedWidth(int(std::lround(ui::layoutScaled(context, kConfirmationLabelWidth))));
        QLabel *text = ui::label(ui::TextRole::BodySmall, value.value);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        // Top alignment keeps a short name level with the first line of a value that wraps.
        grid->addWidget(name, r, 0, Qt::AlignTop);
        grid->addWidget(text, r, 1, Qt::AlignTop);
        ++r;
    }
    column->addLayout(grid);
    return panel;
}

// Builds the head of the card, checks the evidence and then sets the open or closed state. The
// panel is built here just when the card starts expanded.
ConfirmationRowCard::ConfirmationRowCard(const ConfirmationRow &row, bool expanded, ConfirmationCardActions actions,
                                         QWidget *parent)
    : QWidget(parent), m_identity(confirmationRowIdentity(row)), m_expanded(expanded), m_actions(std::move(actions))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Absent codes become MIXED before anything is derived from them, so accent, arrow, text and
    // count agree: a reading without direction gets the caution colour, the two-way arrow and the
    // larger of the two counts.
    const QString direction = crp::codeOr(row.direction, QStringLiteral("MIXED"));
    const QString status = crp::codeOr(row.status, QStringLiteral("MIXED"));
    m_accent = directionColor(direction);
    const double score = row.confluenceScore;
    const int count = crp::confirmationCount(row, direction);
    const QString &symbol = row.symbol.text();
    const QString &timeframe = row.timeframe.text();
    setObjectName(m_identity);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(formatConfirmationPair(symbol) + QStringLiteral(" · ") + timeframe);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    outer->setSpacing(ui::kSpacingS);
    auto *top = new QHBoxLayout;
    top->setSpacing(ui::kSpacingM);
    // A layout leaves no spacing beside a spacer: each room holds the gap on its inner side.
    m_badgeRoom = new QSpacerItem(crp::kBadgeSize + ui::kSpacingM, crp::kBadgeSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The layout owns the spacer; the pointer is kept so that paintEvent can read where the layout
    // has put it.
    top->addItem(m_badgeRoom);
    // Rendered once, as the direction of a card doesn't change. The chevron depends on the open
    // state and is made again in setExpanded.
    m_badgeIcon = ui::materialIcon(confirmationDirectionIcon(direction), m_accent, ui::kSmallIconSize)
                      .pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
    auto *main = new QVBoxLayout;
    main->setSpacing(ui::kSpacingXs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(ui::kSpacingXs);
    auto *title = new ui::PaintedText(formatConfirmationPair(symbol) + QStringLiteral(" · ") + timeframe);
    title->setObjectName(QString::fromLatin1(kConfirmationTitleKeyPrefix) + confirmationSortText(row.symbol) + QLatin1Char(':')
                         + confirmationSortText(row.timeframe));
    title->setTextStyle(ui::textStyle(ui::TextRole::BodyStrong).px, QFont::Bold);
    title->setMaxLines(1);
    titleRow->addWidget(title, 1);
    // The chart button needs a factory and a symbol, and the factory may still answer with null.
    // An empty timeframe is passed as no timeframe, not as an empty string.
    if (m_actions.makeChartButton && !symbol.isEmpty()) {
        if (QWidget *button = m_actions.makeChartButton(symbol, timeframe.isEmpty() ? std::nullopt : std::optional(timeframe),
                                                        kConfirmationChartIconSize))
            titleRow->addWidget(button);
    }
    titleRow->addStretch(0);
    titleRow->addWidget(crp::buildStatusChip(l, status));
    main->addLayout(titleRow);
    auto *scoreRow = new QHBoxLayout;
    QLabel *directionText = ui::label(ui::TextRole::BodyStrong, confirmationDirectionText(l, direction));
    QPalette palette = directionText->palette();
    palette.setColor(QPalette::WindowText, m_accent);
    directionText->setPalette(palette);
    scoreRow->addWidget(directionText);
    scoreRow->addStretch(1);
    QLabel *scoreText = ui::label(ui::TextRole::BodySmall, numtext::fixed(score, 0) + QStringLiteral("/100"));
    scoreText->setObjectName(QStringLiteral("market-confirmation-score"));
    scoreRow->addWidget(scoreText);
    main->addLayout(scoreRow);
    // The score runs to 100 and the bar takes a fraction: 45 becomes 0.45. The text beside it is
    // made from the score itself, without the bar's clamping.
    auto *bar = new crp::ScoreBar(score / 100.0, m_accent);
    bar->setObjectName(QStringLiteral("market-confirmation-score-bar"));
    // ScoreBar is defined in this source file, so code elsewhere can't call fraction(); the
    // property lets it read the clamped value by name.
    bar->setProperty("fraction", bar->fraction());
    main->addWidget(bar);

    auto *chipBox = new QWidget;
    auto *flow = new ui::FlowLayout(chipBox, ui::kSpacingXs, ui::kSpacingXs);
    flow->setContentsMargins(0, 0, 0, 0);
    // The long label carries name and value, the short one the value alone, for example
    // "Confirmations: 4" and "4" with English texts. Chips are kept in m_chips in the order shown.
    const auto addChip = [&](const QString &icon, const QString &label, const QColor &color, const QString &shortLabel) {
        ui::InfoChip *chip = ui::newResponsiveInfoChip(icon, label, color, shortLabel);
        m_chips.append(chip);
        flow->addWidget(chip);
    };
    const QString colon = QStringLiteral(": ");
    const QString price = formatConfirmationNumber(row.price);
    addChip(QStringLiteral("paid"), l.mcPrice() + colon + price,
            settings::chartRoleColor(settings::ChartColor::PriceLine, QColor::fromRgba(crp::kPriceDefault)), price);
    addChip(QStringLiteral("check_circle"), l.mcConfirmations() + colon + QString::number(count), m_accent,
            QString::number(count));
    const QString opposing = QString::number(row.opposingConfirmations);
    addChip(QStringLiteral("swap_vert"), l.mcOpposingSignals() + colon + opposing,
            settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(crp::kOpposingDefault)), opposing);
    const QString higher = QString::number(row.higherTimeframeConfirmations);
    addChip(QStringLiteral("stacked_line_chart"), l.mcHigherTimeframes() + colon + higher,
            settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(crp::kStaleDefault)), higher);
    // An absent context and the code NONE both mean there is nothing to show, so the chip is left
    // out, though the panel still has its line for it.
    if (crp::codeOr(row.tdContext, QStringLiteral("NONE")) != QLatin1String("NONE")) {
        addChip(QStringLiteral("timelapse"), tdContextText(l, row.tdContext),
                settings::chartRoleColor(settings::ChartColor::Special, QColor::fromRgba(crp::kTdDefault)), QString());
    }
    main->addWidget(chipBox);
    top->addLayout(main, 1);
    m_chevronRoom = new QSpacerItem(ui::kSpacingM + ui::kSmallIconSize, ui::kSmallIconSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addItem(m_chevronRoom);
    // From here on the nested layouts and their widgets belong to the card. The evidence check
    // below may throw, and they are then destroyed together with the card.
    outer->addLayout(top);

    // A reading whose panel cannot be drawn fails here; the panel's texts and widgets are made
    // when the card first opens.
    crp::evidenceList(row);
    // Must come before setExpanded, which builds the panel of a card that starts open from this
    // copy.
    m_row = row;
    // Needed for a closed card too, as this makes the first chevron pixmap. It relies on the
    // card's layout being in place.
    setExpanded(m_expanded);
}

// Sets the state without calling onExpandedChanged; the mouse and key handlers report a change
// themselves. Code that sets the state from outside therefore gets no callback.
void ConfirmationRowCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (expanded && !m_evidence) {
        m_evidence = buildEvidenceDetails(l10n::catalogueOf(this), m_row, this);
        layout()->addWidget(m_evidence);
    }
    // Comes after addWidget, which gives the panel its parent; a widget shown without one would
    // open as a window of its own.
    if (m_evidence)
        m_evidence->setVisible(expanded);
    m_chevronIcon = ui::materialIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                     ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize)
                        .pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
    update();
}

void ConfirmationRowCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorScheme &colors = ui::theme().colors();
    // One pixel is left free on each side so that the outline isn't cut at the edge. A card of 300
    // by 80 gives a box of 298 by 78, and the focus ring, with its 2 px pen, one of 296 by 76.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(colors.surfaceContainerLow);
    p.setPen(QPen(crp::withAlpha(m_accent, m_expanded ? 0.7 : 0.3), 1));
    p.drawRoundedRect(r, ui::kRadiusL, ui::kRadiusL);
    if (hasFocus()) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), ui::kRadiusL, ui::kRadiusL);
    }
    // The direction's arrow in a circle of its colour at 14 %, at the top of its room.
    const QRect badge(m_badgeRoom->geometry().topLeft(), QSize(crp::kBadgeSize, crp::kBadgeSize));
    p.setPen(Qt::NoPen);
    p.setBrush(crp::withAlpha(m_accent, crp::kBadgeOpacity));
    p.drawEllipse(QRectF(badge));
    // Centres the icon in the circle: an icon of 20 px would start (32 - 20) / 2 = 6 px from the
    // left and the top.
    const int inset = (crp::kBadgeSize - ui::kSmallIconSize) / 2;
    p.drawPixmap(badge.topLeft() + QPoint(inset, inset), m_badgeIcon);
    // The chevron's room begins with the gap to the texts, so the icon starts that gap further
    // right. The offset must equal the extra width given to m_chevronRoom.
    p.drawPixmap(m_chevronRoom->geometry().topLeft() + QPoint(ui::kSpacingM, 0), m_chevronIcon);
}

void ConfirmationRowCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // The position check lets the user cancel a click by dragging off the card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setExpanded(!m_expanded);
        // Called after the toggle, so the listener receives the new state along with the identity
        // of the row.
        if (m_actions.onExpandedChanged)
            m_actions.onExpandedChanged(m_identity, m_expanded);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ConfirmationRowCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        setExpanded(!m_expanded);
        if (m_actions.onExpandedChanged)
            m_actions.onExpandedChanged(m_identity, m_expanded);
        return;
    }
    // Other keys go to the base class, which ignores them, so that a parent widget can handle
    // them, for example to scroll.
    QWidget::keyPressEvent(event);
}

// Reads nothing but the symbol and the timeframe of the row. The evidence that made the card fail
// must stay untouched here, or the fallback would throw as well.
QWidget *buildFailedConfirmationRow(const l10n::AppLocalizations &l, const ConfirmationRow &row)
{
    auto *card = new QWidget;
    card->setObjectName(QString::fromLatin1(kConfirmationFailedRowKey));
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    line->setSpacing(ui::kSpacingM);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("error"), QColor::fromRgba(crp::kFailedRowRed), ui::kSmallIconSize)
                        .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    QLabel *title = ui::label(ui::TextRole::BodyStrong,
                              formatConfirmationPair(row.symbol) + QStringLiteral(" · ") + row.timeframe.text());
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    texts->addWidget(ui::label(ui::TextRole::BodySmall, l.mcRowFailed(), ui::Tone::Muted));
    line->addLayout(texts, 1);
    return card;
}

QWidget *buildConfirmationRowSafely(const ConfirmationRow &row, bool expanded, ConfirmationCardActions actions, QWidget *parent)
{
    // Covers the constructor alone. A panel built later, on the first opening, runs from an event
    // handler outside this try, which is why the constructor checks the evidence even for a closed
    // card.
    try {
        return new ConfirmationRowCard(row, expanded, std::move(actions), parent);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Market confirmation row failed (") + confirmationSortText(row.symbol)
                                  + QLatin1Char(' ') + confirmationSortText(row.timeframe)
                                  + QStringLiteral("): ") + QString::fromUtf8(error.what());
    }
    // The failed row takes the card's place under the same parent, so one bad reading doesn't stop
    // the rest of the list. It has no identity or actions and can't be expanded.
    QWidget *failed = buildFailedConfirmationRow(l10n::catalogueOf(parent), row);
    failed->setParent(parent);
    return failed;
}

} // namespace analytics
