#include "analytics/confirmation/confirmation_rows.h"

#include "analytics/confirmation/confirmation_types.h"
#include "core/json_coercion.h"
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
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace analytics {

namespace confirmation_row_parts {

constexpr QRgb kRisingGreen = 0xFF4CAF50;
constexpr QRgb kRisingRed = 0xFFFF5252;
constexpr QRgb kConfirmedGreen = 0xFF009688;
constexpr QRgb kConfirmedRed = 0xFFF44336;
constexpr QRgb kCautionDefault = 0xFFFF8F00;
constexpr QRgb kInfoDefault = 0xFF2196F3;
constexpr QRgb kConflictedDefault = 0xFFFF5722;
constexpr QRgb kMixedDefault = 0xFF9C27B0;
constexpr QRgb kStaleDefault = 0xFF607D8B;
constexpr QRgb kAllDefault = 0xFF9E9E9E;
constexpr QRgb kPriceDefault = 0xFF0097A7;
constexpr QRgb kOpposingDefault = 0xFFFF9800;
constexpr QRgb kTdDefault = 0xFF7C4DFF;
constexpr QRgb kFailedRowRed = 0xFFFF5252;
constexpr int kBadgeSize = 32;
constexpr int kBarHeight = 6;
constexpr double kBadgeOpacity = 0.14;
constexpr double kTrackOpacity = 0.12;
constexpr double kPanelOpacity = 0.35;
const QString kTable = QStringLiteral("market_confirmation_summary");

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}


bool presentNotNull(const json::Value *v) { return v && !v->is_null(); }

// The evidence list; none when absent or null; throws when it is something else.
const json::Array *evidenceList(const json::Object &row)
{
    const json::Value *v = confirmationMember(row, "evidence");
    if (!presentNotNull(v))
        return nullptr;
    if (!v->is_array())
        throw std::runtime_error("evidence is not a list");
    return &v->get_array();
}

int confirmationCount(const json::Object &row, const QString &direction)
{
    const int bullish = toIntOrZero(confirmationMember(row, "bullish_confirmations"));
    const int bearish = toIntOrZero(confirmationMember(row, "bearish_confirmations"));
    if (direction == QLatin1String("BULLISH"))
        return bullish;
    if (direction == QLatin1String("BEARISH"))
        return bearish;
    return std::max(bullish, bearish);
}

// The score from 0 to 1 of the bar, on a track of the colour at 12 %.
class ScoreBar : public QWidget {
public:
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
            p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * m_fraction), r.height()), radius, radius);
        }
    }

private:
    double m_fraction;
    QColor m_color;
};

// The direction's arrow in a circle of its colour at 14 %.
class DirectionBadge : public QWidget {
public:
    DirectionBadge(const QString &icon, QColor color) : m_color(std::move(color))
    {
        setFixedSize(kBadgeSize, kBadgeSize);
        m_icon = ui::materialIcon(icon, m_color, ui::kSmallIconSize).pixmap(ui::kSmallIconSize, ui::kSmallIconSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, kBadgeOpacity));
        p.drawEllipse(QRectF(rect()));
        const int x = (width() - ui::kSmallIconSize) / 2;
        p.drawPixmap(x, x, m_icon);
    }

private:
    QColor m_color;
    QPixmap m_icon;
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

