/*
 * Checks the shared company helpers table by table: reading server timestamps, writing them in a
 * user's zone and language, showing notices, gating by role and counting setup steps. Each row
 * carries JSON text that is decoded just before the helper is called, so null, a wrong type and a
 * missing value stay distinct inputs. Where the device's zone could leak into a result, the test
 * sets TZ for its own duration. Each row starts with a new screen fixture.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/company_api.h"
#include "company/common/company_setup_status.h"
#include "core/json.h"
#include "dashboard/role_gates.h"
#include "widget_kit/role_gates.h"
#include "shell/app_context.h"
#include "ui/messenger.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace testsupport;

namespace {

// U+202F, the narrow no-break space expected before AM, PM, PG and PTG. An ordinary space looks
// the same in a failure message but does not compare equal.
const QString kNarrow(QChar(0x202F));

// A JSON value from its text; "absent" stands for no value at all.
std::optional<json::Value> helpersValue(const QString &jsonText)
{
    // Tested before decoding, since the bare word is not JSON. The text null does decode, to a
    // value that holds null, so the two reach the helpers differently.
    if (jsonText == QLatin1String("absent"))
        return std::nullopt;
    return json::decode(jsonText.toUtf8());
}

// The pointer leads into the caller's optional, which must outlive its use; this is why the tests
// keep the optional in a named variable. No value gives nullptr.
const json::Value *helpersPointer(const std::optional<json::Value> &value) { return value ? &*value : nullptr; }

qint64 utcMs(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch(); }

// Runs with the device's local time zone set to `zone`, then puts the previous one back.
class LocalZone {
public:
    // Whether TZ was set is kept apart from its text, because qgetenv returns an empty array both
    // for an unset variable and for an empty one.
    explicit LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Changing the variable is not enough by itself: tzset makes the C library read it again.
        tzset();
    }
    // Runs on an early return as well, so a failed check does not carry its zone into the next
    // row.
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace

class CompanyAdminHelpersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<ScreenFixture>(); }
    void cleanup() { f.reset(); }

    void parsesServerTimestamps_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("utc");  // -1: none; -2: local midnight of 2024-03-05
        const qint64 ten = utcMs(2024, 3, 5, 10, 0);
        QTest::newRow("no zone is UTC") << "\"2024-03-05T10:00:00\"" << ten;
        QTest::newRow("blank separator") << "\"2024-03-05 10:00:00\"" << ten;
        QTest::newRow("Z") << "\"2024-03-05T10:00:00Z\"" << ten;
        // Ten o'clock eight hours ahead of UTC is 02:00 UTC; the -05:00 row goes the other way, to
        // 15:00.
        QTest::newRow("+08:00") << "\"2024-03-05T10:00:00+08:00\"" << utcMs(2024, 3, 5, 2, 0);
        QTest::newRow("+0800") << "\"2024-03-05T10:00:00+0800\"" << utcMs(2024, 3, 5, 2, 0);
        QTest::newRow("-05:00") << "\"2024-03-05T10:00:00-05:00\"" << utcMs(2024, 3, 5, 15, 0);
        // Six fraction digits are microseconds: .250000 is 250 ms, not 250000.
        QTest::newRow("fraction of microseconds") << "\"2024-03-05T10:00:00.250000\"" << ten + 250;
        QTest::newRow("blanks around") << "\"  2024-03-05T10:00:00Z \"" << ten;
        // The instant depends on the local zone, which is not yet set while the table is built, so
        // the row holds a marker that the test resolves later.
        QTest::newRow("bare date is local midnight") << "\"2024-03-05\"" << qint64(-2);
        QTest::newRow("blanks") << "\"   \"" << qint64(-1);
        QTest::newRow("null") << "null" << qint64(-1);
        QTest::newRow("absent") << "absent" << qint64(-1);
        QTest::newRow("a word") << "\"yesterday\"" << qint64(-1);
        // Well formed but not a real date: it must give nothing rather than roll over into March.
        QTest::newRow("no such day") << "\"2024-02-30T10:00:00\"" << qint64(-1);
        QTest::newRow("a number") << "17" << qint64(-1);
    }
    void parsesServerTimestamps()
    {
        QFETCH(QString, value);
        QFETCH(qint64, utc);
        // Eight hours from UTC, so a text without a zone that was read as local time would come
        // out as 02:00 UTC instead of the expected 10:00.
        LocalZone zone("Asia/Kuala_Lumpur");
        const std::optional<json::Value> v = helpersValue(value);
        const std::optional<QDateTime> parsed = company::parseServerTimestamp(helpersPointer(v));
        if (utc == -1) {
            QVERIFY(!parsed);
            return;
        }
        // Worked out while the zone above is in force: midnight of 5 March in Kuala Lumpur is
        // 16:00 UTC on 4 March.
        if (utc == -2)
            utc = QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), utc);
    }

    void datesInTheUsersZone_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("day");
        const QString evening = QStringLiteral("\"2024-03-05T10:00:00Z\"");
        const QString kl = QStringLiteral("Asia/Kuala_Lumpur");
        QTest::newRow("UTC en") << evening << "UTC" << "en" << "3/5/2024 10:00" + kNarrow + "AM (UTC)" << "3/5/2024";
        QTest::newRow("en") << evening << kl << "en" << "3/5/2024 6:00" + kNarrow + "PM (Asia/Kuala_Lumpur)" << "3/5/2024";
        // Malay puts the day before the month and has its own afternoon marker, so 5 March reads
        // 5/3 here and 3/5 in English.
        QTest::newRow("ms") << evening << kl << "ms" << "5/3/2024 6:00" + kNarrow + "PTG (Asia/Kuala_Lumpur)" << "5/3/2024";
        QTest::newRow("zh") << evening << kl << "zh" << "2024/3/5 18:00 (Asia/Kuala_Lumpur)" << "2024/3/5";
        QTest::newRow("zh_Hant") << evening << kl << "zh_Hant" << "2024/3/5 下午6:00 (Asia/Kuala_Lumpur)" << "2024/3/5";
        QTest::newRow("other language reads English") << evening << kl << "de" << "3/5/2024 6:00" + kNarrow + "PM (Asia/Kuala_Lumpur)"
                                                     << "3/5/2024";
        // 20:30 UTC plus nine hours is 05:30 on the 6th. The day-only text must move too, so it
        // cannot be cut from the server's text.
        QTest::newRow("day moves with the zone") << "\"2024-03-05T20:30:00Z\"" << "Asia/Tokyo" << "ms"
                                                 << "6/3/2024 5:30" + kNarrow + "PG (Asia/Tokyo)" << "6/3/2024";
        QTest::newRow("-05:00 offset") << "\"2024-03-05T10:00:00-05:00\"" << "UTC" << "en"
                                       << "3/5/2024 3:00" + kNarrow + "PM (UTC)" << "3/5/2024";
        // New York is four hours behind UTC in July, giving 08:00; with the winter offset of five
        // hours it would be 07:00.
        QTest::newRow("summer time") << "\"2024-07-01T12:00:00Z\"" << "America/New_York" << "zh"
                                     << "2024/7/1 08:00 (America/New_York)" << "2024/7/1";
        // Hour 0 is written as 12 on a 12-hour clock, with the morning marker.
        QTest::newRow("after midnight, 12-hour") << "\"2024-03-05T00:05:00Z\"" << "UTC" << "zh_Hant"
                                                 << "2024/3/5 上午12:05 (UTC)" << "2024/3/5";
        QTest::newRow("noon, 12-hour") << "\"2024-03-05T12:30:00Z\"" << "UTC" << "en"
                                       << "3/5/2024 12:30" + kNarrow + "PM (UTC)" << "3/5/2024";
        QTest::newRow("Etc/GMT is UTC") << evening << "Etc/GMT" << "en" << "3/5/2024 10:00" + kNarrow + "AM (UTC)" << "3/5/2024";
        // The suffix must say UTC as well, not repeat the name that could not be resolved.
        QTest::newRow("unknown zone is UTC") << evening << "Mars/Olympus_Mons" << "zh" << "2024/3/5 10:00 (UTC)" << "2024/3/5";
        QTest::newRow("empty zone is UTC") << evening << "" << "zh" << "2024/3/5 10:00 (UTC)" << "2024/3/5";
        QTest::newRow("no zone suffix is UTC") << "\"2024-03-05 10:00:00\"" << kl << "zh" << "2024/3/5 18:00 (Asia/Kuala_Lumpur)"
                                               << "2024/3/5";
        // Text that cannot be parsed comes back as it was, without a zone suffix, from both
        // formatters; null and absent give empty text.
        QTest::newRow("not a timestamp") << "\"soon\"" << kl << "en" << "soon" << "soon";
        QTest::newRow("null") << "null" << kl << "en" << "" << "";
        QTest::newRow("absent") << "absent" << kl << "en" << "" << "";
    }
    void datesInTheUsersZone()
    {
        QFETCH(QString, value);
        QFETCH(QString, zone);
        QFETCH(QString, language);
        QFETCH(QString, dateTime);
        QFETCH(QString, day);
        const std::optional<json::Value> v = helpersValue(value);
        QCOMPARE(company::formatServerDateInZone(helpersPointer(v), zone, language), dateTime);
        QCOMPARE(company::formatServerDayInZone(helpersPointer(v), zone, language), day);
    }

    // In the user's zone whatever the device's: a text without a zone is UTC.
    void timestampsInZone_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("no zone is UTC") << "\"2024-03-05T10:00:00\"" << "Asia/Kuala_Lumpur" << "2024-03-05 18:00:00";
        // Early March is still winter time in New York, five hours behind UTC, so 10:00 becomes
        // 05:00. The next row names the same instant with another offset.
        QTest::newRow("Z, New York") << "\"2024-03-05T10:00:00Z\"" << "America/New_York" << "2024-03-05 05:00:00";
        QTest::newRow("an offset, New York") << "\"2024-03-05T18:00:00+08:00\"" << "America/New_York" << "2024-03-05 05:00:00";
        QTest::newRow("an unknown zone is UTC") << "\"2024-03-05 10:00:00\"" << "Mars/Olympus" << "2024-03-05 10:00:00";
        // The year keeps four digits, so 999 is written 0999.
        QTest::newRow("padded") << "\"0999-01-02T03:04:05Z\"" << "UTC" << "0999-01-02 03:04:05";
        QTest::newRow("a word") << "\"later\"" << "UTC" << "later";
        QTest::newRow("null") << "null" << "UTC" << "";
        QTest::newRow("absent") << "absent" << "UTC" << "";
    }
    void timestampsInZone()
    {
        QFETCH(QString, value);
        QFETCH(QString, zone);
        QFETCH(QString, text);
        // A zone that no row asks for: a formatter that used the device's zone would give 19:00 in
        // the first row instead of 18:00.
        LocalZone device("Asia/Tokyo");
        const std::optional<json::Value> v = helpersValue(value);
        QCOMPARE(company::formatTimestampInZone(helpersPointer(v), zone), text);
    }

    void snackBarsReplaceOrQueue()
    {
        auto *messenger = new ui::Messenger(f->window.get());
        QSignalSpy shown(messenger, &ui::Messenger::snackBarShown);
        // The helper is handed only the window, not the messenger, and the messenger made on that
        // window has to show the text.
        company::showMessageSnackBar(f->window.get(), QStringLiteral("First"));
        company::showMessageSnackBar(f->window.get(), QStringLiteral("Second"));
        QCOMPARE(messenger->currentText(), QStringLiteral("Second"));
        // The second notice took the place of the first at once; nothing was left waiting.
        QCOMPARE(messenger->queuedCount(), 0);
        company::showSnackBarKeepingCurrent(f->window.get(), QStringLiteral("Third"));
        QCOMPARE(messenger->currentText(), QStringLiteral("Second"));
        QCOMPARE(messenger->queuedCount(), 1);
        // Hiding the current notice is what lets the queued one appear.
        messenger->hideCurrent();
        QCOMPARE(messenger->currentText(), QStringLiteral("Third"));
        // One signal for each text: Third was signalled when it appeared, not a second time for
        // having been queued.
        QCOMPARE(shown.count(), 3);
    }

    void ownerGates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("ownerOrAdmin");
        QTest::newRow("company owner") << "COMPANY" << "OWNER" << true << true;
        QTest::newRow("company administrator") << "COMPANY" << "ADMIN" << false << true;
        QTest::newRow("company member") << "COMPANY" << "MEMBER" << false << false;
        QTest::newRow("company viewer") << "COMPANY" << "VIEWER" << false << false;
        QTest::newRow("company without a role") << "COMPANY" << "" << false << false;
        // The role alone is not enough: both gates also need the company type.
        QTest::newRow("personal workspace, owner role") << "PERSONAL" << "OWNER" << false << false;
        QTest::newRow("lower-case role") << "COMPANY" << "owner" << false << false;
    }
    void ownerGates()
    {
        QFETCH(QString, type);
        QFETCH(QString, role);
        QFETCH(bool, owner);
        QFETCH(bool, ownerOrAdmin);
        auth::Workspace workspace;
        workspace.tenantType = type;
        // An empty cell leaves the field at its default, so that row tests a workspace whose role
        // was never set rather than one set to empty text.
        if (!role.isEmpty())
            workspace.tenantRole = role;
        f->context->session.setWorkspace(workspace);
        QCOMPARE(widget_kit::isCompanyOwner(f->context->session), owner);
        QCOMPARE(widget_kit::isCompanyOwnerOrAdmin(f->context->session), ownerOrAdmin);
    }

    void setupProgressCountsTheSevenSteps_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("done");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<qint64>("waiting");
        QTest::newRow("four of seven, counters disagree") << FakeBackend::fixture(QStringLiteral("company/setup_status_four_done.json"))
                                                          << 4 << false << qint64(3);
        QTest::newRow("a later item wins") << QByteArray("{\"steps\":[{\"key\":\"app\",\"status\":\"done\"},{\"key\":\"app\",\"status\":\"todo\"}]}")
                                           << 0 << false << qint64(0);
        // The text "true" does not count as complete, and a waiting object without its signups
        // member gives 0.
        QTest::newRow("complete needs JSON true") << QByteArray("{\"complete\":\"true\",\"waiting\":{}}") << 0 << false << qint64(0);
        // Completion is taken from the reply and not from the count: one step done of seven is
        // still complete here.
        QTest::newRow("complete with optional steps open")
            << QByteArray("{\"complete\":true,\"steps\":[{\"key\":\"profile\",\"status\":\"done\"}],\"waiting\":{\"signups\":0}}")
            << 1 << true << qint64(0);
        QTest::newRow("nothing") << QByteArray("{}") << 0 << false << qint64(0);
    }
    void setupProgressCountsTheSevenSteps()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, done);
        QFETCH(bool, complete);
        QFETCH(qint64, waiting);
        const company::CompanySetupStatus status = company::parseCompanySetupStatus(json::decode(reply).as_object());
        const company::SetupProgress progress = company::setupProgressOf(status);
        QCOMPARE(progress.done, done);
        // The total is fixed, even for a reply that lists no steps at all.
        QCOMPARE(progress.total, 7);
        QCOMPARE(progress.complete, complete);
        QCOMPARE(status.waitingSignups, waiting);
    }
};

// The moc include below has to stay, because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same unit.
QV_TEST_CLASS(CompanyAdminHelpersTest)
#include "company_admin_helpers_test.moc"
