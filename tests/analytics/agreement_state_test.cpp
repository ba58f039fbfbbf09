// Source Agreement's load and choices against the loopback backend: the request and its encoding,
// the restored window, sort and legend (a stored window the reply does not offer), the filter
// actions and what they write, a shared symbol swapped during the restore, overlapping loads,
// failures and a session without a token.
#include "agreement_rig.h"

#include "support/test_registry.h"

#include "platform/preferences.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QTest>

using namespace agreementtest;

class SourceAgreementStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AgreementRig> rig;

private Q_SLOTS:
    // QtTest runs init() and cleanup() around each data row, so stored preferences, request counts
    // and busy reports start empty every time.
    void init() { rig = std::make_unique<AgreementRig>(); }
    // Without this, the next init() would build its new rig while the old one was still alive.
    void cleanup() { rig.reset(); }

    void request_data()
    {
        QTest::addColumn<QString>("storedSort");  // empty: nothing stored
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("sendsZone");
        // With nothing stored, the request falls back to a window of 6 hours and the sort
        // "conflicts".
        QTest::newRow("defaults") << "" << "America/New_York" << "6" << "conflicts" << true;
        // Sent unencoded, the & would end the value: the backend would see the sort "a b" and a
        // second item c with the value d.
        QTest::newRow("sort needing encoding") << "a b&c=d" << "Asia/Kuala_Lumpur" << "6" << "a b&c=d" << true;
        // A profile without a zone must leave the item out altogether, not send it empty.
        QTest::newRow("no time zone") << "agreement" << "" << "6" << "agreement" << false;
    }
    void request()
    {
        QFETCH(QString, storedSort);
        QFETCH(QString, zone);
        QFETCH(QString, window);
        QFETCH(QString, sort);
        QFETCH(bool, sendsZone);
        rig->signIn(zone);
        // Stored after signing in, since the key depends on the user, and before the widget is
        // shown, since the restore reads it.
        if (!storedSort.isEmpty())
            rig->doubles.preferences->setString(rig->key(analytics::kAgreementSortPref), storedSort);
        rig->serve(AgreementRig::fixture("mixed.json"));
        rig->showLoaded(rig->params());
        // Restoring the stored choices must lead to one load, not to a default load followed by a
        // second one.
        QCOMPARE(rig->backend.countOf(kAgreementPath), 1);
        const testsupport::RecordedRequest r = rig->backend.requestsTo(kAgreementPath).first();
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-agreement"));
        // Full decoding turns escapes such as %26 back into their characters, so the value
        // compares with the text as it was stored.
        QCOMPARE(r.query.queryItemValue(QStringLiteral("window_hours"), QUrl::FullyDecoded), window);
        QCOMPARE(r.query.queryItemValue(QStringLiteral("sort"), QUrl::FullyDecoded), sort);
        QCOMPARE(r.query.hasQueryItem(QStringLiteral("timezone")), sendsZone);
        if (sendsZone)
            QCOMPARE(r.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), zone);
        // The path is checked as it was sent, because a decoded value can't tell an escaped space
        // from a bare one.
        QVERIFY(!r.rawPath.contains(QLatin1Char(' ')));
    }

    // A stored window the choices lack is still requested and summed up; the control marks the
    // first choice. Empty choice lists fall back to the defaults.
    void storedChoices_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("storedWindow");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("markedSort");
        QTest::addColumn<QString>("summaryEnd");
        // The request and the summary keep 12, while the control marks 1, the first window this
        // reply offers.
        QTest::newRow("12 not offered") << "mixed.json" << 12 << 1 << "conflicts" << "12h";
        QTest::newRow("24 offered") << "mixed.json" << 24 << 24 << "conflicts" << "24h";
        // This reply offers 12, so the control can mark it. Its sort list starts with "symbol" and
        // no sort is stored, so that one is marked in place of "conflicts".
        QTest::newRow("custom choices") << "custom_sources.json" << 12 << 12 << "symbol" << "12h";
        // The empty lists become the defaults 1, 6 and 24. The stored 12 is not among them, so the
        // mark goes to 1 as in the first row.
        QTest::newRow("empty choices") << "no_choices.json" << 12 << 1 << "conflicts" << "12h";
    }
    void storedChoices()
    {
        QFETCH(QString, fixture);
        QFETCH(int, storedWindow);
        QFETCH(int, marked);
        QFETCH(QString, markedSort);
        QFETCH(QString, summaryEnd);
        rig->signIn();
        rig->doubles.preferences->setInt(rig->key(analytics::kAgreementWindowPref), storedWindow);
        // The legend is on when nothing is stored, so storing false is what makes the last check
        // prove that the value was restored.
        rig->doubles.preferences->setBool(rig->key(analytics::kAgreementLegendPref), false);
        rig->serve(AgreementRig::fixture(qPrintable(fixture)));
        analytics::SourceAgreementWidget *view = rig->showLoaded(rig->params());
        // The first request goes out before any choices are known, so it can only carry the stored
        // window, offered or not.
        QCOMPARE(rig->backend.requestsTo(kAgreementPath).first().query.queryItemValue(QStringLiteral("window_hours")),
                 QString::number(storedWindow));
        QCOMPARE(view->state().selectedWindow(), marked);
        QCOMPARE(view->state().selectedSort(), markedSort);
        QCOMPARE(view->windowControl()->selected().toInt(), marked);
        QVERIFY2(view->filterBar()->summary().endsWith(summaryEnd), qPrintable(view->filterBar()->summary()));
        QCOMPARE(view->state().showLegend(), false);
    }

    // Picking a symbol filters the loaded rows and writes nothing; the sort, the window and the
    // legend write the three keys with their types, and the first two reload.
    void filterActions()
    {
        rig->signIn();
        rig->serve(AgreementRig::fixture("mixed.json"));
        widget_kit::SharedSymbolSelection shared;
        widget_kit::HostedWidgetParams p = rig->params();
        p.sharedSymbol = &shared;
        analytics::SourceAgreementWidget *view = rig->showLoaded(p);
        platform::PreferenceStore &prefs = *rig->doubles.preferences;
        // The choices are in pair form, BTCUSDT becoming BTC/USDT. The symbol with angle brackets
        // is upper-cased but stays plain text.
        QCOMPARE(view->state().symbols(), (QStringList{"<B>BTC</B>", "BTC/USDT", "ETH/USDT", "SOL/USDT"}));

        view->state().selectSymbol(QStringLiteral("ETH/USDT"));
        QCOMPARE(view->state().shownRows().size(), size_t(1));
        QCOMPARE(shared.symbol().value_or(QString()), QStringLiteral("ETH/USDT"));
        // No row has this symbol, so the list is empty, yet the symbol joins the options so that
        // the control can still show what is selected.
        view->state().selectSymbol(QStringLiteral("DOGE/USDT"));
        QVERIFY(view->state().shownRows().empty());
        QVERIFY(view->state().symbolOptions().contains(QStringLiteral("DOGE/USDT")));
        // ALL lifts the filter and brings back the four rows. The shared selection holds the word
        // itself, not an empty value.
        view->state().selectSymbol(QStringLiteral("ALL"));
        QCOMPARE(shared.symbol().value_or(QString()), QStringLiteral("ALL"));
        QCOMPARE(view->state().shownRows().size(), size_t(4));
        // Gives an unwanted reload time to reach the backend; checked at once, the count could
        // still be 1 by luck.
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kAgreementPath), 1);
        QVERIFY(!prefs.value(rig->key(analytics::kAgreementWindowPref)));
        QVERIFY(!prefs.value(rig->key(analytics::kAgreementSymbolPref)));

        // One changed choice writes all three keys: the window still at 6, the new sort, and the
        // legend still on.
        view->state().selectSort(QStringLiteral("agreement"));
        QVERIFY(rig->backend.waitForRequest(kAgreementPath, 2));
        // The stored kind is checked as well as the value, so that the window stays an integer and
        // doesn't turn into text or a double.
        QCOMPARE(prefs.value(rig->key(analytics::kAgreementWindowPref))->kind(), boost::json::kind::int64);
        QCOMPARE(prefs.getString(rig->key(analytics::kAgreementSortPref)), std::optional<QString>("agreement"));
        QCOMPARE(prefs.getBool(rig->key(analytics::kAgreementLegendPref)), std::optional<bool>(true));
        // Picking the current sort again must not load. If it did, the count at the end would be
        // 4, not the 3 made up of the first load, the new sort and the new window.
        view->state().selectSort(QStringLiteral("agreement"));
        view->state().selectWindow(24);
        QVERIFY(rig->backend.waitForRequest(kAgreementPath, 3));
        QCOMPARE(prefs.getInt(rig->key(analytics::kAgreementWindowPref)), std::optional<qint64>(24));
        // Turns the legend from true to false and writes it, without asking the backend again.
        view->state().toggleLegend();
        QCOMPARE(prefs.getBool(rig->key(analytics::kAgreementLegendPref)), std::optional<bool>(false));
        QTRY_VERIFY(!view->state().loading());
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kAgreementPath), 3);
        // Still absent after the other keys were written: the symbol picks went to the shared
        // selection.
        QVERIFY(!prefs.value(rig->key(analytics::kAgreementSymbolPref)));
    }

    // The restore waits for the shared symbol's own; a swap meanwhile stops the first restore and
    // the new selection restores (and loads) once; the stored symbol goes to the new selection.
    void selectionSwappedDuringRestore()
    {
        rig->signIn();
        // Stored before the widget is shown, so the restore has a symbol to hand to whichever
        // selection it ends up with.
        rig->doubles.preferences->setString(rig->key(analytics::kAgreementSymbolPref), QStringLiteral("SOL/USDT"));
        rig->serve(AgreementRig::fixture("mixed.json"));
        GatedSymbol first;
        GatedSymbol second;
        widget_kit::HostedWidgetParams p = rig->params();
        p.sharedSymbol = &first;
        analytics::SourceAgreementWidget *view = rig->show(p);
        // Time for a load that didn't wait for the gate to show itself; none may go out while the
        // shared symbol is still restoring.
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kAgreementPath), 0);
        p.sharedSymbol = &second;
        // Only the shared symbol differs from the parameters given before, so the swap is the one
        // thing that can restart the restore.
        view->setHostParams(p);
        // The abandoned selection finishes after the swap. A continuation left over from the first
        // restore would now send a request or put SOL/USDT into first, and the checks below rule
        // out both.
        first.finishRestore();
        QTest::qWait(50);
        QCOMPARE(rig->backend.countOf(kAgreementPath), 0);
        QVERIFY(!first.symbol());
        // Only the gate of the selection now in use may let the restore go on, and with it the
        // single load.
        second.finishRestore();
        QVERIFY(rig->backend.waitForRequest(kAgreementPath, 1));
        QTRY_VERIFY(!view->state().loading());
        QCOMPARE(second.symbol().value_or(QString()), QStringLiteral("SOL/USDT"));
        QCOMPARE(view->state().symbol(), QStringLiteral("SOL/USDT"));
        // Leaves time for a second load, which would mean that both restores had run to their end.
        QTest::qWait(50);
        QCOMPARE(rig->backend.countOf(kAgreementPath), 1);
    }

    // The newest load's answer is shown, whatever order the answers come in, and only its end
    // clears the busy flag; its failure is kept beside the earlier reply.
    void overlappingLoads_data()
    {
        QTest::addColumn<int>("newestStatus");
        QTest::newRow("newest answers") << 200;
        QTest::newRow("newest fails") << 500;
    }
    void overlappingLoads()
    {
        QFETCH(int, newestStatus);
        rig->signIn();
        // The three replies can be told apart: this one has the sources trend_states and
        // funding_bias, mixed.json has four rows and no_choices.json has none.
        rig->serve(AgreementRig::fixture("custom_sources.json"));
        analytics::SourceAgreementWidget *view = rig->showLoaded(rig->params());
        QCOMPARE(view->state().sortChoices().first(), QStringLiteral("symbol"));
        testsupport::FakeResponse slow = testsupport::FakeResponse::json(200, AgreementRig::fixture("mixed.json"));
        // Longer than the fast answer takes, so the older load's reply comes in last.
        slow.delayMs = 600;
        testsupport::FakeResponse fast = testsupport::FakeResponse::json(newestStatus, newestStatus == 200
                                                                                           ? AgreementRig::fixture("no_choices.json")
                                                                                           : QByteArray("{\"detail\":\"down\"}"));
        // Answers are given out by the order of arrival: the slow one to the second request, the
        // fast one to the third.
        rig->backend.onSequence("GET", kAgreementPath, {slow, fast});
        view->state().load();
        // The second request has to arrive before the third is started, or the slow answer could
        // go to the newer load.
        QVERIFY(rig->backend.waitForRequest(kAgreementPath, 2));
        // Picks a window other than the current one, so that the pick is a real change. With the
        // default of 6 it picks 4.
        view->state().selectWindow(4 == view->state().windowHours() ? 6 : 4);
        QVERIFY(rig->backend.waitForRequest(kAgreementPath, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), 10000);
        // Longer than the 600 ms delay, so the overtaken answer has come in by now and would show
        // below if it had been applied.
        QTest::qWait(900);
        QVERIFY(!view->state().loading());
        const QStringList sources = analytics::sourceKeysOf(view->state().reply());
        if (newestStatus == 200) {
            // No rows means the reply on show is no_choices.json; the late mixed.json would have
            // brought four.
            QVERIFY(view->state().allRows().empty());
            QVERIFY(!view->state().errorText());
        } else {
            // The sources are still those of the first load. The overtaken load succeeded, but its
            // reply is not used even though the newest one failed.
            QCOMPARE(sources, (QStringList{"trend_states", "funding_bias"}));
            QVERIFY(view->state().errorText());
        }
        // Each busy report needs its matching end, whether the overlap is reported as one busy
        // spell or as two.
        QCOMPARE(rig->loadingReports.count(true), rig->loadingReports.count(false));
        QCOMPARE(rig->loadingReports.last(), false);
    }

    // The reader: what each member gives when absent, null or of another kind.
    void readsReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("read");
        const auto row = [](const char *name, const char *reply, const char *read) {
            QTest::newRow(name) << QByteArray(reply) << QString::fromUtf8(read);
        };
        // With no members at all, the lists take their defaults, the counts are 0 and there is no
        // update time.
        row("empty", "{}",
            "sources=trend_states,scanner_signals,macd_states,reversal_states windows=1,6,24 sorts=conflicts,agreement,symbol "
            "rows= counts=0,0,0 updated=none");
        // Entries are converted, not dropped: 7 becomes text, null becomes an empty text (hence
        // the comma at the end of the sources), "12" is read as 12, 4.9 is cut to 4 and "x" gives
        // 0.
        row("lists of mixed entries", R"({"sources":["a",7,null],"window_choices":["12",4.9,"x"],"sort_choices":[null,"s"]})",
            "sources=a,7, windows=12,4,0 sorts=,s rows= counts=0,0,0 updated=none");
        // An object where a list is expected counts as absent, and an empty list is treated the
        // same way, so all three lists show their defaults.
        row("empty lists and a sources object", R"({"sources":{"a":1},"window_choices":[],"sort_choices":[]})",
            "sources=trend_states,scanner_signals,macd_states,reversal_states windows=1,6,24 sorts=conflicts,agreement,symbol "
            "rows= counts=0,0,0 updated=none");
        // The bare 7 is skipped, leaving two rows. In the first, a null consensus reads NO_DATA,
        // "3" gives 3, 1.9 gives 1 and the vote 5 becomes text. In the second, a null symbol
        // leaves symbol and pair empty, and a list of sources gives no votes.
        row("rows: objects only; consensus, counts and votes",
            R"({"data":[{"symbol":"btcusdt","consensus":null,"agree":"3","disagree":1.9,"sources":{"a":"LONG","b":null,"c":5}},7,
                        {"symbol":null,"consensus":"SPLIT","sources":[1]}],"conflicts":"2","aligned":1,"quiet":null,"last_updated":5})",
            "sources=trend_states,scanner_signals,macd_states,reversal_states windows=1,6,24 sorts=conflicts,agreement,symbol "
            "rows=btcusdt|BTC/USDT|NO_DATA|3|1|a:LONG b:null c:5;||SPLIT|0|0| counts=2,1,0 updated=5");
    }
    void readsReply()
    {
        QFETCH(QByteArray, reply);
        const analytics::SourceAgreementReply r = analytics::readSourceAgreementReply(json::decode(reply).as_object());
        QStringList windows;
        for (int w : r.windowChoices)
            windows << QString::number(w);
        QStringList rows;
        for (const analytics::SourceAgreementRow &row : r.rows) {
            QStringList votes;
            for (const analytics::SourceAgreementVote &v : row.votes)
                votes << v.source + QLatin1Char(':') + v.vote.value_or(QStringLiteral("null"));
            rows << QStringList{row.symbol, row.pair, row.consensus, QString::number(row.agree), QString::number(row.disagree),
                                votes.join(QLatin1Char(' '))}
                        .join(QLatin1Char('|'));
        }
        // The four texts go in with a single arg() call that fills %1 to %4. Each later call takes
        // the lowest marker left, so the order of the calls decides which count lands where.
        const QString read = QStringLiteral("sources=%1 windows=%2 sorts=%3 rows=%4 counts=%5,%6,%7 updated=%8")
                                 .arg(r.sourceKeys.join(QLatin1Char(',')), windows.join(QLatin1Char(',')),
                                      r.sortChoices.join(QLatin1Char(',')), rows.join(QLatin1Char(';')))
                                 .arg(r.conflicts)
                                 .arg(r.aligned)
                                 .arg(r.quiet)
                                 .arg(r.lastUpdated.value_or(QStringLiteral("none")));
        // QTEST compares the local text with the data column of the same name.
        QTEST(read, "read");
    }
    void votesOfARow()
    {
        const analytics::SourceAgreementReply r = analytics::readSourceAgreementReply(
            json::decode(R"({"data":[{"sources":{"a":"LONG","b":null,"c":"LONG","d":"SHORT"}}]})").as_object());
        const QList<analytics::SourceAgreementVote> &votes = r.rows[0].votes;
        QCOMPARE(analytics::voteOf(votes, QStringLiteral("a")), QStringLiteral("LONG"));
        QCOMPARE(analytics::voteOf(votes, QStringLiteral("b")), QString());  // null: no vote text
        // A source missing from the row reads NO_DATA, unlike one that is present with null, which
        // gives an empty text.
        QCOMPARE(analytics::voteOf(votes, QStringLiteral("z")), QStringLiteral("NO_DATA"));
        // Counts the entries a and c; d has another vote.
        QCOMPARE(analytics::countVotes(votes, QStringLiteral("LONG")), 2);
        QCOMPARE(analytics::countVotes(votes, QString()), 0);  // a null entry is no vote
    }

    void withoutToken()
    {
        rig->serve(AgreementRig::fixture("mixed.json"));
        // Nobody signs in here. The plain show() is used with waits of its own, which fail the
        // test on a timeout where showLoaded() would only warn.
        analytics::SourceAgreementWidget *view = rig->show(rig->params());
        // The load still counts as begun and ended without a token, so the widget doesn't stay
        // busy, though no request goes out.
        QTRY_VERIFY(view->state().loadGeneration() > 0);
        QTRY_VERIFY(!view->state().loading());
        QCOMPARE(rig->backend.countOf(kAgreementPath), 0);
        QVERIFY(!view->state().reply());
        // With neither a reply nor a request, the body falls back to the empty state.
        QTRY_VERIFY(view->findChild<QWidget *>(QString::fromLatin1(analytics::SourceAgreementWidget::kEmpty))->isVisible());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QV_TEST_CLASS(SourceAgreementStateTest)
#include "agreement_state_test.moc"
