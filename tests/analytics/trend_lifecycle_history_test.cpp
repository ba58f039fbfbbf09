// A coin's lifecycle history against the loopback backend: the request per window (cached until
// the next tick), the ticker re-asking under the old reply, a paused application skipping it,
// failures with and without a cached reply, the texts of the current block and the rows, closing
// mid-request, and the screenshots.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_lifecycle_history.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/refresh_ticker.h"

#include <QTest>
#include <QTextDocument>

using namespace testsupport;
using namespace trendtest;
using analytics::LifecycleHistoryView;

namespace {

// Drives a LifecycleHistoryView with a fake backend and the rig's hand-moved clock, and checks the
// functions that build its texts directly, without a view. Each reply carries an id made from the
// window it was asked for, so a row's object name tells which window's reply is on screen. Two
// kinds of time are in play: the view's timers and its "now" come from rig->clock and move with
// advance(), while reply delays and waits run in real time. Tests change a window's delay or
// status between requests to make a later one slow or failing.
const QString kTransitionsPath = QString::fromLatin1(analytics::kTrendTransitionsPath);

// One transition plus the current block. The id ends up in the row's object name: "w168" gives
// "trend-tracker-timeline-event:w168". The figures have more decimals than are shown, so rowTexts
// also checks the rounding, and the 24-hour outcome is empty to get a dash.
QByteArray historyReply(const QString &id)
{
    return QStringLiteral(R"({"data": [{"id": "%1", "previous_lifecycle": "emerging", "lifecycle": "confirmed",
        "direction": "LONG", "changed_at": "2024-05-01T10:00:00Z", "confirmation_count": 3, "confidence": 71.6,
        "score": 64.4, "velocity": 2.6, "outcomes": {"1": {"directional_return_pct": 1.234}, "24": {}}}],
        "current": {"lifecycle": "confirmed", "direction": "LONG", "changed_at": "2024-05-01T10:00:00Z",
        "observed_at": "2024-05-01T12:34:56Z"}})").arg(id).toUtf8();
}

} // namespace

class LifecycleHistoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;
    // Reply delay in milliseconds by window_hours; a window without an entry is answered at once.
    QHash<QString, int> delays;
    // HTTP status by window_hours; a window without an entry gets 200.
    QHash<QString, int> statuses;

    // The symbol is written like HTML, so a place that reads it as markup or fails to encode it
    // shows up. The timer factory and the "now" function both come from rig->clock, so advance()
    // moves them together; they reach it through this fixture, so the rig has to outlive the
    // view's use of them.
    LifecycleHistoryView *open()
    {
        auto *view = new LifecycleHistoryView(rig->client, QStringLiteral("<b>BTC</b>"), rig->session.timezone(), &rig->activity,
                                              [this] { return rig->clock.makeTimer(); }, [this] { return rig->clock.now; });
        rig->window->layout()->addWidget(view);
        view->show();
        return view;
    }
    int requests() const { return int(rig->backend.requestsTo(kTransitionsPath).size()); }
    // A shown widget of that key (a replaced body may wait for its deletion, hidden).
    static bool shows(LifecycleHistoryView *view, const char *key)
    {
        // Goes through all matches, because the first one may be a hidden body that is still
        // waiting for its deletion.
        for (QWidget *w : view->findChildren<QWidget *>(QString::fromLatin1(key)))
            if (w->isVisible())
                return true;
        return false;
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        delays.clear();
        statuses.clear();
        // Delay and status are looked up on arrival, so an entry added after the first reply
        // affects only the requests that follow.
        rig->backend.onHandler("GET", kTransitionsPath, [this](const RecordedRequest &request) {
            const QString window = request.query.queryItemValue(QStringLiteral("window_hours"));
            FakeResponse response = FakeResponse::json(statuses.value(window, 200), historyReply(QStringLiteral("w") + window));
            response.delayMs = delays.value(window, 0);
            return response;
        });
    }
    void cleanup()
    {
        // Destroys the rig before the shared theme and language are put back for the next test.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // 7d, 24h, 7d: two requests; the query's order and encoding.
    void onePerWindow()
    {
        // Keeps the 24-hour reply away long enough for the ring to be seen and for the switch back
        // to happen first.
        delays.insert(QStringLiteral("24"), 300);
        LifecycleHistoryView *view = open();
        // 168 hours are the 7 days the view starts with.
        QCOMPARE(view->selectedWindow(), 168);
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>(QStringLiteral("trend-tracker-timeline-event:w168")), 10000);
        view->selectHistoryWindow(24);
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kRing), 10000);
        view->selectHistoryWindow(168);
        // No waiting here: the cached reply has to be drawn within the call that selects the
        // window.
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("trend-tracker-timeline-event:w168")));
        // One request for each window; the second visit to 168 adds none.
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 2, 10000);
        const RecordedRequest first = rig->backend.requestsTo(kTransitionsPath).first();
        // Fully decoded, because the default form may leave some characters percent-encoded and
        // would not compare equal to the plain symbol.
        QCOMPARE(first.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("<b>BTC</b>"));
        const QStringList names = [&] {
            QStringList out;
            for (const auto &item : first.query.queryItems())
                out << item.first;
            return out;
        }();
        // Exact names in exact order; unlike the forward validation request, this one sends the
        // time zone.
        QCOMPARE(names, QStringList({"symbol", "window_hours", "timezone"}));
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tok-trend"));
    }

    // A tick re-asks under the old reply (no ring); a paused application skips the tick.
    void ticks()
    {
        LifecycleHistoryView *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kCurrent), 10000);
        // Set after the first reply has arrived, so only the refresh is slow and can be looked at
        // while under way.
        delays.insert(QStringLiteral("168"), 500);
        // One minute on the rig's clock makes the ticker due.
        rig->clock.advance(60000);
        // Once the second request is recorded its reply is still held back for 500 ms, and that is
        // when the next two checks look at the screen.
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 2, 10000);
        QVERIFY(shows(view, LifecycleHistoryView::kCurrent));
        QVERIFY(!shows(view, LifecycleHistoryView::kRing));
        rig->pause();
        QTRY_VERIFY_WITH_TIMEOUT(rig->activity.paused(), 10000);
        QTest::qWait(100);
        // Counted after the pause took effect, so a request from before it is not blamed on the
        // skipped tick.
        const int before = requests();
        rig->clock.advance(60000);
        QCoreApplication::processEvents();
        // Time for a request sent despite the pause to reach the backend.
        QTest::qWait(50);
        QCOMPARE(requests(), before);
    }

    void failures_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("a failure keeps the cached reply") << true;
        QTest::newRow("a failure without one offers Refresh") << false;
    }
    void failures()
    {
        QFETCH(bool, cached);
        // Failing from the first request on leaves the view without any reply to fall back to.
        if (!cached)
            statuses.insert(QStringLiteral("168"), 500);
        LifecycleHistoryView *view = open();
        if (cached) {
            QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kCurrent), 10000);
            // Set only after a good reply is on screen, so it is the refresh that fails.
            statuses.insert(QStringLiteral("168"), 500);
            rig->clock.advance(60000);
            // Waits for the refresh to end. Without it the checks below could pass simply because
            // the failure had not come in yet.
            QTRY_VERIFY_WITH_TIMEOUT(view->caches()->requests.value(168).isReady(), 10000);
            QCoreApplication::processEvents();
            QCOMPARE(requests(), 2);
            QVERIFY(shows(view, LifecycleHistoryView::kCurrent));
            QVERIFY(!shows(view, LifecycleHistoryView::kError));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kError), 10000);
        // The backend recovers before the click, so the retry is the second request and gets a
        // reply.
        statuses.clear();
        QTest::mouseClick(view->findChild<QWidget *>(QString::fromLatin1(LifecycleHistoryView::kRetry)), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kCurrent), 10000);
        QCOMPARE(requests(), 2);
    }

    // The times in the user's zone (New York here), whatever form the backend wrote them in.
    void texts_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("observed");
        QTest::addColumn<QString>("inStage");
        QTest::addColumn<QString>("checked");
        // An observation an hour before the change would give a negative time; it is held at 0m.
        // 11:00 UTC is 07:00 in New York, four hours behind in May.
        QTest::newRow("earlier observation") << "2024-05-01T12:00:00Z" << "2024-05-01T11:00:00Z" << "0m" << "07:00:00";
        // 59 minutes and 30 seconds are cut to whole minutes, not rounded up to an hour.
        QTest::newRow("59 minutes") << "2024-05-01T12:00:00Z" << "2024-05-01T12:59:30Z" << "59m" << "08:59:30";
        // From 60 minutes on the form changes to hours and minutes, and a zero minute part is
        // still written.
        QTest::newRow("60 minutes") << "2024-05-01T12:00:00Z" << "2024-05-01T13:00:00Z" << "1h 0m" << "09:00:00";
        // The last minute before the form with days: 23 × 60 + 59 = 1439.
        QTest::newRow("1439 minutes") << "2024-05-01T00:00:00Z" << "2024-05-01T23:59:00Z" << "23h 59m" << "19:59:00";
        // A full day is written in days alone. Midnight UTC is 20:00 of the evening before in New
        // York, and the check time shows no date.
        QTest::newRow("1440 minutes") << "2024-05-01T00:00:00Z" << "2024-05-02T00:00:00Z" << "1d" << "20:00:00";
        // 21:00 at +08:00 is 13:00 UTC, one hour after the change and 09:00 in New York.
        QTest::newRow("an offset") << "2024-05-01T12:00:00Z" << "2024-05-01T21:00:00+08:00" << "1h 0m" << "09:00:00";
        // Times that cannot be parsed give no duration, but a short check time is passed through
        // as the backend wrote it.
        QTest::newRow("unparsable, short") << "soon" << "12:34" << "-" << "12:34";
        QTest::newRow("empty") << "" << "" << "-" << "-";
    }
    void texts()
    {
        QFETCH(QString, changed);
        QFETCH(QString, observed);
        QFETCH(QString, inStage);
        QFETCH(QString, checked);
        QCOMPARE(analytics::trendTimeInStage(changed, observed), inStage);
        QCOMPARE(analytics::trendCheckTime(observed, QStringLiteral("America/New_York")), checked);
    }

    void rowTexts()
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        // Takes the first transition of the same reply the views get, so these texts and the rows
        // share one source.
        const analytics::TrendTransition t =
            analytics::readTrendTransition(trendObject(historyReply(QStringLiteral("a"))).at("data").as_array().at(0).as_object());
        QCOMPARE(analytics::trendTransitionTitle(l, t), QStringLiteral("Emerging → Confirmed"));
        // The change's time (10:00 UTC) in the user's zone.
        QCOMPARE(analytics::trendTransitionLine1(l, t, QStringLiteral("Asia/Kuala_Lumpur")),
                 QStringLiteral("2024-05-01 18:00 · Long · Intraday 64 · Velocity +3/h"));
        // 10:00 UTC becomes 06:00 and 12:34:56 becomes 08:34:56. Only the end is compared, so the
        // start of the line is left open here.
        QVERIFY(analytics::trendCurrentDetail(
                    l, analytics::readTrendTransition(trendObject(historyReply(QStringLiteral("a"))).at("current").as_object()),
                    QStringLiteral("America/New_York"))
                    .endsWith(QStringLiteral(" · since 2024-05-01 06:00 · checked 08:34:56")));
        // 71.6 rounds to 72% and 1.234 to 1.23%; the 24-hour outcome has no return and reads as a
        // dash.
        QCOMPARE(analytics::trendTransitionLine2(l, t), QStringLiteral("Confirmations 3 · Confidence 72% · 1h ▲1.23% · 24h -"));
        // Velocity is rounded to a whole number, so -1.2 reads -1/h, just as 2.6 read +3/h above.
        for (const auto &[velocity, text] : {std::pair{"0", "0/h"}, std::pair{"-1.2", "-1/h"}}) {
            const analytics::TrendTransition v = analytics::readTrendTransition(trendObject(QByteArray(R"({"velocity": )") + velocity + "}"));
            QVERIFY2(analytics::trendTransitionLine1(l, v, QString()).endsWith(QString::fromLatin1(text)), velocity);
        }
        // An empty object must still give a readable row: missing stages read Dormant, a missing
        // time is a dash and a missing direction is Neutral.
        const analytics::TrendTransition bare = analytics::readTrendTransition(trendObject("{}"));
        QCOMPARE(analytics::trendTransitionTitle(l, bare), QStringLiteral("Dormant → Dormant"));
        QVERIFY(analytics::trendTransitionLine1(l, bare, QString()).startsWith(QStringLiteral("- · Neutral")));
        // A line's tool tip reads as the plain line, backend characters included.
        const analytics::FittedLine line(QStringLiteral("<b>BTC</b> & co"), 12, Qt::black);
        // Qt decides by this test whether a tool tip is rendered as rich text. It has to say yes,
        // or the escaped characters would be shown as escapes.
        QVERIFY(Qt::mightBeRichText(line.toolTip()));
        // Parses the tip as rich text and takes the plain text back, which must give the original
        // line, markup characters and ampersand included.
        QTextDocument tip;
        tip.setHtml(line.toolTip());
        QCOMPARE(tip.toPlainText(), QStringLiteral("<b>BTC</b> & co"));
    }

    // Closing mid-request: the reply completes into caches nobody shows, and nothing crashes.
    void closeMidRequest()
    {
        // Leaves time to delete the view before its reply arrives.
        delays.insert(QStringLiteral("168"), 300);
        LifecycleHistoryView *view = open();
        QVERIFY(shows(view, LifecycleHistoryView::kRing));
        // A shared pointer of the test's own keeps the caches alive once the view is gone, so the
        // late reply can be seen arriving in them.
        const std::shared_ptr<LifecycleHistoryView::Caches> caches = view->caches();
        delete view;
        // The request is not dropped with the view: its reply is still stored under its window.
        QTRY_VERIFY_WITH_TIMEOUT(caches->replies.contains(168), 10000);
        QCOMPARE(requests(), 1);
    }

    // The detail lines shrink to fit their width, never clipped; the row is a dense list row from
    // 600 px and a padded block below.
    void fitsItsWidth_data()
    {
        // One width above the 600 px limit and two below it.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dense");
        QTest::newRow("680 px") << 680 << true;
        QTest::newRow("400 px") << 400 << false;
        QTest::newRow("320 px") << 320 << false;
    }
    void fitsItsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, dense);
        // Sized before the view is opened, so its first layout already has the width under test.
        rig->window->resize(width, 460);
        LifecycleHistoryView *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kCurrent), 10000);
        QCoreApplication::processEvents();
        QWidget *row = view->findChild<QWidget *>(QStringLiteral("trend-tracker-timeline-event:w168"));
        QVERIFY(row);
        QCOMPARE(row->property("dense").toBool(), dense);
        QList<analytics::FittedLine *> lines = view->findChildren<analytics::FittedLine *>();
        // The reply holds a single transition, which keeps this count fixed whatever the width.
        QCOMPARE(lines.size(), 3);
        for (analytics::FittedLine *line : lines) {
            if (!line->isVisible())
                continue;
            // Measures the text in the font size the line settled on; an advance wider than the
            // line would mean clipped text.
            const double advance = QFontMetricsF(ui::theme().font(line->fittedPx())).horizontalAdvance(line->text());
            QVERIFY2(advance <= line->width(), qPrintable(line->objectName() + QStringLiteral(": %1 > %2").arg(advance).arg(line->width())));
        }
        auto *detail = view->findChild<analytics::FittedLine *>(QString::fromLatin1(LifecycleHistoryView::kCurrentDetail));
        QVERIFY(detail);
        // At 400 and 320 px the detail line must really have gone below 12 px; otherwise the loop
        // could pass on a text that never needed to shrink.
        if (width <= 400)
            QVERIFY(detail->fittedPx() < 12);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        // Two widths by two themes give four rows, one width on each side of the 600 px limit; the
        // tag names the picture.
        for (int width : {680, 400})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("lifecycle_history_%d_%s", width, theme) << width << QString::fromLatin1(theme);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        rig->window->resize(width, 460);
        LifecycleHistoryView *view = open();
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, LifecycleHistoryView::kCurrent), 10000);
        QCoreApplication::processEvents();
        // The whole window is pictured, since the view sits in its layout and not in a dialog of
        // its own.
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(LifecycleHistoryTest)
#include "trend_lifecycle_history_test.moc"
