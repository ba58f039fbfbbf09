/*
 * Shows the recorded setups as long and short summary cards under a window selector. The state
 * object holds the data and the view keeps none of it: each notification, language change or
 * restyle runs rebuild, which replaces the whole body with the failure text, the progress ring or
 * the cards. Choosing a window or a side goes to the state, whose notification leads back to
 * rebuild. The first load waits until the view is shown.
 */
#include "signals/smc/smc_setup_list_view.h"

#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "signals/smc/smc_setup_list_state.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sig {

namespace {

constexpr QRgb kSmcListWarningDefault = 0xFFFF9800;

QColor smcListWarningColor()
{
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kSmcListWarningDefault));
}

} // namespace

// The TP and SL chips use the same texts as the card's take profit and stop loss rows. A new
// status needs a branch here and in smcSetupStatusColor, or it reads as waiting.
QString smcSetupStatusLabel(const SmcSetup &setup)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    const QString status = setup.status;
    if (status == QLatin1String("TP"))
        return l.smcSetupRowTakeProfit();
    if (status == QLatin1String("SL"))
        return l.smcSetupRowStopLoss();
    if (status == QLatin1String("TIME_LIMIT"))
        return l.smcSetupChipTime();
    if (status == QLatin1String("EXPIRED"))
        return l.smcSetupChipExpired();
    if (status == QLatin1String("OPEN"))
        return l.smcSetupChipOpen();
    return l.smcSetupChipWaiting();
}

// Branches on the same statuses as smcSetupStatusLabel, so text and colour of a chip agree.
// TIME_LIMIT and EXPIRED have different labels but share the muted colour.
QColor smcSetupStatusColor(const SmcSetup &setup)
{
    const ui::ColorScheme &c = ui::theme().colors();
    const QString status = setup.status;
    if (status == QLatin1String("TP"))
        return settings::resolvedUpColor();
    if (status == QLatin1String("SL"))
        return settings::resolvedDownColor();
    if (status == QLatin1String("TIME_LIMIT") || status == QLatin1String("EXPIRED"))
        return c.onSurfaceVariant;
    if (status == QLatin1String("OPEN"))
        return c.primary;
    return smcListWarningColor();
}

QString SmcSetupListView::statusChipKey(const SmcSetup &setup)
{
    return QStringLiteral("smc-setup-status:") + setup.id;
}

settings::SummaryCoinCard buildSmcSetupCard(const SmcSetup &setup, const QString &timeZone)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    const ui::ColorScheme &c = ui::theme().colors();
    settings::SummaryCoinCard card;
    card.symbol = setup.symbol;
    const QString timeframe = setup.timeframe;
    // Without a timeframe both fields keep their defaults, so the card gets no empty detail text
    // of its own.
    if (!timeframe.isEmpty()) {
        card.detail = timeframe;
        card.chartTimeframe = timeframe;
    }
    card.showChartButton = true;
    // The tag is a factory that runs when the chip is wanted. It holds a copy of the setup,
    // because rebuild passes in elements of a temporary list that is gone after its loop.
    card.tags << [setup]() -> QWidget * {
        auto *chip = new ui::InfoChip(smcSetupStatusLabel(setup), smcSetupStatusColor(setup));
        chip->setChipSize(ui::AppChipSize::Small);
        chip->setObjectName(SmcSetupListView::statusChipKey(setup));
        return chip;
    };
    const QString setupTime = widget_kit::dateTimeText(setup.setupTime, timeZone);
    card.stats << settings::SummaryStat{l.smcSetupRowSetup(), setupTime.isEmpty() ? QStringLiteral("—") : setupTime,
                                        c.onSurface};
    card.stats << settings::SummaryStat{l.smcSetupRowEntry(), numtext::formatPrice(setup.limitPrice), c.primary};
    card.stats << settings::SummaryStat{l.smcSetupRowStopLoss(), numtext::formatPrice(setup.stopPrice),
                                        settings::resolvedDownColor()};
    card.stats << settings::SummaryStat{l.smcSetupRowTakeProfit(), numtext::formatPrice(setup.targetPrice),
                                        settings::resolvedUpColor()};
    const std::optional<double> &result = setup.result;
    // Three cases: no result is muted, a result above 0 takes the up colour, and 0 or less takes
    // the down colour.
    const QColor resultColor = !result ? c.onSurfaceVariant
                                       : (*result > 0 ? settings::resolvedUpColor() : settings::resolvedDownColor());
    card.stats << settings::SummaryStat{l.smcSetupRowResult(), smcSetupResultText(setup), resultColor};
    return card;
}

QString smcWindowLabel(int days)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    return days == 1 ? l.smcWindowOneDay() : l.smcWindowDays(days);
}

