/*
 * Checks that an epoch time in milliseconds is written as local time plus the zone's offset, and
 * that a time past the allowed range throws. One instant, 08:05 UTC, serves the rows, so
 * differences in the text come from the zone.
 */
#include "support/test_registry.h"

#include "core/zoned_time.h"

#include <QTest>
#include <QTimeZone>

#include <stdexcept>

class ZonedTimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textWithOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("epochMs");
        QTest::addColumn<QString>("expected");
        // 2025-03-01T08:05:00Z
        const qint64 t = 1740816300000;
        QTest::newRow("singapore") << QByteArray("Asia/Singapore") << t << "2025-03-01 16:05:00 +08:00";
        QTest::newRow("utc") << QByteArray("UTC") << t << "2025-03-01 08:05:00 +00:00";
        QTest::newRow("negative offset") << QByteArray("America/New_York") << t << "2025-03-01 03:05:00 -05:00";
        QTest::newRow("half hour") << QByteArray("Asia/Kolkata") << t << "2025-03-01 13:35:00 +05:30";
        // The offset is -210 minutes and must read as one sign before 03:30; the minutes must not
        // carry a sign of their own.
        QTest::newRow("negative half hour") << QByteArray("America/St_Johns") << t << "2025-03-01 04:35:00 -03:30";
        QTest::newRow("milliseconds dropped") << QByteArray("UTC") << t + 999 << "2025-03-01 08:05:00 +00:00";
        // A QTimeZone built from an unknown id is invalid; the text then falls back to UTC instead
        // of failing.
        QTest::newRow("unknown zone reads as UTC") << QByteArray("Nowhere/Else") << t << "2025-03-01 08:05:00 +00:00";
    }
    void textWithOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, epochMs);
        QTEST(zoned::zonedDateTimeText(QTimeZone(zone), epochMs), "expected");
    }

    void outOfRange()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, zoned::zonedDateTimeText(QTimeZone::utc(), zoned::kMaxEpochMs + 1));
    }
};

QV_TEST_CLASS(ZonedTimeTest)
#include "zoned_time_test.moc"
