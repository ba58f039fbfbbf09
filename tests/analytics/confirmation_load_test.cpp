// The market confirmation view's readings and load: the loose readers, the symbol forms, the
// device-side filters and orders, the query's map form both ways, the request, overlapping loads,
// failures with and without a reply, and a session without a token; against the loopback backend.
#include "confirmation_rig.h"

#include "support/test_registry.h"

#include "analytics/confirmation/confirmation_types.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/widgets/last_refreshed_label.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace confirmationtest;
using namespace testsupport;
using widget_kit::MarketConfirmationSort;

namespace {

// Keeps the JSON type of a test row's text, so the number 7, the text "7" and null reach the
// readers as three different values. An absent member has no such text; numberReaders hands over a
// null pointer for it.
json::Value valueOf(const QByteArray &text) { return json::decode(text); }

// Symbols in the order of the rows. A row without a symbol comes out as "null", the text
// confirmationSortText gives for it, so the expected lists can name such a row. The pointers lead
// into a reply's rows, which must still be there.
QStringList symbolsOf(const std::vector<const analytics::ConfirmationRow *> &rows)
{
    QStringList out;
    for (const analytics::ConfirmationRow *row : rows)
        out.append(analytics::confirmationSortText(row->symbol));
    return out;
}

// Null when the view has no stack; shownBodyKey checks for that before it asks for the page.
QStackedWidget *bodyOf(analytics::MarketConfirmationWidget *view)
{
    return view->findChild<QStackedWidget *>();
}

// Names the page the view shows. The cards page is known by its pointer and reported as "cards",
// the others by their object name, which the tests compare with the view's key constants. No stack
// or no current page gives an empty string, so a comparison with a key fails instead of crashing.
QString shownBodyKey(analytics::MarketConfirmationWidget *view)
{
    QStackedWidget *body = bodyOf(view);
    if (body && body->currentWidget() == view->cards())
        return QStringLiteral("cards");
    return body && body->currentWidget() ? body->currentWidget()->objectName() : QString();
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row has its own rig: no served
// reply, session, request count or window carries over to the next one.
class ConfirmationLoadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ConfirmationRig> rig;

private Q_SLOTS:
    void init() { rig = std::make_unique<ConfirmationRig>(); }
    // Takes the window and the view inside it down with the rig, so a view pointer from show or
    // showLoaded is good within its own test row and no longer.
    void cleanup() { rig.reset(); }

    void numberReaders_data()
    {
        QTest::addColumn<QByteArray>("json");  // empty: absent
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<int>("asInt");
        // A real is cut toward zero, neither rounded nor floored: 2.9 gives 2, and -2.9 gives -2
        // where a floor would give -3.
        QTest::newRow("real") << QByteArray("2.9") << 2.9 << 2;
        QTest::newRow("negative real") << QByteArray("-2.9") << -2.9 << -2;
        // A text counts as an integer only if the whole of it reads as one: "12.5" is 12.5 as a
        // double but 0 as an int, not 12. The number 2.9 above, by contrast, is cut to 2.
        QTest::newRow("text 12.5") << QByteArray("\"12.5\"") << 12.5 << 0;
        QTest::newRow("text 7") << QByteArray("\"7\"") << 7.0 << 7;
        QTest::newRow("text 3.0 is no integer") << QByteArray("\"3.0\"") << 3.0 << 0;
        QTest::newRow("text abc") << QByteArray("\"abc\"") << 0.0 << 0;
        QTest::newRow("null") << QByteArray("null") << 0.0 << 0;
        QTest::newRow("absent") << QByteArray() << 0.0 << 0;
        // A flag is no number: true reads as 0, not as 1.
        QTest::newRow("flag") << QByteArray("true") << 0.0 << 0;
    }
    void numberReaders()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, asDouble);
        QFETCH(int, asInt);
        // The optional owns the decoded value while p points at it. For an absent member p stays
        // null, which both readers must take as 0.
        const std::optional<json::Value> v = json.isEmpty() ? std::nullopt : std::optional(valueOf(json));
        const json::Value *p = v ? &*v : nullptr;
        QCOMPARE(analytics::parseDoubleOrZero(p), asDouble);
        QCOMPARE(analytics::toIntOrZero(p), asInt);
    }

    void symbolForms_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("matchKey");
        QTest::addColumn<QString>("pair");
        QTest::newRow("btc/usdt") << "btc/usdt" << "BTC" << "BTC/USDT";
        QTest::newRow("BTCUSDT") << "BTCUSDT" << "BTC" << "BTC/USDT";
        QTest::newRow("BTC") << "BTC" << "BTC" << "BTC/USDT";
        // The quote suffix is cut only when something stands before it. "USDT" therefore keeps its
        // name, while "USDTUSDT" loses one suffix; both end at the key "USDT" and the same pair.
        QTest::newRow("USDT stays") << "USDT" << "USDT" << "USDT/USDT";
        QTest::newRow("USDTUSDT") << "USDTUSDT" << "USDT" << "USDT/USDT";
        // The key upper-cases but does not trim, so the trailing blank hides the suffix and
        // nothing is cut. The pair trims first and then finds BTC.
        QTest::newRow("blanks: kept by the key, trimmed by the pair") << " btcusdt " << " BTCUSDT " << "BTC/USDT";
        QTest::newRow("eth/usdt") << "eth/usdt" << "ETH" << "ETH/USDT";
        // An empty symbol gives an empty pair, not a bare "/USDT".
        QTest::newRow("empty") << "" << "" << "";
    }
    void symbolForms()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, matchKey);
        QFETCH(QString, pair);
        QCOMPARE(widget_kit::symbolMatchKey(symbol), matchKey);
        QCOMPARE(analytics::formatConfirmationPair(symbol), pair);
        // The cast selects the overload that takes a JSON pointer. Null stands for an absent
        // symbol and must give an empty pair.
        QCOMPARE(analytics::formatConfirmationPair(static_cast<const json::Value *>(nullptr)), QString());
    }

    void numberText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        // Zero and unreadable text share the dash because the loose reader has already turned
        // "abc" into 0 before the formatter sees it.
        QTest::newRow("zero") << QByteArray("0") << "-";
        QTest::newRow("abc") << QByteArray("\"abc\"") << "-";
        // From 1 upward two decimals are shown, below 1 six: 1 gives "1.00" and 0.5 gives
        // "0.500000".
        QTest::newRow("one") << QByteArray("1") << "1.00";
        QTest::newRow("half") << QByteArray("0.5") << "0.500000";
        QTest::newRow("thousands") << QByteArray("1234.5") << "1234.50";
        QTest::newRow("tiny") << QByteArray("0.000123") << "0.000123";
        // The number of decimals follows the size without the sign; a plain comparison with 1
        // would put -3 among the small values and print six decimals.
        QTest::newRow("negative keeps its sign") << QByteArray("-3") << "-3.00";
        // 2.125 is exact in binary, so this is a true tie, and it goes up to 2.13; rounding half
        // to even would give 2.12.
        QTest::newRow("text") << QByteArray("\"2.125\"") << "2.13";
    }
    void numberText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        const json::Value v = valueOf(json);
        QCOMPARE(analytics::formatConfirmationNumber(analytics::parseDoubleOrZero(&v)), text);
    }

    // Non-objects are skipped; the symbol filter compares match keys; direction and status exactly.
    void rowsAndFilters_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("passing");
        // ALL also passes rows that lack the member: BTC has neither direction nor status. The
        // final "null" is the row without a symbol.
        QTest::newRow("all") << "ALL" << "ALL" << "ALL"
                             << QStringList{"BTCUSDT", "btcusdt", "BTC/USDT", "BTC", "ETHUSDT", "USDT", "USDTUSDT", "null"};
        // The filter is turned into a match key as well: "btc/usdt" becomes BTC, the key of all
        // four spellings in the reply.
        QTest::newRow("btc/usdt") << "ALL" << "ALL" << "btc/usdt" << QStringList{"BTCUSDT", "btcusdt", "BTC/USDT", "BTC"};
        // USDT keeps its own key and USDTUSDT is cut down to it, so the filter finds both.
        QTest::newRow("USDT") << "ALL" << "ALL" << "USDT" << QStringList{"USDT", "USDTUSDT"};
        QTest::newRow("bullish") << "BULLISH" << "ALL" << "ALL" << QStringList{"BTCUSDT", "BTC/USDT", "USDT"};
        QTest::newRow("lower-case filter matches nothing") << "bullish" << "ALL" << "ALL" << QStringList{};
        QTest::newRow("mixed leaves out absent directions") << "MIXED" << "ALL" << "ALL" << QStringList{"ETHUSDT"};
        QTest::newRow("watch") << "ALL" << "WATCH" << "ALL" << QStringList{"btcusdt"};
    }
    void rowsAndFilters()
    {
        QFETCH(QString, direction);
        QFETCH(QString, status);
        QFETCH(QString, symbol);
        QFETCH(QStringList, passing);
        // Eleven entries, of which 7, "text" and null are not objects; the eight rows left are
        // those the first data row expects.
        const json::Value reply = valueOf(replyOf(R"([
            {"symbol":"BTCUSDT","direction":"BULLISH","status":"CONFIRMED"}, 7, "text",
            {"symbol":"btcusdt","direction":"BEARISH","status":"WATCH"},
            {"symbol":"BTC/USDT","direction":"BULLISH"}, null,
            {"symbol":"BTC"},
            {"symbol":"ETHUSDT","direction":"MIXED","status":"STALE"},
            {"symbol":"USDT","direction":"BULLISH"}, {"symbol":"USDTUSDT"}, {"direction":"BEARISH"}])"));
        analytics::ConfirmationFilters filters{direction, status, symbol};
        // The symbol order keeps the reply's order among equal keys (a stable sort).
        const analytics::ConfirmationReply read = analytics::readConfirmationReply(reply.get_object());
        std::vector<const analytics::ConfirmationRow *> rows;
        // Each row is tested on its own, without sorting, so the expected lists stand in the
        // reply's order. The collected pointers lead into read.rows, which must not change while
        // they are in use.
        for (const analytics::ConfirmationRow &row : read.rows) {
            if (analytics::matchesConfirmationFilters(row, filters))
                rows.push_back(&row);
        }
        QCOMPARE(symbolsOf(rows), passing);
        // A null reply, the state before anything has loaded, gives an empty list and needs no
        // check by the caller.
        QCOMPARE(analytics::filteredSortedRows(nullptr, filters, MarketConfirmationSort::symbol).size(), size_t(0));
        const json::Value noData = valueOf("{\"data\":{\"a\":1}}");
        QCOMPARE(analytics::readConfirmationReply(noData.get_object()).rows.size(), size_t(0));
    }

    void sortOrders_data()
    {
        // The order travels as an int, a type Qt Test can already store in a column, and is cast
        // back in sortOrders.
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("order");
        // Highest score first: B 90, the row without a symbol 55.5, a 40, C -5. The score of a is
        // the text "40", so it must be read as a number to land between the others.
        QTest::newRow("strongest: by score, texts read") << int(MarketConfirmationSort::strongest)
                                                         << QStringList{"B", "null", "a", "C"};
        // C has no time and is compared as the text "null". Latest first means descending text
        // order, and "n" stands above any digit, so C comes before 2026-01-03, 2026-01-02 and
        // 2025-12-31.
        QTest::newRow("newest: absent compares as null") << int(MarketConfirmationSort::newest)
                                                       << QStringList{"C", "B", "a", "null"};
        // Texts compare by character code, capitals before small letters: B, C, a. The absent
        // symbol sorts as "null" and so follows "a".
        QTest::newRow("symbol: absent after capitals") << int(MarketConfirmationSort::symbol)
                                                       << QStringList{"B", "C", "a", "null"};
    }
    void sortOrders()
    {
        QFETCH(int, sort);
        QFETCH(QStringList, order);
        const json::Value reply = valueOf(replyOf(R"([
            {"symbol":"a","confluence_score":"40","source_latest_at":"2026-01-02"},
            {"symbol":"B","confluence_score":90,"source_latest_at":"2026-01-03"},
            {"symbol":"C","confluence_score":-5},
            {"confluence_score":55.5,"source_latest_at":"2025-12-31"}])"));
        const analytics::ConfirmationReply read = analytics::readConfirmationReply(reply.get_object());
        // Default filters let every row through, including these rows without direction or status,
        // so only the order is tested.
        const auto rows = analytics::filteredSortedRows(&read, {}, MarketConfirmationSort(sort));
        QCOMPARE(symbolsOf(rows), order);
    }

    // The reply reader: rows are the objects of `data`; absent and null read alike; a code that is
    // no text matches no filter; numbers read loosely; `evidence` that is neither a list nor null
    // marks the row (its card cannot be drawn); an empty `last_updated` is none.
    void replyReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("identity");  // of the first row
        QTest::addColumn<bool>("bullishMatches");
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("bullish");
        QTest::addColumn<int>("evidence");      // -1: none
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("updated");   // "<none>": none
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"symbol":"BTC"},"last_updated":""})") << 0 << ""
                                         << false << 0.0 << 0 << -1 << false << "<none>";
        QTest::newRow("data null") << QByteArray(R"({"data":null,"last_updated":null})") << 0 << "" << false << 0.0 << 0 << -1
                                   << false << "<none>";
        // The identity joins symbol and timeframe behind a fixed prefix; an absent part is written
        // as "null", so the identity keeps its three parts.
        QTest::newRow("absent members") << QByteArray(R"({"data":[{}],"last_updated":"2026-12-18 09:30"})") << 1
                                        << "market-confirmation:null:null" << false << 0.0 << 0 << -1 << false
                                        << "2026-12-18 09:30";
        QTest::newRow("null members, evidence null") << QByteArray(R"({"data":[{"symbol":null,"timeframe":null,"direction":null,
                                                         "confluence_score":null,"bullish_confirmations":null,"evidence":null}]})")
                                                     << 1 << "market-confirmation:null:null" << false << 0.0 << 0 << -1 << false
                                                     << "<none>";
        // Only the object in the evidence list counts, so "x" and 3 leave a size of 1. A numeric
        // last_updated is taken over as its text, "5".
        QTest::newRow("texts read as numbers; non-objects skipped") << QByteArray(R"({"data":[7,"x",null,{"symbol":"BTC",
                "timeframe":"1h","direction":"BULLISH","confluence_score":"12.5","bullish_confirmations":"7",
                "evidence":[{"source":"rsi"},"x",3]}],"last_updated":5})")
            << 1 << "market-confirmation:BTC:1h" << true << 12.5 << 7 << 1 << false << "5";
        // Numbers can serve as symbol and timeframe in the identity, while the flag as direction
        // fails the BULLISH filter. The empty evidence list gives 0, which is not the same as -1
        // for no list.
        QTest::newRow("numbers and flags as codes") << QByteArray(R"({"data":[{"symbol":7,"timeframe":1.5,"direction":true,
                "confluence_score":true,"bullish_confirmations":2.9,"evidence":[]}]})")
            << 1 << "market-confirmation:7:1.5" << false << 0.0 << 2 << 0 << false << "<none>";
        // Malformed evidence does not cost the row: it is still read, matched and identified, with
        // no evidence list and the mark set.
        QTest::newRow("evidence an object") << QByteArray(R"({"data":[{"symbol":"ETH","direction":"BULLISH","evidence":{"a":1}}]})")
                                            << 1 << "market-confirmation:ETH:null" << true << 0.0 << 0 << -1 << true << "<none>";
        QTest::newRow("evidence a text") << QByteArray(R"({"data":[{"symbol":"ETH","evidence":"none"}]})") << 1
                                         << "market-confirmation:ETH:null" << false << 0.0 << 0 << -1 << true << "<none>";
    }
    void replyReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        QFETCH(QString, identity);
        QFETCH(bool, bullishMatches);
        QFETCH(double, score);
        QFETCH(int, bullish);
        QFETCH(int, evidence);
        QFETCH(bool, malformed);
        QFETCH(QString, updated);
        // The decoded value is a temporary that ends with this statement, so the reply that is
        // read must hold its own data for the checks below.
        const analytics::ConfirmationReply read = analytics::readConfirmationReply(valueOf(reply).get_object());
        QCOMPARE(int(read.rows.size()), rows);
        QCOMPARE(read.lastUpdated.value_or(QStringLiteral("<none>")), updated);
        // With no rows there is no front() to look at; the remaining columns of those data rows
        // are fillers.
        if (rows == 0)
            return;
        const analytics::ConfirmationRow &row = read.rows.front();
        QCOMPARE(analytics::confirmationRowIdentity(row), identity);
        QCOMPARE(analytics::matchesConfirmationFilters(row, {QStringLiteral("BULLISH"), QStringLiteral("ALL"), QStringLiteral("ALL")}),
                 bullishMatches);
        QCOMPARE(row.confluenceScore, score);
        QCOMPARE(row.bullishConfirmations, bullish);
        // Tells a missing list (-1) from an empty one (0), which a plain size would merge.
        QCOMPARE(row.evidence ? int(row.evidence->size()) : -1, evidence);
        QCOMPARE(row.evidenceMalformed, malformed);
    }

    // The map form the workspace and the full-screen page keep: names both ways; the defaults.
    void queryMap_data()
    {
        QTest::addColumn<QVariant>("map");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("view");
        // An invalid variant, no saved state at all, gives the home query: all symbols, at least 3
        // sources, by symbol and no view chosen. An empty view column stands for no view.
        QTest::newRow("none: the home query") << QVariant() << "ALL" << 3 << "symbol" << "";
        // A minimum of 0 is a real choice and must survive the map; a reader that took 0 for
        // missing would turn it back into 3.
        QTest::newRow("a brief jump") << widget_kit::marketConfirmationQueryToVariant(widget_kit::newMarketConfirmationQuery(
                                             "ALL", "ALL", "ETH", 0, MarketConfirmationSort::strongest,
                                             widget_kit::MarketConfirmationView::candidates))
                                      << "ETH" << 0 << "strongest" << "candidates";
        // Defaults are filled in member by member: the two given values stay, and the missing sort
        // falls back to symbol.
        QTest::newRow("partial map") << QVariant(QVariantMap{{"symbol", "BTC"}, {"minSources", 4}}) << "BTC" << 4 << "symbol" << "";
        // Unknown names and a minimum that is no number fall back like missing members, so a map
        // with bad values still gives a usable query.
        QTest::newRow("unknown names") << QVariant(QVariantMap{{"sort", "loudest"}, {"view", "table"}, {"minSources", "x"}})
                                       << "ALL" << 3 << "symbol" << "";
    }
    void queryMap()
    {
        QFETCH(QVariant, map);
        QFETCH(QString, symbol);
        QFETCH(int, minimum);
        QFETCH(QString, sort);
        QFETCH(QString, view);
        const widget_kit::MarketConfirmationQuery q = widget_kit::marketConfirmationQueryFromVariant(map);
        QCOMPARE(q.symbol, symbol);
        QCOMPARE(q.minimumSources, minimum);
        QCOMPARE(widget_kit::marketConfirmationSortName(q.sort), sort);
        QCOMPARE(q.view ? widget_kit::marketConfirmationViewName(*q.view) : QString(), view);
        // The way back must lose nothing. A query without a view writes no "view" key, instead of
        // an empty name, and reading the map again gives an equal query.
        const QVariantMap back = widget_kit::marketConfirmationQueryToVariant(q).toMap();
        QCOMPARE(back.value("sort").toString(), sort);
        QCOMPARE(back.contains("view"), !view.isEmpty());
        QCOMPARE(widget_kit::marketConfirmationQueryFromVariant(back), q);
    }

    void request_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("query");
        // The minimum of 3 comes from the home query and the zone from the signed-in profile. The
        // order of the parameters is part of the check, since the whole query string is compared.
        QTest::newRow("with a zone") << "Asia/Kuala_Lumpur" << "min_confirmations=3&limit=500&timezone=Asia/Kuala_Lumpur";
        QTest::newRow("empty zone left out") << "" << "min_confirmations=3&limit=500";
    }
    void request()
    {
        QFETCH(QString, zone);
        QFETCH(QString, query);
        rig->signIn(QStringLiteral("tok-confirmation"), zone);
        rig->serve(ConfirmationRig::fixture("confirmation_500.json"));
        // Opened on the candidates, because the last check expects the cards page.
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->candidatesParams());
        const RecordedRequest sent = rig->backend.requestsTo(kPath).last();
        // Compared decoded, so it does not matter whether the slash in the zone travels
        // percent-encoded.
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded), query);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok-confirmation"));
        QVERIFY(view->state().reply());
        // The fixture fills the limit of 500, and no row may be lost between reply and state.
        QCOMPARE(view->state().rows().size(), size_t(500));
        QCOMPARE(shownBodyKey(view), QStringLiteral("cards"));
    }

    // A 204 is a failure too; without a reply the error block shows, Retry loads not silently.
    void firstFailureAndRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("204") << 204;
    }
    void firstFailureAndRetry()
    {
        QFETCH(int, status);
        rig->signIn();
        // A 204 carries no body and so no message to show, yet the error text checked below must
        // not be empty.
        rig->serve(status == 204 ? QByteArray() : QByteArray("{\"message\":\"Backend down\"}"), 0, status);
        std::vector<bool> reports;
        widget_kit::HostedWidgetParams p = rig->params();
        // Set before the view is built, so the reports of the first load are caught too. The order
        // of true and false is recorded, not just a count.
        p.onLoadingChanged = [&reports](bool loading) { reports.push_back(loading); };
        analytics::MarketConfirmationWidget *view = rig->showLoaded(p);
        QVERIFY(view->state().errorText());
        QCOMPARE(shownBodyKey(view), QString::fromLatin1(analytics::kConfirmationErrorKey));
        QVERIFY(!require<QLabel>(view, QString::fromLatin1(analytics::kConfirmationErrorTextKey))->text().isEmpty());
        QCOMPARE(reports, (std::vector<bool>{true, false}));
        // The good reply must be in place before the click, which starts a request at once.
        rig->serve(replyOf(R"([{"symbol":"BTCUSDT"}])"));
        require<QPushButton>(view, QString::fromLatin1(analytics::kConfirmationRetryKey))->click();
        // Loading is up as soon as the click returns. A silent load would raise refreshing instead
        // and leave this flag and the reports untouched.
        QVERIFY(view->state().loading());
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), 10000);
        QCOMPARE(reports, (std::vector<bool>{true, false, true, false}));
        // A successful load clears the error the first one left.
        QVERIFY(!view->state().errorText());
        QCOMPARE(view->state().rows().size(), size_t(1));
    }

    // A silent refresh that fails keeps the rows and shows nothing.
    void silentFailureKeepsRows()
    {
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"BTCUSDT"},{"symbol":"ETHUSDT"}])"));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->candidatesParams());
        rig->serve("{\"message\":\"Backend down\"}", 0, 502);
        // True asks for a silent load: refreshing goes up while loading stays down, which the next
        // two checks tell apart.
        view->state().loadMarketConfirmation(true);
        QVERIFY(view->state().refreshing());
        QVERIFY(!view->state().loading());
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().refreshing(), 10000);
        // The state does record the failure; what stays unchanged is the body, since the earlier
        // reply with its two rows is still held.
        QVERIFY(view->state().errorText());
        QCOMPARE(view->state().rows().size(), size_t(2));
        QCOMPARE(shownBodyKey(view), QStringLiteral("cards"));
    }

    // The first of two loads answers last: its reply is dropped; the busy flag ends with the second.
    void firstOfTwoAnswersLast()
    {
        rig->signIn();
        rig->serve(replyOf(R"([{"symbol":"OLD1"},{"symbol":"OLD2"}])"), 900);
        int falseReports = 0;
        widget_kit::HostedWidgetParams p = rig->params();
        p.onLoadingChanged = [&falseReports](bool loading) { falseReports += loading ? 0 : 1; };
        // Uses show, not showLoaded, which would wait until the slow first load had ended and
        // leave nothing to overlap.
        analytics::MarketConfirmationWidget *view = rig->show(p);
        // The first request has to reach the backend before the next serve replaces the reply for
        // this path; otherwise it could be given NEW as well, and no stale reply would arise.
        QVERIFY(rig->backend.waitForRequest(kPath, 1));
        rig->serve(replyOf(R"([{"symbol":"NEW"}])"));
        view->state().loadMarketConfirmation(false);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), 10000);
        QCOMPARE(symbolsOf(view->state().rows()), QStringList{"NEW"});
        // Told false for every non-silent load, the stale one included.
        QTRY_COMPARE_WITH_TIMEOUT(falseReports, 2, 10000);
        // Asked again once both loads have reported their end: the late OLD1 and OLD2 must neither
        // replace the row nor raise the busy flag again.
        QCOMPARE(symbolsOf(view->state().rows()), QStringList{"NEW"});
        QVERIFY(!view->state().loading());
    }

    // No token: nothing sent, no error, the empty text.
    void noToken()
    {
        // No signIn here, so the session has no token. An empty list would lead to the same empty
        // text, which is why the request count of 0 is the check that matters.
        rig->serve(replyOf("[]"));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->candidatesParams());
        QCOMPARE(rig->backend.countOf(kPath), 0);
        QVERIFY(!view->state().errorText());
        QCOMPARE(shownBodyKey(view), QString::fromLatin1(analytics::kConfirmationEmptyKey));
    }

    // The reply's last update after "Last refreshed" in the user's zone (New York here), whatever
    // form the backend wrote it in.
    void lastRefreshedInUserZone_data()
    {
        QTest::addColumn<QString>("updated");
        // Both rows name one instant: 17:30 at +08:00 is 09:30 UTC, and New York is five hours
        // behind UTC in December, hence 04:30 for both.
        QTest::newRow("Z") << "2026-12-18T09:30:00Z";
        QTest::newRow("an offset") << "2026-12-18T17:30:00+08:00";
    }
    void lastRefreshedInUserZone()
    {
        QFETCH(QString, updated);
        rig->signIn(QStringLiteral("tok-confirmation"), QStringLiteral("America/New_York"));
        // Written out by hand because replyOf has a fixed last_updated without a zone. The list is
        // empty: the time is shown even when there are no rows.
        rig->serve("{\"last_updated\":\"" + updated.toUtf8() + "\",\"data\":[]}");
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->params());
        auto *status = view->findChild<settings::WidgetStatusHeader *>();
        QVERIFY(status);
        QCOMPARE(status->timeLabel()->text(), QStringLiteral("Last refreshed: 2026-12-18 04:30:00"));
    }
};

QV_TEST_CLASS(ConfirmationLoadTest)
#include "confirmation_load_test.moc"
