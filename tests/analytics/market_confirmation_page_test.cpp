// The market confirmation page of one coin: its view on the Candidates of that coin, Refresh
// raising the view's tick once per 400 ms (the ring meanwhile), leaving during the wait, and the
// page opened from an "early-signal:" item of the alert ticker; with its screenshot.
#include "confirmation_rig.h"

#include "support/screen_fixture.h"
#include "support/test_registry.h"

#include "analytics/confirmation/confirmation_kinds.h"
#include "analytics/confirmation/confirmation_page.h"
#include "settings/app_theme.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/theme.h"
#include "widget_kit/widget_kinds.h"

#include <QTest>
#include <QToolButton>

using namespace confirmationtest;
using namespace testsupport;

class MarketConfirmationPageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ConfirmationRig> rig;

    analytics::MarketConfirmationPage *showPage(const QString &symbol)
    {
        rig->signIn();
        rig->serve(ConfirmationRig::fixture("confirmation_500.json"));
        widget_kit::WidgetKinds kinds;
        analytics::registerConfirmationKinds(kinds, rig->services());
        widget_kit::HostedWidgetParams p;
        p.initialSymbol = symbol;
        p.fullScreen = true;
        widget_kit::HostedWidget *made = kinds.create(QString::fromLatin1(widget_kit::kind::kMarketConfirmationPage), p);
        auto *page = dynamic_cast<analytics::MarketConfirmationPage *>(made);
        if (!page)
            return nullptr;
        page->setParent(rig->window.get());
        rig->window->layout()->addWidget(page);
        rig->window->show();
        QTest::qWaitFor([page] { return page->view()->state().requestGeneration() > 0 && !page->view()->state().loading(); },
                        10000);
        return page;
    }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        rig = std::make_unique<ConfirmationRig>();
    }
    void cleanup() { rig.reset(); }

    // The registry makes the real page: the coin's Candidates, embedded, minimum 3.
    void opensOnTheCoin()
    {
        analytics::MarketConfirmationPage *page = showPage(QStringLiteral("ETH/USDT"));
        QVERIFY(page);
        const analytics::MarketConfirmationInsightsState &s = page->view()->state();
        QVERIFY(page->view()->embedded());
        QVERIFY(!findOrNull<QWidget>(page, QString::fromLatin1(analytics::kConfirmationHeaderKey)));
        QCOMPARE(s.view(), widget_kit::MarketConfirmationView::candidates);
        QCOMPARE(s.filters().symbol, QStringLiteral("ETH/USDT"));
        QCOMPARE(rig->backend.requestsTo(kPath).last().query.queryItemValue("min_confirmations"), QStringLiteral("3"));
        QVERIFY(!s.rows().empty());
        for (const QString &id : page->view()->shownIdentities())
            QVERIFY2(id.startsWith(QLatin1String("market-confirmation:eth")) || id.startsWith(QLatin1String("market-confirmation:ETH")),
                     qPrintable(id));
    }

    // Two presses within 400 ms raise the tick once; after the wait the button is back.
    void refreshOncePer400ms()
    {
        analytics::MarketConfirmationPage *page = showPage(QStringLiteral("BTC/USDT"));
        QVERIFY(page);
        auto *refresh = require<QToolButton>(page, QString::fromLatin1(analytics::kConfirmationPageRefreshKey));
        refresh->click();
        QCOMPARE(page->refreshTick(), 1);
        QVERIFY(page->refreshing());
        QVERIFY(refresh->isHidden());
        page->refreshMarketConfirmationPage();  // the second press meets the ring
        QCOMPARE(page->refreshTick(), 1);
        QVERIFY(rig->backend.waitForRequest(kPath, 2));
        rig->clock.advance(399);
        QVERIFY(page->refreshing());
        rig->clock.advance(1);
        QVERIFY(!page->refreshing());
        QVERIFY(!refresh->isHidden());
        refresh->click();
        QCOMPARE(page->refreshTick(), 2);
        // Leaving during the wait: the wait ends with the page.
        delete page;
        rig->clock.advance(400);
    }

    // An "early-signal:" item of the alert ticker opens the real page on the item's pair.
    void openedFromTheTicker()
    {
        rig.reset();  // the root's own fixture and context
        ScreenFixture f;
        shell::AppRoot &root = f.showRoot();
        QVERIFY(f.context->alertTickerHooks.openMarketConfirmation);
        f.context->alertTickerHooks.openMarketConfirmation(&root, QStringLiteral("ETH/USDT"));
        analytics::MarketConfirmationPage *page = nullptr;
        QTRY_VERIFY((page = f.window->findChild<analytics::MarketConfirmationPage *>()) != nullptr);
        QCOMPARE(page->symbol(), QStringLiteral("ETH/USDT"));
        QTRY_VERIFY(page->view()->state().started());
        QCOMPARE(page->view()->state().filters().symbol, QStringLiteral("ETH/USDT"));
        QCOMPARE(page->view()->state().view(), widget_kit::MarketConfirmationView::candidates);
    }

    void screenshot()
    {
        rig->window->resize(1280, 800);
        analytics::MarketConfirmationPage *page = showPage(QStringLiteral("SOL/USDT"));
        QVERIFY(page);
        QTest::qWait(50);
        saveScreenshot(rig->window.get(), QStringLiteral("market_confirmation_page"));
    }
};

QV_TEST_CLASS(MarketConfirmationPageTest)
#include "market_confirmation_page_test.moc"