ui::InfoChip *buildConfirmationStatusChip(const l10n::AppLocalizations &l, const QString &status)
{
    return crp::buildStatusChip(l, status);
}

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
    if (code == QLatin1String("CONFIRMED"))
        return settings::currentMarketColorScheme().upColor(QColor::fromRgba(crp::kConfirmedGreen), QColor::fromRgba(crp::kConfirmedRed));
    if (code == QLatin1String("DEVELOPING")) return settings::chartRoleColor(ChartColor::Info, QColor::fromRgba(crp::kInfoDefault));
    if (code == QLatin1String("WATCH")) return settings::chartRoleColor(ChartColor::Caution, QColor::fromRgba(crp::kCautionDefault));
    if (code == QLatin1String("CONFLICTED")) return settings::chartRoleColor(ChartColor::Warning, QColor::fromRgba(crp::kConflictedDefault));
    if (code == QLatin1String("MIXED")) return settings::chartRoleColor(ChartColor::Special, QColor::fromRgba(crp::kMixedDefault));
    if (code == QLatin1String("STALE")) return settings::chartRoleColor(ChartColor::Neutral, QColor::fromRgba(crp::kStaleDefault));
    return settings::chartRoleColor(ChartColor::Neutral, QColor::fromRgba(crp::kAllDefault));
}

QString breakoutStatusText(const l10n::AppLocalizations &l, const json::Value *value)
{
    return crp::presentNotNull(value) ? sig::formatSignalStatus(l, sig::SignalValue(value)) : QStringLiteral("-");
}

QString participationDirectionText(const l10n::AppLocalizations &l, const json::Value *value)
{
    return crp::presentNotNull(value) ? sig::formatSignalFieldValue(l, QStringLiteral("price_oi_direction"), sig::SignalValue(value))
                                 : QStringLiteral("-");
}

QString participationActionText(const l10n::AppLocalizations &l, const json::Value *value)
{
    return crp::presentNotNull(value) ? sig::formatParticipationAction(l, sig::SignalValue(value)) : QStringLiteral("-");
}

QString tdContextText(const l10n::AppLocalizations &l, const json::Value *value)
{
    const QString text = crp::presentNotNull(value) ? json::compactText(value) : QStringLiteral("NONE");
    return sig::formatTableSpecificValue(l, crp::kTable, QStringLiteral("td_context"), sig::SignalValue(text)).value_or(text);
}

QString riskContextText(const l10n::AppLocalizations &l, const json::Value *value)
{
    const QString text = json::compactText(value);
    if (text.isEmpty())
        return text;
    return sig::formatTableSpecificValue(l, crp::kTable, QStringLiteral("risk_context"), sig::SignalValue(text)).value_or(text);
}

QString macdAgreementText(const l10n::AppLocalizations &l, const json::Value *value)
{
    if (!crp::presentNotNull(value))
        return QStringLiteral("-");
    const QString code = json::compactText(value).toUpper();
    if (code == QLatin1String("BULLISH")) return l.mcAlignedBullish();
    if (code == QLatin1String("BEARISH")) return l.mcAlignedBearish();
    if (code == QLatin1String("PARTIAL_BULLISH")) return l.mcPartialBullish();
    if (code == QLatin1String("PARTIAL_BEARISH")) return l.mcPartialBearish();
    return sig::formatSignalFieldValue(l, QStringLiteral("macd_agreement"), sig::SignalValue(value));
}

QString profileDirectionText(const l10n::AppLocalizations &l, const std::optional<QString> &code)
{
    const QString c = code.value_or(QString()).toUpper();
    if (c == QLatin1String("BULLISH"))
        return l.mcBullish();
    if (c == QLatin1String("BEARISH"))
        return l.mcBearish();
    return l.mcNeutral();
}

QString evidenceSourceLabel(const l10n::AppLocalizations &l, const json::Value *value)
{
    const QString source = json::compactText(value).trimmed();
    if (source.isEmpty())
        return source;
    const QString lower = source.toLower();
    if (lower == QLatin1String("macd_profile_confirm"))
        return QStringLiteral("MACD ") + l.mcConfirm();
    if (lower == QLatin1String("macd_profile_trend"))
        return QStringLiteral("MACD ") + l.mcTrend();
    if (const auto label = sig::formatTableSpecificValue(l, crp::kTable, QStringLiteral("evidence_source"), sig::SignalValue(source)))
        return *label;
    QString spaced = source;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    return spaced;
}

