/*
 * Checks small building blocks shared by the dashboard: a JSON copy, caption labels, the legend
 * button, the open trades list, the linked-coin hand-over and the alert watch of a card. The first
 * class runs its subjects directly and restores the global language after each test, because some
 * tests switch it. The second class builds a new DashboardFixture for every run, whose settable
 * clock lets a pause be crossed without waiting. In the linked-coin tests a request is first
 * filled by the hand-over and then settled by a load, and a settled request does nothing more. The
 * watcher tests read the per-coin counts of a small counting type instead of a real price engine.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "widget_kit/alert_symbol_watcher.h"
#include "widget_kit/linked_coin.h"
#include "dashboard/open_trade_rows.h"
#include "dashboard/small_pieces.h"
#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"

#include <QLabel>
#include <QTest>

#include <map>

using namespace testsupport;
using namespace dashboardtest;

namespace {

using OptText = std::optional<QString>;

json::Value jsonOf(const char *text) { return json::decode(QByteArray(text)); }

// A price engine stand-in that counts the watches per coin.
struct CountingMonitor {
    // An entry exists only while its count is above zero, so an empty map means that no coin is
    // being watched.
    std::map<QString, int> counts;
    void watchAlertSymbol(const QString &coin) { ++counts[coin]; }
    void unwatchAlertSymbol(const QString &coin)
    {
        // operator[] creates a missing entry at 0, so an unwatch without a watch goes to -1 and is
        // erased again; no entry at zero or below survives the call.
        if (--counts[coin] <= 0)
            counts.erase(coin);
    }
    int count(const QString &coin) const
    {
        // Uses find because operator[] would insert an entry, which a const method cannot do and
        // which would break the empty-map check.
        auto it = counts.find(coin);
        return it == counts.end() ? 0 : it->second;
    }
};

QList<widget_kit::OpenTradeRow> rowsWithValues(const char *text)
{
    // The text must be a JSON array of row objects; the rows keep the order in which they are
    // written here.
    return widget_kit::readOpenTradeRows(jsonOf(text).as_array());
}

// A column's values as JSON texts ("null" for none).
QStringList columnOf(const QList<widget_kit::OpenTradeRow> &rows, const char *key)
{
    QStringList out;
    for (const widget_kit::OpenTradeRow &row : rows) {
        // The cell is dereferenced without a check, so key must name a column that each of the
        // rows has.
        const sig::SignalValue &v = row.cell(QString::fromLatin1(key))->value;
        // Text gets quotes and numbers do not, so the string "10" and the number 10 would give
        // different entries in the list.
        out << (v.isAbsent() ? QStringLiteral("null") : v.isText() ? u'"' + v.text() + u'"' : v.text());
    }
    return out;
}

} // namespace

class SmallPiecesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The catalogue is one shared instance, so a language left over from captionsFollowTheLanguage
    // or legendToggle would change the texts the next test sees.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    void toJsonMapIsACopy()
    {
        json::Object original = jsonOf("{\"a\":1,\"b\":{\"c\":2}}").as_object();
        json::Object copy = dashboard::toJsonMap(original);
        // The edits go both ways: a top-level value is changed in the copy and a nested one in the
        // original. A copy that shared the nested object would show c as 9 in both texts instead
        // of keeping 2.
        copy["a"] = 5;
        original["b"].as_object()["c"] = 9;
        QCOMPARE(json::encodeText(original), QStringLiteral("{\"a\":1,\"b\":{\"c\":9}}"));
        QCOMPARE(json::encodeText(copy), QStringLiteral("{\"a\":5,\"b\":{\"c\":2}}"));
    }

    void captionsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "en" << "Last update" << "LAST UPDATE";
        QTest::newRow("malay") << "ms" << "Kemas kini terakhir" << "KEMAS KINI TERAKHIR";
        // Chinese characters have no case, so only the Latin letter changes and 4h becomes 4H.
        QTest::newRow("chinese unchanged") << "zh" << "最后更新 4h" << "最后更新 4H";
        QTest::newRow("traditional unchanged") << "zh_Hant" << "最後更新" << "最後更新";
    }
    void captionsFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(locale));
        QWidget host;
        // Declared after host and therefore destroyed before it. If the label is a child of host,
        // it leaves the parent's child list first and is not deleted twice.
        std::unique_ptr<QLabel> caption(settings::buildCaptionText(&host, text));
        // QTEST compares with the column of that name in the current data row, which is why
        // "expected" is not fetched above.
        QTEST(caption->text(), "expected");
        // The text role and the tone are dynamic properties and must be the same in every
        // language.
        QCOMPARE(caption->property("textRole").toString(), QStringLiteral("caption-strong"));
        QCOMPARE(caption->property("tone").toString(), QStringLiteral("muted"));
    }

    void legendToggle()
    {
        int presses = 0;
        // The first argument says that the legends are shown now; the tooltip names what a press
        // would do, so true reads "Hide legends".
        settings::LegendToggleButton button(true, [&presses] { ++presses; });
        QCOMPARE(button.toolTip(), QStringLiteral("Hide legends"));
        QCOMPARE(button.size(), QSize(32, 32));
        QCOMPARE(button.iconSize(), QSize(18, 18));
        // A press only runs the callback. The button keeps its own state until setLegendsShown is
        // called, hence the unchanged tooltip after the click.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(presses, 1);
        QCOMPARE(button.toolTip(), QStringLiteral("Hide legends"));  // the owner flips the flag
        button.setLegendsShown(false);
        QCOMPARE(button.toolTip(), QStringLiteral("Show legends"));
        // Nothing is called on the button after the switch; its tooltip has to follow the language
        // by itself and still reflect the hidden state.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("zh_Hant")));
        QCOMPARE(button.toolTip(), QStringLiteral("顯示圖例"));
    }

    void openTradesSort()
    {
        dashboard::OpenTradeRows trades;
        int notified = 0;
        // Counts every change signal, so that the total at the end shows one signal for each
        // operation.
        connect(&trades, &ui::Notifier::changed, &trades, [&notified] { ++notified; });
        // The values are picked to tell orderings apart: 9 and 10 sort differently as numbers and
        // as text, one size is null, and the symbols mix upper and lower case.
        trades.setRows(rowsWithValues("[{\"id\":2,\"position_size\":10,\"symbol\":\"b\"},"
                                      "{\"id\":3,\"position_size\":null,\"symbol\":\"B\"},"
                                      "{\"id\":1,\"position_size\":9,\"symbol\":\"a\"}]"));
        // Fresh rows keep their order while the state reads id, descending.
        QCOMPARE(columnOf(trades.rows(), "id"), (QStringList{"2", "3", "1"}));
        QCOMPARE(trades.sortKey(), QStringLiteral("id"));
        QVERIFY(!trades.sortAscending());
        trades.sortOpenTradesBy(QStringLiteral("id"));  // the first sort by id flips to ascending
        QVERIFY(trades.sortAscending());
        QCOMPARE(columnOf(trades.rows(), "id"), (QStringList{"1", "2", "3"}));
        // A new column starts ascending. Sizes compare as numbers, so 9 comes before 10, and a
        // missing value goes last.
        trades.sortOpenTradesBy(QStringLiteral("position_size"));
        QCOMPARE(columnOf(trades.rows(), "position_size"), (QStringList{"9", "10", "null"}));
        // The same column again reverses the direction, and the missing value moves with it to the
        // front.
        trades.sortOpenTradesBy(QStringLiteral("position_size"));
        QVERIFY(!trades.sortAscending());
        QCOMPARE(columnOf(trades.rows(), "position_size"), (QStringList{"null", "10", "9"}));
        // The previous sort was descending, but the direction is not carried over to another
        // column.
        trades.sortOpenTradesBy(QStringLiteral("symbol"));
        QVERIFY(trades.sortAscending());
        // The comparison respects case: capital B has code 66 and sorts before a (97) and b (98).
        QCOMPARE(columnOf(trades.rows(), "symbol"), (QStringList{"\"B\"", "\"a\"", "\"b\""}));
        // One signal from setRows and one from each of the four sorts make 5.
        QCOMPARE(notified, 5);
    }
};

class LinkedCoinHandOverTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<DashboardFixture>(); }
    void cleanup() { f.reset(); }

    void consume_data()
    {
        QTest::addColumn<OptText>("pending");
        QTest::addColumn<OptText>("previous");
        QTest::addColumn<OptText>("requested");
        QTest::addColumn<OptText>("reply");
        QTest::addColumn<OptText>("back");     // what the widget goes back to
        QTest::addColumn<OptText>("applied");  // what onApplied was called with
        const OptText none;
        const OptText sol("SOL/USDT");
        // The load asked for the pending SOL/USDT but the reply is for BTC, so the widget returns
        // to its earlier coin, in the spelling it had before (BTCUSDT, not BTC/USDT).
        QTest::newRow("answered for another coin") << sol << OptText("BTCUSDT") << sol << OptText("BTC/USDT")
                                                   << OptText("BTCUSDT") << none;
        // Symbols match without regard to case or slash: SOLUSDT and solusdt both count as
        // SOL/USDT. The callback receives the pending spelling.
        QTest::newRow("answered for it") << sol << OptText("BTCUSDT") << OptText("SOLUSDT") << OptText("solusdt") << none << sol;
        // The reply may also be a bare coin with blanks around it.
        QTest::newRow("reply in lower case counts") << sol << OptText("BTCUSDT") << sol << OptText(" sol ") << none << sol;
        // An empty previous symbol is treated like a missing one: there is nothing to go back to,
        // and the pending coin is not reported as applied either.
        QTest::newRow("another coin, nothing before") << sol << OptText("") << sol << OptText("BTCUSDT") << none << none;
        QTest::newRow("no previous at all") << sol << none << sol << OptText("BTCUSDT") << none << none;
        // The load was made for another coin than the pending one, so its reply says nothing about
        // the link and neither outcome is reported.
        QTest::newRow("not the linked load") << sol << OptText("BTCUSDT") << OptText("ETHUSDT") << OptText("ETHUSDT") << none
                                             << none;
        QTest::newRow("nothing pending") << none << OptText("BTCUSDT") << sol << OptText("BTC/USDT") << none << none;
    }
    void consume()
    {
        QFETCH(OptText, pending);
        QFETCH(OptText, previous);
        QFETCH(OptText, requested);
        QFETCH(OptText, reply);
        widget_kit::LinkedSymbolRequest request{pending, previous};
        OptText applied;
        const OptText back = widget_kit::consumeLinkedSymbolRequest(request, requested, reply,
                                                                   [&applied](const QString &s) { applied = s; });
        QTEST(back, "back");
        QTEST(applied, "applied");
        QVERIFY(!request.pendingSymbol);  // settled by this load, whatever its outcome
        // The same load a second time gives nothing, even in the first row where the first call
        // returned BTCUSDT. The callback is optional and left out here.
        QCOMPARE(widget_kit::consumeLinkedSymbolRequest(request, requested, reply), OptText());
    }

    // A widget on BTC follows the linked SOL, the backend answers for BTC: back to BTC, and the
    // next load does not switch again until a new request is made.
    void handOverRoundTrip()
    {
        f->linkedCoins.setLinkedCoin(QStringLiteral("SOL"));
        widget_kit::LinkedSymbolRequest request;
        // The bare coin SOL is handed over as the pair SOL/USDT, and the widget's current symbol
        // is trimmed before it is kept as the previous one.
        QCOMPARE(run(f->linkedCoins.pendingLinkedCoinSwitch(request, QStringLiteral(" BTCUSDT "))), OptText("SOL/USDT"));
        QCOMPARE(request.previousSymbol, OptText("BTCUSDT"));
        QCOMPARE(f->linkedCoins.linkedSymbol(), OptText("SOL/USDT"));  // handing it over keeps it linked
        // Through the widgets' route: "ALL" and blanks never become the linked coin.
        widget_kit::LinkedCoinSource &route = f->linkedCoins;
        route.setLinkedCoin(QStringLiteral("ALL"));
        route.setLinkedCoin(QStringLiteral("  "));
        QCOMPARE(route.linkedSymbol(), OptText("SOL/USDT"));
        // The reply names BTC while SOL/USDT is pending, so the previous symbol comes back and the
        // request is settled.
        QCOMPARE(widget_kit::consumeLinkedSymbolRequest(request, OptText("SOL/USDT"), OptText("BTCUSDT")), OptText("BTCUSDT"));
        QCOMPARE(widget_kit::consumeLinkedSymbolRequest(request, OptText("BTCUSDT"), OptText("BTCUSDT")), OptText());

        // Suspended by the dashboard: for 5 s no widget is handed the linked coin.
        f->now = 1000;
        f->linkedCoins.pauseLinkedCoinSwitch();
        // The pause runs from 1000 to 1000 + 5000 = 6000: at 5999 it still holds, at 6000 the coin
        // is handed over again.
        f->now = 5999;
        widget_kit::LinkedSymbolRequest later;
        QCOMPARE(run(f->linkedCoins.pendingLinkedCoinSwitch(later, QStringLiteral("BTCUSDT"))), OptText());
        // A refused hand-over leaves the request empty, so a later load has nothing to settle.
        QVERIFY(!later.pendingSymbol);
        f->now = 6000;
        QCOMPARE(run(f->linkedCoins.pendingLinkedCoinSwitch(later, QStringLiteral("BTCUSDT"))), OptText("SOL/USDT"));

        // Linking off keeps the linked coin but stops every switch.
        f->linkedCoins.setLinkingEnabled(false, QStringLiteral("ALL"));
        QCOMPARE(f->linkedCoins.linkedSymbol(), OptText("SOL/USDT"));
        widget_kit::LinkedSymbolRequest off;
        QCOMPARE(run(f->linkedCoins.pendingLinkedCoinSwitch(off, QStringLiteral("BTCUSDT"))), OptText());
    }

    void watcherHoldsOneWatch()
    {
        // The monitors are declared before the watchers and so outlive them; a watcher gives back
        // its watch when it is destroyed and needs its monitor then.
        CountingMonitor first, second;
        widget_kit::AlertWatchOf<CountingMonitor> a(first), b(second);
        auto *child = new QLabel(QStringLiteral("BTC"));
        auto watcher = std::make_unique<widget_kit::AlertSymbolWatcher>(OptText("BTCUSDT"), &a, child);
        QCOMPARE(watcher->child(), child);
        QCOMPARE(first.count(QStringLiteral("BTCUSDT")), 1);

        // Repeating the same configuration must not add watches; if each call added one, the count
        // would be 4.
        for (int i = 0; i < 3; ++i)  // rebuilt with the same configuration
            watcher->setConfiguration(OptText(QStringLiteral("BTCUSDT")), &a);
        QCOMPARE(first.count(QStringLiteral("BTCUSDT")), 1);

        watcher->setConfiguration(OptText("ETHUSDT"), &a);
        QCOMPARE(first.count(QStringLiteral("BTCUSDT")), 0);
        QCOMPARE(first.count(QStringLiteral("ETHUSDT")), 1);

        // The coin stays the same but the monitor changes: the watch must be given back to the old
        // monitor and taken on the new one.
        watcher->setConfiguration(OptText("ETHUSDT"), &b);
        QCOMPARE(first.count(QStringLiteral("ETHUSDT")), 0);
        QCOMPARE(second.count(QStringLiteral("ETHUSDT")), 1);

        // Without a coin no watch is held, and the watcher can still take one up again later.
        watcher->setConfiguration(std::nullopt, &b);
        QVERIFY(second.counts.empty());
        watcher->setConfiguration(OptText("SOLUSDT"), &b);
        QCOMPARE(second.count(QStringLiteral("SOLUSDT")), 1);

        // Two cards on one coin hold two watches; each goes with its card.
        widget_kit::AlertSymbolWatcher other(OptText("SOLUSDT"), &b, nullptr);
        QCOMPARE(second.count(QStringLiteral("SOLUSDT")), 2);
        watcher.reset();
        QCOMPARE(second.count(QStringLiteral("SOLUSDT")), 1);
    }
};


QV_TEST_CLASS(SmallPiecesTest)
QV_TEST_CLASS(LinkedCoinHandOverTest)
#include "shared_pieces_test.moc"
