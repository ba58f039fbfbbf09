/*
 * Turns one set of MACD insights into four chips with tooltips and into a dialog with a row per
 * role. setInsights stores the value and calls refresh, which hides the view when there is none
 * and otherwise fills the chips from macdInsightTexts and the colour and icon helpers. A language
 * or theme change runs refresh again over the stored value. Tapping the agreement chip builds the
 * dialog's content from the value held at that moment, so an open dialog does not follow later
 * updates. The free helpers keep no state of their own and work without a view.
 */
#include "signals/history/macd_insights_view.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sig {

namespace macd_insights_view_parts {

inline constexpr settings::Argb kGreen = 0xFF4CAF50;
inline constexpr settings::Argb kRed = 0xFFF44336;
inline constexpr settings::Argb kStableGreen = 0xFF009688;
inline constexpr settings::Argb kNeutralGrey = 0xFF9E9E9E;
inline constexpr settings::Argb kMixedAmber = 0xFFFFC107;
inline constexpr settings::Argb kScoreCaution = 0xFFFF8F00;
inline constexpr settings::Argb kNoisyOrange = 0xFFFF9800;
inline constexpr int kChipRowGap = 6;
inline constexpr int kDialogWidth = 420;

// fromRgba keeps the alpha byte of the constant, which the plain QColor constructor from a QRgb
// would drop.
QColor argb(settings::Argb value)
{
    return QColor::fromRgba(value);
}

QString number(int value)
{
    return QString::number(value);
}

// Shared by the chip, its tooltip and the dialog so that the three read alike: a bullish bias with
// 3 of 4 profiles agreeing gives the bullish word followed by "3/4".
QString agreementText(const l10n::AppLocalizations &l, const MacdProfileAgreement &agreement)
{
    return macdBiasLabel(l, agreement.bias) + QLatin1Char(' ') + number(agreement.agreeing) + QLatin1Char('/')
           + number(agreement.total);
}

QString neutralFallback(const l10n::AppLocalizations &l)
{
    return l.shBiasNeutral();
}

// The chip is made without a parent and gets one when the constructor adds it to the flow layout.
// The key must be one of the view's constants, because chip() searches by the same text.
ui::InfoChip *makeChip(const char *key)
{
    auto *chip = ui::keyed(new ui::InfoChip, QString::fromLatin1(key));
    chip->setChipSize(ui::AppChipSize::Regular);
    return chip;
}

} // namespace macd_insights_view_parts

// Returned without a parent: the caller puts it into a layout or otherwise takes ownership.
QFrame *historyDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(ui::kBorderWidth);
    ui::setStyleProperty(line, "role", QStringLiteral("divider"));
    return line;
}

using namespace macd_insights_view_parts;

// The switch has no default, so a compiler that checks enum switches can point at a bias added
// later. The return after it catches a value outside the enum and reads it as neutral.
QString macdBiasLabel(const l10n::AppLocalizations &l, MacdDirectionBias bias)
{
    switch (bias) {
    case MacdDirectionBias::bullish: return l.shBiasBullish();
    case MacdDirectionBias::bearish: return l.shBiasBearish();
    case MacdDirectionBias::neutral: return l.shBiasNeutral();
    case MacdDirectionBias::mixed: return l.shBiasMixed();
    }
    return l.shBiasNeutral();
}

// Bullish and bearish hand the same green and red, in the same order, to the market colour scheme
// and leave the choice of rising and falling colour to it. Swapping the arguments in one branch
// would break the pair.
QColor macdBiasColor(MacdDirectionBias bias)
{
    switch (bias) {
    case MacdDirectionBias::bullish: return settings::currentMarketColorScheme().upColor(argb(kGreen), argb(kRed));
    case MacdDirectionBias::bearish: return settings::currentMarketColorScheme().downColor(argb(kGreen), argb(kRed));
    case MacdDirectionBias::neutral: return settings::chartRoleColor(settings::ChartColor::Neutral, argb(kNeutralGrey));
    case MacdDirectionBias::mixed: return settings::chartRoleColor(settings::ChartColor::Caution, argb(kMixedAmber));
    }
    return argb(kNeutralGrey);
}

