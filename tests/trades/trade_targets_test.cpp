/*
 * Checks the arithmetic that links a trade's direction, leverage and entry to its take-profit and
 * stop-loss prices. Each case fills a TradeTargetInputs with the texts a user would type and hands
 * it to the free functions of trade_targets.h, so no widget or backend takes part. The slider
 * cases go both ways, from ROI to price text and back, while the others pin limits, warnings,
 * number formats and the reading of faulty text. Most tests take their rows from the _data
 * function of the same name, which Qt Test runs first.
 */
#include "support/test_registry.h"

#include "trades/book/trade_targets.h"

#include <QTest>

#include <limits>

using namespace trades;

namespace {

// Leaves livePrice unset, so a test of the entry deviation has to set it. The margin mode defaults
// to CROSS, for which no isolated loss limit applies.
TradeTargetInputs targetInputs(const QString &direction, const QString &leverage, const QString &entry,
                               const QString &mode = QStringLiteral("CROSS"))
{
    TradeTargetInputs in;
    in.direction = direction;
    in.leverageText = leverage;
    in.entryText = entry;
    in.marginMode = mode;
    return in;
}

} // namespace

class TradeTargetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only whole numbers count: "5.5" falls back to 1 instead of being cut to 5, as do letters and
    // zero. Blanks around the digits are ignored, and 500 is held at the maximum of 200.
    void leverageReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("abc") << "abc" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("500") << "500" << 200;
        QTest::newRow("blanks") << " 25 " << 25;
        QTest::newRow("fraction") << "5.5" << 1;
    }
    void leverageReading()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(leverageValue(text), value);
        // The ROI of a 1 % move follows the same reading.
        const TradeTargetInputs in = targetInputs(QStringLiteral("LONG"), text, QStringLiteral("100"));
        // From 100 to 101 the price moves 1 %, and ROI is that move times the leverage, so " 25 "
        // must give 25. qRound() absorbs the floating-point error of the division.
        QCOMPARE(qRound(*roiPercentForPrice(in, QStringLiteral("101"), TargetSide::TakeProfit)), value);
    }

    // The slider written back through the price text.
    void sliderWritesPrice_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("leverage");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("roi");
        QTest::addColumn<QString>("price");
        // The price moves by ROI divided by leverage: 50 / 10 = 5 % of 100, giving 105 for a LONG
        // take profit and 95 for its stop loss. SHORT swaps the two directions.
        QTest::newRow("long tp") << "LONG" << "10" << "100" << "tp" << 50.0 << "105";
        QTest::newRow("long sl") << "LONG" << "10" << "100" << "sl" << 50.0 << "95";
        QTest::newRow("short tp") << "SHORT" << "10" << "100" << "tp2" << 50.0 << "95";
        QTest::newRow("short sl") << "SHORT" << "10" << "100" << "sl" << 50.0 << "105";
        QTest::newRow("small entry") << "LONG" << "1" << "0.5" << "tp" << 10.0 << "0.55";
        // 25 / 5 = 5 % of 30000 is 1500, taken off the entry for a LONG stop loss.
        QTest::newRow("large entry") << "LONG" << "5" << "30000" << "sl" << 25.0 << "28500";
        // 49.5 is rounded to 50 before it is turned into a price; unrounded it would give 104.95.
        QTest::newRow("half rounds up") << "LONG" << "10" << "100" << "tp3" << 49.5 << "105";
    }
    void sliderWritesPrice()
    {
        QFETCH(QString, direction);
        QFETCH(QString, leverage);
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        QFETCH(double, roi);
        QFETCH(QString, price);
        const TradeTargetInputs in = targetInputs(direction, leverage, entry);
        // The rows expect tp, tp2 and tp3 to behave alike as take profits, and sl as the stop
        // loss.
        const TargetSide side = sideOfTargetKind(kind);
        const QString written = formatTradePrice(priceForRoiPercent(in, roundHalfUp(roi), side));
        QCOMPARE(written, price);
        // And the written price reads back as the slider's whole value.
        QCOMPARE(roiSliderValue(in, written, side), roundHalfUp(roi));
    }

    // For a stop loss the ROI percent counts a loss as positive, so that the slider can run
    // upwards: 95 on a LONG entry of 100 at leverage 10 reads as 50. The label shows the result
    // for the trade instead, and writes the same price as -50.00.
    void labelsAndWrongSide()
    {
        const TradeTargetInputs in = targetInputs(QStringLiteral("LONG"), QStringLiteral("10"), QStringLiteral("100"));
        auto tp = roiLabelNumbers(in, QStringLiteral("105"), TargetSide::TakeProfit);
        QVERIFY(tp);
        QCOMPARE(tp->roi, QStringLiteral("+50.00"));
        QCOMPARE(tp->priceMove, QStringLiteral("+5.00"));
        auto sl = roiLabelNumbers(in, QStringLiteral("95"), TargetSide::StopLoss);
        QCOMPARE(sl->roi, QStringLiteral("-50.00"));
        QCOMPARE(sl->priceMove, QStringLiteral("-5.00"));
        // A stop loss above a LONG entry: negative r, slider at 1, label positive.
        QVERIFY(*roiPercentForPrice(in, QStringLiteral("105"), TargetSide::StopLoss) < 0);
        // The ROI percent here is -50, which lies below the slider's range and is held at its
        // lowest value.
        QCOMPARE(roiSliderValue(in, QStringLiteral("105"), TargetSide::StopLoss), 1.0);
        QCOMPARE(roiLabelNumbers(in, QStringLiteral("105"), TargetSide::StopLoss)->roi, QStringLiteral("+50.00"));
        // No entry, or a target that is not a positive number: no ROI.
        QVERIFY(!roiPercentForPrice(targetInputs(QStringLiteral("LONG"), QStringLiteral("10"), QStringLiteral("0")),
                                    QStringLiteral("105"), TargetSide::TakeProfit));
        QVERIFY(!roiPercentForPrice(in, QStringLiteral("abc"), TargetSide::TakeProfit));
        // "-3" does read as a number, but a price must be above zero, so it ends like unreadable
        // text.
        QVERIFY(!roiPercentForPrice(in, QStringLiteral("-3"), TargetSide::TakeProfit));
    }

    // A target below the entry (LONG stop loss, SHORT take profit) cannot lose more than the whole
    // price, so its slider ends one short of leverage times 100, and never above 2000. Leverage 20
    // gives 1999; 21 would give 2099 and is capped. Targets above the entry have no such floor and
    // get 2000 even at leverage 1.
    void sliderMax_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("leverage");
        QTest::addColumn<double>("max");
        QTest::newRow("long sl at 1") << "LONG" << "sl" << "1" << 99.0;
        QTest::newRow("long sl at 20") << "LONG" << "sl" << "20" << 1999.0;
        QTest::newRow("long sl at 21") << "LONG" << "sl" << "21" << 2000.0;
        QTest::newRow("long sl at 125") << "LONG" << "sl" << "125" << 2000.0;
        QTest::newRow("short tp at 1") << "SHORT" << "tp" << "1" << 99.0;
        QTest::newRow("long tp at 1") << "LONG" << "tp" << "1" << 2000.0;
        QTest::newRow("short sl at 1") << "SHORT" << "sl" << "1" << 2000.0;
    }
    void sliderMax()
    {
        QFETCH(QString, direction);
        QFETCH(QString, kind);
        QFETCH(QString, leverage);
        QFETCH(double, max);
        QCOMPARE(roiSliderMax(targetInputs(direction, leverage, QStringLiteral("100")), sideOfTargetKind(kind)), max);
    }

    // The limits in these rows equal 100 minus half the leverage: 50 at 100, 95 at 10 and 0 at
    // 200. A stop loss warns when its ROI is larger: 99.4 at leverage 100 is 0.6 x 100 = 60,
    // beyond 50, while 99.6 gives 40 and stays within.
    void isolatedWarning_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("leverage");
        QTest::addColumn<QString>("stopLoss");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<double>("limit");
        QTest::newRow("roi 40 within 50") << "ISOLATED" << "100" << "99.6" << false << 50.0;
        QTest::newRow("roi 60 beyond 50") << "ISOLATED" << "100" << "99.4" << true << 50.0;
        QTest::newRow("cross never") << "CROSS" << "100" << "99.4" << false << -1.0;
        QTest::newRow("roi 100 beyond 95") << "ISOLATED" << "10" << "90" << true << 95.0;
        // The stop loss is only 0.01 % away, yet 0.01 x 200 = 2 already exceeds a limit of 0.
        QTest::newRow("leverage 200 limit 0") << "ISOLATED" << "200" << "99.99" << true << 0.0;
    }
    void isolatedWarning()
    {
        QFETCH(QString, mode);
        QFETCH(QString, leverage);
        QFETCH(QString, stopLoss);
        QFETCH(bool, warns);
        QFETCH(double, limit);
        const TradeTargetInputs in = targetInputs(QStringLiteral("LONG"), leverage, QStringLiteral("100"), mode);
        QCOMPARE(isBeyondIsolatedLimit(in, roiPercentForPrice(in, stopLoss, TargetSide::StopLoss)), warns);
        // -1 stands for "no limit" and cannot be mistaken for the real limit of 0 at leverage 200.
        QCOMPARE(isolatedLossLimitPercent(in).value_or(-1.0), limit);
    }

    // Larger prices get fewer decimals: two from 1000 up, four for 12.3456789, eight for
    // 0.000123456789. Trailing zeros are dropped after rounding, so 100 has no decimal point, and
    // an infinite price becomes a dash.
    void priceText_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("100") << 100.0 << "100";
        QTest::newRow("2.5") << 2.5 << "2.5";
        QTest::newRow("two decimals from 1000") << 67123.456 << "67123.46";
        QTest::newRow("1234.5") << 1234.5 << "1234.5";
        QTest::newRow("four decimals") << 12.3456789 << "12.3457";
        QTest::newRow("eight decimals") << 0.000123456789 << "0.00012346";
        QTest::newRow("exchange reply") << 67123.50 << "67123.5";
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "\u2014";
    }
    void priceText()
    {
        QFETCH(double, price);
        QFETCH(QString, text);
        QCOMPARE(formatTradePrice(price), text);
    }

    // Only an entry on the unfavourable side warns: above the live price for LONG, below it for
    // SHORT, and by more than 1 %. An entry of 101.5 against 100 is 1.50 % off and warns; 101 is
    // exactly 1 % and does not.
    void deviation_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<double>("live");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("figure");  // empty: no warning
        QTest::newRow("long exactly 1 %") << "LONG" << 100.0 << "101" << "";
        QTest::newRow("long 1.5 % above") << "LONG" << 100.0 << "101.5" << "1.50";
        QTest::newRow("long below never") << "LONG" << 100.0 << "90" << "";
        QTest::newRow("short 1.1 % below") << "SHORT" << 100.0 << "98.9" << "1.10";
        QTest::newRow("short exactly 1 %") << "SHORT" << 100.0 << "99" << "";
        QTest::newRow("short above never") << "SHORT" << 100.0 << "120" << "";
        QTest::newRow("small digits exactly 1 %") << "LONG" << 1.0 << "1.01" << "";
        QTest::newRow("small digits exactly 1 % short") << "SHORT" << 1.0 << "0.99" << "";
        // Neither price has an exact binary form, so the computed ratio may land slightly off 1 %.
        // It must still count as exactly 1 %.
        QTest::newRow("tiny price exactly 1 %") << "LONG" << 0.0003 << "0.000303" << "";
        QTest::newRow("tiny price just above") << "LONG" << 0.0003 << "0.0003031" << "1.03";
        QTest::newRow("no entry") << "LONG" << 100.0 << "abc" << "";
        // 1e300 divided by 1e-300 overflows a double. The warning still appears, with a dash for
        // its figure.
        QTest::newRow("a deviation beyond any number") << "LONG" << 1e-300 << "1e300" << "\u2014";
    }
    void deviation()
    {
        QFETCH(QString, direction);
        QFETCH(double, live);
        QFETCH(QString, entry);
        QFETCH(QString, figure);
        TradeTargetInputs in = targetInputs(direction, QStringLiteral("10"), entry);
        in.livePrice = live;
        const std::optional<EntryDeviation> d = entryPriceDeviation(in);
        QCOMPARE(d ? d->figure : QString(), figure);
        if (d)
            QCOMPARE(d->longAbove, direction == QLatin1String("LONG"));
        // Without a live price there is nothing to compare with, so even the rows that warned
        // above must now give no deviation.
        in.livePrice.reset();
        QVERIFY(!entryPriceDeviation(in));
    }

    // A chip is matched by its text once the blanks are removed, not by numeric value: "05" and
    // "5.0" leave the 5 chip unselected.
    void leverageChips()
    {
        QCOMPARE(int(kLeveragePresets.size()), 9);
        QVERIFY(isLeveragePresetSelected(QStringLiteral(" 5 "), 5));
        QVERIFY(!isLeveragePresetSelected(QStringLiteral("05"), 5));
        QVERIFY(!isLeveragePresetSelected(QStringLiteral("5.0"), 5));
    }
};

QV_TEST_CLASS(TradeTargetsTest)
#include "trade_targets_test.moc"