// The members are initialized in their declared order, so m_timezone copies the function before
// m_state's initializer moves it away. Declaring m_state first would copy from a moved-from
// function.
SmcSetupListView::SmcSetupListView(SignalsApi &api, std::function<QString()> timezone,
                                   SmcSetupChartButtonFactory makeChartButton, QWidget *parent)
    : ui::Screen(parent), m_timezone(timezone), m_state(new SmcSetupListState(api, std::move(timezone), this)),
      m_makeChartButton(std::move(makeChartButton))
{
    setObjectName(QString::fromLatin1(kView));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingS);
    connect(m_state, &ui::Notifier::changed, this, &SmcSetupListView::rebuild);
    // Nothing is loaded yet, so this first build shows the progress ring.
    rebuild();
    ui::onFirstShow(this, [this] { ui::startDetached(this, m_state->load(), "SMC setups load failed: "); });
}

SmcSetupListView::~SmcSetupListView() = default;

QWidget *SmcSetupListView::windowSelector()
{
    auto *choice = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kWindow));
    QList<ui::SegmentOption> options;
    for (const int days : {1, 7, 30})
        options << ui::SegmentOption{days, QString(), smcWindowLabel(days)};
    choice->setOptions(options);
    // The selector is made anew by every rebuild that shows it, so its selection has to come from
    // the state.
    choice->setSelected(m_state->windowDays());
    QPointer<SmcSetupListView> self(this);
    connect(choice, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (!self || !value.isValid())
            return;
        // chooseWindow notifies, and so rebuild can replace this very selector while its changed
        // signal is still being delivered. That is why rebuild detaches the old body and leaves
        // its deletion to the event loop.
        ui::startDetached(self.data(), self->m_state->chooseWindow(value.toInt()), "SMC setups load failed: ");
    });
    return choice;
}

void SmcSetupListView::rebuild()
{
    if (m_body) {
        // Out of the tree at once (the control that asked may still be on the stack).
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    // The failure is tested first, because a failed load leaves the setups empty too and would
    // otherwise look like one still running. The selector stays in this branch so that choosing a
    // window can start another load.
    if (m_state->failed()) {
        column->addWidget(windowSelector(), 0, Qt::AlignLeft);
        QLabel *failed = ui::keyed(ui::label(ui::TextRole::Body, l.smcSetupsLoadFailed(), ui::Tone::Error),
                                   QString::fromLatin1(kFailed));
        failed->setWordWrap(true);
        column->addWidget(failed);
        column->addStretch();
    } else if (!m_state->setups()) {
        auto *ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading));
        column->addStretch();
        column->addWidget(ring, 0, Qt::AlignCenter);
        column->addStretch();
    } else {
        settings::BullBearSummaryParams params;
        params.id = QString::fromLatin1(kView);
        params.selectedSide = m_state->side();
        QPointer<SmcSetupListView> self(this);
        // setSide notifies and the whole summary is rebuilt, so the chosen side survives only
        // through selectedSide above.
        params.onSideChanged = [self](const QString &side) {
            if (self)
                self->m_state->setSide(side);
        };
        const QString zone = m_timezone ? m_timezone() : QString();
        // The setups are recorded as LONG and SHORT while the summary speaks of bullish and
        // bearish sides; the two are matched here. A setup with another direction gets no card.
        for (const SmcSetup &setup : m_state->setupsOf(QStringLiteral("LONG")))
            params.bullishCards << buildSmcSetupCard(setup, zone);
        for (const SmcSetup &setup : m_state->setupsOf(QStringLiteral("SHORT")))
            params.bearishCards << buildSmcSetupCard(setup, zone);
        params.bullishLabel = [](int n) { return l10n::catalogueOf(nullptr).smcSetupsLongTitle(n); };
        params.bearishLabel = [](int n) { return l10n::catalogueOf(nullptr).smcSetupsShortTitle(n); };
        params.aboutText = m_state->companyScope() ? l.smcSetupsCompanyDescription(m_state->timeframe())
                                                   : l.smcSetupsPersonalDescription();
        params.emptyText = l.smcSetupsEmpty();
        // The header is a factory the summary calls itself, so the view may be gone by then; an
        // empty widget is returned in that case rather than null.
        params.header = [self]() -> QWidget * {
            if (!self)
                return new QWidget;
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(self->windowSelector());
            layout->addStretch();
            return row;
        };
        if (m_makeChartButton)
            params.chartButton = m_makeChartButton;
        column->addWidget(new settings::BullBearSummaryView(std::move(params)), 1);
    }
    m_column->addWidget(body);
    m_body = body;
}

} // namespace sig
