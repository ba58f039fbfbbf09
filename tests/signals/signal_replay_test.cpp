// Signal Replay's rules: the readings' time positions, the reading a pointer picks, the floating
// card's place, the selected reading and its follow-through episode.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "plot/plot_view.h"
#include "settings/app_theme.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_replay_view.h"
#include "signals/scanner/follow_through_panel.h"
#include "signals/signals_hooks.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimeZone>
#include <QToolButton>

#include "core/json.h"
#include "l10n/catalogue.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_replay_rules.h"

#include <QTest>

namespace signal_replay_test_parts {

// Sends the decoded readings through the real reply reader, so a timestamp that does not parse
// reaches replayTimePositions() exactly as it would from a served reply. The decoded value is also
// left in the caller's holder.
std::vector<double> positionsOf(const QByteArray &readings, json::Value &holder)
{
    holder = json::decode(readings);
    json::Object reply;
    reply["replay"] = holder;
    return sig::replayTimePositions(sig::readScannerIntelligenceReply(reply).replay.readings);
}

// Upper bound for each asynchronous wait. The waits end as soon as their condition holds, so a
// large value only costs time when a test fails.
constexpr int kLoadWaitMs = 30000;

// A replay reply of `count` readings an hour apart (the last LEFT_CENSORED in its own episode)
// and two trades.
QByteArray replayReply(int count)
{
    // Starts from the stored replay fixture and replaces only "replay" and "trade_outcomes"; the
    // other members keep the fixture's values.
    json::Object reply = intelligencetest::objectOf(intelligencetest::fixture(QStringLiteral("replay")));
    json::Array readings;
    for (int i = 0; i < count; ++i) {
        json::Object r;
        r["id"] = 500 + i;
        // Hourly steps from midnight UTC, so reading 11 is at 11:00 UTC. layoutBySize() relies on
        // this start and step for the time text it expects.
        r["timestamp"] = json::str(QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC).addSecs(3600 * i).toString(Qt::ISODate));
        // Prices cycle through 100 to 109, which keeps them between the support of 96 and the
        // resistance of 111. Reading 11 gets 100 + 4 * 1.5 = 106.
        r["price"] = 100.0 + (i % 7) * 1.5;
        r["support_level"] = 96;
        r["resistance_level"] = 111;
        // A different confidence for each reading lets a test tell from the card's text which one
        // is shown: reading 3 has 43.
        r["confidence_score"] = 40 + i;
        r["breakout_status"] = i < count / 2 ? "WATCH" : "CONFIRMED";
        r["breakout_direction"] = "LONG";
        r["ema_tag"] = "BULLISH";
        r["contributing_timeframes"] = json::Array{"1h", "4h"};
        json::Object follow;
        follow["status"] = i == count - 1 ? "LEFT_CENSORED" : "MEASURED";
        follow["episode_id"] = "e1";
        r["follow_through"] = follow;
        readings.push_back(r);
    }
    reply["replay"] = readings;
    json::Array trades;
    // With 20 readings the trades sit on readings 3 and 16. With a single reading the candidates
    // are 3 and -3, both are skipped, and the trade list stays empty.
    for (int i : {3, count - 4}) {
        if (i < 0 || i >= count)
            continue;
        json::Object t;
        // Copying the reading's own timestamp puts the trade's entry exactly at that reading's
        // time.
        t["entry_time"] = readings[size_t(i)].as_object().at("timestamp");
        t["entry_price"] = 101;
        t["direction"] = "LONG";
        trades.push_back(t);
    }
    reply["trade_outcomes"] = trades;
    return json::encode(json::Value(reply));
}

} // namespace signal_replay_test_parts

