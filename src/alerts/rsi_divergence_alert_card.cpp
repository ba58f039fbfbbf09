/*
 * Shows one coin's RSI divergence alert as a row of timeframe chips between explanatory texts, and
 * registers the factory that builds it as a hosted widget. The card keeps no selection of its own:
 * a click asks the state object to save, and the state's change notice makes the card read
 * selection, enabled flags and refusal text back from it.
 */
#include "alerts/rsi_divergence_alert_card.h"

#include "alerts/rsi_divergence_alert_card_state.h"
#include "alerts/rsi_divergence_monitor.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "widget_kit/widget_kinds.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace alerts {

RsiDivergenceAlertCard::RsiDivergenceAlertCard(QString symbol, RsiDivergenceMonitor &monitor, QWidget *parent)
    : ui::Screen(parent)
{
    setObjectName(QStringLiteral("RsiDivergenceAlertCard"));
    // The state must exist before the chips, whose first refresh and click handlers read it; as a
    // child of the card it is deleted with it.
    m_state = new RsiDivergenceAlertCardState(std::move(symbol), monitor, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::Card;
    outer->addWidget(card);
    QVBoxLayout *column = card->body();
    column->setSpacing(ui::kSpacingS);

    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
    column->addWidget(m_title);
    m_rule = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kRule));
    m_rule->setWordWrap(true);
    column->addWidget(m_rule);

    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &timeframe : RsiDivergenceAlertCardState::timeframes()) {
        auto *chip = ui::keyed(new QToolButton, QString::fromLatin1(kChipPrefix) + timeframe);
        ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setText(timeframe);
        chip->setFocusPolicy(Qt::StrongFocus);
        // clicked, unlike toggled, is not emitted by setChecked, so refreshChips can set the chips
        // without starting a save. Qt has already flipped the chip by now: clicking an unselected
        // one arrives with on = true, the refresh sets it back to what the state reports, and the
        // save still asks for true.
        connect(chip, &QToolButton::clicked, this, [this, timeframe](bool on) {
            // The chip shows what the monitor holds, never its own toggle.
            refreshChips();
            ui::startDetached(m_state, m_state->onSaveDivergenceAlert(timeframe, on, l10n::catalogueOf(this)),
                              "RSI divergence alert save failed: ");
        });
        flow->addWidget(chip);
        m_chips.insert(timeframe, chip);
    }
    column->addWidget(chips);
    // A failed save says so right under the switches.
    m_message = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kMessage));
    m_message->setWordWrap(true);
    m_message->hide();
    column->addWidget(m_message);

    m_caution = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kCaution));
    m_caution->setWordWrap(true);
    column->addWidget(m_caution);
    m_where = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kWhere));
    m_where->setWordWrap(true);
    column->addWidget(m_where);

    // The state relays the monitor's notices and its own saving changes; it goes with the card.
    connect(m_state, &ui::Notifier::changed, this, &RsiDivergenceAlertCard::refreshChips);
    // Needed once by hand, since the connection above only covers later changes.
    refreshChips();
    applyTextsAndStyle();
}

void RsiDivergenceAlertCard::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.divergenceCardTitle());
    m_rule->setText(l.divergenceCardRule());
    m_caution->setText(l.divergenceCardCaution());
    m_where->setText(l.divergenceCardWhere());
}

// Rereads every chip rather than the changed one, because the notice carries no timeframe. An
// empty refusal hides the message, so it leaves no gap in the column.
void RsiDivergenceAlertCard::refreshChips()
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        it.value()->setChecked(m_state->isSelected(it.key()));
        it.value()->setEnabled(m_state->isSwitchEnabled(it.key()));
    }
    m_message->setText(m_state->refusal());
    m_message->setVisible(!m_state->refusal().isEmpty());
}

void registerRsiDivergenceCardKinds(widget_kit::WidgetKinds &kinds, RsiDivergenceCardServices services)
{
    // Without a monitor no factory is registered for this kind. Otherwise the factory keeps the
    // bare pointer and each card receives it as a reference, so the monitor must outlive both.
    RsiDivergenceMonitor *monitor = services.monitor;
    if (!monitor)
        return;
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kRsiDivergenceAlertCard),
                          [monitor](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                    QWidget *parent) -> widget_kit::HostedWidget * {
                              // A host that gives no initial symbol gets a card with an empty one.
                              return new RsiDivergenceAlertCard(params.initialSymbol.value_or(QString()), *monitor, parent);
                          });
}

} // namespace alerts