QString macdBiasIcon(MacdDirectionBias bias)
{
    switch (bias) {
    case MacdDirectionBias::bullish: return QStringLiteral("trending_up");
    case MacdDirectionBias::bearish: return QStringLiteral("trending_down");
    case MacdDirectionBias::neutral: return QStringLiteral("remove_circle_outline");
    case MacdDirectionBias::mixed: return QStringLiteral("call_split");
    }
    return QStringLiteral("remove_circle_outline");
}

QString macdRoleLabel(const l10n::AppLocalizations &l, const QString &role)
{
    // The comparison uses a trimmed lower-case copy, so " Setup " finds the setup word while the
    // caller's text stays as it was for the fallback.
    const QString key = role.trimmed().toLower();
    if (key == QLatin1String("early"))
        return l.shRoleEarly();
    if (key == QLatin1String("setup"))
        return l.shRoleSetup();
    if (key == QLatin1String("confirm"))
        return l.shRoleConfirm();
    if (key == QLatin1String("trend"))
        return l.shRoleTrend();
    return role;
}

QString macdPropagationLabel(const l10n::AppLocalizations &l, MacdPropagationStatus status)
{
    switch (status) {
    case MacdPropagationStatus::sequential: return l.shPropagationSequential();
    case MacdPropagationStatus::synchronized: return l.shPropagationSynchronized();
    case MacdPropagationStatus::notSequential: return l.shPropagationNotSequential();
    case MacdPropagationStatus::notAligned: return l.shPropagationNotAligned();
    case MacdPropagationStatus::insufficientHistory: return l.shPropagationInsufficient();
    }
    // A value outside the enum reads as not aligned, the answer that claims no order among the
    // profiles.
    return l.shPropagationNotAligned();
}

QColor macdScoreColor(int score)
{
    if (score >= 70)
        return settings::currentMarketColorScheme().upColor(argb(kGreen), argb(kRed));
    if (score >= 45)
        return settings::chartRoleColor(settings::ChartColor::Caution, argb(kScoreCaution));
    return settings::chartRoleColor(settings::ChartColor::Neutral, argb(kNeutralGrey));
}

// Pure text building: the score and its points are printed as they come and nothing is worked out
// again here. A bullish bias with a score of 72 ends the strength label in "72/100" after the bias
// word.
MacdInsightTexts macdInsightTexts(const l10n::AppLocalizations &l, const MacdInsights &insights)
{
    const QString colon = QStringLiteral(": ");
    const MacdSignalStrength &s = insights.strength;
    MacdInsightTexts texts;
    texts.strength = l.shSignalStrength() + colon + macdBiasLabel(l, insights.agreement.bias) + QLatin1Char(' ') + number(s.score)
                     + QStringLiteral("/100");
    // The four maxima, 55, 20, 15 and 10, add up to the 100 of the chip's label. They are written
    // out here as text, so a change of the scoring weights must be carried over by hand. The
    // penalty is printed behind a fixed minus sign and is therefore expected as a positive number.
    texts.strengthTooltip = QStringList{l.shAgreementPoints() + colon + number(s.agreementPoints) + QStringLiteral("/55"),
                                        l.shMomentumPoints() + colon + number(s.momentumPoints) + QStringLiteral("/20"),
                                        l.shStabilityPoints() + colon + number(s.stabilityPoints) + QStringLiteral("/15"),
                                        l.shCrossoverPoints() + colon + number(s.crossoverPoints) + QStringLiteral("/10"),
                                        l.shOppositionPenalty() + QStringLiteral(": -") + number(s.oppositionPenalty)}
                                .join(QLatin1Char('\n'));
    // The noisy flag picks just the leading word; the candle count and the change count follow in
    // both cases.
    const MacdProfileStability &st = insights.stability;
    texts.stability = (st.noisy ? l.shNoisy() : l.shStable()) + colon + l.shStableCandles() + QLatin1Char(' ')
                      + number(st.stableCandles) + QStringLiteral(", ") + l.shRecentChanges() + QLatin1Char(' ')
                      + number(st.recentChanges);
    texts.momentum = l.shMomentum() + colon + number(insights.strengthening) + QLatin1Char(' ') + l.shStrengthening()
                     + QStringLiteral(", ") + number(insights.weakening) + QLatin1Char(' ') + l.shWeakening();
    texts.agreement = agreementText(l, insights.agreement);
    // The tooltip is a heading, one line per role in the order the insights give them, then the
    // agreement and the propagation.
    QStringList lines{l.shLatestDirectionChanges()};
    for (const MacdRoleEntry &entry : insights.roles) {
        // A role without a direction passes an empty SignalValue together with the neutral word as
        // the fallback text.
        const QString direction = formatDirection(l, entry.direction ? SignalValue(*entry.direction) : SignalValue(),
                                                  neutralFallback(l));
        // A missing timestamp and an empty one are treated alike, so the line does not end in a
        // bare separator.
        const QString when = entry.timestamp && !entry.timestamp->isEmpty() ? *entry.timestamp : l.shNoChangeInPeriod();
        lines.append(macdRoleLabel(l, entry.role) + colon + direction + QStringLiteral(" · ") + when);
    }
    lines.append(l.shProfileAgreement() + colon + agreementText(l, insights.agreement));
    lines.append(l.shPropagation() + colon + macdPropagationLabel(l, insights.propagation));
    texts.agreementTooltip = lines.join(QLatin1Char('\n'));
    return texts;
}

