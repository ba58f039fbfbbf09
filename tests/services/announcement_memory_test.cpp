/*
 * Checks the helper functions behind the announcement job as plain calls, without network or
 * storage: the key that identifies an announcement, the freshness test, the merging of seen keys,
 * the language tag and the parsing of the session record. Most cases are table rows whose JSON is
 * written with single quotes and converted by memoryJson. Where the age of an item matters, the
 * current time is passed in, so the limits can be tested to the second.
 */
#include "support/test_registry.h"

#include "services/data_sync_notification_service/announcement_memory.h"

#include <QTest>

namespace {

// Lets the table rows avoid escaped quotes. Every apostrophe is replaced, so the text of a row
// cannot contain one as data.
json::Value memoryJson(const QString &singleQuoted)
{
    QString text = singleQuoted;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return json::decode(text.toUtf8());
}

} // namespace

class AnnouncementMemoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void key_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");
        QTest::newRow("alert key trimmed") << "{'alert_key': ' early:BTC:1 ', 'id': 7}" << "early:BTC:1";
        // An alert key that is blank after trimming counts as absent, and the key falls back to id
        // and timestamp joined by a colon.
        QTest::newRow("blank alert key") << "{'alert_key': '  ', 'id': 7, 'timestamp': '2024-05-01T10:00:00Z'}" << "7:2024-05-01T10:00:00Z";
        QTest::newRow("no alert key") << "{'id': 7, 'timestamp': '2024-05-01T10:00:00Z'}" << "7:2024-05-01T10:00:00Z";
        // Missing and null members become empty text, which leaves only the colon. Items of this
        // kind therefore all share one key.
        QTest::newRow("nothing") << "{}" << ":";
        QTest::newRow("null members") << "{'alert_key': null, 'id': null}" << ":";
    }
    void key()
    {
        QFETCH(QString, item);
        QFETCH(QString, expected);
        QCOMPARE(services::announcementKey(memoryJson(item)), expected);
    }

    void fresh_data()
    {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("90 s ago") << "2024-05-01T09:58:30Z" << true;
        // Both ends of the window are included. With now at 10:00:00, an age of 120 s and an age
        // of 0 s are fresh, while 180 s and one second into the future are not.
        QTest::newRow("exactly 120 s") << "2024-05-01T09:58:00Z" << true;
        QTest::newRow("3 minutes ago") << "2024-05-01T09:57:00Z" << false;
        QTest::newRow("now") << "2024-05-01T10:00:00Z" << true;
        QTest::newRow("in the future") << "2024-05-01T10:00:01Z" << false;
        // 12:59:00 at +03:00 is 09:59:00 UTC, so the item is 60 s old. Without the offset it would
        // lie in the future.
        QTest::newRow("offset") << "2024-05-01T12:59:00+03:00" << true;
        QTest::newRow("fractional seconds") << "2024-05-01T09:59:59.500Z" << true;
        QTest::newRow("not a date") << "yesterday" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fresh()
    {
        QFETCH(QString, timestamp);
        QFETCH(bool, fresh);
        json::Value item = memoryJson(QStringLiteral("{}"));
        item.as_object()["timestamp"] = json::str(timestamp);
        const QDateTime now(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
        QCOMPARE(services::isFreshAnnouncement(item, now), fresh);
    }

    void localTimeWithoutZone()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        json::Value item = memoryJson(QStringLiteral("{}"));
        // The format writes no zone, so the text has to be read as local time. It also drops the
        // milliseconds, which adds less than a second to the 30 s and stays far from the 120 s
        // limit.
        item.as_object()["timestamp"] = json::str(now.toLocalTime().addSecs(-30).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        QVERIFY(services::isFreshAnnouncement(item, now));
    }

    void memoryKeepsTheNewestBatchFirstAndAtMost250()
    {
        QStringList seen;
        for (int i = 0; i < 300; ++i)
            seen.append(QStringLiteral("old%1").arg(i));
        const QStringList batch{QStringLiteral("b1"), QStringLiteral("old5"), QStringLiteral("b2")};
        // The batch gives 3 keys and the old list 299 without the repeated old5, together 302. The
        // cut to 250 leaves 247 old ones: old0 to old247 without old5. The tail is what gets lost.
        const QStringList merged = services::mergeSeenAnnouncementKeys(batch, seen);
        QCOMPARE(merged.size(), services::kMaxSeenAnnouncementKeys);
        QCOMPARE(merged.mid(0, 4), (QStringList{QStringLiteral("b1"), QStringLiteral("old5"), QStringLiteral("b2"), QStringLiteral("old0")}));
        QCOMPARE(merged.count(QStringLiteral("old5")), 1);
        QCOMPARE(merged.last(), QStringLiteral("old247"));
    }

    // The script is kept only for zh with Hant, in whatever case and with either separator. A
    // region is dropped, so zh_TW without a script becomes plain zh, and an empty tag falls back
    // to en.
    void languageTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ms_MY") << "ms_MY" << "ms";
        QTest::newRow("zh_Hant") << "zh_Hant" << "zh_Hant";
        QTest::newRow("zh-hant-TW lower") << "zh-hant-tw" << "zh_Hant";
        QTest::newRow("zh_TW only") << "zh_TW" << "zh";
        QTest::newRow("zh") << "zh" << "zh";
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("empty") << "" << "en";
    }
    void languageTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(services::dataSyncLanguageTag(tag), expected);
    }

    void sessionRecord()
    {
        // Covers the clean-up of a record: both trailing slashes go, a null address becomes empty
        // text and a missing locale becomes en. Text that is valid JSON but not an object is
        // refused like text that is no JSON.
        const auto record = services::parseDataSyncSession(QStringLiteral(
            "{\"auth_token\": \"t1\", \"base_url\": \"https://api.example.com//\", \"binance_url\": null}"));
        QVERIFY(record);
        QCOMPARE(record->authToken, QStringLiteral("t1"));
        QCOMPARE(record->baseUrl, QStringLiteral("https://api.example.com"));
        QCOMPARE(record->binanceUrl, QString());
        QCOMPARE(record->locale, QStringLiteral("en"));
        QVERIFY(!services::parseDataSyncSession(QStringLiteral("[1]")));
        QVERIFY(!services::parseDataSyncSession(QStringLiteral("not json")));
    }
};

QV_TEST_CLASS(AnnouncementMemoryTest)
#include "announcement_memory_test.moc"
