/*
 * Tests the dashboard's market brief, from reading backend replies to the widgets that show them.
 * Most tests follow one path: JSON text is parsed into a reply, the reply is placed in a
 * MarketBriefInputs snapshot, a card or panel is built from it, and its children are looked up by
 * object name. The first class covers the whole card and what it rebuilds on new inputs, the
 * second the market panel with its counts, sentence and benchmark, the third the alerts since the
 * last visit and the recent ones. Time is passed in as data, so ages and dates come out the same
 * on each run. Tests that show times in a user's zone need the platform doubles installed first.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "widget_kit/alert_symbol_watcher.h"
#include "analytics/structure/structure_kinds.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/market_brief_model.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "support/fake_backend.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/widget_kinds.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QWindow>

#include <map>

using namespace testsupport;
using namespace dashboard;
using namespace widget_kit;

namespace {

// The "now" of the tests here. Visits and triggers are set relative to it, so nothing depends on
// the wall clock.
const QDateTime kBriefNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0, 0), QTimeZone::utc());

json::Object objectOf(const QByteArray &text) { return json::decode(text).as_object(); }

const l10n::AppLocalizations &en() { return l10n::CurrentCatalogue::instance().catalogue(); }

// Counts open watches per coin and forgets a coin when its count reaches zero. An empty map
// therefore means that each watch was matched by an unwatch.
struct CountingMonitor : AlertWatchTarget {
    std::map<QString, int> counts;
    void watchAlertSymbol(const QString &coin) override { ++counts[coin]; }
    void unwatchAlertSymbol(const QString &coin) override
    {
        // An unwatch without a watch makes a new entry, takes it to -1 and erases it again, so
        // such a surplus call leaves no trace in the map.
        if (--counts[coin] <= 0)
            counts.erase(coin);
    }
};

// Builds a pulse reply with one heatmap entry per coin: heatmap(6, 2, 2) gives ten entries for the
// same timeframe, the bullish ones first.
json::Object heatmap(int bullish, int bearish, int neutral, const char *timeframe = "1h")
{
    json::Array entries;
    const auto add = [&](int n, const char *trend) {
        for (int i = 0; i < n; ++i) {
            json::Object entry;
            entry["timeframe"] = timeframe;
            entry["scanner_trend"] = trend;
            entries.push_back(entry);
        }
    };
    add(bullish, "BULLISH");
    add(bearish, "BEARISH");
    add(neutral, "NEUTRAL");
    json::Object reply;
    reply["combined_heatmap"] = entries;
    return reply;
}

QString labelText(QWidget *root, const char *key) { return require<QLabel>(root, QString::fromLatin1(key))->text(); }

// Takes over a widget made with new and shows it in a window of the given width. Events are pumped
// before it returns, so layout-dependent state such as the number of columns is settled when the
// test reads it.
template<typename W>
std::unique_ptr<W> shown(W *w, int width = 1280)
{
    std::unique_ptr<W> owner(w);
    w->resize(width, 900);
    w->show();
    pump();
    return owner;
}

// Makes n notices that differ only in their message, "Row 0" onwards. They go through the real
// reader, so the tests hold the same type a reply would give; n = 0 gives an empty list.
AlertNotices notificationRows(int n)
{
    json::Array rows;
    for (int i = 0; i < n; ++i) {
        json::Object row;
        row["message"] = json::str(QStringLiteral("Row %1").arg(i));
        row["timestamp"] = "2024-05-01 12:34:56";
        rows.push_back(row);
    }
    return readAlertNotices(rows);
}

// A brief built from the recorded replies, as the dashboard shows it after a load.
MarketBriefInputs fixtureInputs()
{
    // Replies that a test does not need can be left out of a snapshot, as other tests do; this one
    // fills the parts that make each section of the card appear.
    MarketBriefInputs inputs;
    inputs.pulseReply = readBriefPulseReply(objectOf(FakeBackend::fixture(QStringLiteral("dashboard/market_pulse.json"))));
    inputs.statusReply = readBriefStatusReply(objectOf(FakeBackend::fixture(QStringLiteral("dashboard/coin_status.json"))));
    // Both steps are dereferenced unchecked, so the recorded reply must hold an array under
    // "data".
    inputs.recentAlertRows = readAlertNotices(*json::array(json::find(
        objectOf(FakeBackend::fixture(QStringLiteral("dashboard/common_announcements.json"))), QStringLiteral("data"))));
    // The last two numbers are the current price and the one a day ago, a rise of about 1.6%.
    inputs.benchmark = BenchmarkQuote{QStringLiteral("BTC/USDT"), 64912.35, 63880.1};
    inputs.now = kBriefNow;
    // Two hours and five minutes before now, so the price alert below, triggered twenty minutes
    // before now, counts as new since the visit.
    inputs.lastVisit = kBriefNow.addSecs(-2 * 3600 - 300);
    // Takes the first three recorded notices, so the recording must have at least that many.
    for (int i = 0; i < 3; ++i)
        inputs.sinceRows.push_back(inputs.recentAlertRows[size_t(i)]);
    alerts::PriceAlert alert;
    alert.id = 5;
    alert.symbol = QStringLiteral("ETH/USDT");
    alert.isUp = true;
    alert.targetPrice = QStringLiteral("3500");
    alert.lastTriggeredAt = kBriefNow.addSecs(-1200);
    alert.lastTriggeredPrice = 3512.4;
    inputs.priceAlerts << alert;
    return inputs;
}

// Both themes are installed before the mode is chosen, so either mode finds the application's own
// theme.
void useAppTheme(ui::ThemeMode mode)
{
    ui::theme().setThemes(settings::buildAppTheme(ui::Brightness::Light), settings::buildAppTheme(ui::Brightness::Dark));
    ui::theme().setMode(mode);
}

} // namespace

// ---- The card -------------------------------------------------------------------------------------

class MarketBriefCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pulse reply says which timeframes exist; the card shows them in a fixed order and picks
    // one even when the wanted one is missing.
    void offeredTimeframes_data()
    {
        QTest::addColumn<QByteArray>("pulse");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("selected");
        QTest::newRow("one offered: no selector") << QByteArray(R"({"timeframes":["1h"]})") << "1h" << QStringList{"1h"} << "1h";
        QTest::newRow("in fixed order") << QByteArray(R"({"timeframes":["4h","15m"]})") << "15m" << QStringList{"15m", "4h"} << "15m";
        // "1h" is wanted but the reply has only 4h and 15m. In fixed order these are 15m and 4h,
        // so 15m is selected.
        QTest::newRow("not offered: first shows") << QByteArray(R"({"timeframes":["4h","15m"]})") << "1h" << QStringList{"15m", "4h"} << "15m";
        QTest::newRow("empty list: all three") << QByteArray(R"({"timeframes":[]})") << "4h" << QStringList{"15m", "1h", "4h"} << "4h";
        // Differs from the empty list above: here the list has entries but none is known, so
        // nothing is offered and the selection is empty instead of falling back to all three.
        QTest::newRow("unknown only: none") << QByteArray(R"({"timeframes":["1d",5]})") << "1h" << QStringList{} << "";
    }
    void offeredTimeframes()
    {
        QFETCH(QByteArray, pulse);
        QFETCH(QString, timeframe);
        QFETCH(QStringList, offered);
        MarketBriefInputs inputs;
        inputs.pulseReply = readBriefPulseReply(objectOf(pulse));
        inputs.timeframe = timeframe;
        auto card = std::make_unique<MarketBriefCard>(inputs, MarketBriefActions{});
        QCOMPARE(card->offeredTimeframes(), offered);
        QTEST(card->selectedTimeframe(), "selected");
        // A selector with fewer than two choices would be useless, so the widget does not exist at
        // all in that case.
        QCOMPARE(findOrNull(card.get(), QString::fromLatin1(brief_key::kTimeframe)) != nullptr, offered.size() >= 2);
    }

    // The backend's fields may arrive in several JSON types. The limit is read leniently, from
    // text or number, and falls back to 10; the stale flag is strict and accepts only a real JSON
    // true.
    void replyFields_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("topLimit");
        QTest::addColumn<bool>("stale");
        QTest::newRow("text 25") << QByteArray(R"({"summary_top_limit":"25","stale":true})") << 25 << true;
        // A limit of 0 would show no coins, so it is treated like a missing one.
        QTest::newRow("0") << QByteArray(R"({"summary_top_limit":0})") << 10 << false;
        QTest::newRow("abc") << QByteArray(R"({"summary_top_limit":"abc","stale":"true"})") << 10 << false;
        // The fraction is cut off and not rounded, giving 3 and not 4. The number 1 does not count
        // as true.
        QTest::newRow("3.9") << QByteArray(R"({"summary_top_limit":3.9,"stale":1})") << 3 << false;
        QTest::newRow("absent") << QByteArray("{}") << 10 << false;
    }
    void replyFields()
    {
        QFETCH(QByteArray, status);
        const std::optional<BriefStatusReply> reply = readBriefStatusReply(objectOf(status));
        QTEST(briefTopLimit(reply), "topLimit");
        QTEST(briefStale(reply), "stale");
    }

    void rowsAndLastRefreshed()
    {
        // The 3 between the two objects is skipped without spoiling the rest, leaving two rows.
        const auto status = std::optional(readBriefStatusReply(objectOf(R"({"data":[{"symbol":"A"},3,{"symbol":"B"}],"computed_at":17})")));
        QCOMPARE(int(briefRows(status).size()), 2);
        // An object where the array is expected yields no rows and no error.
        QCOMPARE(int(briefRows(readBriefStatusReply(objectOf(R"({"data":{"a":1}})"))).size()), 0);
        QCOMPARE(briefLastRefreshedValue(status, std::nullopt), QStringLiteral("17"));
        // A null computed_at counts as missing, so the pulse reply's last_updated is used instead.
        // With neither reply, the value checked below is empty.
        QCOMPARE(briefLastRefreshedValue(readBriefStatusReply(objectOf(R"({"computed_at":null})")),
                                         readBriefPulseReply(objectOf(R"({"last_updated":"09:30"})"))),
                 QStringLiteral("09:30"));
        QCOMPARE(briefLastRefreshedValue(std::nullopt, std::nullopt), QString());
    }

    // The header's time is the backend's instant in the user's time zone, not its raw text.
    void lastRefreshedInTheUsersZone_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("shown");
        // Kuala Lumpur is eight hours ahead of UTC: 13:55:13 becomes 21:55:13 on the same date.
        QTest::newRow("UTC text, Kuala Lumpur") << QByteArray(R"({"computed_at":"2026-12-19T13:55:13Z"})") << "Asia/Kuala_Lumpur"
                                                << "2026-12-19 21:55:13";
        // 22:05 at +08:00 is 14:05 UTC, and London is on UTC in December.
        QTest::newRow("an offset, London") << QByteArray(R"({"computed_at":"2026-12-19T22:05:00+08:00"})") << "Europe/London"
                                           << "2026-12-19 14:05:00";
        QTest::newRow("no offset reads as UTC") << QByteArray(R"({"computed_at":"2026-03-10 11:59:30"})") << "Asia/Kuala_Lumpur"
                                                << "2026-03-10 19:59:30";
        // A value that cannot be read as a time is shown unchanged instead of being dropped.
        QTest::newRow("no time: as it came") << QByteArray(R"({"computed_at":17})") << "Asia/Kuala_Lumpur" << "17";
    }
    void lastRefreshedInTheUsersZone()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, zone);
        QFETCH(QString, shown);
        QTemporaryDir dir;  // the user's zone is read through the platform's zone list
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        // A failing check returns from the test early; the guard still removes the doubles then.
        // It is declared before the card, so the card is destroyed first, while the doubles are
        // still installed.
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        MarketBriefInputs inputs;
        inputs.statusReply = readBriefStatusReply(objectOf(status));
        inputs.timeZone = zone;
        auto card = std::make_unique<MarketBriefCard>(inputs, MarketBriefActions{});
        auto *label = require<ui::LastRefreshedLabel>(card.get(), QString::fromLatin1(brief_key::kLastRefreshed));
        // Only the end is compared, because the label may put a caption in front of the time. The
        // full text is printed if the check fails.
        QVERIFY2(label->text().endsWith(shown), qPrintable(label->text()));
    }

    // Covers what the card shows in each loading state. The skeleton belongs only to a load with
    // nothing to show yet, and the body is visible exactly when the skeleton is not, even after a
    // failed first load.
    void skeletonNoticeAndBody_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasReply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("skeleton");
        QTest::addColumn<bool>("notice");
        QTest::newRow("first load") << true << false << QString() << true << false;
        QTest::newRow("loading with a reply") << true << true << QString() << false << false;
        QTest::newRow("failed first load") << false << false << "boom" << false << true;
        // A null string means "no error set" in this table and "" means "set but empty". An empty
        // error must not bring up the notice.
        QTest::newRow("empty error text") << false << true << "" << false << false;
    }
    void skeletonNoticeAndBody()
    {
        QFETCH(bool, loading);
        QFETCH(bool, hasReply);
        QFETCH(QString, error);
        MarketBriefInputs inputs;
        inputs.loading = loading;
        // An empty object is enough: what matters is that a reply exists, not what it holds.
        if (hasReply)
            inputs.statusReply = readBriefStatusReply(objectOf("{}"));
        if (!error.isNull())
            inputs.errorText = error;
        int refreshes = 0;
        MarketBriefActions actions;
        actions.onRefresh = [&refreshes] { ++refreshes; };
        auto card = shown(new MarketBriefCard(inputs, actions));
        QTEST(isShown(card.get(), QString::fromLatin1(brief_key::kSkeleton)), "skeleton");
        QFETCH(bool, notice);
        QCOMPARE(isShown(card.get(), QString::fromLatin1(brief_key::kFailure)), notice);
        QFETCH(bool, skeleton);
        // The market section is the test for the body; it has to be there beside the failure
        // notice too.
        QCOMPARE(isShown(card.get(), QString::fromLatin1(brief_key::kMarket)), !skeleton);
        if (notice) {
            // Retry in the notice runs the same action as the refresh button.
            click(require(card.get(), QString::fromLatin1(brief_key::kRetry)));
            QCOMPARE(refreshes, 1);
            // The error text itself is not shown.
            for (QLabel *label : card->findChildren<QLabel *>())
                QVERIFY(!label->text().contains(QStringLiteral("boom")));
        }
        // The refresh button stays during a first load; the busy ring only while refreshing.
        QVERIFY(isShown(card.get(), QString::fromLatin1(brief_key::kRefresh)));
    }

    void refreshingShowsTheRing()
    {
        MarketBriefInputs inputs;
        inputs.refreshing = true;
        inputs.statusReply = readBriefStatusReply(objectOf("{}"));
        auto card = shown(new MarketBriefCard(inputs, {}));
        QVERIFY(isShown(card.get(), QString::fromLatin1(brief_key::kBusy)));
        // The ring takes the button's place while refreshing, so the button is absent and not
        // merely disabled.
        QVERIFY(!findOrNull(card.get(), QString::fromLatin1(brief_key::kRefresh)));
    }

    // A refresh that starts or ends between a press on a timeframe and its release changes the
    // refresh button alone: the choice stays, and so the click.
    void timeframeClickAcrossARefresh_data()
    {
        QTest::addColumn<bool>("refreshingBefore");
        QTest::newRow("refresh ends") << true;
        QTest::newRow("refresh starts") << false;
    }
    // Sends press and release as separate window events with a change of inputs between them. If
    // the segments were rebuilt in that gap, the release would reach a new widget and the click
    // would be lost.
    void timeframeClickAcrossARefresh()
    {
        QFETCH(bool, refreshingBefore);
        MarketBriefInputs inputs = fixtureInputs();
        inputs.refreshing = refreshingBefore;
        QStringList chosen;
        MarketBriefActions actions;
        actions.onTimeframeChanged = [&chosen](const QString &timeframe) { chosen << timeframe; };
        auto card = shown(new MarketBriefCard(inputs, actions));
        auto *choice = require<ui::SegmentedChoice>(card.get(), QString::fromLatin1(brief_key::kTimeframe));
        QVERIFY(choice->segments().size() >= 2);
        // A guarded pointer turns null when the segment is deleted, which is how a rebuild is
        // noticed below.
        const QPointer<QWidget> segment = choice->segments().last();
        // The events go to the window and not to the segment, so Qt itself decides which widget
        // receives them, as with a real mouse.
        QWindow *window = card->windowHandle();
        QVERIFY(window);
        const QPoint at = segment->mapTo(card.get(), segment->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        inputs.refreshing = !refreshingBefore;
        card->showInputs(inputs);
        // Widgets released with deleteLater() are destroyed only when such events are delivered.
        // Forcing that here keeps a rebuilt segment from still looking alive in the check that
        // follows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump();
        QVERIFY2(segment, "the timeframe choice was built again between the press and the release");
        QCOMPARE(isShown(card.get(), QString::fromLatin1(brief_key::kBusy)), !refreshingBefore);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QTRY_COMPARE(chosen.size(), 1);
    }

    // A new snapshot builds again only what it changes: the refreshing flag the header, a load
    // that starts with nothing shown the skeleton, a reply the body (once), a failure the notice.
    void newInputsBuildOnlyWhatChanged()
    {
        // Walks one card through a series of snapshots and counts body builds relative to this
        // first one, so the test does not depend on how many the construction needs.
        auto card = shown(new MarketBriefCard(MarketBriefInputs{}, {}));
        const int built = card->bodyBuilds();
        MarketBriefInputs inputs;
        inputs.loading = true;
        card->showInputs(inputs);
        pump();
        QVERIFY(isShown(card.get(), QString::fromLatin1(brief_key::kSkeleton)));
        QVERIFY(!findOrNull(card.get(), QString::fromLatin1(brief_key::kMarket)));
        // Putting up the skeleton is not a body build, so the count has not moved.
        QCOMPARE(card->bodyBuilds(), built);

        inputs = fixtureInputs();
        // Loading is still set, but a reply is now there: the body replaces the skeleton with
        // exactly one build.
        inputs.loading = true;
        card->showInputs(inputs);
        pump();
        QCOMPARE(card->bodyBuilds(), built + 1);
        QVERIFY(!findOrNull(card.get(), QString::fromLatin1(brief_key::kSkeleton)));
        QPointer<QWidget> explore = require(card.get(), QString::fromLatin1(brief_key::kExplore));
        QVERIFY(explore->isVisible());
        // A widget can get keyboard focus only in an active window, so the test waits for that
        // before giving focus.
        card->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(card.get()));
        explore->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(explore->hasFocus());

        // The first round ends the load, the next two switch the ring on and off. None of them may
        // rebuild the body; the count after the error step checks that for the whole sequence.
        for (bool refreshing : {false, true, false}) {
            inputs.loading = false;
            inputs.refreshing = refreshing;
            card->showInputs(inputs);
            pump();
            QCOMPARE(isShown(card.get(), QString::fromLatin1(brief_key::kBusy)), refreshing);
            QCOMPARE(isShown(card.get(), QString::fromLatin1(brief_key::kRefresh)), !refreshing);
        }
        inputs.errorText = QStringLiteral("boom");
        card->showInputs(inputs);
        pump();
        QVERIFY(isShown(card.get(), QString::fromLatin1(brief_key::kFailure)));
        QCOMPARE(card->bodyBuilds(), built + 1);
        // The same button is still alive and focused, so a keyboard user is not thrown out by a
        // refresh or a failure.
        QVERIFY(explore && explore->hasFocus());

        // A new reply builds the body again; the focus goes to the control of the same key.
        inputs.errorText.reset();
        inputs.recentAlertRows = notificationRows(2);
        card->showInputs(inputs);
        pump();
        QCOMPARE(card->bodyBuilds(), built + 2);
        QVERIFY(!findOrNull(card.get(), QString::fromLatin1(brief_key::kFailure)));
        // Deletion is deferred, so the old button is waited for. Until it is gone a lookup by key
        // could still find it.
        QTRY_VERIFY(!explore);  // the old body goes after this turn
        QTRY_VERIFY(require(card.get(), QString::fromLatin1(brief_key::kExplore))->hasFocus());
        QCOMPARE(card->findChildren<QWidget *>(QString::fromLatin1(brief_key::kAlertRow)).size(), 2);
    }

    void twoColumnsFromExactly1100()
    {
        // The width is a real number and the limit is inclusive: 1100 gives two columns and 1099.5
        // does not.
        QVERIFY(briefTwoColumns(1100));
        QVERIFY(!briefTwoColumns(1099.5));
        MarketBriefInputs inputs;
        // The since-last-visit card exists only when a last visit is known, and this test needs it
        // to see which column it lands in.
        inputs.lastVisit = kBriefNow.addSecs(-60);
        inputs.now = kBriefNow;
        auto card = shown(new MarketBriefCard(inputs, {}), 1100);
        QVERIFY(card->twoColumns());
        QWidget *right = require(card.get(), QString::fromLatin1(brief_key::kRightColumn));
        QVERIFY(right->isAncestorOf(require(card.get(), QString::fromLatin1(brief_key::kSince))));
        QVERIFY(right->isAncestorOf(require(card.get(), QString::fromLatin1(brief_key::kAlerts))));
        // One pixel narrower switches the live card to one column. The right column is removed,
        // and its cards have to show up in the single one.
        card->resize(1099, 900);
        pump();
        QVERIFY(!card->twoColumns());
        QVERIFY(!findOrNull(card.get(), QString::fromLatin1(brief_key::kRightColumn)));
        QVERIFY(isShown(card.get(), QString::fromLatin1(brief_key::kSince)));
    }

    // Both the wide and the narrow layout are tried, since each places the cards in its own way.
    void noLastVisitNoSinceCard()
    {
        for (int width : {1280, 700}) {
            auto card = shown(new MarketBriefCard(MarketBriefInputs{}, {}), width);
            QVERIFY(!findOrNull(card.get(), QString::fromLatin1(brief_key::kSince)));
            QVERIFY(isShown(card.get(), QString::fromLatin1(brief_key::kDisclaimer)));
        }
    }

    // Qt Test runs this after each test and data row, so the language and theme chosen for a
    // screenshot do not leak into tests that compare English text.
    void cleanup()
    {
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // Three widths, two themes and two languages give twelve rows; each row name is built from the
    // same three values as the picture's file name.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (int width : {1280, 700, 400})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "zh"})
                    QTest::addRow("%d_%s_%s", width, theme, language) << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        useAppTheme(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        // A false result is accepted for English only; for another language it would mean a
        // picture in the wrong one.
        QVERIFY(l10n::CurrentCatalogue::instance().setLocale(language) || language == QLatin1String("en"));
        // The brief's coin readings and summary are the real cards, registered as the root does.
        WidgetKinds kinds;
        analytics::registerStructureKinds(kinds, analytics::StructureServices{});
        // The card is given a pointer to the kinds, so they are declared first and are destroyed
        // after it.
        auto card = shown(new MarketBriefCard(fixtureInputs(), {}, &kinds), width);
        card->setAutoFillBackground(true);
        // The card was shown at a fixed height; taking its size hint instead gets the whole
        // content into the picture.
        card->resize(width, card->sizeHint().height());
        pump();
        QCOMPARE(card->twoColumns(), width >= 1100);
        saveScreenshot(card.get(), QStringLiteral("market_brief_%1_%2_%3").arg(width).arg(theme, language));
    }

    void skeletonAndFailureScreenshots()
    {
        useAppTheme(ui::ThemeMode::Dark);
        MarketBriefInputs loading;
        loading.loading = true;
        auto skeleton = shown(new MarketBriefCard(loading, {}), 700);
        skeleton->setAutoFillBackground(true);
        saveScreenshot(skeleton.get(), QStringLiteral("market_brief_skeleton"));
        MarketBriefInputs failed;
        // An error without any reply brings up the notice; this text is not what the notice
        // displays.
        failed.errorText = QStringLiteral("Request failed with status 500");
        auto failure = shown(new MarketBriefCard(failed, {}), 700);
        failure->setAutoFillBackground(true);
        failure->resize(700, failure->sizeHint().height());
        saveScreenshot(failure.get(), QStringLiteral("market_brief_failure"));
        QVERIFY(isShown(failure.get(), QString::fromLatin1(brief_key::kFailure)));
    }

    void timeframeSelectorReports()
    {
        MarketBriefInputs inputs;
        QStringList chosen;
        MarketBriefActions actions;
        actions.onTimeframeChanged = [&chosen](const QString &tf) { chosen << tf; };
        auto card = shown(new MarketBriefCard(inputs, actions));
        auto *selector = require<ui::SegmentedChoice>(card.get(), QString::fromLatin1(brief_key::kTimeframe));
        // 1h is the selection when the inputs name no timeframe. All three are offered without a
        // reply, so index 2, clicked next, is 4h.
        QCOMPARE(selector->selected().toString(), QStringLiteral("1h"));
        click(selector->segments().at(2));
        QCOMPARE(chosen, QStringList{QStringLiteral("4h")});
    }
};

// ---- The market panel -----------------------------------------------------------------------------

class MarketPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives bullish, bearish and neutral counts with the lean, the sentence and the bar
    // segments they lead to. The lean looks at shares of the total, while the sentence only
    // compares bullish with bearish.
    void leanAndSentence_data()
    {
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("lean");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("6/2/2") << 6 << 2 << 2 << int(BriefLean::mostlyBullish)
                               << "More coins are bullish than bearish on 1h: 6 bullish, 2 bearish, 2 neutral."
                               << QStringList{"bullish", "neutral", "bearish"};
        // Bullish is ahead but holds only 4 of 10, so the lean is the weaker "leaning"; with 6 of
        // 10 above it is "mostly".
        QTest::newRow("4/3/3") << 4 << 3 << 3 << int(BriefLean::leaningBullish)
                               << "More coins are bullish than bearish on 1h: 4 bullish, 3 bearish, 3 neutral."
                               << QStringList{"bullish", "neutral", "bearish"};
        QTest::newRow("3/3/4") << 3 << 3 << 4 << int(BriefLean::mixed)
                               << "Bullish and bearish coins are about even on 1h: 3 bullish, 3 bearish, 4 neutral."
                               << QStringList{"bullish", "neutral", "bearish"};
        // The neutral share decides the lean here, but the sentence still says "about even",
        // because it compares 2 with 2.
        QTest::newRow("2/2/6") << 2 << 2 << 6 << int(BriefLean::mostlyNeutral)
                               << "Bullish and bearish coins are about even on 1h: 2 bullish, 2 bearish, 6 neutral."
                               << QStringList{"bullish", "neutral", "bearish"};
        // The larger side is named first in the sentence. Sides with a count of 0 appear in the
        // text but get no segment in the bar.
        QTest::newRow("0/5/0") << 0 << 5 << 0 << int(BriefLean::mostlyBearish)
                               << "More coins are bearish than bullish on 1h: 5 bearish, 0 bullish, 0 neutral."
                               << QStringList{"bearish"};
        QTest::newRow("none") << 0 << 0 << 0 << int(BriefLean::none) << "No 1h readings for your coins yet." << QStringList{};
    }
    void leanAndSentence()
    {
        QFETCH(int, b);
        QFETCH(int, s);
        QFETCH(int, n);
        QFETCH(QStringList, segments);
        MarketBriefInputs inputs;
        inputs.pulseReply = readBriefPulseReply(heatmap(b, s, n));
        const HeatmapCounts counts = countCombinedHeatmap(inputs.pulseReply, QStringLiteral("1h"));
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(counts, (HeatmapCounts{b, s, n}));
        QTEST(int(briefLeanOf(counts)), "lean");
        MarketPanel panel(inputs, {});
        auto *sentence = require<QLabel>(&panel, QString::fromLatin1(brief_key::kSentence));
        QTEST(sentence->accessibleName(), "sentence");
        QCOMPARE(findOrNull(&panel, QString::fromLatin1(brief_key::kLean)) != nullptr, !segments.isEmpty());
        // Collected in the bar's fixed order, so this list can be compared directly with the
        // expected one.
        QStringList present;
        for (const char *name : {"bullish", "neutral", "bearish"})
            if (findOrNull(&panel, QString::fromLatin1(brief_key::kBreadth) + QLatin1Char(':') + QLatin1String(name)))
                present << QLatin1String(name);
        QCOMPARE(present, segments);
        // The explore button does not depend on readings and is there in the "none" row too.
        QCOMPARE(findOrNull(&panel, QString::fromLatin1(brief_key::kExplore)) != nullptr, true);
    }

    // Only objects whose timeframe is exactly "1h" count. Upper or lower case does not matter for
    // the trend, but an unknown, missing or null trend counts as neutral.
    void countingRules()
    {
        const auto pulse = std::optional(readBriefPulseReply(objectOf(R"({"combined_heatmap":[{"timeframe":"1h","scanner_trend":"bullish"},
            {"timeframe":"1h","scanner_trend":"UP"},{"timeframe":"1h"},{"timeframe":"1H","scanner_trend":"BULLISH"},
            {"timeframe":"1h","scanner_trend":null},"x",{"timeframe":"4h","scanner_trend":"BEARISH"}]})")));
        // "bullish" gives the 1; "UP", the missing trend and the null give the 3 neutral ones.
        // "1H", the plain text and the 4h entry are left out.
        QCOMPARE(countCombinedHeatmap(pulse, QStringLiteral("1h")), (HeatmapCounts{1, 0, 3}));
        // An object in place of the array counts as no readings.
        QCOMPARE(countCombinedHeatmap(readBriefPulseReply(objectOf(R"({"combined_heatmap":{}})")), QStringLiteral("1h")), HeatmapCounts{});
    }

    // Templates mix literal text with marked keys, so that a widget can style the values one by
    // one and plain text can still be made from the same template.
    void templates()
    {
        const QString templ = QStringLiteral("A ") + templateKey('b') + QStringLiteral(" B") + templateKey('z');
        // The key z has no value and is replaced by nothing, leaving no marker behind.
        QCOMPARE(templateText(templ, {{QStringLiteral("b"), QStringLiteral("7")}}), QStringLiteral("A 7 B"));
        const auto pieces = templatePieces(templateKey('b') + QStringLiteral("x"));
        QCOMPARE(int(pieces.size()), 2);  // the empty literal before the key is dropped
        QVERIFY(pieces[0].isKey);
        // A NUL in the timeframe cannot forge a key.
        const QString forged = breadthSentenceTemplate(en(), HeatmapCounts{}, QStringLiteral("1h") + QChar(u'\0') + QStringLiteral("b"));
        // The NUL is removed before the timeframe goes into the template, so the letter after it
        // stays plain text: "1hb" appears, and the value X is not put in.
        QCOMPARE(templateText(forged, {{QStringLiteral("b"), QStringLiteral("X")}}), QStringLiteral("No 1hb readings for your coins yet."));
    }

    // The price comes from the live source if that has a usable one and else from the quote. The
    // change line needs a usable price from a day ago.
    void benchmark_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("dayAgo");
        QTest::addColumn<double>("live");  // 0: none
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("change");  // empty: no line
        // (110 - 100) / 100 is 10%, with an arrow for the direction; the flat row has no arrow.
        QTest::newRow("up 10%") << 110.0 << 100.0 << 0.0 << "110.00" << "▲10.00% in 24h";
        QTest::newRow("flat") << 100.0 << 100.0 << 0.0 << "100.00" << "0.00% in 24h";
        // The live 64000.50 replaces the quoted 60000. A day-ago value of 0 is turned into "none"
        // by the test, so no change line is expected.
        QTest::newRow("live price") << 60000.0 << 0.0 << 64000.5 << "64000.50" << "";
        // 0 already means "no live price" in this column, so a tiny negative number stands in for
        // a price that is given but unusable. The panel falls back to the quote, and a day-ago
        // price of -1 gives no change line.
        QTest::newRow("monitor price 0") << 60000.0 << -1.0 << -0.0001 << "60000.00" << "";
    }
    void benchmark()
    {
        QFETCH(double, price);
        QFETCH(double, dayAgo);
        QFETCH(double, live);
        QFETCH(QString, change);
        CountingMonitor monitor;
        MarketBriefInputs inputs;
        inputs.benchmark = BenchmarkQuote{QStringLiteral("BTC/USDT"), price, dayAgo == 0 ? std::nullopt : std::optional(dayAgo)};
        inputs.monitor = &monitor;
        inputs.lastPriceOf = [live](const QString &) { return live == 0 ? std::nullopt : std::optional(live); };
        {
            // The inner block ends the panel's life before the last check, which needs its
            // destructor to have released the watch.
            MarketPanel panel(inputs, {});
            // Building the panel must watch the coin exactly once; a second watch would leave a
            // count behind after a single unwatch.
            QCOMPARE(monitor.counts[QStringLiteral("BTC/USDT")], 1);
            QTEST(labelText(&panel, brief_key::kBenchmark), "shown");
            auto *line = findOrNull<QLabel>(&panel, QString::fromLatin1(brief_key::kChange));
            QCOMPARE(line != nullptr, !change.isEmpty());
            if (line)
                QCOMPARE(line->accessibleName(), change);
        }
        QVERIFY(monitor.counts.empty());  // unwatched with the panel
    }

    void noBenchmarkWatchesNothing()
    {
        CountingMonitor monitor;
        MarketBriefInputs inputs;
        inputs.monitor = &monitor;
        MarketPanel panel(inputs, {});
        // Watching follows the benchmark coin, so without one the monitor is never asked for
        // anything.
        QVERIFY(monitor.counts.empty());
        QVERIFY(!findOrNull(&panel, QString::fromLatin1(brief_key::kBenchmark)));
    }

    // The limit applies to the width inside the margins: 640 outside leaves 600 inside and still
    // counts as wide, 639 does not.
    void sideBySideFrom600Inner()
    {
        MarketPanel panel(MarketBriefInputs{}, {});
        panel.resize(640, 300);
        panel.show();
        pump();
        QVERIFY(panel.sideBySide());
        panel.resize(639, 300);
        pump();
        QVERIFY(!panel.sideBySide());
    }

    void exploreCalls()
    {
        int explored = 0;
        auto panel = shown(new MarketPanel(MarketBriefInputs{}, [&explored] { ++explored; }));
        click(require(panel.get(), QString::fromLatin1(brief_key::kExplore)));
        QCOMPARE(explored, 1);
    }

    // Checks the strip that shows, source by source, which side a coin is on. Object names join
    // the strip's prefix, the part and the source key, as in "coin-segment:price_oi".
    void sourceStrip()
    {
        QStringList taps;
        // The lower-case "short" is deliberate: sides are matched exactly, so price_oi gets the
        // dash of a source without a side.
        const json::Value row = json::decode(R"({"sides":{"market_pulse":"LONG","price_oi":"short","trend_tracker":"SHORT"}})");
        auto strip = shown(new SourceAgreementStrip(QStringLiteral("coin"), briefSourceSides(row), [&taps](const QString &k) { taps << k; }), 600);
        const auto arrowOf = [&](const char *key) {
            return require(strip.get(), QStringLiteral("coin-segment:") + QLatin1String(key))->property("arrow").toString();
        };
        QCOMPARE(arrowOf("market_pulse"), QStringLiteral("▲"));
        QCOMPARE(arrowOf("trend_tracker"), QStringLiteral("▼"));
        QCOMPARE(arrowOf("price_oi"), QStringLiteral("–"));
        QCOMPARE(require(strip.get(), QStringLiteral("coin-widget:market_pulse"))->accessibleName(), QStringLiteral("Market Pulse ▲"));
        // This source has no side in the row, yet a tap on it is still reported with its key.
        click(require(strip.get(), QStringLiteral("coin-widget:scanner_breakout")));
        QCOMPARE(taps, QStringList{QStringLiteral("scanner_breakout")});
        // Missing sides, or an array in their place, mean no side for any of the known sources.
        for (const char *text : {"{}", R"({"sides":["LONG"]})"})
            for (const QString &key : briefSourceKeys())
                QVERIFY(!longShortSide(json::decode(QByteArray(text)), key));
        SourceColumnHeader header(QStringLiteral("coin"));
        QCOMPARE(require<QLabel>(&header, QStringLiteral("coin-label:price_oi"))->text(), QStringLiteral("Price/OI"));
    }
};

// ---- Since your last visit and the recent alerts -----------------------------------------------------

class SinceLastVisitTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Held for the whole class and not per test; it stays empty until initTestCase() installs the
    // doubles, with their preferences file in the temporary folder.
    std::optional<platform::TestDoubles> m_doubles;
private Q_SLOTS:
    // The user's zone is read through the platform's zone list.
    void initTestCase() { m_doubles = platform::installTestDoubles(m_dir.filePath(QStringLiteral("prefs.json"))); }
    void cleanupTestCase() { platform::uninstallAll(); }

    // Ages are cut down to whole units, never rounded up, except that anything under a minute
    // reads as one minute. Hours run up to 47 and days start at 48 hours.
    void relativeTime_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        // 3599 seconds are 59.98 minutes and read as 59, so the hour appears only at 3600.
        QTest::newRow("59 min 59 s") << qint64(3599) << "en" << "59 minutes ago";
        QTest::newRow("30 s") << qint64(30) << "en" << "1 minute ago";
        QTest::newRow("60 min") << qint64(3600) << "en" << "1 hour ago";
        QTest::newRow("47 h 59 min") << qint64(47 * 3600 + 59 * 60) << "en" << "47 hours ago";
        QTest::newRow("48 h") << qint64(48 * 3600) << "en" << "2 days ago";
        QTest::newRow("Malay 3 h") << qint64(3 * 3600) << "ms" << "3 jam lalu";
        QTest::newRow("Chinese 5 min") << qint64(300) << "zh" << "5 分钟前";
    }
    void relativeTime()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, locale);
        // The catalogue is looked up directly, which leaves the application's current language as
        // it was.
        l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(locale);
        QTEST(relativeTimeText(*catalogue, std::chrono::seconds(seconds)), "text");
    }

    // A window is chosen to cover the time away, and it is limited to the largest one, 1440
    // minutes.
    void windowsAndTimes()
    {
        using namespace std::chrono;
        QCOMPARE(alertHistoryWindowFor(hours(25)), 1440);
        // 31 minutes no longer fit the 30-minute window, so the next one, 360, is taken. 30
        // minutes 59 seconds still fit, because only whole minutes are compared.
        QCOMPARE(alertHistoryWindowFor(minutes(31)), 360);
        QCOMPARE(alertHistoryWindowFor(minutes(30) + seconds(59)), 30);
        // 23:50 to 00:10 in Singapore: another date there although less than an hour passed.
        const QDateTime trigger(QDate(2026, 3, 10), QTime(15, 50), QTimeZone::utc());
        // 15:50 UTC is 23:50 in Singapore, and twenty minutes later it is already 11 March there,
        // so the date is added. What counts is the calendar day in the user's zone, not the time
        // passed.
        QCOMPARE(alertTimeText(trigger, trigger.addSecs(20 * 60), QStringLiteral("Asia/Singapore")), QStringLiteral("03-10 23:50"));
        QCOMPARE(alertTimeText(trigger, trigger.addSecs(5 * 60), QStringLiteral("Asia/Singapore")), QStringLiteral("23:50"));
        // Same two instants, but both fall on 10 March in UTC, so the time alone is enough.
        QCOMPARE(alertTimeText(trigger, trigger.addSecs(20 * 60), QStringLiteral("UTC")), QStringLiteral("15:50"));
    }

    // The card lists at most four entries and gives price alerts the first places. The chip counts
    // everything new, and "See all" appears only when something did not fit.
    void entries_data()
    {
        QTest::addColumn<int>("alerts");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("alertEntries");
        QTest::addColumn<int>("rowEntries");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("seeAll");
        // Six alerts fill all four places, so none of the three rows is listed, while chip and
        // button still say 9.
        QTest::newRow("6 alerts + 3 rows") << 6 << 3 << 4 << 0 << "9 new" << "See all 9";
        // One alert leaves three places for the five rows.
        QTest::newRow("1 alert + 5 rows") << 1 << 5 << 1 << 3 << "6 new" << "See all 6";
        QTest::newRow("nothing") << 0 << 0 << 0 << 0 << "" << "";
        QTest::newRow("2 rows") << 0 << 2 << 0 << 2 << "2 new" << "";
    }
    void entries()
    {
        QFETCH(int, alerts);
        QFETCH(int, rows);
        MarketBriefInputs inputs;
        inputs.now = kBriefNow;
        inputs.lastVisit = kBriefNow.addSecs(-3600);
        // Alert i was triggered i + 1 minutes before now, so id 1 is the newest, and all of them
        // fall within the hour since the visit.
        for (int i = 0; i < alerts; ++i) {
            alerts::PriceAlert alert;
            alert.id = i + 1;
            alert.symbol = QStringLiteral("BTC/USDT");
            alert.isUp = i % 2 == 0;
            alert.targetPrice = QStringLiteral("100");
            alert.lastTriggeredAt = kBriefNow.addSecs(-60 * (i + 1));
            inputs.priceAlerts << alert;
        }
        // Never new: triggered exactly at the visit, or never.
        alerts::PriceAlert atVisit;
        atVisit.id = 99;
        // A trigger at the very moment of the visit is not new: it has to be strictly later. The
        // default-made alert added below has no trigger time at all.
        atVisit.lastTriggeredAt = *inputs.lastVisit;
        inputs.priceAlerts << atVisit << alerts::PriceAlert{};
        inputs.sinceRows = notificationRows(rows);
        QList<int> windows;
        SinceLastVisitCard card(inputs, [&windows](int m) { windows << m; });
        int alertEntries = 0;
        // Each alert entry is named with the key followed by the alert's id, so they are found by
        // prefix, while the rows share one name.
        for (QWidget *w : card.findChildren<QWidget *>())
            if (w->objectName().startsWith(QLatin1String(brief_key::kSincePriceAlert)))
                ++alertEntries;
        QTEST(alertEntries, "alertEntries");
        QTEST(int(card.findChildren<QWidget *>(QString::fromLatin1(brief_key::kSinceRow)).size()), "rowEntries");
        QVERIFY(!findOrNull(&card, QString::fromLatin1(brief_key::kSincePriceAlert) + QStringLiteral("99")));
        QFETCH(QString, chip);
        auto *count = findOrNull<ui::InfoChip>(&card, QString::fromLatin1(brief_key::kSinceCount));
        QCOMPARE(count ? count->label() : QString(), chip);
        QFETCH(QString, seeAll);
        auto *button = findOrNull<QAbstractButton>(&card, QString::fromLatin1(brief_key::kSinceSeeAll));
        QCOMPARE(button ? button->text() : QString(), seeAll);
        QCOMPARE(findOrNull(&card, QString::fromLatin1(brief_key::kSinceEmpty)) != nullptr, alerts + rows == 0);
        if (button) {
            click(button);
            // The visit was 60 minutes ago, which is more than 30, so the history opens with the
            // 360-minute window.
            QCOMPARE(windows, QList<int>{360});
        }
        if (alerts > 0) {
            // Newest first: alert 1 was triggered last.
            QWidget *first = require(&card, QString::fromLatin1(brief_key::kSincePriceAlert) + QStringLiteral("1"));
            // The first alert has an even index and is therefore an upward one, hence "rose". The
            // label at index 1 holds the message.
            QVERIFY(first->findChildren<QLabel *>().at(1)->text().startsWith(QStringLiteral("Your price alert: BTC/USDT rose to 100")));
        }
    }

    void longAbsenceNote()
    {
        MarketBriefInputs inputs;
        inputs.now = kBriefNow;
        // 25 hours are more than the longest window of 24 can cover, which is why the note appears
        // and the history still opens with 1440.
        inputs.lastVisit = kBriefNow.addSecs(-25 * 3600);
        inputs.sinceRows = notificationRows(6);
        QList<int> windows;
        SinceLastVisitCard card(inputs, [&windows](int m) { windows << m; });
        QVERIFY(findOrNull(&card, QString::fromLatin1(brief_key::kSinceNote)));
        click(require(&card, QString::fromLatin1(brief_key::kSinceSeeAll)));
        QCOMPARE(windows, QList<int>{1440});
    }

    // The list stops at five entries while the count shows all rows. The window button can only
    // name a window that its menu offers.
    void recentAlertsCard_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("checked");  // 0: none
        QTest::newRow("12 rows") << 12 << 30 << 5 << "30 min" << 30;
        QTest::newRow("no rows") << 0 << 30 << 0 << "30 min" << 30;
        // 720 is not in the menu: the button shows the 30-minute label, but no action is checked,
        // so the menu does not claim a choice that was not made.
        QTest::newRow("720") << 3 << 720 << 3 << "30 min" << 0;
        QTest::newRow("1440") << 3 << 1440 << 3 << "24 hours" << 1440;
    }
    void recentAlertsCard()
    {
        QFETCH(int, rows);
        QFETCH(int, window);
        QList<int> chosen;
        int viewAll = 0;
        auto card = shown(new BriefRecentAlertsCard(notificationRows(rows), window, QStringLiteral("UTC"), [&chosen](int m) { chosen << m; },
                                                    [&viewAll] { ++viewAll; }),
                          500);
        QTEST(int(card->findChildren<QWidget *>(QString::fromLatin1(brief_key::kAlertRow)).size()), "entries");
        QCOMPARE(labelText(card.get(), brief_key::kAlertsCount), QString::number(rows));
        QCOMPARE(findOrNull(card.get(), QString::fromLatin1(brief_key::kAlertsEmpty)) != nullptr, rows == 0);
        auto *menuButton = require<QToolButton>(card.get(), QString::fromLatin1(brief_key::kAlertsWindow));
        QTEST(menuButton->text(), "face");
        QFETCH(int, checked);
        int checkedNow = 0;
        // Stays at 0 when nothing is checked, which matches the table's "none".
        for (QAction *action : menuButton->menu()->actions())
            if (action->isChecked())
                checkedNow = action->data().toInt();
        QCOMPARE(checkedNow, checked);
        // The menu still needs a starting point for the keyboard, so 30 is made active when
        // nothing is checked.
        QCOMPARE(menuButton->menu()->activeAction()->data().toInt(), checked == 0 ? 30 : checked);
        // The second action is the 360-minute window, and triggering it must report minutes and
        // not the index.
        menuButton->menu()->actions().at(1)->trigger();
        QCOMPARE(chosen, QList<int>{360});
        click(require(card.get(), QString::fromLatin1(brief_key::kAlertsViewAll)));
        QCOMPARE(viewAll, 1);
    }

    // The row's time in the user's zone (New York here), whatever form the backend wrote it in.
    void notificationRowTime_data()
    {
        QTest::addColumn<QByteArray>("row");
        // 16:34 UTC is 12:34 in New York in May. The row below is the same instant: 00:34 on 2 May
        // at +08:00.
        QTest::newRow("Z") << QByteArray(R"({"message":"Hello","timestamp":"2024-05-01T16:34:56Z"})");
        QTest::newRow("an offset") << QByteArray(R"({"message":"Hello","timestamp":"2024-05-02T00:34:56+08:00"})");
    }
    void notificationRowTime()
    {
        QFETCH(QByteArray, row);
        PriceAlertSinceRow compact(readAlertNotice(json::decode(row).as_object()), false, QStringLiteral("America/New_York"));
        // Without any labels the loops below would collect nothing, so this tells an empty widget
        // apart from a wrong text.
        QVERIFY(!compact.findChildren<QLabel *>(QString(), Qt::FindChildrenRecursively).isEmpty());
        QStringList texts;
        for (QLabel *label : compact.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("05-01 12:34")));
        QVERIFY(texts.contains(QStringLiteral("Hello")));
        // A timestamp with a date but no time of day is shown as it came, not turned into
        // midnight.
        PriceAlertSinceRow shortTime(readAlertNotice(json::decode(R"({"message":"Hi","timestamp":"2024-05-01"})").as_object()), false, QStringLiteral("UTC"));
        texts.clear();
        for (QLabel *label : shortTime.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("2024-05-01")));
    }
};

// All three classes are registered separately and share the one .moc file, which has to follow
// their definitions.
QV_TEST_CLASS(MarketBriefCardTest)
QV_TEST_CLASS(MarketPanelTest)
QV_TEST_CLASS(SinceLastVisitTest)
#include "market_brief_test.moc"
