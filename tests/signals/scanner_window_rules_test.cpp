// The scanner's window rules: which timeframes a window admits (12 candles, compared exactly),
// the smallest window of a timeframe, the largest timeframe of a window and the window labels.
#include "support/test_registry.h"

#include "signals/scanner/scanner_window_rules.h"

#include <QTest>

// Calls the window rules directly with texts and hours, without a rig, since they are plain
// functions of their arguments. One table checks the fit and the smallest window together, another
// the pick from a list. The smallest windows it expects are 6, 24 and 168 hours.
class ScannerWindowRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fits_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("minimum");  // 0: none
        QTest::newRow("5m in 6h") << "5m" << 6 << true << 6;
        QTest::newRow("30m in 6h, exactly 12") << "30m" << 6 << true << 6;
        QTest::newRow("1h in 6h") << "1h" << 6 << false << 24;
        // Twelve 2h candles take exactly 24 hours. The 4h of the next row needs 48, so its
        // smallest window is 168.
        QTest::newRow("2h in 24h, exactly 12") << "2h" << 24 << true << 24;
        QTest::newRow("4h in 24h") << "4h" << 24 << false << 168;
        QTest::newRow("12h in 168h") << "12h" << 168 << true << 168;
        // Needs 288 hours, more than the 168h window holds, so there is no smallest window.
        QTest::newRow("1d in 168h") << "1d" << 168 << false << 0;
        QTest::newRow("a single letter counts as 5m") << "h" << 6 << true << 6;
        QTest::newRow("an empty text counts as 5m") << "" << 6 << true << 6;
        QTest::newRow("a number without unit counts as 5m") << "15" << 6 << true << 6;
    }
    void fits()
    {
        QFETCH(QString, timeframe);
        QFETCH(int, window);
        QFETCH(bool, fits);
        QFETCH(int, minimum);
        QCOMPARE(sig::timeframeFitsWindow(timeframe, window), fits);
        QCOMPARE(sig::minimumWindowForTimeframe(timeframe), minimum ? std::optional<int>(minimum) : std::nullopt);
    }

    void largest_data()
    {
        QTest::addColumn<QStringList>("timeframes");
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("largest");  // "": none
        // Not in order of length, so position cannot give the answer: in 24h, 1h yields 24 candles
        // and the later 4h only 6.
        const QStringList mixed{QStringLiteral("1h"), QStringLiteral("5m"), QStringLiteral("4h")};
        QTest::newRow("6h") << mixed << 6 << "5m";
        QTest::newRow("24h") << mixed << 24 << "1h";
        QTest::newRow("168h") << mixed << 168 << "4h";
        QTest::newRow("empty") << QStringList() << 24 << "";
        QTest::newRow("1d alone") << QStringList{QStringLiteral("1d")} << 168 << "";
    }
    void largest()
    {
        QFETCH(QStringList, timeframes);
        QFETCH(int, window);
        QFETCH(QString, largest);
        QCOMPARE(sig::largestTimeframeForWindow(timeframes, window),
                 largest.isEmpty() ? std::nullopt : std::optional<QString>(largest));
    }

    void windowLabels()
    {
        QCOMPARE(sig::formatWindowHours(6), QStringLiteral("6h"));
        QCOMPARE(sig::formatWindowHours(24), QStringLiteral("24h"));
        // Days are used at 48 / 24 = 2, while 24 itself stays in hours.
        QCOMPARE(sig::formatWindowHours(48), QStringLiteral("2d"));
        QCOMPARE(sig::formatWindowHours(168), QStringLiteral("7d"));
    }
};

QV_TEST_CLASS(ScannerWindowRulesTest)
#include "scanner_window_rules_test.moc"