// The chip pointers have no initial value in the class, so the chips are made before the callbacks
// that lead to refresh are registered.
MacdInsightsView::MacdInsightsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kView));
    auto *flow = new ui::FlowLayout(this, ui::kSpacingS, kChipRowGap);
    flow->setContentsMargins(0, 0, 0, 0);
    m_strength = makeChip(kStrength);
    m_strength->setIcon(QStringLiteral("insights"));
    m_stability = makeChip(kStability);
    m_momentum = makeChip(kMomentum);
    m_momentum->setIcon(QStringLiteral("speed"));
    m_agreement = makeChip(kAgreement);
    m_agreement->setTrailingIcon(QStringLiteral("info_outline"));
    m_agreement->setTappable(true);
    for (ui::InfoChip *chip : {m_strength, m_stability, m_momentum, m_agreement})
        flow->addWidget(chip);
    // The guarded pointer turns null when the view is destroyed, so a callback still held
    // elsewhere then does nothing.
    QPointer<MacdInsightsView> self(this);
    connect(m_agreement, &ui::InfoChip::tapped, this, [self] {
        if (self)
            self->openDirectionDetails();
    });
    ui::followLanguageAndTheme(
        this,
        [self] {
            if (self)
                self->refresh();
        },
        [self] {
            if (self)
                self->refresh();
        });
    // There are no insights yet; refresh shows the view once setInsights brings some.
    setVisible(false);
}

// Searches the children by object name, at any depth, and gives null when none matches. The view's
// own key kView finds nothing here, since a widget is not its own child.
ui::InfoChip *MacdInsightsView::chip(const char *key) const
{
    return findChild<ui::InfoChip *>(QString::fromLatin1(key));
}

void MacdInsightsView::setInsights(std::optional<MacdInsights> insights)
{
    m_insights = std::move(insights);
    refresh();
}

// Rebuilds every text, icon and colour that depends on the data, the language or the theme.
// Anything set in the constructor alone would keep its old look after a theme change, so new
// dependent properties belong here.
void MacdInsightsView::refresh()
{
    // Visibility is settled before the early return: without insights the chips keep their former
    // texts but are hidden along with the view.
    setVisible(m_insights.has_value());
    if (!m_insights)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const MacdInsightTexts texts = macdInsightTexts(l, *m_insights);
    m_strength->setLabel(texts.strength);
    m_strength->setColor(macdScoreColor(m_insights->strength.score));
    m_strength->setTooltip(texts.strengthTooltip);
    const bool noisy = m_insights->stability.noisy;
    m_stability->setLabel(texts.stability);
    m_stability->setIcon(noisy ? QStringLiteral("sync_problem") : QStringLiteral("verified_user"));
    m_stability->setColor(noisy ? settings::chartRoleColor(settings::ChartColor::Warning, argb(kNoisyOrange))
                                : settings::currentMarketColorScheme().upColor(argb(kStableGreen), argb(kRed)));
    m_stability->setTooltip(texts.stability);
    m_momentum->setLabel(texts.momentum);
    m_momentum->setColor(ui::theme().colors().primary);
    m_momentum->setTooltip(texts.momentum);
    const MacdDirectionBias bias = m_insights->agreement.bias;
    m_agreement->setLabel(texts.agreement);
    m_agreement->setIcon(macdBiasIcon(bias));
    m_agreement->setColor(macdBiasColor(bias));
    m_agreement->setTooltip(texts.agreementTooltip);
}

