#include "analytics/forecasts/forecast_card.h"

#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_panels.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/window_watch.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace analytics {

namespace forecast_card_parts {

constexpr double kHalf = 0.5;

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

ForecastCardContext contextFor(const QWidget *card, const ForecastCardInput &input)
{
    return ForecastCardContext{l10n::catalogueOf(card), settings::currentMarketColorScheme(), ui::theme().colors(),
                               input.zone, input.zoneName, input.fullMode, input.horizons};
}

} // namespace forecast_card_parts

ForecastDetailsCard::ForecastDetailsCard(const QString &symbol, ForecastCardInput input, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_input(std::move(input))
{
    using namespace forecast_card_parts;
    setObjectName(QStringLiteral("forecast-record:") + symbol);
    m_hasShadow = anyPublished(m_input.shown);
    // The texts' sizes depend on whether the window is compact.
    new ui::WindowSizeWatch(
        this, [](QSize size) { return ui::isCompactLayout(size) ? 1 : 0; }, [this] { refreshForecastTextScale(this); });
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    auto *heading = ui::label(ui::TextRole::BodyStrong, symbol);
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    if (m_input.viewIndex != 0) {
        if (m_input.fullMode)
            addDetails(column);
        return;
    }
    const ForecastCardContext context = contextFor(this, m_input);
    column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":summary"), forecastSummaryTitle(symbol, t),
                                             QStringLiteral("insights"), m_input.horizons,
                                             forecastSummaryRows(m_input.shown, m_input.all, context), t));
    column->addWidget(forecastNote(t.forecastSummaryNote()));
    if (m_hasShadow) {
        column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":probabilities"), t.forecastProbabilitiesTitle(),
                                                 QStringLiteral("percent"), m_input.horizons,
                                                 directionProbabilityRows(symbol, m_input.shown, context), t));
        column->addWidget(forecastNote(t.forecastProbabilityRemark(), false, QStringLiteral("forecast-probability-remark:") + symbol));
    }
    if (!m_input.fullMode)
        return;
    m_expander = new ForecastExpansionTile(symbol + QStringLiteral(":forecast-details-expand"), t.forecastDetailsTitle(),
                                           t.forecastDetailsSubtitle(), [this](QVBoxLayout *children) { addDetails(children); },
                                           m_input.detailsOpen);
    connect(m_expander, &ForecastExpansionTile::toggled, this, [this](bool open) {
        if (m_input.onDetailsToggled)
            m_input.onDetailsToggled(open);
    });
    column->addWidget(m_expander);
}

void ForecastDetailsCard::addDetails(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ForecastCardContext context = contextFor(this, m_input);
    const int view = m_input.viewIndex;
    const QString &symbol = m_symbol;
    if (view != 1 || !m_hasShadow) {
        const QString title = view == 1 ? symbol + QStringLiteral(" · ") + t.forecastReadinessCaption() : t.forecastReadinessCaption();
        column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":readiness"), title, QStringLiteral("visibility"),
                                                 m_input.horizons, readinessRows(m_input.shown, m_input.all, context), t));
    }
    // The reliability and shadow-baseline panels stand here once they are built.
    if (view == 0) {
        if (const json::Object *frames = firstHigherTimeframeContext(m_input.all, m_input.allOrder)) {
            auto *content = new QWidget;
            auto *inner = new QVBoxLayout(content);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(ui::kSpacingS);
            const QString id = symbol + QStringLiteral(":context");
            auto *table = new ForecastMetricsTable(MetricsTableModel{id, t.forecastCardMetric(),
                                                                     {QStringLiteral("1w"), QStringLiteral("1d"), QStringLiteral("12h")},
                                                                     higherTimeframeContextRows(*frames, context)});
            table->setAccessibleName(t.forecastContextTitle());
            inner->addWidget(table);
            inner->addWidget(forecastNote(anyAsOfContextInputs(m_input.all) ? t.forecastContextNoteInputs()
                                                                            : t.forecastContextNoteDescriptive()));
            auto *holder = new QWidget;
            auto *margin = new QVBoxLayout(holder);
            margin->setContentsMargins(0, ui::kSpacingS, 0, 0);
            margin->addWidget(forecastPanel(id, t.forecastContextTitle(), content, QStringLiteral("calendar_view_week")));
            column->addWidget(holder);
        }
    }
    // The validation sub-view's research report stands here once it is built.
    if (!m_hasShadow || view != 0)
        return; // the trade-risk and validation panels come with their own rows
    column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":prices"), t.forecastPriceEstimatesTitle(),
                                             QStringLiteral("price_change"), m_input.horizons,
                                             priceEstimateRows(m_input.shown, context), t));
    column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":timing"), t.forecastTimingTitle(), QStringLiteral("schedule"),
                                             m_input.horizons, dataTimingRows(m_input.shown, context), t));
    if (anyPublishedDriftWarning(m_input.shown))
        column->addWidget(forecastNote(t.forecastDriftNote(), true, symbol + QStringLiteral(":drift-warning")));
}

QColor ForecastDetailsCard::borderColor() const
{
    using namespace forecast_card_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    if (!m_hasShadow)
        return withAlpha(cautionColor(c), kHalf);
    if (m_input.viewIndex == 1)
        return withAlpha(c.primary, kHalf);
    return c.outlineVariant;
}

void ForecastDetailsCard::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borderColor(), ui::kBorderWidth));
    p.setBrush(c.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusL, ui::kRadiusL);
}

} // namespace analytics
