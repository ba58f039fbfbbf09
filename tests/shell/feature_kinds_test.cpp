#include "support/screen_fixture.h"
#include "support/test_registry.h"

#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/kinds/feature_kinds.h"
#include "widget_kit/widget_kinds.h"

#include <QPointer>
#include <QTest>

using namespace testsupport;

namespace {

QStringList registeredKinds(const widget_kit::WidgetKinds &kinds)
{
    QStringList out;
    for (const widget_kit::WidgetKind &kind : kinds.kinds())
        if (!kinds.isPlaceholder(kind.id))
            out << kind.id;
    out.sort();
    return out;
}

} // namespace

class FeatureKindsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<ScreenFixture>(); }
    void cleanup() { f.reset(); }

    // The root registers the real widgets once, all through registerFeatureKinds; every other
    // kind stays a placeholder until its feature registers it.
    void theRootRegistersEveryFeatureOnce()
    {
        QVERIFY(registeredKinds(f->context->widgetKinds).isEmpty());
        f->showRoot();
        // One kind a line, in order: a feature that registers a kind adds its line.
        const QStringList expected{
            "company_coins",
            "daily_report",
            "leverage_flush",
            "macd_shadow_books",
            "market_brief_summary",
            "market_brief_view",
            "market_confirmation",
            "market_confirmation_page",
            "market_forecast",
            "market_pulse",
            "multi_source_confirmation",
            "my_coins",
            "open_trades",
            "price_candlestick",
            "price_oi_analysis",
            "recent_alerts",
            "record_details",
            "request_coin",
            "rsi_divergence_alert_card",
            "scanner_intelligence",
            "scanner_signal_analysis",
            "scanner_signals",
            "signal_history",
            "signal_tables",
            "strategy_signals",
            "telegram_subscription",
            "trend_tracker",
            "users_admin",
        };
        QCOMPARE(registeredKinds(f->context->widgetKinds), expected);

        // The same registration on a context of its own, without a root: the chart is offered
        // only through the root's hook.
        widget_kit::WidgetKinds &kinds = f->context->widgetKinds;
        kinds = widget_kit::WidgetKinds();
        shell::registerFeatureKinds(*f->context, shell::RootKindHooks{});
        QCOMPARE(registeredKinds(kinds), expected);
        widget_kit::HostedWidgetParams params;
        QVERIFY(!kinds.create(QStringLiteral("price_candlestick"), params));
    }

    // The registry outlives the root: a chart asked for after the root has gone is none.
    void noChartAfterTheRootIsGone()
    {
        QPointer<shell::AppRoot> root(&f->showRoot());
        delete root.data();
        QVERIFY(!root);
        widget_kit::HostedWidgetParams params;
        QVERIFY(!f->context->widgetKinds.create(QStringLiteral("price_candlestick"), params));
    }
};

QV_TEST_CLASS(FeatureKindsTest)
#include "feature_kinds_test.moc"