namespace {

// The direction of the first evidence element of the role's source, upper case; none without one.
std::optional<QString> evidenceProfileDirection(const json::Array *evidence, const QString &role)
{
    if (!evidence)
        return std::nullopt;
    const QString source = QStringLiteral("macd_profile_") + role;
    for (const json::Value &element : *evidence) {
        if (!element.is_object())
            continue;
        const json::Object &e = element.get_object();
        if (json::compactText(confirmationMember(e, "source")) != source)
            continue;
        const json::Value *direction = confirmationMember(e, "direction");
        if (!crp::presentNotNull(direction))
            return std::nullopt;
        return json::compactText(direction).toUpper();
    }
    return std::nullopt;
}

} // namespace

QString profileAgreementText(const l10n::AppLocalizations &l, const json::Object &row)
{
    const QString agreement = macdAgreementText(l, confirmationMember(row, "macd_agreement"));
    const json::Array *evidence = crp::evidenceList(row);
    const std::optional<QString> confirm = evidenceProfileDirection(evidence, QStringLiteral("confirm"));
    const std::optional<QString> trend = evidenceProfileDirection(evidence, QStringLiteral("trend"));
    const QString dash = QStringLiteral(" — ");
    if (!confirm && !trend) {
        return agreement + dash
               + l.mcProfileCounts(QString::number(toIntOrZero(confirmationMember(row, "macd_bullish_profiles"))),
                                   QString::number(toIntOrZero(confirmationMember(row, "macd_bearish_profiles"))),
                                   QString::number(toIntOrZero(confirmationMember(row, "macd_neutral_profiles"))));
    }
    const auto side = [&l](const std::optional<QString> &code) {
        return code ? profileDirectionText(l, code) : l.mcUnavailable();
    };
    return agreement + dash + l.mcRoleValue(l.mcConfirm(), side(confirm)) + QStringLiteral(" · ")
           + l.mcRoleValue(l.mcTrend(), side(trend));
}

std::vector<EvidenceRow> evidenceRows(const l10n::AppLocalizations &l, const json::Object &row)
{
    const QString dot = QStringLiteral(" · ");
    std::vector<EvidenceRow> rows{
        {l.mcBullishScore(), formatConfirmationNumber(confirmationMember(row, "bullish_score"))},
        {l.mcBearishScore(), formatConfirmationNumber(confirmationMember(row, "bearish_score"))},
        {l.mcConfidence(), formatConfirmationNumber(confirmationMember(row, "scanner_confidence"))},
        {l.mcBreakouts(), breakoutStatusText(l, confirmationMember(row, "breakout_status")) + dot
                              + formatConfirmationNumber(confirmationMember(row, "breakout_level"))},
        {l.mcProfileAgreement(), profileAgreementText(l, row)},
        {l.mcParticipation(), participationDirectionText(l, confirmationMember(row, "price_oi_direction")) + dot
                                  + participationActionText(l, confirmationMember(row, "price_oi_action"))},
        {l.mcMarketStructure(), QStringLiteral("S ") + formatConfirmationNumber(confirmationMember(row, "support_level"))
                                    + QStringLiteral(" · R ") + formatConfirmationNumber(confirmationMember(row, "resistance_level"))},
        {l.mcTdContext(), tdContextText(l, confirmationMember(row, "td_context"))},
    };
    if (const json::Value *risk = confirmationMember(row, "risk_context"); crp::presentNotNull(risk))
        rows.push_back({l.mcRiskContext(), riskContextText(l, risk)});
    return rows;
}