// Does nothing without insights, which makes it harmless to call from code as well as from the
// chip. The content is built without a parent and handed to showDialog.
void MacdInsightsView::openDirectionDetails()
{
    if (!m_insights)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QWidget *content = buildDirectionDetails(l, *m_insights);
    ui::DialogOptions options;
    options.barrierDismissible = true;
    options.title = l.shDirectionDetails();
    options.objectName = QString::fromLatin1(kDialog);
    ui::showDialog(this, content, options);
}

// Lays the dialog out as a scroll area holding the rows and the summary, with the Close button
// below it. The button stays outside the scroll area so that a long list of roles cannot push it
// out of sight.
QWidget *buildDirectionDetails(const l10n::AppLocalizations &l, const MacdInsights &insights, QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(ui::kSpacingS);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.shLatestDirectionChanges()));
    for (const MacdRoleEntry &entry : insights.roles) {
        // The icon and its colour follow the parsed bias, while the word at the right comes from
        // formatDirection, the same route the tooltip takes.
        const MacdDirectionBias bias = parseMacdDirection(entry.direction);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(ui::kSpacingM);
        auto *icon = new QLabel;
        icon->setPixmap(ui::materialIcon(macdBiasIcon(bias), macdBiasColor(bias)).pixmap(ui::kIconSize, ui::kIconSize));
        h->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(ui::label(ui::TextRole::BodyStrong, macdRoleLabel(l, entry.role)));
        const QString when = entry.timestamp && !entry.timestamp->isEmpty() ? *entry.timestamp : l.shNoChangeInPeriod();
        texts->addWidget(ui::label(ui::TextRole::BodySmall, entry.profile + QStringLiteral(" · ") + when, ui::Tone::Muted));
        h->addLayout(texts, 1);
        QLabel *direction = ui::label(ui::TextRole::Body, formatDirection(l, entry.direction ? SignalValue(*entry.direction)
                                                                                             : SignalValue(),
                                                                          neutralFallback(l)));
        direction->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(direction);
        column->addWidget(row);
    }
    column->addWidget(historyDivider());
    auto *agreement = new ui::PaintedText;
    const ui::TextStyle strong = ui::textStyle(ui::TextRole::BodyStrong);
    agreement->setTextStyle(strong.px, QFont::DemiBold);
    agreement->setColor(macdBiasColor(insights.agreement.bias));
    agreement->setText(l.shProfileAgreement() + QStringLiteral(": ") + agreementText(l, insights.agreement));
    agreement->setObjectName(QStringLiteral("macd-direction-details-agreement"));
    column->addWidget(agreement);
    column->addWidget(ui::label(ui::TextRole::Body, l.shPropagation() + QStringLiteral(": ")
                                                        + macdPropagationLabel(l, insights.propagation)));
    // The body is resized with the viewport and the horizontal bar is off, so the rows take the
    // width there is, with 420 as the minimum. setWidget hands the body over to the scroll area.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->setMinimumWidth(kDialogWidth);
    // The stretch of 1 gives spare height to the scroll area and leaves the button row at its
    // natural height.
    outer->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = ui::keyed(ui::textButton(l.close()), QString::fromLatin1(MacdInsightsView::kDialogClose));
    // The content is the connection's context as well as the captured pointer, so the lambda
    // cannot run after the content is gone.
    QObject::connect(close, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
    actions->addWidget(close);
    outer->addLayout(actions);
    return content;
}

} // namespace sig
