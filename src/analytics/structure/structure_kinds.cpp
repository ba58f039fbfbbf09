/*
 * Builds the hosted cards of this family: each registered factory combines the services captured
 * at registration with the parameters of one request and returns a new widget. The two brief cards
 * share one reader of the view state, a variant map in which the rows travel as JSON text, while
 * the flush panel takes its height and refresh tick straight from the parameters. Each hosted
 * class joins a plain panel with the hosting interface, which gives access to the QWidget through
 * widget(). Later parameter changes are passed on to the flush panel only.
 */
#include "analytics/structure/structure_kinds.h"

#include "analytics/structure/leverage_flush_panel.h"
#include "analytics/structure/market_brief_summary.h"
#include "analytics/structure/market_brief_view.h"
#include "core/json.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/widget_kinds.h"

#include <QVariantMap>

namespace analytics {

namespace {

// The rows, timeframe, top limit and stale flag the Market Brief card hands its cards.
MarketBriefSummaryInputs summaryInputsOf(const widget_kit::HostedWidgetParams &params)
{
    // A view state that is no map converts to an empty one, so the reads below fall back to an
    // empty timeframe, a top limit of 10 and not stale.
    const QVariantMap state = params.viewState.toMap();
    MarketBriefSummaryInputs inputs;
    // Text that does not decode leaves the rows as constructed, and the card is still built.
    if (const std::optional<json::Value> rows = json::tryDecode(state.value(QStringLiteral("rows")).toString().toUtf8()))
        inputs.rows = readBriefRows(*rows);
    inputs.timeframe = state.value(QStringLiteral("timeframe")).toString();
    // The 10 stands in for an absent key only; a value that cannot be read as a number becomes 0.
    inputs.topLimit = state.value(QStringLiteral("topLimit"), 10).toInt();
    inputs.stale = state.value(QStringLiteral("stale")).toBool();
    inputs.links = params.briefCard;
    return inputs;
}

class HostedBriefView final : public MarketBriefView, public widget_kit::HostedWidget {
public:
    HostedBriefView(MarketBriefViewInputs inputs, QWidget *parent) : MarketBriefView(std::move(inputs), parent) {}
    QWidget *widget() override { return this; }
    // The card builds its cards anew with every change.
    void setHostParams(const widget_kit::HostedWidgetParams &) override {}
};

class HostedLeverageFlush final : public LeverageFlushPanel, public widget_kit::HostedWidget {
public:
    HostedLeverageFlush(LeverageFlushServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
        : LeverageFlushPanel(std::move(services), params.refreshTick, params.availableHeight, parent)
    {
    }
    QWidget *widget() override { return this; }
    // Height and tick are the only parameters passed on; the services, dashboardVisible among
    // them, stay as given at construction.
    void setHostParams(const widget_kit::HostedWidgetParams &params) override
    {
        setAvailableHeight(params.availableHeight);
        setRefreshTick(params.refreshTick);
    }
};

class HostedBriefSummary final : public MarketBriefSummary, public widget_kit::HostedWidget {
public:
    HostedBriefSummary(const widget_kit::HostedWidgetParams &params, QWidget *parent)
        : MarketBriefSummary(summaryInputsOf(params), parent)
    {
    }
    QWidget *widget() override { return this; }
    // The card builds its cards anew with every change.
    void setHostParams(const widget_kit::HostedWidgetParams &) override {}
};

} // namespace

// The factories run after this function has returned, so those that need services hold their own
// copy. The copy holds plain pointers and owns nothing: the objects behind them must still exist
// whenever a factory runs.
void registerStructureKinds(widget_kit::WidgetKinds &kinds, StructureServices services)
{
    kinds.registerFactory(QString::fromLatin1(widget_kit::section::kLeverageFlush),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              // Filled anew for each panel, because it is moved into the panel
                              // while the captured services must serve the next one.
                              LeverageFlushServices flush;
                              flush.client = services.client;
                              flush.session = services.session;
                              flush.activity = services.activity;
                              flush.jitter = services.jitter;
                              flush.timers = services.timers;
                              flush.clock = services.clock;
                              flush.dashboardVisible = params.dashboardVisible;
                              return new HostedLeverageFlush(std::move(flush), params, parent);
                          });
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kMarketBriefView),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              // Takes over rows, timeframe and links from the shared reader; the
                              // top limit and the stale flag are not passed to this card.
                              const MarketBriefSummaryInputs read = summaryInputsOf(params);
                              MarketBriefViewInputs inputs;
                              inputs.rows = read.rows;
                              inputs.timeframe = read.timeframe;
                              inputs.links = read.links;
                              inputs.coins = services.coins;
                              inputs.linkedCoin = services.linkedCoin;
                              inputs.makeChartButton = services.makeChartButton;
                              return new HostedBriefView(std::move(inputs), parent);
                          });
    // Captures nothing, since the summary card is built from the parameters alone.
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kMarketBriefSummary),
                          [](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                             QWidget *parent) -> widget_kit::HostedWidget * { return new HostedBriefSummary(params, parent); });
}

} // namespace analytics