using namespace signal_replay_test_parts;
using namespace testsupport;

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The first tests drive a whole page through replayPage(); those from
// timePositions() on call the replay rules and readers directly and need no rig.
class SignalReplayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<intelligencetest::ScannerIntelligenceRig> rig;
    // The page's services hold a pointer to this object, so it has to outlive the page. That holds
    // because cleanup() drops the rig after each test, while this member lives as long as the test
    // class.
    sig::SignalsHooks hooks;
    // The kind and state of each openPage call, in order; replayPage() empties it so that counts
    // start at zero.
    QList<QPair<QString, QVariant>> opened;

    // The page on Signal Replay in a window of `size`, loaded with `reply`.
    sig::ScannerIntelligencePage *replayPage(QSize size, const QByteArray &reply)
    {
        // Assigning a new rig destroys any earlier one, so a page pointer from a previous call
        // must not be used afterwards.
        rig = std::make_unique<intelligencetest::ScannerIntelligenceRig>(size);
        rig->signIn();
        // The reply is in place before the page exists, so the page's first load already finds it.
        rig->serve(reply);
        opened.clear();
        // Records the request instead of opening anything, which lets a test inspect what the page
        // asked for.
        hooks.openPage = [this](QWidget *, const QString &kind, const QVariant &state) { opened.append({kind, state}); };
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        services.hooks = &hooks;
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = sig::IntelligenceView::replay;
        prefs.symbol = QStringLiteral("BTCUSDT");
        // The page restores its stored choices when it is shown.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          sig::writeScannerIntelligencePreferences(prefs));
        // The window is the page's parent and owns it, so the returned pointer is valid only until
        // the rig is reset.
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        // The same choices are also applied directly, so the state already stands on the replay
        // view and the symbol before the page enters the layout.
        page->state().applyPreferences(prefs);
        rig->window->layout()->addWidget(page);
        // A timeout is not reported here; the page is returned anyway and the calling test fails
        // on its own checks.
        [[maybe_unused]] const bool loaded = QTest::qWaitFor(
            // Loaded: the replay view shows, or a reply too short for it shows "no data".
            [page] {
                return !page->state().loading() && page->state().data()
                    && ((page->replayView() && page->replayView()->isVisible())
                        || isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kNoData)));
            },
            kLoadWaitMs);
        pump(50);
        return page;
    }

