// The data-age line: the age text, the stale threshold (600 s is fresh), a negative age, the
// failure notice over stale data, the refresh time, the background ring and the rollup bar.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"

#include "settings/color_preferences.h"
#include "signals/intelligence/scanner_data_age_view.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/theme.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/painted_text.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

using namespace testsupport;
using namespace intelligencetest;

// Runs Qt Test tables at two levels. The pure helpers formatDataAge, isDataStale, readDataAge and
// localRefreshTimeText get plain inputs. The view tests serve a JSON reply through the rig, load
// it into a ScannerIntelligenceState, hand that state to ScannerDataAgeView::show() and look up
// the view's children by object name. The order is fixed: the reply is served before load(), and
// show() is called after it. The rig carries the api, session and window that these steps share.
class DataAgeBannerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

private Q_SLOTS:
    // Qt Test calls this before every table row, so a token or profile changed by one row does not
    // reach the next.
    void init()
    {
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    // The views were added to the window's layout and go with the window; the local states that
    // refer to rig->api and rig->session have ended with their test by then.
    void cleanup() { rig.reset(); }

    void ageText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stale");
        QTest::newRow("45") << qint64(45) << "45s" << false;
        QTest::newRow("600 is fresh") << qint64(600) << "10m" << false;
        // 601 / 60 is 10, so the text is the same as for 600; staleness is judged on the seconds,
        // not on the printed minutes.
        QTest::newRow("601 is stale") << qint64(601) << "10m" << true;
        QTest::newRow("3599") << qint64(3599) << "59m" << true;
        QTest::newRow("3600") << qint64(3600) << "1h 0m" << true;
        // 7322 = 2 × 3600 + 2 × 60 + 2; from an hour up the leftover seconds are dropped.
        QTest::newRow("7322") << qint64(7322) << "2h 2m" << true;
        // A negative age keeps its sign and counts as fresh; it is not clamped to zero.
        QTest::newRow("clock skew") << qint64(-5) << "-5s" << false;
        QTest::newRow("zero") << qint64(0) << "0s" << false;
    }
    void ageText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QFETCH(bool, stale);
        QCOMPARE(sig::formatDataAge(seconds), text);
        QCOMPARE(sig::isDataStale(seconds), stale);
    }

    void readings_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<double>("rollup");
        // Numbers sent as JSON text are read like plain numbers.
        QTest::newRow("texts") << QByteArray(R"({"data_age_seconds":"601","rollup_progress_pct":"42.5"})") << qint64(601) << 42.5;
        // 61.9 gives 61, not 62, and a reply without the rollup member reads as 0 percent.
        QTest::newRow("real age truncates, no rollup") << QByteArray(R"({"data_age_seconds":61.9})") << qint64(61) << 0.0;
        QTest::newRow("above 100 clamps") << QByteArray(R"({"rollup_progress_pct":130})") << qint64(0) << 100.0;
        // Text that is no number falls back to age 0.
        QTest::newRow("below 0 clamps") << QByteArray(R"({"rollup_progress_pct":-3,"data_age_seconds":"x"})") << qint64(0) << 0.0;
    }
    void readings()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, age);
        QFETCH(double, rollup);
        const json::Object object = objectOf(reply);
        const sig::DataAgeReading reading = sig::readDataAge(&object);
        QCOMPARE(reading.ageSeconds, age);
        QCOMPARE(*reading.rollupPercent, rollup);
        // No object leaves the percentage unset, while an object without the member gives 0.0
        // above. The banner needs the difference: the bar is hidden before a reply but shown at 0.
        QVERIFY(!sig::readDataAge(nullptr).rollupPercent);
    }

    void banner_data()
    {
        QTest::addColumn<QByteArray>("reply");  // "": none
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<bool>("bar");
        QTest::newRow("before any reply") << QByteArray() << false << "cloud_done" << "Data age: 0s" << false << false;
        // A rollup of 100 hides the bar; only the refresh time tells that a reply was accepted.
        QTest::newRow("600 fresh") << QByteArray(R"({"data_age_seconds":600,"rollup_progress_pct":100})") << false << "cloud_done"
                                   << "Data age: 10m" << true << false;
        // The missing rollup counts as 0, so the bar shows.
        QTest::newRow("601 stale, no rollup") << QByteArray(R"({"data_age_seconds":601})") << false << "schedule" << "Data age: 10m"
                                              << true << true;
        // 9000 s is past the 600 s limit, yet the failure takes over icon and text. The refresh
        // time stays because the earlier data is kept.
        QTest::newRow("failure over stale data") << QByteArray(R"({"data_age_seconds":9000,"rollup_progress_pct":100})") << true
                                                 << "error_outline" << "Update failed — showing last successful data" << true << false;
    }
    void banner()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, failed);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(bool, refreshed);
        QFETCH(bool, bar);
        if (!reply.isEmpty()) {
            json::Object object = objectOf(reply);
            // Added here for each reply, so the table rows carry only the members under test.
            object["view"] = "leaders";
            rig->serve(json::encode(json::Value(object)));
        } else {
            // The row without a reply clears the token; load() still runs below and the view must
            // show its starting line.
            rig->session.setToken(QString());
        }
        sig::ScannerIntelligenceState state(rig->api, rig->session);
        run(state.load());
        // The failure has to follow a successful load, otherwise there would be no older data for
        // the notice to stand over.
        if (failed) {
            rig->serve(R"({"detail":"down"})", 0, 500);
            run(state.load(true));
            QVERIFY(state.errorText());
        }
        auto *view = new sig::ScannerDataAgeView({});
        // The layout gives the view to the window as its child, so the raw pointer needs no
        // delete.
        rig->window->layout()->addWidget(view);
        view->show(state);
        QCOMPARE(view->iconName(), icon);
        QCOMPARE(require<ui::PaintedText>(view, QString::fromLatin1(sig::ScannerDataAgeView::kText))->text(), text);
        // isVisibleTo() asks whether the child would show if the view did, so the result does not
        // hang on the window being on screen.
        QCOMPARE(require<QWidget>(view, QString::fromLatin1(sig::ScannerDataAgeView::kLastRefreshed))->isVisibleTo(view), refreshed);
        QCOMPARE(require<QProgressBar>(view, QString::fromLatin1(sig::ScannerDataAgeView::kRollup))->isVisibleTo(view), bar);
        QCOMPARE(require<QPushButton>(view, QString::fromLatin1(sig::ScannerDataAgeView::kRetry))->isVisibleTo(view), failed);
        // The loads are over by now, so the ring is hidden in every row.
        QVERIFY(!require<QWidget>(view, QString::fromLatin1(sig::ScannerDataAgeView::kRing))->isVisibleTo(view));
        if (icon == QLatin1String("schedule"))
            QCOMPARE(view->iconColor(), settings::chartRoleColor(settings::ChartColor::Caution, QColor(0xFF, 0xC1, 0x07)));
    }

    // The backend's time, and without it the local time of the accepted reply, in the user's
    // time zone (New York here), whatever form the backend wrote its time in.
    void lastRefreshedValue_data()
    {
        QTest::addColumn<QString>("synchronized");
        // All three rows name one instant: 17:30 at +08:00 is 09:30 UTC, which is 04:30 in New
        // York in December (UTC−5).
        QTest::newRow("Z") << "2026-12-17T09:30:00Z";
        QTest::newRow("an offset") << "2026-12-17 17:30:00+08:00";
        QTest::newRow("no offset is UTC") << "2026-12-17 09:30:00";
    }
    void lastRefreshedValue()
    {
        QFETCH(QString, synchronized);
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        json::Object reply{{"view", "leaders"}};
        reply["last_successfully_synchronized"] = json::str(synchronized);
        rig->serve(json::encode(reply));
        sig::ScannerIntelligenceState state(rig->api, rig->session);
        run(state.load());
        auto *view = new sig::ScannerDataAgeView({});
        rig->window->layout()->addWidget(view);
        view->show(state);
        QVERIFY(require<ui::LastRefreshedLabel>(view, QString::fromLatin1(sig::ScannerDataAgeView::kLastRefreshed))->text().endsWith(QStringLiteral(": 2026-12-17 04:30:00")));
        // Without the backend's time, the local time of the accepted reply.
        rig->serve(R"({"view":"leaders"})");
        // The same state takes a second reply without the time, and show() is called again to
        // bring it to the label.
        run(state.load(true));
        view->show(state);
        // The time of acceptance comes from the running clock, so the expected text is built from
        // lastLoadedAt() instead of being fixed.
        QVERIFY(require<ui::LastRefreshedLabel>(view, QString::fromLatin1(sig::ScannerDataAgeView::kLastRefreshed))->text().contains(
            sig::localRefreshTimeText(state.lastLoadedAt(), rig->session.timezone())));
        const QDateTime at(QDate(2024, 5, 1), QTime(13, 45, 7), QTimeZone::utc());
        QCOMPARE(sig::localRefreshTimeText(at, QStringLiteral("Asia/Kuala_Lumpur")), QStringLiteral("2024-05-01 21:45:07"));
        // The same instant written as 12:45:07 at −01:00. New York is at UTC−4 in May, so 09:45:07
        // shows that the instant is converted and daylight saving is followed.
        QCOMPARE(sig::localRefreshTimeText(at.toOffsetFromUtc(-3600), QStringLiteral("America/New_York")),
                 QStringLiteral("2024-05-01 09:45:07"));
        QCOMPARE(sig::localRefreshTimeText(std::nullopt, QStringLiteral("Asia/Kuala_Lumpur")), QStringLiteral("—"));
    }
};

QV_TEST_CLASS(DataAgeBannerTest)
#include "scanner_data_age_test.moc"
