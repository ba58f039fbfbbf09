// The cells of a book row and of a trade row, the exit reason vocabulary and the details card's
// trades text; the link and the details dialog against the shown view.
#include "signals/shadow_books_rig.h"
#include "support/test_registry.h"

#include "core/json_coercion.h"

#include "signal_vocabulary/shadow_book_labels.h"
#include "signals/shadow_books/shadow_book_dialogs.h"
#include "signals/shadow_books/shadow_book_rows.h"

#include <QLabel>
#include <QToolButton>

using namespace testsupport;
using namespace shadowtest;

// Feeds small JSON records through the readers and checks the rows, cells, sort values and labels
// that come out. The usual path is the same throughout: shadowJson() decodes the text, a read
// function makes a typed row, and a build or label function turns that row into display text for
// one catalogue. Most checks therefore need no window; only the time zone test and the dialog test
// make a rig. Cells are checked by their column index, so moving a column means changing the
// numbers here as well.
class ShadowBookRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShadowViewRig> rig;

private Q_SLOTS:
    // Runs after the tests that made no rig too, where resetting an empty pointer does nothing.
    void cleanup() { rig.reset(); }

    // Both badges with "Live" first; an absent `active` is not running; absent profiles read "—".
    void bookRowCells_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("notRunning");
        QTest::addColumn<QString>("profiles");
        QTest::addColumn<QString>("trades");
        QTest::addColumn<QString>("netR");
        QTest::addColumn<int>("netTone");
        // The control flag is what sets the live badge. The trade count arrives as text here and
        // is still shown as 12.
        QTest::newRow("control, stopped") << QByteArray(R"({"book_key":"control","is_control":true,"active":false,
            "confirm_profile":"a","trend_profile":"b","trades":"12","net_r":1.5})") << true << true << "a / b" << "12"
                                          << "+1.50R" << int(sig::RTone::Rising);
        // A missing trade count shows as 0, and a missing profile gives a dash in its own half of
        // the pair only.
        QTest::newRow("active absent") << QByteArray(R"({"book_key":"k","trend_profile":"t","net_r":-0.25})") << false << true
                                       << "— / t" << "0" << "-0.25R" << int(sig::RTone::Falling);
        // A net result of 0 is a figure without sign or tone. The row after this one has no net_r
        // at all and shows a dash.
        QTest::newRow("running, no profiles") << QByteArray(R"({"book_key":"k","active":true,"net_r":0})") << false << false
                                              << "— / —" << "0" << "0.00R" << int(sig::RTone::Plain);
        // Only a JSON true counts as running, so the text "true" leaves the badge on.
        QTest::newRow("active not a flag") << QByteArray(R"({"book_key":"k","active":"true"})") << false << true << "— / —"
                                           << "0" << "—" << int(sig::RTone::Plain);
    }
    void bookRowCells()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, live);
        QFETCH(bool, notRunning);
        QFETCH(QString, profiles);
        QFETCH(QString, trades);
        QFETCH(QString, netR);
        QFETCH(int, netTone);
        const sig::ShadowBookCells row = sig::buildShadowBookCells(sig::readShadowBookRow(shadowJson(record)), shadowEnglish());
        QCOMPARE(row.live, live);
        QCOMPARE(row.notRunning, notRunning);
        // Column 0 is the label, 1 the profiles, 2 the trades and 8 the net result.
        QCOMPARE(row.cells[1].text, profiles);
        QCOMPARE(row.cells[2].text, trades);
        QCOMPARE(row.cells[8].text, netR);
        QCOMPARE(int(row.cells[8].tone), netTone);
        QCOMPARE(row.cells[0].text, row.label);
    }

    // The open count is written even when the record has none, as 0, and may be a number or a
    // text. The language changes only the word inside the brackets.
    void tradesOpenText()
    {
        QCOMPARE(sig::shadowTradesOpenText(sig::readShadowBookRow(shadowJson(R"({"trades":12})")), shadowEnglish()), QStringLiteral("12 (0 open)"));
        QCOMPARE(sig::shadowTradesOpenText(sig::readShadowBookRow(shadowJson(R"({"trades":12,"open":"2"})")), shadowEnglish()), QStringLiteral("12 (2 open)"));
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
        QCOMPARE(sig::shadowTradesOpenText(sig::readShadowBookRow(shadowJson(R"({"trades":3,"open":1})")), *zh), QStringLiteral("3 (1 持仓)"));
    }

    // Cells 8 to 13 (status, exit price, exit time, reason, result and its tone) and the direction.
    void tradeRowCells_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("cells");  // direction, status, exit price, exit time, reason, result
        QTest::addColumn<int>("directionTone");
        QTest::addColumn<int>("resultTone");
        // The open rows get the same full set of exit fields as the row without a status, so their
        // dashes can come only from the status.
        const QByteArray exitFields = R"("exit_price":101,"exit_time":"t2","exit_reason":"TP","r_multiple":2)";
        QTest::newRow("open with exit fields") << (R"({"status":"open","direction":"LONG",)" + exitFields + "}")
                                               << QStringList{"Long", "Open", "—", "—", "—", "—"} << int(sig::RTone::Rising)
                                               << int(sig::RTone::Plain);
        // The status is compared without regard to case, as this row and the next show with two
        // other spellings.
        QTest::newRow("OPEN") << (R"({"status":"OPEN","direction":"SHORT",)" + exitFields + "}")
                              << QStringList{"Short", "Open", "—", "—", "—", "—"} << int(sig::RTone::Falling)
                              << int(sig::RTone::Plain);
        QTest::newRow("Open") << (R"({"status":"Open",)" + exitFields + "}")
                              << QStringList{"—", "Open", "—", "—", "—", "—"} << int(sig::RTone::Plain) << int(sig::RTone::Plain);
        // No status counts as closed, so the exit fields appear, and "t2", which is no time, is
        // shown as written. The direction's label ignores case but its tone does not: "long" reads
        // Long with a plain tone, while LONG is rising.
        QTest::newRow("no status") << (R"({"direction":"long",)" + exitFields + "}")
                                   << QStringList{"Long", "Closed", "101.00", "t2", "Take profit", "+2.00R"}
                                   << int(sig::RTone::Plain) << int(sig::RTone::Rising);
        // An r of 0 is a result and reads 0.00R; the next row has no r and gets a dash. The padded
        // reason is trimmed before it is looked up.
        QTest::newRow("r 0") << QByteArray(R"({"status":"closed","r_multiple":0,"exit_reason":" tp_hit "})")
                             << QStringList{"—", "Closed", "—", "—", "Take profit", "0.00R"} << int(sig::RTone::Plain)
                             << int(sig::RTone::Plain);
        // Words outside the vocabulary are shown, not dropped: SIDEWAYS and TRAILING here, and
        // "manual" in upper case in the next row.
        QTest::newRow("r absent") << QByteArray(R"({"status":"closed","exit_reason":"TRAILING","direction":"SIDEWAYS"})")
                                  << QStringList{"SIDEWAYS", "Closed", "—", "—", "TRAILING", "—"} << int(sig::RTone::Plain)
                                  << int(sig::RTone::Plain);
        QTest::newRow("negative") << QByteArray(R"({"status":"closed","r_multiple":-1,"exit_reason":"manual"})")
                                  << QStringList{"—", "Closed", "—", "—", "MANUAL", "-1.00R"} << int(sig::RTone::Plain)
                                  << int(sig::RTone::Falling);
    }
    void tradeRowCells()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, cells);
        QFETCH(int, directionTone);
        QFETCH(int, resultTone);
        const sig::ShadowTradeCells row = sig::buildShadowTradeCells(sig::readShadowTradeRow(shadowJson(record)), shadowEnglish(), QStringLiteral("UTC"));
        // Picks column 2 for the direction and 8 to 12 for the status up to the result. The order
        // must stay that of the table's list, because the two lists are compared position by
        // position.
        const QStringList got{row.cells[2].text, row.cells[8].text, row.cells[9].text,
                              row.cells[10].text, row.cells[11].text, row.cells[12].text};
        QCOMPARE(got, cells);
        QCOMPARE(int(row.cells[2].tone), directionTone);
        QCOMPARE(int(row.cells[12].tone), resultTone);
    }

    // Entry and exit times in the user's zone, whatever form the backend wrote them in.
    void tradeTimesInUserZone()
    {
        rig = std::make_unique<ShadowViewRig>();  // zone names are checked through the platform's zone list
        // Both texts name the same instant: 22:05 at +08:00 is 14:05 UTC. New York is five hours
        // behind UTC in December, so both cells read 09:05.
        const sig::ShadowTradeCells row = sig::buildShadowTradeCells(sig::readShadowTradeRow(shadowJson(R"({"status":"closed","entry_time":"2026-12-19T14:05:00Z","exit_time":"2026-12-19T22:05:00+08:00"})")),
            shadowEnglish(), QStringLiteral("America/New_York"));
        QCOMPARE(row.cells[4].text, QStringLiteral("2026-12-19 09:05"));
        QCOMPARE(row.cells[10].text, QStringLiteral("2026-12-19 09:05"));
        // A time that cannot be read is shown as it came, while the exit time of an open trade is
        // a dash.
        const sig::ShadowTradeCells open = sig::buildShadowTradeCells(sig::readShadowTradeRow(shadowJson(R"({"status":"open","entry_time":"soon"})")),
                                                                  shadowEnglish(), QStringLiteral("America/New_York"));
        QCOMPARE(open.cells[4].text, QStringLiteral("soon"));
        QCOMPARE(open.cells[10].text, QStringLiteral("—"));
    }

    // A trade without symbol or timeframe: "—" in both cells; the chart button needs the symbol only.
    void symbolAndTimeframe()
    {
        // The dash belongs to the cells only. The row's own symbol stays empty and its timeframe
        // unset, so code that needs the real value is not handed a dash.
        const sig::ShadowTradeCells none = sig::buildShadowTradeCells(sig::readShadowTradeRow(shadowJson(R"({"id":1})")), shadowEnglish(), QString());
        QCOMPARE(none.cells[0].text, QStringLiteral("—"));
        QCOMPARE(none.cells[1].text, QStringLiteral("—"));
        QVERIFY(none.symbol.isEmpty());
        const sig::ShadowTradeCells noFrame = sig::buildShadowTradeCells(sig::readShadowTradeRow(shadowJson(R"({"id":2,"symbol":"BTCUSDT"})")), shadowEnglish(), QString());
        QCOMPARE(noFrame.symbol, QStringLiteral("BTCUSDT"));
        QVERIFY(!noFrame.timeframe.has_value());
        // The number of decimals is not fixed: 27123.5 and the text "100" get two, but 1 gets
        // none. A price may arrive as text.
        const sig::ShadowTradeCells prices = sig::buildShadowTradeCells(sig::readShadowTradeRow(shadowJson(R"({"entry_price":27123.5,"sl":"100","tp":1,"book_key":"x","book_label":"Named"})")), shadowEnglish(), QString());
        QCOMPARE(prices.cells[5].text, QStringLiteral("27,123.50"));
        QCOMPARE(prices.cells[6].text, QStringLiteral("100.00"));
        QCOMPARE(prices.cells[7].text, QStringLiteral("1"));
        // A label sent with the record wins over one built from the book key, and the tooltip
        // repeats it.
        QCOMPARE(prices.cells[3].text, QStringLiteral("Named"));
        QCOMPARE(prices.cells[3].tooltip, QStringLiteral("Named"));
    }

    // Padding and case are ignored, but the whole word must then match. So "trail" is known, while
    // TRAILING and "TP:partial" are not and come back in upper case.
    void exitReasons_data()
    {
        // The column holds encoded JSON with its quotes, so the last row can carry a real null and
        // not a text.
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("label");
        QTest::newRow("tp_hit padded") << QByteArray("\" tp_hit \"") << "Take profit";
        QTest::newRow("TP") << QByteArray("\"TP\"") << "Take profit";
        QTest::newRow("sl_hit") << QByteArray("\"sl_hit\"") << "Stop loss";
        QTest::newRow("TRAIL") << QByteArray("\"trail\"") << "Trailing SL hit";
        QTest::newRow("TRAILING is not TRAIL") << QByteArray("\"TRAILING\"") << "TRAILING";
        QTest::newRow("TP with a tail") << QByteArray("\"TP:partial\"") << "TP:PARTIAL";
        QTest::newRow("flip") << QByteArray("\"flip\"") << "Structure flip";
        QTest::newRow("empty") << QByteArray("\"  \"") << "—";
        QTest::newRow("null") << QByteArray("null") << "—";
    }
    void exitReasons()
    {
        QFETCH(QByteArray, reason);
        QFETCH(QString, label);
        // The value needs a name because textOf() is given its address.
        const json::Value v = json::decode(reason);
        QCOMPARE(sig::shadowExitReasonLabel(json::textOf(&v), shadowEnglish()), label);
    }

    // The details dialog shows the record as it was when opened; its link closes it and then
    // switches to the book's trades without a request when the book is already selected.
    // The books reply is read once: objects only in each row list, the window choices loose, the
    // default choices only when the list is missing or not a list, and a null time as none.
    void readsBooksReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("books");
        QTest::addColumn<int>("trades");
        QTest::addColumn<QList<qint64>>("windows");
        QTest::addColumn<QString>("updated"); // "-": none
        QTest::newRow("empty") << QByteArray("{}") << 0 << 0 << QList<qint64>{7, 14, 30} << QStringLiteral("-");
        QTest::newRow("nulls") << QByteArray(R"({"books":null,"recent_trades":null,"window_choices":null,"last_updated":null})")
                               << 0 << 0 << QList<qint64>{7, 14, 30} << QStringLiteral("-");
        // A list of the wrong type reads as empty, or as the default choices for the windows, but
        // a number given as the update time is kept as text.
        QTest::newRow("wrong types") << QByteArray(R"({"books":{"a":1},"recent_trades":"x","window_choices":"7","last_updated":5})")
                                     << 0 << 0 << QList<qint64>{7, 14, 30} << QStringLiteral("5");
        // Four entries leave two books, in their order; the check of the second key in
        // readsBooksReply() relies on that.
        QTest::newRow("non-objects dropped")
            << QByteArray(R"({"books":[{"book_key":"a"},1,null,{"book_key":"b"}],"recent_trades":["x",{"id":1}],"last_updated":"2025-03-04 13:06"})")
            << 2 << 1 << QList<qint64>{7, 14, 30} << QStringLiteral("2025-03-04 13:06");
        // An entry that cannot be read keeps its place as 0: 3, "21", null, "x" and 2.0 give 3,
        // 21, 0, 0 and 2.
        QTest::newRow("loose windows") << QByteArray(R"({"window_choices":[3,"21",null,"x",2.0]})") << 0 << 0
                                       << QList<qint64>{3, 21, 0, 0, 2} << QStringLiteral("-");
        QTest::newRow("empty windows") << QByteArray(R"({"window_choices":[]})") << 0 << 0 << QList<qint64>{}
                                       << QStringLiteral("-");
    }

    void readsBooksReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, books);
        QFETCH(int, trades);
        QFETCH(QList<qint64>, windows);
        QFETCH(QString, updated);
        const sig::ShadowBooksReply read = sig::readShadowBooksReply(shadowJson(reply));
        QCOMPARE(int(read.books.size()), books);
        QCOMPARE(int(read.trades.size()), trades);
        // Copied into the column's type, because QCOMPARE needs the same type on both sides.
        QCOMPARE(QList<qint64>(read.windowChoices.begin(), read.windowChoices.end()), windows);
        QCOMPARE(read.lastUpdated.value_or(QStringLiteral("-")), updated);
        // Only a reply with two books has an index 1. Finding "b" there shows that the dropped
        // entries left no gap.
        if (books == 2)
            QCOMPARE(read.books[1].bookKey, QStringLiteral("b"));
    }

    // Each row is read once: texts at their keys with null as nothing, flags exactly true, a
    // trade's status in lower case, and the sort values (numbers read loosely, an open trade's
    // result and a timeframe that is no length as none).
    void readsRows_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("trades");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("mode");  // books: the scanner mode; trades: the status
        QTest::addColumn<bool>("flag");     // books: active; trades: open
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("sort");  // "none", "n:<number>" or "t:<text>"
        QTest::addColumn<QString>("search");
        // The search text takes the values in record order, in lower case, each with a space
        // before it. A, 7, 1.5 and true give " a 7 1.5 true". A scanner mode that is missing reads
        // as "agree".
        QTest::newRow("book loose") << QByteArray(R"({"book_key":"A","id":7,"net_r":"1.5","active":true})") << false
                                    << "A" << "7" << "agree" << true << 8 << "n:1.5" << " a 7 1.5 true";
        // Each null still adds its space to the search text: three nulls, then "true", then one
        // more null give four spaces, the word and a last space. The text "true" can be searched
        // for but does not set the flag.
        QTest::newRow("book nulls") << QByteArray(R"({"book_key":null,"id":null,"scanner_mode":null,"active":"true","net_r":null})")
                                    << false << "" << "" << "agree" << false << 8 << "none" << "    true ";
        // A count that is no number sorts as 0, not as none, unlike the null net result of the row
        // before.
        QTest::newRow("book text count") << QByteArray(R"({"scanner_mode":"not_opposed","trades":"x"})") << false << "" << ""
                                         << "not_opposed" << false << 2 << "n:0" << " not_opposed x";
        // In the sort text a missing profile is left empty, where the cell shows a dash.
        QTest::newRow("book profiles") << QByteArray(R"({"confirm_profile":"c","trend_profile":null})") << false << "" << ""
                                       << "agree" << false << 1 << "t:c / " << " c ";
        // The result has no sort value while the trade is open, yet the 2 stays in the search
        // text.
        QTest::newRow("trade open") << QByteArray(R"({"status":"OPEN","r_multiple":2})") << true << "" << "" << "open" << true
                                    << 12 << "none" << " open 2";
        QTest::newRow("trade closed") << QByteArray(R"({"status":"Closed","r_multiple":"2"})") << true << "" << "" << "closed"
                                      << false << 12 << "n:2" << " closed 2";
        // A numeric key or id becomes text, 5 and 1.5 here. With no symbol in the record, column 0
        // has nothing to sort by.
        QTest::newRow("trade numeric key") << QByteArray(R"({"book_key":5,"id":1.5,"status":null})") << true << "5" << "1.5" << ""
                                           << false << 0 << "none" << " 5 1.5 ";
        // Timeframes sort by length in minutes, 4 x 60 = 240 here. Sorted as text, 1h would come
        // before 5m.
        QTest::newRow("trade minutes") << QByteArray(R"({"timeframe":"4h"})") << true << "" << "" << "" << false << 1 << "n:240"
                                       << " 4h";
        QTest::newRow("trade no minutes") << QByteArray(R"({"timeframe":"h"})") << true << "" << "" << "" << false << 1 << "none"
                                          << " h";
        // The sort value keeps the type found in the record, so a number in the time column is
        // compared as a number.
        QTest::newRow("trade number in a text column") << QByteArray(R"({"entry_time":20250301})") << true << "" << "" << ""
                                                       << false << 4 << "n:20250301" << " 20250301";
    }
    void readsRows()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, trades);
        QFETCH(QString, key);
        QFETCH(QString, id);
        QFETCH(QString, mode);
        QFETCH(bool, flag);
        QFETCH(int, column);
        QFETCH(QString, sort);
        QFETCH(QString, search);
        // Turns the variant into one text, so a single table column can hold a number, a text or
        // nothing, with a prefix to keep them apart. The precision of 12 matters: with the default
        // of 6 digits, 20250301 would come out in exponent form and miss its expected text.
        const auto shown = [](const sig::ShadowSortValue &v) {
            if (const double *d = std::get_if<double>(&v))
                return QStringLiteral("n:") + QString::number(*d, 'g', 12);
            if (const QString *t = std::get_if<QString>(&v))
                return QStringLiteral("t:") + *t;
            return QStringLiteral("none");
        };
        const json::Object object = shadowJson(record);
        // The two row types share the key, id, search and tie fields. Only the meaning of the mode
        // and flag columns changes: status and open for a trade, scanner mode and active for a
        // book.
        if (trades) {
            const sig::ShadowTradeRow row = sig::readShadowTradeRow(object);
            QCOMPARE(row.bookKey, key);
            QCOMPARE(row.id, id);
            QCOMPARE(row.status, mode);
            QCOMPARE(row.open, flag);
            QCOMPARE(shown(sig::shadowSortValue(row, column, shadowEnglish())), sort);
            QCOMPARE(row.searchValues, search);
            // The space is there even when key and id are both empty, so such a row has a single
            // space as its tie text.
            QCOMPARE(row.tieText, key + QLatin1Char(' ') + id);
        } else {
            const sig::ShadowBookRow row = sig::readShadowBookRow(object);
            QCOMPARE(row.bookKey, key);
            QCOMPARE(row.id, id);
            QCOMPARE(row.scannerMode, mode);
            QCOMPARE(row.active, flag);
            QCOMPARE(shown(sig::shadowSortValue(row, column, shadowEnglish())), sort);
            QCOMPARE(row.searchValues, search);
            QCOMPARE(row.tieText, key + QLatin1Char(' ') + id);
        }
    }

    // A book's figures and sections are read once: a null figure as none, a text figure loosely,
    // a section only when it is an object.
    void readsBookSections_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("netR"); // "none" or the number
        QTest::addColumn<qint64>("wins");
        QTest::addColumn<QString>("sections"); // g, f and v for the sections held
        QTest::newRow("nulls") << QByteArray(R"({"net_r":null,"wins":null,"guard_split":null,"funnel":null,"versus_control":null})")
                               << "none" << qint64(0) << "";
        // An empty object still counts as a section held. Of the two blockers only the object is
        // kept, which the check of the funnel's size relies on.
        QTest::newRow("texts") << QByteArray(R"({"net_r":"-1.25","wins":"3","guard_split":{},"funnel":{"blockers":[1,{"code":null}]}})")
                               << "-1.25" << qint64(3) << "gf";
        // A figure that is present but unreadable becomes 0; only null gives none. The 2.7 is cut
        // to 2, and an array or a text is not accepted as a section.
        QTest::newRow("wrong types") << QByteArray(R"({"net_r":"x","wins":2.7,"guard_split":[],"funnel":"x","versus_control":{"pairs":"2"}})")
                                     << "0" << qint64(2) << "v";
    }
    void readsBookSections()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, netR);
        QFETCH(qint64, wins);
        QFETCH(QString, sections);
        const sig::ShadowBookRow row = sig::readShadowBookRow(shadowJson(record));
        QCOMPARE(row.netR ? QString::number(*row.netR) : QStringLiteral("none"), netR);
        QCOMPARE(row.wins, wins);
        // Letters are added in the order g, f, v, so the table has to write them in that order.
        QString held;
        if (row.guardSplit)
            held += QLatin1Char('g');
        if (row.funnel)
            held += QLatin1Char('f');
        if (row.versusControl)
            held += QLatin1Char('v');
        QCOMPARE(held, sections);
        if (row.funnel)
            QCOMPARE(int(row.funnel->blockers.size()), 1);
        if (row.versusControl)
            QCOMPARE(row.versusControl->pairs, qint64(2));
    }

    // A row's label follows the language it is asked in.
    void labelFollowsLanguage()
    {
        // The record has a key but no label, so the label must be built from the key's parts and
        // can differ by language.
        const json::Object record = shadowJson(R"({"book_key":"balanced_intraday:cross:relaxed:short"})");
        const sig::ShadowTradeRow row = sig::readShadowTradeRow(record);
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh");
        const QString english = sig::shadowRowLabel(row, shadowEnglish());
        const QString chinese = sig::shadowRowLabel(row, *zh);
        QVERIFY(english != chinese);
        QCOMPARE(chinese, sig::bookKeyRuleLabel(sig::readShadowBookKey(record), *zh));
        // Asked again after the Chinese one: a row that kept its last label would fail here.
        QCOMPARE(sig::shadowRowLabel(row, shadowEnglish()), english);
    }

    // One view goes through the whole sequence, and requests are counted from the value taken once
    // the dialog is open: the refresh adds one, selecting the book adds another, and the dialog's
    // link adds none.
    void detailsDialog()
    {
        rig = std::make_unique<ShadowViewRig>();
        rig->signIn(false, true);
        rig->serve(standardReply());
        sig::MacdShadowBooksView *v = rig->show();
        click(require<QToolButton>(v, QStringLiteral("macd-shadow-details-control")));
        QTRY_VERIFY(rig->modal() != nullptr);
        QWidget *dialog = rig->modal();
        QVERIFY(require<QWidget>(dialog, QStringLiteral("macd-shadow-book-control")));
        QVERIFY(require<QLabel>(dialog, QStringLiteral("macd-shadow-guard-split-control")));
        // Reads the labels anew at each call, so the second check sees the dialog as it is after
        // the refresh and not a copy from before.
        const auto texts = [dialog] {
            QStringList out;
            for (QLabel *l : dialog->findChildren<QLabel *>())
                out << l->text();
            return out;
        };
        QVERIFY(texts().contains(QStringLiteral("12 (2 open)")));
        // A refresh with new figures leaves the open dialog as it was.
        json::Object changed = shadowJson(standardReply());
        // Only this count differs from the first reply, so an unchanged text in the dialog cannot
        // be explained by an unchanged record elsewhere.
        changed["books"].as_array()[0].as_object()["trades"] = 40;
        rig->serve(json::encode(changed));
        const int before = rig->backend.countOf(kShadowBooksPath);
        widget_kit::HostedWidgetParams p;
        // The new tick is what makes the view load again, as the request count confirms.
        p.refreshTick = 1;
        v->setHostParams(p);
        QTRY_COMPARE(rig->backend.countOf(kShadowBooksPath), before + 1);
        // The reply must have been taken in before the dialog is read again; otherwise the old
        // text would prove nothing.
        QTRY_VERIFY(!v->state().loading());
        QVERIFY(texts().contains(QStringLiteral("12 (2 open)")));
        pump(50);

        // Select the book first, then the dialog's link: no further request.
        v->selectShadowBook(QStringLiteral("control"));
        QTRY_COMPARE(rig->backend.countOf(kShadowBooksPath), before + 2);
        QTRY_VERIFY(!v->state().loading());
        // Set to false first, so that the true seen after the click comes from the link and not
        // from selecting the book.
        v->state().changeView([](sig::ShadowBooksViewState &s) { s.showTrades = false; });
        // The click closes the dialog, so neither the dialog pointer nor texts(), which captures
        // it, may be used after this.
        click(require<QWidget>(dialog, QStringLiteral("macd-shadow-book-link-control")));
        QTRY_VERIFY(rig->modal() == nullptr);
        QVERIFY(v->state().view().showTrades);
        // Gives a late request time to show up before the final count.
        pump(100);
        QCOMPARE(rig->backend.countOf(kShadowBooksPath), before + 2);
    }
};

// The .moc include has to follow the class, since Q_OBJECT is used in a .cpp file and the
// generated code needs the full declaration.
QV_TEST_CLASS(ShadowBookRowsTest)
#include "shadow_book_rows_test.moc"