private Q_SLOTS:
    // Runs after each test and each data row, also after a failed one. Theme and language are
    // global to the process, so without the reset a dark or Chinese screenshot row would change
    // the rows that follow. The rig goes first, so no page is left to react to the two changes.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Tells the two parts of the plot apart by different evidence: the base by its render counter,
    // the overlay by the identity of its first layer. A new pick must replace the layer and change
    // the picture while the counter stands still.
    void pickRepaintsOnlyTheOverlay()
    {
        sig::ScannerIntelligencePage *page = replayPage(QSize(1280, 800), replayReply(20));
        sig::ScannerReplayView *view = page->replayView();
        QVERIFY(view);
        // Grabbing paints the plot, so the base has been rendered before its counter is read
        // below. Without this the first paint could be counted against the pick.
        QImage first = view->plot()->grab().toImage();
        // Latest reading picked, its card floating at mid height.
        QCOMPARE(view->selectedIndex(), 19);
        QVERIFY(view->floatingCardLines().size() == 4);
        const int bases = view->plot()->baseRenderCount();
        const plot::LayerPtr before = view->plot()->overlay().layers.at(0);

        const QSizeF box = view->chartBox()->size();
        // The chart has 12 pixels of padding on each side, and 20 evenly spaced readings leave 19
        // gaps, so reading 3 lies at 3/19 of the inner width. In a box 974 wide that is 12 + 950 *
        // 3 / 19 = 162.
        view->pickAt(QPointF(12 + (box.width() - 24) * 3.0 / 19, 60));
        QCOMPARE(view->selectedIndex(), 3);
        // The pick is kept in the page's state and not only in the view, which is why a reload can
        // clear it further down.
        QCOMPARE(page->state().replayHoverIndex(), std::optional<int>(3));
        // Confidence 40 + 3, shown with one decimal, proves that the card's text follows the pick.
        QVERIFY(view->floatingCardLines().at(1).contains(QStringLiteral("43.0")));
        const plot::LayerPtr picked = view->plot()->overlay().layers.at(0);
        QVERIFY(picked != before);
        QImage second = view->plot()->grab().toImage();
        QVERIFY(second != first);
        QCOMPARE(view->plot()->baseRenderCount(), bases);

        // The same reading at the same point: nothing is repainted.
        view->pickAt(QPointF(12 + (box.width() - 24) * 3.0 / 19, 60));
        // The same layer pointer as after the first pick shows that no new overlay was built.
        QCOMPARE(view->plot()->overlay().layers.at(0), picked);

        // Leaving the chart keeps the pick; an accepted reply clears it.
        QMouseEvent leave(QEvent::Leave, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers the event before it returns, so the next check already sees the
        // effect of leaving.
        QApplication::sendEvent(view->plot(), &leave);
        QCOMPARE(page->state().replayHoverIndex(), std::optional<int>(3));
        page->state().load();
        // Loading is asynchronous, so both conditions are polled together: the pick gone and the
        // load finished. With no stored pick the view then falls back to the last reading, 19.
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().replayHoverIndex() && !page->state().loading(), kLoadWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(view->selectedIndex(), 19, kLoadWaitMs);
    }

    // Nothing is picked, so the record is that of the last of six readings, whose id is 500 + 5 =
    // 505.
    void recordButtonOpensTheReadingsRecord()
    {
        sig::ScannerIntelligencePage *page = replayPage(QSize(1280, 800), replayReply(6));
        auto *button = findOrNull<QToolButton>(page, QString::fromLatin1(sig::ScannerReplayView::kRecordButton));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->toolTip(), QStringLiteral("Open Trends Info record"));
        button->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].first, QStringLiteral("record_details"));
        const QVariantMap state = opened[0].second.toMap();
        QCOMPARE(state.value(QStringLiteral("table")).toString(), QStringLiteral("scanner_signal_history"));
        QCOMPARE(state.value(QStringLiteral("recordId")).toString(), QStringLiteral("505"));
        QCOMPARE(state.value(QStringLiteral("title")).toString(), QStringLiteral("Scanner Intelligence Details"));
        // The row travels as JSON text inside the state. Its id stays a number there, while
        // "recordId" above is text.
        const json::Value row = json::decode(state.value(QStringLiteral("row")).toString().toUtf8());
        QCOMPARE(json::integer(row, QStringLiteral("id")), std::optional<qint64>(505));
        // The row must come from the reply already loaded; opening the record sends no request for
        // it.
        QVERIFY(rig->backend.requestsTo(QStringLiteral("/generic/data/")).isEmpty());

        // While the page is captured the chips wrap and no button shows.
        page->state().setCapturingImage(true);
        QTRY_VERIFY_WITH_TIMEOUT(!findOrNull<QToolButton>(page, QString::fromLatin1(sig::ScannerReplayView::kRecordButton)), kLoadWaitMs);
    }

    // Width decides the compact layout and height the short one, independently of each other: 420
    // wide is compact at full height, and 560 high is short at full width.
    void layoutBySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("shortArea");
        QTest::newRow("wide") << QSize(1280, 800) << false << false;
        QTest::newRow("narrow") << QSize(420, 800) << true << false;
        QTest::newRow("low") << QSize(1280, 560) << false << true;
    }
    void layoutBySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        QFETCH(bool, shortArea);
        sig::ScannerIntelligencePage *page = replayPage(size, replayReply(12));
        sig::ScannerReplayView *view = page->replayView();
        QVERIFY(view);
        QCOMPARE(view->isCompact(), compact);
        // The two cards exclude each other: the compact layout shows the inline card and has no
        // floating lines, the wide one the reverse.
        QCOMPARE(isShown(page, QString::fromLatin1(sig::ScannerReplayView::kInlineCard)), compact);
        QCOMPARE(view->floatingCardLines().isEmpty(), compact);
        QCOMPARE(view->isShort(), shortArea);
        // In a short area the chart box has a fixed height of 240 pixels.
        if (shortArea)
            QCOMPARE(view->chartBox()->height(), 240);
        if (compact) {
            // The last of 12 readings is number 11, at 11:00 UTC, which is 19:00 at UTC+8, with a
            // price of 106.
            auto *inlineCard = findOrNull<QLabel>(page, QString::fromLatin1(sig::ScannerReplayView::kInlineCard));
            // The reading's time in the user's zone (Kuala Lumpur).
            QVERIFY2(inlineCard->text().startsWith(QStringLiteral("2026-12-17 19:00  \u00B7  Price 106")), qPrintable(inlineCard->text()));
        }
    }

    // A single reading spans no time, so the page falls back to its no-data message. The wait in
    // replayPage() accepts that message as loaded, otherwise it would run to its timeout.
    void fewReadingsShowNoRecentData()
    {
        sig::ScannerIntelligencePage *page = replayPage(QSize(1280, 800), replayReply(1));
        QTRY_VERIFY_WITH_TIMEOUT(isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kNoData)), kLoadWaitMs);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        // Two themes by two widths give four rows; the row's name doubles as the screenshot's
        // name. An empty language leaves the current one in place.
        for (bool dark : {false, true})
            for (int width : {1280, 420})
                QTest::newRow(qPrintable(QStringLiteral("scanner_replay_%1_%2").arg(dark ? "dark" : "light").arg(width)))
                    << QStringLiteral("scanner_replay_%1_%2").arg(dark ? "dark" : "light").arg(width) << QSize(width, 800) << dark
                    << QString();
        QTest::newRow("short") << QStringLiteral("scanner_replay_short") << QSize(1280, 500) << false << QString();
        QTest::newRow("zh") << QStringLiteral("scanner_replay_zh") << QSize(1280, 800) << false << QStringLiteral("zh");
        // Tall enough for the follow-through button under the chips.
        QTest::newRow("follow-through") << QStringLiteral("scanner_replay_follow_through") << QSize(1280, 1000) << false << QString();
    }
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        sig::ScannerIntelligencePage *page = replayPage(size, replayReply(40));
        // The language changes after the page has loaded, so an open page has to take up the new
        // texts.
        if (!language.isEmpty())
            l10n::CurrentCatalogue::instance().setLocale(language);
        sig::ScannerReplayView *view = page->replayView();
        QVERIFY(view);
        // Picks a reading inside the chart instead of the default last one. In a box 1000 wide, x
        // = 620 is 608 / 976 of the inner width, or 24.3 of 39 gaps, which selects reading 24.
        view->pickAt(QPointF(view->chartBox()->width() * 0.62, 90));
        pump(200);
        // Only the 1000 pixel high row gets here; the lower windows are not expected to have room
        // for the button.
        if (size.height() > 800) {
            QVERIFY(view->followThrough());
            QTRY_VERIFY_WITH_TIMEOUT(view->followThrough()->isVisible(), 20000);
            // The button's rectangle is mapped to window coordinates, since its own position is
            // relative to its parent.
            const QRect button(view->followThrough()->mapTo(rig->window.get(), QPoint(0, 0)), view->followThrough()->size());
            QVERIFY2(rig->window->rect().contains(button), "the follow-through button lies in the window");
        }
        saveScreenshot(rig->window.get(), name);
    }

    // Positions run from 0 at the first reading to 1 at the last, in proportion to time: 10:30
    // between 10:00 and 12:00 gives 30 / 120 = 0.25. A missing or unreadable time, or a last time
    // not after the first, falls back to even spacing by index, such as 1/3 and 2/3 for four
    // readings. A time before the first would give -0.5 here and is clamped to 0.
    void timePositions_data()
    {
        QTest::addColumn<QByteArray>("readings");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("by time") << QByteArray(R"([{"timestamp":"2026-03-01T10:00:00Z"},{"timestamp":"2026-03-01T10:30:00Z"},{"timestamp":"2026-03-01T12:00:00Z"}])")
                                 << QList<double>{0.0, 0.25, 1.0};
        QTest::newRow("unparsable among them") << QByteArray(R"([{"timestamp":"2026-03-01T10:00:00Z"},{"timestamp":"soon"},{"timestamp":"2026-03-01T12:00:00Z"}])")
                                               << QList<double>{0.0, 0.5, 1.0};
        QTest::newRow("missing timestamp") << QByteArray(R"([{"timestamp":"2026-03-01T10:00:00Z"},{},{"timestamp":"2026-03-01T12:00:00Z"}])")
                                           << QList<double>{0.0, 0.5, 1.0};
        QTest::newRow("last not after first") << QByteArray(R"([{"timestamp":"2026-03-01T12:00:00Z"},{"timestamp":"2026-03-01T11:00:00Z"},{"timestamp":"2026-03-01T12:00:00Z"},{"timestamp":"2026-03-01T12:00:00Z"}])")
                                              << QList<double>{0.0, 1.0 / 3, 2.0 / 3, 1.0};
        QTest::newRow("earlier than first clamps") << QByteArray(R"([{"timestamp":"2026-03-01T10:00:00Z"},{"timestamp":"2026-03-01T09:00:00Z"},{"timestamp":"2026-03-01T12:00:00Z"}])")
                                                   << QList<double>{0.0, 0.0, 1.0};
        QTest::newRow("one reading") << QByteArray(R"([{"timestamp":"2026-03-01T10:00:00Z"}])") << QList<double>{0.0};
        QTest::newRow("none") << QByteArray("[]") << QList<double>{};
    }
    void timePositions()
    {
        QFETCH(QByteArray, readings);
        QFETCH(QList<double>, expected);
        json::Value holder;
        const std::vector<double> got = positionsOf(readings, holder);
        // The sizes are compared first because a failed QCOMPARE returns, which keeps the loop
        // from indexing past the end.
        QCOMPARE(got.size(), size_t(expected.size()));
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(got[size_t(i)] - expected[i]) < 1e-9, qPrintable(QString::number(got[size_t(i)])));
    }

    // A tie goes to the lower index: 0.125 is as far from 0 as from 0.25 and gives 0, while 0.126
    // gives 1. An empty list also gives 0, so a caller has to check for emptiness before using the
    // result as an index.
    void nearestIndex_data()
    {
        QTest::addColumn<QList<double>>("positions");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("expected");
        const QList<double> three{0.0, 0.25, 1.0};
        QTest::newRow("halfway goes to the earlier") << three << 0.125 << 0;
        QTest::newRow("just past halfway") << three << 0.126 << 1;
        QTest::newRow("exact hit") << three << 0.25 << 1;
        QTest::newRow("second gap halfway") << three << 0.625 << 1;
        QTest::newRow("left of the area") << three << -0.5 << 0;
        QTest::newRow("right of the area") << three << 1.5 << 2;
        QTest::newRow("equal positions take the first") << QList<double>{0.0, 0.5, 0.5, 1.0} << 0.5 << 1;
        QTest::newRow("one position") << QList<double>{0.3} << 0.9 << 0;
        QTest::newRow("no positions") << QList<double>{} << 0.5 << 0;
    }
    void nearestIndex()
    {
        QFETCH(QList<double>, positions);
        QFETCH(double, x);
        QFETCH(int, expected);
        QCOMPARE(sig::nearestPositionIndex(std::vector<double>(positions.begin(), positions.end()), x), expected);
    }

    // The card goes 12 pixels right of and below the anchor, and flips to the other side if it
    // would pass 8 pixels from the edge. For x = 371, 371 + 12 + 285 = 668 = 676 - 8 still fits; x
    // = 372 flips to 372 - 12 - 285 = 75. The axes are decided separately, and a result below 8
    // becomes 8, even when the card is larger than the area.
    void cardPlacement_data()
    {
        QTest::addColumn<QSizeF>("inner");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<QPointF>("expected");
        // A 700 x 400 box: an inner area of 676 x 376.
        QTest::newRow("flips left near the right edge") << QSizeF(676, 376) << QPointF(650, 50) << QSizeF(285, 116) << QPointF(353, 62);
        QTest::newRow("below and right") << QSizeF(676, 376) << QPointF(100, 100) << QSizeF(285, 116) << QPointF(112, 112);
        QTest::newRow("flips up near the bottom") << QSizeF(676, 376) << QPointF(100, 300) << QSizeF(285, 116) << QPointF(112, 172);
        QTest::newRow("exactly at the margin stays") << QSizeF(676, 376) << QPointF(371, 240) << QSizeF(285, 116) << QPointF(383, 252);
        QTest::newRow("one past the margin flips") << QSizeF(676, 376) << QPointF(372, 241) << QSizeF(285, 116) << QPointF(75, 113);
        QTest::newRow("flipped past the left margin is clamped") << QSizeF(300, 376) << QPointF(150, 50) << QSizeF(285, 116) << QPointF(8, 62);
        QTest::newRow("area smaller than the card") << QSizeF(100, 60) << QPointF(50, 30) << QSizeF(285, 116) << QPointF(8, 8);
    }
    void cardPlacement()
    {
        QFETCH(QSizeF, inner);
        QFETCH(QPointF, anchor);
        QFETCH(QSizeF, card);
        QFETCH(QPointF, expected);
        QCOMPARE(sig::placeReplayPointCard(inner, anchor, card), expected);
    }

    // The 12 pixel padding is taken off first, so a 224 x 124 box has an inner area of 200 x 100
    // and (112, 40) becomes (100, 28). Points outside are clamped to that area: (3, 200) gives (0,
    // 100). A box 24 wide or high leaves no inner area and yields no pick.
    void pick_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("index");   // -1: no pick
        QTest::addColumn<QPointF>("point");
        QTest::newRow("inside") << QSizeF(224, 124) << QPointF(112, 40) << 1 << QPointF(100, 28);
        QTest::newRow("in the left padding") << QSizeF(224, 124) << QPointF(3, 200) << 0 << QPointF(0, 100);
        QTest::newRow("beyond the right") << QSizeF(224, 124) << QPointF(400, -5) << 2 << QPointF(200, 0);
        QTest::newRow("box too narrow") << QSizeF(24, 124) << QPointF(10, 10) << -1 << QPointF();
        QTest::newRow("box too low") << QSizeF(224, 24) << QPointF(10, 10) << -1 << QPointF();
    }
    void pick()
    {
        QFETCH(QSizeF, box);
        QFETCH(QPointF, at);
        QFETCH(int, index);
        QFETCH(QPointF, point);
        const std::optional<sig::ReplayPick> got = sig::replayPickAt(box, at, {0.0, 0.5, 1.0});
        QCOMPARE(got.has_value(), index >= 0);
        if (got) {
            QCOMPARE(got->index, index);
            QCOMPARE(got->point, point);
        }
        // One reading is not enough for a pick, even in a box of good size.
        QVERIFY(!sig::replayPickAt(QSizeF(224, 124), QPointF(50, 50), {0.0}));
    }

    // A stored index beyond the current reply is held to the last reading, so 9 of 5 gives 4. With
    // no readings the result is 0, which is not a valid index, so the count must be checked before
    // it is used.
    void selectedIndex_data()
    {
        QTest::addColumn<int>("stored");  // -1: none
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("none is the last") << -1 << 5 << 4;
        QTest::newRow("stored") << 2 << 5 << 2;
        QTest::newRow("beyond a newer reply") << 9 << 5 << 4;
        QTest::newRow("no readings") << 3 << 0 << 0;
    }
    void selectedIndex()
    {
        QFETCH(int, stored);
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(sig::replaySelectedIndex(stored < 0 ? std::nullopt : std::optional<int>(stored), count), expected);
    }

    // The numeric identifier 7 is looked up under the text key "7". A left-censored reading uses
    // its own follow-through even when its identifier is in the map, and an entry that is not an
    // object counts as no episode.
    void episode_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");  // the episode's "name", "" for none
        const QByteArray episodes(R"({"follow_through_episodes":{"7":{"name":"stored"}}})");
        QTest::newRow("by identifier") << QByteArray(R"({"follow_through":{"status":"OPEN","episode_id":7}})") << episodes << "stored";
        QTest::newRow("left censored is its own") << QByteArray(R"({"follow_through":{"status":"LEFT_CENSORED","episode_id":7,"name":"own"}})") << episodes << "own";
        QTest::newRow("unknown identifier") << QByteArray(R"({"follow_through":{"status":"OPEN","episode_id":8}})") << episodes << "";
        QTest::newRow("no follow-through") << QByteArray("{}") << episodes << "";
        QTest::newRow("no episodes") << QByteArray(R"({"follow_through":{"status":"OPEN","episode_id":7}})") << QByteArray("{}") << "";
        QTest::newRow("episode not an object") << QByteArray(R"({"follow_through":{"episode_id":"7"}})")
                                               << QByteArray(R"({"follow_through_episodes":{"7":"x"}})") << "";
    }
    void episode()
    {
        QFETCH(QByteArray, reading);
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        // The result is a pointer, so both decoded objects are kept in named locals that live
        // until it has been read.
        const json::Object readingObject = json::decode(reading).as_object();
        const json::Object replyObject = json::decode(reply).as_object();
        const json::Object *got = sig::replayEpisodeOf(readingObject, replyObject);
        // QString compares null and empty as equal, so a missing episode matches the empty text in
        // the row.
        QCOMPARE(got ? json::memberText(*got, "name") : QString(), expected);
        QVERIFY(!sig::replaySummaryOf(json::decode(R"({"follow_through_summary":null})").as_object()));
    }

    // The replay as the view reads it: one chart point per object reading, an episode shared by
    // readings kept once, a left-censored reading its own, the summary with every reading, the
    // trade outcomes that are objects, each reading's text as sent.
    void replayRecords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("episodes");  // each reading's episode, -1 for none
        QTest::addColumn<int>("episodeCount");
        QTest::addColumn<int>("summaryWindows");
        QTest::addColumn<int>("trades");
        // Five entries, of which the bare 5 is not an object and is dropped, so each row yields
        // four readings.
        const QByteArray readings(R"("replay":[{"id":1,"follow_through":{"status":"OPEN","episode_id":7}},)"
                                  R"({"id":2,"follow_through":{"status":"OPEN","episode_id":7}},)"
                                  R"({"id":3,"follow_through":{"status":"LEFT_CENSORED","windows":[]}},{"id":4},5])");
        // Readings 1 and 2 share episode 0, the left-censored one adds its own as episode 1, and
        // the fourth has none. The stray 3 in the summary windows and in the trades is skipped,
        // which leaves two windows and one trade.
        QTest::newRow("shared, own and none")
            << QByteArray("{" + readings + R"(,"follow_through_episodes":{"7":{"windows":[{"minutes":60,"status":"CONTINUED"}]}},)"
                          R"("follow_through_summary":{"windows":[{"minutes":60},{"minutes":30},3]},)"
                          R"("trade_outcomes":[{"entry_time":"2025-01-01T00:00:00Z","entry_price":1,"direction":"LONG"},3]})")
            << "0,0,1,-1" << 2 << 2 << 1;
        // Without the episode map identifier 7 leads nowhere, so the first two readings have -1.
        // The left-censored reading needs no map, and its episode becomes number 0.
        QTest::newRow("nulls") << QByteArray("{" + readings + R"(,"follow_through_episodes":null,"follow_through_summary":null,)"
                                             R"("trade_outcomes":null})")
                               << "-1,-1,0,-1" << 1 << 0 << 0;
        // Members of the wrong type are treated like null and do not make the reading fail, so the
        // expected values match the row above.
        QTest::newRow("other types") << QByteArray("{" + readings + R"(,"follow_through_episodes":{"7":"x"},)"
                                                   R"("follow_through_summary":[1],"trade_outcomes":{"a":1}})")
                                     << "-1,-1,0,-1" << 1 << 0 << 0;
    }
    void replayRecords()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, episodes);
        QFETCH(int, episodeCount);
        QFETCH(int, summaryWindows);
        QFETCH(int, trades);
        const sig::ScannerIntelligenceReply read = sig::readScannerIntelligenceReply(json::decode(reply).as_object());
        const sig::ScannerReplaySection &replay = read.replay;
        QCOMPARE(int(replay.readings.size()), 4);
        QCOMPARE(int(replay.points.size()), 4);
        QStringList got;
        for (const sig::ScannerReplayReading &reading : replay.readings) {
            got << QString::number(reading.episode);
            // The summary reaches each reading, including the one that has no episode.
            QCOMPARE(int(replay.followThroughOf(reading).summary.size()), summaryWindows);
        }
        QCOMPARE(got.join(QLatin1Char(',')), episodes);
        QCOMPARE(int(replay.episodes.size()), episodeCount);
        QCOMPARE(replay.readings[3].rowText, QStringLiteral(R"({"id":4})"));
        QCOMPARE(int(replay.trades.size()), trades);
        if (trades)
            QVERIFY(replay.trades[0].isLong && replay.trades[0].entryMs);
    }

    // The column "at" is a fixed place in the list of texts, so reordering the indicators means
    // changing these rows. Text "101.5" and number 2.5 both appear as sent, and an absent value or
    // an empty list becomes a dash.
    void indicatorTexts_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("value");
        const QByteArray full(R"({"breakout_level":"101.5","contributing_timeframes":["1h","4h"],"breakout_volume_ratio":2.5})");
        QTest::newRow("level as given") << full << 1 << "101.5";
        QTest::newRow("timeframe list joined") << full << 7 << "1h, 4h";
        QTest::newRow("ratio as given") << full << 8 << "2.5";
        QTest::newRow("missing ratio") << full << 9 << "\u2014";
        QTest::newRow("missing status") << full << 0 << "\u2014";
        QTest::newRow("missing tag") << full << 2 << "\u2014";
        QTest::newRow("one timeframe text") << QByteArray(R"({"contributing_timeframes":"15m"})") << 7 << "15m";
        QTest::newRow("empty timeframe list") << QByteArray(R"({"contributing_timeframes":[]})") << 7 << "\u2014";
    }
    void indicatorTexts()
    {
        QFETCH(QByteArray, reading);
        QFETCH(int, at);
        QFETCH(QString, value);
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        const QStringList texts = sig::replayIndicatorTexts(l, sig::readScannerReplayReading(json::decode(reading).as_object()));
        // Checked before texts[at] is read; all ten texts are present even when their values are
        // missing.
        QCOMPARE(texts.size(), 10);
        // Only the part after the label is compared, so the label's wording can change as long as
        // ": " still separates it from the value.
        QVERIFY2(texts[at].endsWith(QStringLiteral(": ") + value), qPrintable(texts[at]));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after the class
// definition or its meta-object code would be missing at link time.
QV_TEST_CLASS(SignalReplayTest)
#include "signal_replay_test.moc"
