// The coin tabs above the wide chart: live price, arrow and change per tab, selecting and closing
// by mouse and keyboard, the selection's fill animation, and the ticker subscription they hold.
#include "chart_page_rig.h"
#include "support/fake_exchange.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/watch/coin_tab_strip.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "market_data/shared_ticker_store.h"
#include "platform/preferences.h"
#include "ui/theme.h"

#include <QTest>
#include <QToolButton>

using namespace chart;

namespace {

// Starts from the shared mini-ticker fixture and overwrites only the fields a test cares about, so
// the rest of the message keeps the fixture's shape. The symbol goes in as given, and callers pass
// the exchange form without a slash, such as ETHUSDT for the tab ETH/USDT.
QByteArray miniTicker(const QString &symbol, double open, double last)
{
    json::Value v = json::decode(testsupport::FakeExchange::sharedFixture("binance_ws_miniTicker.json"));
    v.as_object()["s"] = json::str(symbol);
    v.as_object()["o"] = json::str(QString::number(open, 'g', 12));
    v.as_object()["c"] = json::str(QString::number(last, 'g', 12));
    // High and low are derived so that they bracket both prices: open 100 and last 98.766 give a
    // high of 101 and a low of 97.77834.
    v.as_object()["h"] = json::str(QString::number(std::max(open, last) * 1.01, 'g', 12));
    v.as_object()["l"] = json::str(QString::number(std::min(open, last) * 0.99, 'g', 12));
    return json::encode(v);
}

// A strip on a ticker store that talks to the fake exchange.
struct StripRig {
    testsupport::FakeExchange exchange;
    platform::TestDoubles doubles = platform::installTestDoubles();
    market::BinanceAvailability availability;
    // Holds on to availability, so it has to be declared after it; members are built in
    // declaration order and destroyed in reverse.
    market::FallbackTickerCache cache{availability};
    // Store and strip are pointers because they can only be built in start(), once the fake
    // exchange is running and its addresses are known.
    std::unique_ptr<market::SharedTickerStore> store;
    std::unique_ptr<CoinTabStrip> strip;
    QStringList selected, removed;

    // Returns false if the exchange does not start or the window is never exposed, so callers wrap
    // it in QVERIFY.
    bool start(const QStringList &tabs, const QString &current)
    {
        if (!exchange.start())
            return false;
        // Both overrides are in place before the store is constructed, so that it never sees the
        // real endpoints.
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, exchange.streamUrl());
        store = std::make_unique<market::SharedTickerStore>(cache, availability);
        strip = std::make_unique<CoinTabStrip>(store.get());
        // The callbacks only record the symbol and leave the tabs alone. They are connected before
        // setTabs, so a selection reported while the tabs are being set would show up in the lists
        // too.
        strip->onSelect = [this](const QString &s) { selected.append(s); };
        strip->onRemove = [this](const QString &s) { removed.append(s); };
        strip->setTabs(tabs, current);
        strip->resize(900, 40);
        strip->show();
        return QTest::qWaitForWindowExposed(strip.get());
    }
    ~StripRig()
    {
        // The strip was given a raw pointer to the store, so it goes first. The store follows
        // while the overrides, the cache and the availability object still exist.
        strip.reset();
        store.reset();
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }
    CoinTab *tab(const QString &symbol) { return testsupport::require<CoinTab>(strip.get(), CoinTabStrip::tabKey(symbol)); }
};

} // namespace

class CoinTabStripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per case for tabTexts. The expected change has no sign; direction shows only in the
    // arrow and the colour.
    void tabTexts_data()
    {
        QTest::addColumn<double>("open");
        QTest::addColumn<double>("last");
        QTest::addColumn<bool>("hasTicker");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QColor>("colour");
        const QColor text = ui::theme().colors().onSurface;
        QTest::newRow("no ticker") << 0.0 << 0.0 << false << QString() << int(CoinTab::Arrow::None) << text;
        // (98.766 - 100) / 100 is -1.234%, shown as 1.23% with a down arrow.
        QTest::newRow("falling") << 100.0 << 98.766 << true << QStringLiteral("1.23%") << int(CoinTab::Arrow::Down)
                                 << QColor(0xF4, 0x43, 0x36);
        QTest::newRow("rising") << 100.0 << 105.0 << true << QStringLiteral("5.00%") << int(CoinTab::Arrow::Up)
                                << QColor(0x4C, 0xAF, 0x50);
        QTest::newRow("unchanged") << 100.0 << 100.0 << true << QStringLiteral("0.00%") << int(CoinTab::Arrow::None) << text;
        // With an open of zero there is no percentage to compute, so the change is a dash in the
        // neutral colour, while the price itself is still shown.
        QTest::newRow("open of zero") << 0.0 << 5.0 << true << QStringLiteral("—") << int(CoinTab::Arrow::None) << text;
    }
    void tabTexts()
    {
        QFETCH(double, open);
        QFETCH(double, last);
        QFETCH(bool, hasTicker);
        QFETCH(QString, change);
        QFETCH(int, arrow);
        QFETCH(QColor, colour);
        StripRig rig;
        QVERIFY(rig.start({QStringLiteral("ETH/USDT")}, QStringLiteral("ETH/USDT")));
        CoinTab *eth = rig.tab(QStringLiteral("ETH/USDT"));
        // The message is handed straight to the store, so the test does not wait for a socket.
        if (hasTicker)
            rig.store->applyStreamMessage(miniTicker(QStringLiteral("ETHUSDT"), open, last));
        // Retries because the tab may pick up the new ticker only after events are processed. In
        // the row without a ticker the text is already empty and this passes at once.
        QTRY_COMPARE(eth->changeText(), change);
        // The price is a dash exactly when no ticker has arrived.
        QCOMPARE(eth->priceText() == QStringLiteral("—"), !hasTicker);
        QCOMPARE(int(eth->arrow()), arrow);
        QCOMPARE(eth->valueColour(), colour);
        const QString arrowKey = CoinTabStrip::arrowKey(*eth);
        if (arrow == int(CoinTab::Arrow::Down))
            QCOMPARE(arrowKey, QStringLiteral("my-chart-coin-tab-down:ETH/USDT"));
        else if (arrow == int(CoinTab::Arrow::Up))
            QCOMPARE(arrowKey, QStringLiteral("my-chart-coin-tab-up:ETH/USDT"));
        else
            QVERIFY(arrowKey.isEmpty());
    }

    void selectAndCloseByMouseAndKeyboard()
    {
        StripRig rig;
        const QStringList tabs{QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT"), QStringLiteral("SOL/USDT")};
        QVERIFY(rig.start(tabs, QStringLiteral("BTC/USDT")));
        QCOMPARE(int(rig.store->currentSymbols().size()), 3);
        auto *close = testsupport::require<QToolButton>(rig.strip.get(), CoinTabStrip::closeKey(QStringLiteral("ETH/USDT")));
        QCOMPARE(close->toolTip(), QStringLiteral("Close ETH/USDT"));

        testsupport::click(rig.tab(QStringLiteral("ETH/USDT")));
        QCOMPARE(rig.selected, QStringList{QStringLiteral("ETH/USDT")});
        // onRemove merely records here, so the ETH tab stays in the strip and the keyboard steps
        // below can still land on it.
        testsupport::click(close);
        QCOMPARE(rig.removed, QStringList{QStringLiteral("ETH/USDT")});
        QCOMPARE(rig.selected.size(), 1);  // the close button does not select its tab

        // Keyboard: Right and Left move along the tabs (wrapping), Return selects, Tab reaches the
        // close button and Space closes.
        QVERIFY(testsupport::activateWindowOf(rig.strip.get()));
        rig.tab(QStringLiteral("BTC/USDT"))->setFocus();
        QWidget *window = rig.strip->window();
        QTest::keyClick(window->focusWidget(), Qt::Key_Right);
        QCOMPARE(window->focusWidget(), static_cast<QWidget *>(rig.tab(QStringLiteral("ETH/USDT"))));
        // The first Left goes from ETH back to BTC, the second wraps from BTC round to SOL.
        QTest::keyClick(window->focusWidget(), Qt::Key_Left);
        QTest::keyClick(window->focusWidget(), Qt::Key_Left);
        QCOMPARE(window->focusWidget(), static_cast<QWidget *>(rig.tab(QStringLiteral("SOL/USDT"))));
        QTest::keyClick(window->focusWidget(), Qt::Key_Return);
        QCOMPARE(rig.selected.last(), QStringLiteral("SOL/USDT"));
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QCOMPARE(window->focusWidget()->objectName(), CoinTabStrip::closeKey(QStringLiteral("SOL/USDT")));
        QTest::keyClick(window->focusWidget(), Qt::Key_Space);
        QCOMPARE(rig.removed.last(), QStringLiteral("SOL/USDT"));
    }

    void selectionFillAnimatesAndTabsKeepTheirWidgets()
    {
        StripRig rig;
        QVERIFY(rig.start({QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")}, QStringLiteral("BTC/USDT")));
        CoinTab *btc = rig.tab(QStringLiteral("BTC/USDT"));
        CoinTab *eth = rig.tab(QStringLiteral("ETH/USDT"));
        // The initial selection is filled at once; only a later change is animated.
        QCOMPARE(btc->selectionProgress(), 1.0);
        QCOMPARE(eth->selectionProgress(), 0.0);

        rig.strip->setTabs({QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT")}, QStringLiteral("ETH/USDT"));
        QVERIFY(eth->isSelected() && !btc->isSelected());
        // Checked without a retry, since processing events here could let the animation finish
        // first.
        QVERIFY(eth->selectionProgress() < 1.0);  // the fill moves, it does not jump
        QTRY_COMPARE(eth->selectionProgress(), 1.0);
        QTRY_COMPARE(btc->selectionProgress(), 0.0);

        // A new coin appended: the old tabs stay the same widgets (a focused one keeps its focus).
        eth->setFocus();
        rig.strip->setTabs({QStringLiteral("BTC/USDT"), QStringLiteral("ETH/USDT"), QStringLiteral("XRP/USDT")},
                           QStringLiteral("XRP/USDT"));
        // Compares pointers: the same widget must survive, not merely a tab with the same key.
        QCOMPARE(rig.tab(QStringLiteral("ETH/USDT")), eth);
        QVERIFY(rig.tab(QStringLiteral("XRP/USDT"))->isSelected());
        QCOMPARE(int(rig.store->currentSymbols().size()), 3);

        // No tabs: the strip lets go of its subscription.
        rig.strip->setTabs({}, QStringLiteral("XRP/USDT"));
        // The current symbol passed above is not in the empty list, and the strip must accept
        // that.
        QVERIFY(!testsupport::findOrNull(rig.strip.get(), CoinTabStrip::tabKey(QStringLiteral("BTC/USDT"))));
        QVERIFY(rig.store->currentSymbols().isEmpty());
    }
};

QV_TEST_CLASS(CoinTabStripTest)
#include "coin_tab_strip_test.moc"
