// The small helpers the analytics widgets share: the wait until the next candle, the short time
// text, the timeframe and window options, the scoped preference key and the list gap.
#include "support/test_registry.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "settings/widgets/widget_options.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/preference_scope.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// Milliseconds since the epoch for an ISO text with optional fractions. The rows end in Z, so the
// result does not depend on the zone of the machine that runs the test.
qint64 utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Flattens each option to "value=label", with " [off]" added when it is disabled. One list
// comparison then covers the order, the values, the labels and the enabled state together.
QStringList labelsOf(const QList<ui::QuickPickOption> &options)
{
    QStringList out;
    for (const ui::QuickPickOption &o : options)
        out << o.value.toString() + QLatin1Char('=') + o.label + (o.enabled ? QString() : QStringLiteral(" [off]"));
    return out;
}

} // namespace

// Table-driven tests of free functions: each _data slot fills the rows, and the slot of the same
// name runs once per row. Most need no set-up; the zone test installs platform doubles and the key
// test builds a session.
class AnalyticsHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en")); }

    // The wait ends 14 s after a candle boundary. At 10:00:03.5 the target is 10:00:14, so 10500
    // ms remain; at 10:00:20 that point has passed and the target is 10:05:14, which is 294000 ms
    // away.
    void delayUntilNextCandle_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("now");
        QTest::addColumn<qint64>("delayMs");
        QTest::newRow("5m, 3.5 s after the close") << "5m" << "2025-12-17T10:00:03.500Z" << qint64(10500);
        // Half a second is left until 10:00:14, and the result is raised to 1000 ms.
        QTest::newRow("5m, 13.5 s after: the 1 s floor") << "5m" << "2025-12-17T10:00:13.500Z" << qint64(1000);
        // At the exact target the remaining time is zero, and the answer is the following candle's
        // target, a full 300000 ms on, not the 1 s floor.
        QTest::newRow("5m, exactly 14 s after: one period") << "5m" << "2025-12-17T10:00:14.000Z" << qint64(300000);
        QTest::newRow("5m, 3 s after: 11 s") << "5m" << "2025-12-17T10:00:03.000Z" << qint64(11000);
        QTest::newRow("5m, 20 s after: 4 min 54 s") << "5m" << "2025-12-17T10:00:20.000Z" << qint64(294000);
        QTest::newRow("1h, 10 min after: 50 min 14 s") << "1h" << "2025-12-17T10:10:00.000Z" << qint64(50 * 60000 + 14000);
        QTest::newRow("5M reads 5 minutes") << "5M" << "2025-12-17T10:02:00.000Z" << qint64(3 * 60000 + 14000);
        QTest::newRow("m reads 5 minutes") << "m" << "2025-12-17T10:02:00.000Z" << qint64(3 * 60000 + 14000);
        QTest::newRow("0m reads 5 minutes") << "0m" << "2025-12-17T10:02:00.000Z" << qint64(3 * 60000 + 14000);
        // 99999999999 is above 2147483647, the largest 32-bit int, so the count cannot be read as
        // one and the wait is that of 5 minutes: 10:02:00 to 10:05:14.
        QTest::newRow("a count beyond int reads 5 minutes")
            << "99999999999m" << "2025-12-17T10:02:00.000Z" << qint64(3 * 60000 + 14000);
    }
    void delayUntilNextCandle()
    {
        QFETCH(QString, timeframe);
        QFETCH(QString, now);
        QFETCH(qint64, delayMs);
        QCOMPARE(widget_kit::delayUntilNextCandle(timeframe, std::chrono::seconds(14), utc(now)).count(), delayMs);
    }

    void shortDateTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortText");
        QTest::newRow("ISO time") << "2024-05-01T10:20:00Z" << "05-01T10:20";
        QTest::newRow("a date of 10 characters") << "2024-05-01" << "2024-05-01";
        QTest::newRow("nothing") << "" << "";
        // Shows that the short form is cut by position, not parsed: characters 5 to 15 of the
        // text, counted from 0. In an ISO time these are the month through the minutes.
        QTest::newRow("a long text that is no time") << "abcdefghijklmnopqrstu" << "fghijklmnop";
    }
    void shortDateTimeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortText);
        QCOMPARE(widget_kit::shortDateTimeText(text), shortText);
    }

    // A backend time in the user's zone, whatever form it came in; a text that is no time as it
    // came, trimmed.
    void zonedTimeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("fullText");
        QTest::newRow("Z, Kuala Lumpur") << "2026-12-19T14:05:00Z" << "Asia/Kuala_Lumpur" << "12-19 22:05" << "2026-12-19 22:05:00";
        QTest::newRow("an offset, the same zone") << "2026-12-19T22:05:00+08:00" << "Asia/Kuala_Lumpur" << "12-19 22:05"
                                                  << "2026-12-19 22:05:00";
        // 22:05 at +08:00 is 14:05 UTC, and New York is five hours behind UTC in December, hence
        // 09:05.
        QTest::newRow("an offset, New York") << "2026-12-19T22:05:00+08:00" << "America/New_York" << "12-19 09:05"
                                             << "2026-12-19 09:05:00";
        QTest::newRow("no offset is UTC, next day") << "2026-12-19 20:30:15" << "Asia/Tokyo" << "12-20 05:30" << "2026-12-20 05:30:15";
        QTest::newRow("fractions, an empty zone is UTC") << "2026-12-19T13:55:13.250Z" << "" << "12-19 13:55" << "2026-12-19 13:55:13";
        QTest::newRow("an unknown zone is UTC") << "2026-12-19T13:55:13Z" << "Mars/Olympus" << "12-19 13:55" << "2026-12-19 13:55:13";
        QTest::newRow("no time") << " 09:25 " << "Asia/Kuala_Lumpur" << "09:25" << "09:25";
        // A bare date must not be shifted: midnight UTC on the 19th is still the 18th in New York,
        // so a conversion would show the wrong day.
        QTest::newRow("a date alone names a day") << "2026-12-19" << "America/New_York" << "2026-12-19" << "2026-12-19";
        QTest::newRow("nothing") << "" << "Asia/Kuala_Lumpur" << "" << "";
    }
    void zonedTimeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, zone);
        QTemporaryDir dir;  // zone names are checked through the platform's zone list
        // The doubles have to be in place before the first formatter call. The guard below removes
        // them even when a failed comparison returns early, and since it is declared after the
        // directory, it runs before the directory is deleted.
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        QTEST(widget_kit::shortDateTimeText(text, zone), "shortText");
        QTEST(widget_kit::dateTimeSecondsText(text, zone), "fullText");
        // The status headers' value: the full form, none stays none.
        QTEST(widget_kit::lastUpdatedText(text, zone).value_or(QStringLiteral("none")), "fullText");
        // An absent time and an empty one differ. The row "nothing" expects an empty string from
        // the check above, where a nullopt would have read "none"; here nullopt must come back as
        // nullopt.
        QCOMPARE(widget_kit::lastUpdatedText(std::nullopt, zone), std::nullopt);
    }

    // Counted in candles, 30m in 6 h and 2h in 24 h are 12 each and stay enabled, while 1h in 6 h
    // is 6 and 1d in 168 h is 7, and both are off. A disabled option names the window it needs, if
    // there is one. A window of 0 stands for no window.
    void timeframeOptions_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("30m in 6 h") << 6 << QStringList{"30m"} << QStringList{"30m=30m"};
        QTest::newRow("1h in 6 h") << 6 << QStringList{"1h"} << QStringList{"1h=1h  needs 24h [off]"};
        QTest::newRow("4h in 6 h") << 6 << QStringList{"4h"} << QStringList{"4h=4h  needs 7d [off]"};
        QTest::newRow("2h in 24 h") << 24 << QStringList{"2h"} << QStringList{"2h=2h"};
        QTest::newRow("1d in 168 h: no window holds it") << 168 << QStringList{"1d"} << QStringList{"1d=1d [off]"};
        QTest::newRow("1w counts as 5 minutes") << 24 << QStringList{"1w"} << QStringList{"1w=1w"};
        QTest::newRow("no window: all, duplicates kept")
            << 0 << QStringList{"1d", "5m", "1d"} << QStringList{"1d=1d", "5m=5m", "1d=1d"};
    }
    void timeframeOptions()
    {
        QFETCH(int, window);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, options);
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        QCOMPARE(labelsOf(settings::buildTimeframeOptions(l, codes, window ? std::optional<int>(window) : std::nullopt)),
                 options);
    }

    // The value stays in hours while the label turns to days from 48 h on: 72 reads "3d". 24 keeps
    // its "24h".
    void windowOptions()
    {
        QCOMPARE(labelsOf(settings::buildWindowOptions({1, 6, 24, 36, 48, 72, 168})),
                 (QStringList{"1=1h", "6=6h", "24=24h", "36=36h", "48=2d", "72=3d", "168=7d"}));
        QVERIFY(settings::buildWindowOptions({}).isEmpty());
    }

    // The email is trimmed and lower-cased, so two spellings of one address share a key. A blank
    // email leaves the bare key without the underscore. A tenant of -1 stands for a company
    // workspace with no tenant id.
    void scopedPrefKey_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("tenant");
        QTest::addColumn<QString>("key");
        QTest::newRow("personal") << "  Lee@Example.COM " << "PERSONAL" << qint64(0) << "k_lee@example.com";
        QTest::newRow("company with a tenant") << "Lee@Example.com" << "COMPANY" << qint64(12) << "k_lee@example.com.workspace.12";
        QTest::newRow("company without a tenant") << "Lee@Example.com" << "COMPANY" << qint64(-1) << "k_lee@example.com";
        QTest::newRow("blanks only") << "   " << "PERSONAL" << qint64(0) << "k";
    }
    void scopedPrefKey()
    {
        QFETCH(QString, email);
        QFETCH(QString, type);
        QFETCH(qint64, tenant);
        QFETCH(QString, key);
        auth::SessionState session;
        auth::SessionProfile profile;
        profile.email = email;
        session.setProfile(profile);
        auth::Workspace workspace;
        workspace.tenantType = type;
        // The id stays unset for a personal workspace, so the 0 in those rows never reaches the
        // session.
        if (tenant >= 0 && type == QLatin1String("COMPANY"))
            workspace.tenantId = tenant;
        session.setWorkspace(workspace);
        QCOMPARE(widget_kit::userScopedPrefKey(session, QStringLiteral("k")), key);
    }

    // The function hands over a widget without a parent here, so the unique_ptrs delete both.
    // Compact lists get a gap of at most 5 pixels, the others 7.
    void listSeparatorGap()
    {
        std::unique_ptr<QWidget> compact(settings::listSeparatorGap(true));
        std::unique_ptr<QWidget> wide(settings::listSeparatorGap(false));
        QCOMPARE(compact->maximumHeight(), 5);
        QCOMPARE(wide->maximumHeight(), 7);
    }
};

QV_TEST_CLASS(AnalyticsHelpersTest)
#include "shared_helpers_test.moc"
