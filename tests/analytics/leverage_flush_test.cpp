// The BTC leverage flush panel against the fake backend's /dashboard/leverage-flush: the verdict,
// the measures and settlements as the reply gives them, failures, and the refresh on a manual clock.
#include "leverage_flush_rig.h"

#include "support/test_registry.h"

using namespace flushtest;
using testsupport::FakeResponse;

// Slots ending in `_data` supply the rows for the slot of the same name. The tests that show the
// panel make their own rig, so request totals start from zero in each row.
class LeverageFlushTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formats_data()
    {
        // Each value goes through all three formatters. The rate is a percentage with four
        // decimals and a plus when positive, the drop a percentage with one decimal and no plus,
        // the ratio a plain number with two decimals.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("ratio");
        QTest::newRow("small positive rate") << QByteArray("0.0001") << "+0.0100%" << "0.0%" << "0.00";
        // A negative value that rounds to nothing keeps its minus: -0.005% becomes "-0.0%".
        QTest::newRow("small negative rate") << QByteArray("-0.00005") << "-0.0050%" << "-0.0%" << "-0.00";
        QTest::newRow("zero has no sign") << QByteArray("0") << "0.0000%" << "0.0%" << "0.00";
        QTest::newRow("ties away from zero") << QByteArray("0.00125") << "+0.1250%" << "0.1%" << "0.00";
        QTest::newRow("drop") << QByteArray("0.1566") << "+15.6600%" << "15.7%" << "0.16";
        // 1.125 is exact in binary, so this is a true tie: rounding half away from zero gives 1.13
        // where half to even would give 1.12.
        QTest::newRow("ratio tie") << QByteArray("1.125") << "+112.5000%" << "112.5%" << "1.13";
        QTest::newRow("text is not a number") << QByteArray("\"0.1\"") << "-" << "-" << "-";
        QTest::newRow("null") << QByteArray("null") << "-" << "-" << "-";
    }
    void formats()
    {
        FlushRig rig;  // the system's zones
        QFETCH(QByteArray, value);
        const json::Value v = json::decode(value);
        QTEST(formatRatePercent(flushFigure(&v)), "rate");
        QTEST(formatDropPercent(flushFigure(&v)), "drop");
        QTEST(formatFlushRatio(flushFigure(&v)), "ratio");
        // A null pointer stands for a member the reply doesn't have, and reads as a dash like a
        // value of the wrong kind.
        QCOMPARE(formatRatePercent(flushFigure(nullptr)), QStringLiteral("-"));
        // Times in the user's zone; an unknown zone reads as UTC.
        const json::Value ms = json::decode("1765958400000");
        QCOMPARE(formatFlushTime(flushFigure(&ms), QStringLiteral("Asia/Kuala_Lumpur")), QStringLiteral("12-17 16:00"));
        QCOMPARE(formatFlushTime(flushFigure(&ms), QStringLiteral("Nowhere/Else")), QStringLiteral("12-17 08:00"));
        // Here the row's own value is used as a time, so fractions, a negative, text and null must
        // all still give some text.
        QCOMPARE(formatFlushTime(flushFigure(&v), QStringLiteral("UTC")).size() > 0, true);
    }

    // The reader: a figure is a JSON number and nothing else; a settlement entry of another kind
    // keeps its place without figures.
    void reader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("read");
        const auto row = [](const char *name, const char *reply, const char *read) {
            QTest::newRow(name) << QByteArray(reply) << QString::fromUtf8(read);
        };
        // 9007199254740993 is 2^53 + 1, which a double can't hold, so it reads as the even
        // neighbour ending in 992. The quoted "1.2" and the `true` are not converted to numbers.
        row("figures of every kind", R"({"crowd":{"latest":1.5,"day_ago":"1.2","median_30d":true},"checked_at_ms":9007199254740993})",
            "crowd=1.5,-,- checked=9007199254740992 met=0 status=");
        // -1.7 becomes -1; rounding down would give -2.
        row("marks met truncates toward zero", R"({"marks_met":-1.7,"status":"FLUSHED"})", "crowd=-,-,- checked=- met=-1 status=FLUSHED");
        // A count sent as text falls back to 0 and a numeric status to empty text, with no error
        // raised.
        row("marks met as text", R"({"marks_met":"2","status":7})", "crowd=-,-,- checked=- met=0 status=");
        row("a group that is not an object", R"({"crowd":[1,2,3]})", "crowd=-,-,- checked=- met=0 status=");
    }
    void reader()
    {
        QFETCH(QByteArray, reply);
        const LeverageFlushReply r = readLeverageFlushReply(json::decode(reply).as_object());
        // Seventeen significant digits print a double exactly enough to tell it from its
        // neighbours; the default six would hide the 2^53 case above.
        const auto figure = [](const FlushFigure &f) { return f ? QString::number(*f, 'g', 17) : QStringLiteral("-"); };
        QTEST(QStringLiteral("crowd=%1,%2,%3 checked=%4 met=%5 status=%6")
                  .arg(figure(r.crowd.latest), figure(r.crowd.dayAgo), figure(r.crowd.median30d), figure(r.checkedAtMs))
                  .arg(r.marksMet)
                  .arg(r.status),
              "read");
    }
    void readerSettlements()
    {
        // Mixes wrong kinds at each level: a text rate, a list where `current` should be an
        // object, and a bare 3 among the settlements.
        const LeverageFlushReply r = readLeverageFlushReply(
            json::decode(R"({"funding":{"latest":"0.1","current":[],"settlements":[{"time_ms":5,"rate":-0.5},3,{"rate":null}]}})")
                .as_object());
        QVERIFY(!r.funding.latest);
        QVERIFY(!r.funding.hasCurrent);
        // The bare 3 still counts. Dropping it would shift later entries, and the funding row
        // picks its day-ago rate by position.
        QCOMPARE(r.funding.settlements.size(), 3);
        QCOMPARE(r.funding.settlements[0].timeMs, FlushFigure(5));
        QCOMPARE(r.funding.settlements[0].rate, FlushFigure(-0.5));
        QVERIFY(!r.funding.settlements[1].timeMs && !r.funding.settlements[1].rate);
        QVERIFY(!r.funding.settlements[2].rate);
        // An object with numbered keys is not taken for a list, so no settlements come out.
        QVERIFY(readLeverageFlushReply(json::decode(R"({"funding":{"settlements":{"0":{}}}})").as_object()).funding.settlements.isEmpty());
    }

    // One element of the panel per row, as the reply gives it.
    void replyShown_data()
    {
        // `patch` alters the full reply, `key` is the object name of the widget to read, and
        // `shown` is its text as the rig's `text()` joins it.
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("flushed") << QByteArray("{}") << "leverage-flush-status" << "Flushed · 3 of 3 signs";
        // A count written as 2.0 is still a JSON number and shows as 2.
        QTest::newRow("partly with 2.0") << QByteArray(R"({"status":"PARTLY","marks_met":2.0})") << "leverage-flush-status"
                                         << "Partly flushed · 2 of 3 signs";
        // Status names match by exact case, so lower-case "flushed" falls to the no-data wording.
        // The null removes `marks_met`, which then counts as 0.
        QTest::newRow("unknown status") << QByteArray(R"({"status":"flushed","marks_met":null})") << "leverage-flush-status"
                                        << "No data yet · 0 of 3 signs";
        // The cells are the name, the latest figure, the day-ago figure, the 30-day median, the
        // condition and the mark: 1.234 shows as 1.23.
        QTest::newRow("crowd") << QByteArray("{}") << "leverage-flush-row-crowd"
                               << "Long/short, all accounts|1.23|1.50|1.80|At or below usual|✓ Yes";
        // This row has no mark of its own, so its last label is empty and the expected text ends
        // in a bar.
        QTest::newRow("top accounts, a mark of another kind")
            << QByteArray(R"({"marks":{"crowd":"true"}})") << "leverage-flush-row-top-accounts"
            << "Long/short, top traders' accounts|1.10|1.20|1.30|For information|";
        // Only a JSON `true` sets a mark; the number 1 leaves it at "Not yet".
        QTest::newRow("crowd mark not a bool") << QByteArray(R"({"marks":{"crowd":1}})") << "leverage-flush-row-crowd"
                                               << "Long/short, all accounts|1.23|1.50|1.80|At or below usual|Not yet";
        // The two percentages come from different members: 12.0% is the threshold `flush_drop`
        // (0.12) and 15.7% the measured `drop_from_high` (0.1566). Amounts are rounded to whole
        // units, so 95000.6 reads 95001.
        QTest::newRow("open interest") << QByteArray("{}") << "leverage-flush-row-oi"
                                       << "Open interest (BTC)|80123|85000|90000|12.0% below its 7-day high|✓ Yes · 15.7% below 7-day high (95001)";
        // Without the latest figure the measured drop is left out, though the mark itself still
        // stands.
        QTest::newRow("open interest, latest missing") << QByteArray(R"({"open_interest.latest":null})") << "leverage-flush-row-oi"
                                                       << "Open interest (BTC)|-|85000|90000|12.0% below its 7-day high|✓ Yes";
        // The day-ago cell takes the fourth entry of the list, three steps of 8 h or 24 h before
        // the newest: 0.00012 shows as +0.0120%. There is no median for funding, hence the dash.
        QTest::newRow("funding, fourth settlement") << QByteArray("{}") << "leverage-flush-row-funding"
                                                    << "Latest funding settlement|-0.0050%|+0.0120%|-|Zero or below|✓ Yes";
        // With three entries there is no fourth to read, so the day-ago cell is a dash, not the
        // oldest rate at hand.
        QTest::newRow("funding, three settlements")
            << QByteArray(R"({"funding.settlements":[{"time_ms":1,"rate":0.1},{"time_ms":2,"rate":0.2},{"time_ms":3,"rate":0.3}]})")
            << "leverage-flush-row-funding" << "Latest funding settlement|-0.0050%|-|-|Zero or below|✓ Yes";
        // The sample's next settlement is 16:00 UTC on 12-17, which is midnight of 12-18 in the
        // signed-in user's zone.
        QTest::newRow("next settlement") << QByteArray("{}") << "leverage-flush-next"
                                         << "Next settlement 12-18 00:00 · current estimate +0.0100%";
        // Without a usable `current` object the line is not created at all, so the lookup finds no
        // widget.
        QTest::newRow("no current estimate") << QByteArray(R"({"funding.current":null})") << "leverage-flush-next" << "<none>";
        QTest::newRow("current not an object") << QByteArray(R"({"funding.current":[1]})") << "leverage-flush-next" << "<none>";
        QTest::newRow("footer") << QByteArray("{}") << "leverage-flush-footer" << "Checked 12-17 18:00 · recorded until 12-17 17:50";
        // Removing every member leaves an empty object, which is still a valid reply: the row
        // stays, with dashes in place of its figures.
        QTest::newRow("empty reply") << QByteArray(R"({"status":null,"marks_met":null,"marks":null,"crowd":null,"top_accounts":null,
                                                        "top_positions":null,"open_interest":null,"funding":null,"checked_at_ms":null,
                                                        "recorded_until_ms":null})")
                                     << "leverage-flush-row-oi" << "Open interest (BTC)|-|-|-|- below its 7-day high|Not yet";
    }
    void replyShown()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QString, key);
        FlushRig rig;
        rig.signIn();
        rig.backend.onJson("GET", kFlushPath, 200, replyWith(patch));
        rig.show();
        QVERIFY(rig.settled(1));
        testsupport::pump();
        QTEST(rig.text(key), "shown");
        // The request must carry no query parameters, and the session's token goes in the bearer
        // header.
        QVERIFY(rig.backend.requestsTo(kFlushPath).first().query.isEmpty());
        QCOMPARE(rig.backend.requestsTo(kFlushPath).first().header("Authorization"), QByteArray("Bearer tok-flush"));
    }

    // One chip per settlement in list order; a rate at or below zero is paid by the longs.
    void settlementChips()
    {
        FlushRig rig;
        // With UTC the chip times equal those in the reply, without a zone shift.
        rig.signIn(QStringLiteral("UTC"));
        rig.backend.onJson("GET", kFlushPath, 200, replyWith("{}"));
        rig.show();
        QVERIFY(rig.settled(1));
        testsupport::pump();
        QStringList chips;
        const ui::ColorScheme &colors = ui::theme().colors();
        for (ui::InfoChip *chip : rig.panel->findChildren<ui::InfoChip *>()) {
            // The panel may hold other chips, so only names with the settlement prefix count; the
            // rest of the name is the settlement's time in milliseconds.
            if (!chip->objectName().startsWith(QLatin1String(flush_key::kSettlementPrefix)))
                continue;
            // Zero and below take the primary colour, while positive rates and the entry without a
            // rate are muted. "other" would expose any third colour in the comparison.
            const QString tone = chip->color() == colors.primary ? QStringLiteral("primary")
                                 : chip->color() == colors.onSurfaceVariant ? QStringLiteral("muted") : QStringLiteral("other");
            chips << chip->objectName().mid(int(qstrlen(flush_key::kSettlementPrefix))) + QLatin1Char(' ') + chip->label() +
                         QLatin1Char(' ') + tone;
        }
        QCOMPARE(chips, (QStringList{"1765958400000 12-17 08:00  -0.0050% primary", "1765929600000 12-17 00:00  0.0000% primary",
                                     "1765900800000 12-16 16:00  +0.0100% muted", "1765872000000 12-16 08:00  +0.0120% muted",
                                     "1765843200000 12-16 00:00  - muted"}));
    }

    // Failures: a list body, another success status, an API error; shown only without data.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list") << 200 << QByteArray("[1, 2]");
        // The body is a complete reply, so the status alone has to make this load fail.
        QTest::newRow("201 is not 200") << 201 << replyWith("{}");
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"down"})");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FlushRig rig;
        rig.signIn();
        rig.backend.onJson("GET", kFlushPath, status, body);
        rig.show();
        QVERIFY(rig.settled(1));
        testsupport::pump();
        QVERIFY(rig.panel->findChild<QLabel *>(QString::fromLatin1(flush_key::kError)));
        QVERIFY(!rig.panel->state().data());

        // With earlier data a visible failure keeps the figures; a silent one changes nothing shown.
        rig.backend.onJson("GET", kFlushPath, 200, replyWith("{}"));
        // The argument says whether the load is silent: false acts like a press of Refresh, true
        // like a timer tick. This good reply gives the panel the data that the later failures must
        // not remove.
        rig.panel->state().reload(false);
        QVERIFY(rig.settled(2));
        rig.backend.onJson("GET", kFlushPath, status, body);
        // The silent failure comes first, since after the visible one an error would already be
        // set and this check would prove nothing.
        testsupport::run(rig.panel->state().load(true));
        QVERIFY(!rig.panel->state().error());
        testsupport::run(rig.panel->state().load(false));
        QVERIFY(rig.panel->state().error());
        testsupport::pump();
        // Widgets queued with `deleteLater()` can still be found until their deferred deletion is
        // delivered, so it is forced here; otherwise the old error label could be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The error is recorded in the state but not displayed, because the earlier figures are
        // still there to show.
        QVERIFY(!rig.panel->findChild<QLabel *>(QString::fromLatin1(flush_key::kError)));
        QCOMPARE(rig.text(QString::fromLatin1(flush_key::kStatus)), QStringLiteral("Flushed · 3 of 3 signs"));
    }

    // A silent failure without earlier data records the error like a visible one; without a token
    // nothing is asked and the ring stays.
    void silentFirstFailureAndNoToken()
    {
        {
            // This rig never signs in, so even an explicit load must end without a request. The
            // inner block destroys it before the next rig is made.
            FlushRig rig;
            rig.show();
            testsupport::run(rig.panel->state().load(true));
            QCOMPARE(rig.requests(), 0);
            QVERIFY(rig.panel->findChild<QWidget *>(QString::fromLatin1(flush_key::kProgress)));
        }
        FlushRig rig;
        rig.signIn();
        rig.backend.onJson("GET", kFlushPath, 500, R"({"detail":"down"})");
        rig.show();
        QVERIFY(rig.settled(1));
        // Starts a load that the next line overtakes while it may still be running; the error must
        // be there once the later one ends.
        rig.panel->state().load(true);  // not awaited
        testsupport::run(rig.panel->state().load(true));
        QVERIFY(rig.panel->state().error());
    }

    // The refresh: 60 s spread once per arming, silent ticks, none while the dashboard is
    // hidden, stopped while paused, armed anew without a load on resume; a new tick loads visibly.
    void lifecycle()
    {
        FlushRig rig;
        rig.signIn();
        // Must be set before `show()`, which arms the refresh. The 60 s are spread by a fifth
        // either way: draw 0 gives 60 × 0.8 = 48 s, and a draw just under 1 gives almost 60 × 1.2
        // = 72 s.
        rig.draws = {0.0, 1.0 - 1e-9};  // 48 s, then about 72 s
        rig.backend.onJson("GET", kFlushPath, 200, replyWith("{}"));
        LeverageFlushPanel &panel = rig.show();
        QVERIFY(rig.settled(1));
        QVERIFY(panel.state().refreshTicker());
        QCOMPARE(panel.state().refreshTicker()->period().count(), 48000);
        rig.clock.advance(48000);
        QVERIFY(rig.settled(2));
        QVERIFY(!panel.state().loading());
        // The next tick falls due at 96 s on the clock while the dashboard is hidden. It sends
        // nothing, and the total stays at 2.
        rig.dashboardShown = false;
        rig.clock.advance(48000);
        testsupport::pump();
        QCOMPARE(rig.requests(), 2);
        rig.dashboardShown = true;

        // The pause moves the clock from 96 s to 156 s, past the tick due at 144 s, which is the
        // third request.
        rig.pause();  // its minute in the background holds one more tick
        QVERIFY(rig.settled(3));
        QVERIFY(!panel.state().refreshTicker());
        // More than four 48 s periods pass without a request, so no timer was left running by the
        // pause.
        rig.clock.advance(200000);
        QCOMPARE(rig.requests(), 3);
        rig.activity.setAppForeground(true);
        testsupport::pump();
        QVERIFY(panel.state().refreshTicker());
        // Resuming takes the second draw, so a period near 72 s proves the refresh was armed anew
        // and did not keep its old 48 s.
        QVERIFY(panel.state().refreshTicker()->period().count() > 71000);
        QCOMPARE(rig.requests(), 3);  // no load on resume
        rig.clock.advance(panel.state().refreshTicker()->period().count());
        QVERIFY(rig.settled(4));

        // A changed tick starts a load at once, within this call, which is why `loading` can be
        // checked before any events run.
        panel.setRefreshTick(1);
        QVERIFY(panel.state().loading());
        testsupport::pump();
        // Clears replaced widgets first, so the lookup below finds the current button, which has
        // to be disabled while the load runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!panel.findChild<QToolButton *>(QString::fromLatin1(flush_key::kRefresh))->isEnabled());
        QVERIFY(rig.settled(5));
    }

    void startedWhilePaused()
    {
        FlushRig rig;
        rig.signIn();
        rig.backend.onJson("GET", kFlushPath, 200, replyWith("{}"));
        // Pausing before the panel exists checks that its first load still happens while the
        // periodic refresh is not armed.
        rig.pause();
        LeverageFlushPanel &panel = rig.show();
        QVERIFY(rig.settled(1));
        QVERIFY(!panel.state().refreshTicker());
        rig.clock.advance(300000);
        QCOMPARE(rig.requests(), 1);
        rig.activity.setAppForeground(true);
        testsupport::pump();
        QCOMPARE(rig.requests(), 1);
        const qint64 period = panel.state().refreshTicker()->period().count();
        // The lower bound is included and the upper one is not, as a draw lies from 0 up to but
        // not including 1.
        QVERIFY(period >= 48000 && period < 72000);
        rig.clock.advance(period);
        QVERIFY(rig.settled(2));
    }

    // A silent tick overlapping a Refresh: the slower earlier reply never replaces the later one,
    // and only the latest load clears `loading`.
    void overlappingLoads()
    {
        FlushRig rig;
        rig.signIn();
        rig.backend.onJson("GET", kFlushPath, 200, replyWith("{}"));
        LeverageFlushPanel &panel = rig.show();
        QVERIFY(rig.settled(1));
        // Each gate holds back one reply until it is opened, so the test decides the order in
        // which the two answers arrive.
        auto first = std::make_shared<testsupport::ResponseGate>();
        FakeResponse slow = FakeResponse::json(200, replyWith(R"({"status":"NOT_FLUSHED"})"));
        slow.gate = first;
        auto second = std::make_shared<testsupport::ResponseGate>();
        FakeResponse later = FakeResponse::json(200, replyWith(R"({"status":"PARTLY"})"));
        later.gate = second;
        // Replies are handed out in order of arrival: the tick gets NOT_FLUSHED and the Refresh
        // gets PARTLY. Waiting for request 2 before starting the Refresh keeps that pairing fixed.
        rig.backend.onSequence("GET", kFlushPath, {slow, later});
        panel.state().reload(true);  // the tick
        QVERIFY(rig.backend.waitForRequest(kFlushPath, 2));
        panel.state().reload(false);  // Refresh
        QVERIFY(rig.backend.waitForRequest(kFlushPath, 3));
        QVERIFY(panel.state().loading());
        // Answers the newer load first. `loading` must clear now, although the older request is
        // still held.
        second->open();
        QVERIFY(QTest::qWaitFor([&] { return !panel.state().loading(); }, 10000));
        first->open();
        // The late reply should change nothing, so there is no condition to wait for; a short real
        // delay gives it time to arrive.
        QTest::qWait(50);
        testsupport::pump();
        QCOMPARE(panel.state().data()->status, QStringLiteral("PARTLY"));
        QVERIFY(!panel.state().loading());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("empty");
        // Two widths, two themes and two states make eight rows, named like "400_dark_no_data".
        for (int width : {1280, 400})
            for (const char *theme : {"light", "dark"})
                for (bool empty : {false, true})
                    QTest::addRow("%d_%s_%s", width, theme, empty ? "no_data" : "flushed") << width << QString::fromLatin1(theme) << empty;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(bool, empty);
        // Set before the rig is made, so the window and panel are built under the chosen theme.
        useFlushTheme(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        FlushRig rig(width);
        rig.window->setAutoFillBackground(true);
        rig.signIn();
        // The bare object is a successful reply without figures, so this shows the no-data state
        // and not the error.
        rig.backend.onJson("GET", kFlushPath, 200, empty ? QByteArray("{}") : replyWith("{}"));
        rig.show();
        QVERIFY(rig.settled(1));
        testsupport::pump();
        // Wrapped text makes the content taller in a narrow window, so the height is asked for at
        // this width when the layout supports that.
        const int height = rig.window->layout()->hasHeightForWidth() ? rig.window->layout()->totalHeightForWidth(width)
                                                                     : rig.window->sizeHint().height();
        // Grows the window to its content so the image isn't cut off at the rig's initial 900
        // pixels.
        rig.window->resize(width, std::max(height, rig.window->minimumSizeHint().height()));
        testsupport::pump();
        testsupport::saveScreenshot(rig.window.get(),
                                    QStringLiteral("leverage_flush_%1_%2%3").arg(width).arg(theme, empty ? QStringLiteral("_no_data") : QString()));
        // Puts the shared theme back to light for whatever runs next in this process.
        useFlushTheme(ui::ThemeMode::Light);
    }
};

QV_TEST_CLASS(LeverageFlushTest)

#include "leverage_flush_test.moc"