QWidget *buildEvidenceDetails(const l10n::AppLocalizations &l, const json::Object &row, QWidget *context)
{
    const std::vector<EvidenceRow> values = evidenceRows(l, row);
    const json::Array *evidence = crp::evidenceList(row);
    auto *panel = new crp::EvidencePanel;
    panel->setObjectName(QString::fromLatin1(kConfirmationEvidenceKey));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    column->addWidget(ui::label(ui::TextRole::BodyStrong, l.mcEvidenceDetails()));
    if (evidence) {
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, ui::kSpacingXs, ui::kSpacingXs);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const json::Value &element : *evidence) {
            if (!element.is_object())
                continue;
            const json::Object &e = element.get_object();
            const QString direction = json::compactText(confirmationMember(e, "direction"));
            const QString label = evidenceSourceLabel(l, confirmationMember(e, "source"));
            auto *chip = new ui::InfoChip(label, directionColor(direction));
            chip->setIcon(confirmationDirectionIcon(direction));
            chip->setTooltip(label + QStringLiteral(" · ") + numtext::fixed(parseDoubleOrZero(confirmationMember(e, "weight")), 1));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(ui::kSpacingS);
    grid->setVerticalSpacing(ui::kSpacingXs);
    grid->setColumnMinimumWidth(0, int(std::lround(ui::layoutScaled(context, kConfirmationLabelWidth))));
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const EvidenceRow &value : values) {
        QLabel *name = ui::label(ui::TextRole::BodySmall, value.label, ui::Tone::Muted);
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setFixedWidth(int(std::lround(ui::layoutScaled(context, kConfirmationLabelWidth))));
        QLabel *text = ui::label(ui::TextRole::BodySmall, value.value);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        grid->addWidget(name, r, 0, Qt::AlignTop);
        grid->addWidget(text, r, 1, Qt::AlignTop);
        ++r;
    }
    column->addLayout(grid);
    return panel;
}

ConfirmationRowCard::ConfirmationRowCard(const json::Object &row, bool expanded, ConfirmationCardActions actions,
                                         QWidget *parent)
    : QWidget(parent), m_identity(confirmationRowIdentity(row)), m_expanded(expanded), m_actions(std::move(actions))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString direction = json::memberCompactTextOr(row, "direction", QStringLiteral("MIXED"));
    const QString status = json::memberCompactTextOr(row, "status", QStringLiteral("MIXED"));
    m_accent = directionColor(direction);
    const double score = parseDoubleOrZero(confirmationMember(row, "confluence_score"));
    const int count = crp::confirmationCount(row, direction);
    const QString symbol = json::memberCompactText(row, "symbol");
    const QString timeframe = json::memberCompactText(row, "timeframe");
    setObjectName(m_identity);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(formatConfirmationPair(symbol) + QStringLiteral(" · ") + timeframe);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    outer->setSpacing(ui::kSpacingS);
    auto *top = new QHBoxLayout;
    top->setSpacing(ui::kSpacingM);
    top->addWidget(new crp::DirectionBadge(confirmationDirectionIcon(direction), m_accent), 0, Qt::AlignTop);
    auto *main = new QVBoxLayout;
    main->setSpacing(ui::kSpacingXs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(ui::kSpacingXs);
    auto *title = new ui::PaintedText(formatConfirmationPair(symbol) + QStringLiteral(" · ") + timeframe);
    title->setObjectName(QString::fromLatin1(kConfirmationTitleKeyPrefix) + confirmationSortText(confirmationMember(row, "symbol"))
                         + QLatin1Char(':') + confirmationSortText(confirmationMember(row, "timeframe")));
    title->setTextStyle(ui::textStyle(ui::TextRole::BodyStrong).px, QFont::Bold);
    title->setMaxLines(1);
    titleRow->addWidget(title, 1);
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
    auto *bar = new crp::ScoreBar(score / 100.0, m_accent);
    bar->setObjectName(QStringLiteral("market-confirmation-score-bar"));
    bar->setProperty("fraction", bar->fraction());
    main->addWidget(bar);

    auto *chipBox = new QWidget;
    auto *flow = new ui::FlowLayout(chipBox, ui::kSpacingXs, ui::kSpacingXs);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto addChip = [&](const QString &icon, const QString &label, const QColor &color, const QString &shortLabel) {
        ui::InfoChip *chip = ui::newResponsiveInfoChip(icon, label, color, shortLabel);
        m_chips.append(chip);
        flow->addWidget(chip);
    };
    const QString colon = QStringLiteral(": ");
    const QString price = formatConfirmationNumber(confirmationMember(row, "price"));
    addChip(QStringLiteral("paid"), l.mcPrice() + colon + price,
            settings::chartRoleColor(settings::ChartColor::PriceLine, QColor::fromRgba(crp::kPriceDefault)), price);
    addChip(QStringLiteral("check_circle"), l.mcConfirmations() + colon + QString::number(count), m_accent,
            QString::number(count));
    const QString opposing = QString::number(toIntOrZero(confirmationMember(row, "opposing_confirmations")));
    addChip(QStringLiteral("swap_vert"), l.mcOpposingSignals() + colon + opposing,
            settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(crp::kOpposingDefault)), opposing);
    const QString higher = QString::number(toIntOrZero(confirmationMember(row, "higher_timeframe_confirmations")));
    addChip(QStringLiteral("stacked_line_chart"), l.mcHigherTimeframes() + colon + higher,
            settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(crp::kStaleDefault)), higher);
    if (json::memberCompactTextOr(row, "td_context", QStringLiteral("NONE")) != QLatin1String("NONE")) {
        addChip(QStringLiteral("timelapse"), tdContextText(l, confirmationMember(row, "td_context")),
                settings::chartRoleColor(settings::ChartColor::Special, QColor::fromRgba(crp::kTdDefault)), QString());
    }
    main->addWidget(chipBox);
    top->addLayout(main, 1);
    m_chevron = new QLabel;
    top->addWidget(m_chevron, 0, Qt::AlignTop);
    outer->addLayout(top);

    // A reading whose panel cannot be drawn fails here; the panel's texts and widgets are made
    // when the card first opens.
    crp::evidenceList(row);
    m_row = row;
    setExpanded(m_expanded);
}

void ConfirmationRowCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (expanded && !m_evidence) {
        m_evidence = buildEvidenceDetails(l10n::catalogueOf(this), m_row, this);
        layout()->addWidget(m_evidence);
    }
    if (m_evidence)
        m_evidence->setVisible(expanded);
    m_chevron->setPixmap(ui::materialIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                          ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize)
                             .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
    update();
}

void ConfirmationRowCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(colors.surfaceContainerLow);
    p.setPen(QPen(crp::withAlpha(m_accent, m_expanded ? 0.7 : 0.3), 1));
    p.drawRoundedRect(r, ui::kRadiusL, ui::kRadiusL);
    if (hasFocus()) {
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), ui::kRadiusL, ui::kRadiusL);
    }
}

void ConfirmationRowCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setExpanded(!m_expanded);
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
    QWidget::keyPressEvent(event);
}

QWidget *buildFailedConfirmationRow(const l10n::AppLocalizations &l, const json::Object &row)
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
    QLabel *title = ui::label(ui::TextRole::BodyStrong, formatConfirmationPair(confirmationMember(row, "symbol")) + QStringLiteral(" · ")
                                                             + json::memberCompactText(row, "timeframe"));
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    texts->addWidget(ui::label(ui::TextRole::BodySmall, l.mcRowFailed(), ui::Tone::Muted));
    line->addLayout(texts, 1);
    return card;
}

QWidget *buildConfirmationRowSafely(const json::Object &row, bool expanded, ConfirmationCardActions actions, QWidget *parent)
{
    try {
        return new ConfirmationRowCard(row, expanded, std::move(actions), parent);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Market confirmation row failed (") + confirmationSortText(confirmationMember(row, "symbol"))
                                  + QLatin1Char(' ') + confirmationSortText(confirmationMember(row, "timeframe"))
                                  + QStringLiteral("): ") + QString::fromUtf8(error.what());
    }
    QWidget *failed = buildFailedConfirmationRow(l10n::catalogueOf(parent), row);
    failed->setParent(parent);
    return failed;
}

} // namespace analytics
