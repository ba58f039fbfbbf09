/*
 * Checks number texts and the helpers around them, mostly as data tables: a _data function fills
 * rows that the function of the same name reads back with QFETCH. Where nothing, a text and a
 * double must all be possible, rows hold QVariants, which loose() turns into a LooseNumber before
 * the call. The expected texts pin band edges, rounding of ties away from zero, and input that is
 * no number or not finite. The last table checks how font sizes and lengths scale with the window.
 */
#include "support/test_registry.h"

#include "core/json.h"
#include "core/number_format.h"
#include "ui/layout_scale.h"

#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <cmath>

using numtext::LooseNumber;

namespace {

// The loose number a table row holds: a double, a text, or nothing (an invalid QVariant).
LooseNumber loose(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return v.toDouble();
}

} // namespace

class NumberFormatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        const QVariant none;
        // formatAmount
        QTest::newRow("amount nothing") << "amount" << none << "0";
        QTest::newRow("amount zero") << "amount" << QVariant(0.0) << "0";
        QTest::newRow("amount not a number text") << "amount" << QVariant("abc") << "0";
        QTest::newRow("amount 1500") << "amount" << QVariant(1500.0) << "1500";
        // 1000.5 is exact in binary, so this is a true tie: away from zero gives 1001, half to
        // even would give 1000.
        QTest::newRow("amount 1000.5 tie") << "amount" << QVariant(1000.5) << "1001";
        QTest::newRow("amount -1000.5 tie") << "amount" << QVariant(-1000.5) << "-1001";
        // The band is chosen from the value before rounding: 999.999 is under 1000, so it keeps
        // two decimals and rounds up to 1000.00 rather than 1000.
        QTest::newRow("amount 999.999") << "amount" << QVariant(999.999) << "1000.00";
        QTest::newRow("amount at 1000 takes the lower band") << "amount" << QVariant(1000.0) << "1000.00";
        QTest::newRow("amount 1.5") << "amount" << QVariant(1.5) << "1.50";
        // The double nearest 1.005 lies slightly under it, so two decimals give 1.00; rounding
        // must work on the exact binary value, not on the short decimal text.
        QTest::newRow("amount 1.005 below tie in binary") << "amount" << QVariant(1.005) << "1.00";
        QTest::newRow("amount 1.125 tie") << "amount" << QVariant(1.125) << "1.13";
        // From 1 down, three significant digits are kept and trailing zeros go, so 1.00 becomes 1
        // while 0.000123456 becomes 0.000123.
        QTest::newRow("amount at 1 takes the lower band") << "amount" << QVariant(1.0) << "1";
        QTest::newRow("amount -0.25") << "amount" << QVariant(-0.25) << "-0.25";
        QTest::newRow("amount 0.5") << "amount" << QVariant(0.5) << "0.5";
        QTest::newRow("amount 0.000123456") << "amount" << QVariant(0.000123456) << "0.000123";
        QTest::newRow("amount 0.0001235 rounds up") << "amount" << QVariant(0.00012351) << "0.000124";
        QTest::newRow("amount tiny in exponent form") << "amount" << QVariant(1.5e-9) << "1.50e-9";
        QTest::newRow("amount text with grouping") << "amount" << QVariant("$12,345.4") << "12345";
        QTest::newRow("amount 1e21") << "amount" << QVariant(1e21) << "1e+21";
        // formatPrice
        QTest::newRow("price nothing") << "price" << none << "\u2014";
        // Unlike formatAmount, formatPrice gives the long dash for nothing as well as for values
        // that are not finite.
        QTest::newRow("price infinite") << "price" << QVariant(INFINITY) << "\u2014";
        QTest::newRow("price NaN text") << "price" << QVariant("nan") << "\u2014";
        QTest::newRow("price zero") << "price" << QVariant(0.0) << "0";
        QTest::newRow("price 250") << "price" << QVariant(250.0) << "250.00";
        QTest::newRow("price 43250.5 not grouped") << "price" << QVariant(43250.5) << "43250.50";
        QTest::newRow("price 100.125 tie") << "price" << QVariant(100.125) << "100.13";
        QTest::newRow("price at 100") << "price" << QVariant(100.0) << "100.00";
        QTest::newRow("price 99.99999") << "price" << QVariant(99.99999) << "100.00";
        // Between 1 and 100 prices take up to four decimals but keep at least two: 1.23456 gives
        // 1.2346 and 1.5 gives 1.50.
        QTest::newRow("price 1.5") << "price" << QVariant(1.5) << "1.50";
        QTest::newRow("price 1.23456") << "price" << QVariant(1.23456) << "1.2346";
        QTest::newRow("price -1.03125 tie") << "price" << QVariant(-1.03125) << "-1.0313";
        // At 1 and under, prices keep six significant digits with trailing zeros cut: 1.00000
        // becomes 1.
        QTest::newRow("price at 1 takes the lower band") << "price" << QVariant(1.0) << "1";
        QTest::newRow("price 0.5") << "price" << QVariant(0.5) << "0.5";
        QTest::newRow("price 0.0123450") << "price" << QVariant(0.012345) << "0.012345";
        QTest::newRow("price 0.00000012 keeps exponent zeros") << "price" << QVariant(0.00000012) << "1.20000e-7";
        QTest::newRow("price -0.5") << "price" << QVariant(-0.5) << "-0.5";
        QTest::newRow("price 1e21") << "price" << QVariant(1e21) << "1e+21";
        QTest::newRow("price from text") << "price" << QVariant("$1,234.50") << "1234.50";
        // formatCompactNumber
        QTest::newRow("compact nothing") << "compact" << none << "-";
        QTest::newRow("compact lone dash") << "compact" << QVariant(" - ") << "-";
        QTest::newRow("compact 1234567") << "compact" << QVariant(1234567.0) << "1.23M";
        QTest::newRow("compact -1500") << "compact" << QVariant(-1500.0) << "-1.50K";
        // 999999 / 1000 is 999.999, which two decimals round to 1000.00K; the unit is not chosen
        // again after rounding.
        QTest::newRow("compact 999999") << "compact" << QVariant(999999.0) << "1000.00K";
        // A unit starts just above its threshold, so exactly 1e6 still reads in K and exactly 1e9
        // in M.
        QTest::newRow("compact at 1e6 takes the lower band") << "compact" << QVariant(1e6) << "1000.00K";
        QTest::newRow("compact at 1e9 takes the lower band") << "compact" << QVariant(1e9) << "1000.00M";
        QTest::newRow("compact 2.5e9") << "compact" << QVariant(2.5e9) << "2.50B";
        QTest::newRow("compact 1005 tie") << "compact" << QVariant(1005.0) << "1.00K";  // 1.005 is below the tie in binary
        QTest::newRow("compact 1125 tie") << "compact" << QVariant(1125.0) << "1.13K";
        QTest::newRow("compact at 1000 is an amount") << "compact" << QVariant(1000.0) << "1000.00";
        QTest::newRow("compact 0.5") << "compact" << QVariant(0.5) << "0.5";
        // formatTwoDecimalsOrDash
        QTest::newRow("two decimals nothing") << "two" << none << "-";
        QTest::newRow("two decimals tie") << "two" << QVariant(0.125) << "0.13";
        QTest::newRow("two decimals negative to zero") << "two" << QVariant(-0.004) << "-0.00";
        // A value that is not finite is no number to show: "—" from every formatter.
        for (const char *function : {"amount", "compact", "two", "signed percent", "grouped"}) {
            // For "signed percent" and "grouped" the test parses first and falls back to 0, so
            // these rows also need parseLooseNumber to return the NaN or infinity itself; nullopt
            // would show as a zero.
            QTest::addRow("%s NaN text", function) << function << QVariant("NaN") << "\u2014";
            QTest::addRow("%s infinite", function) << function << QVariant(INFINITY) << "\u2014";
            QTest::addRow("%s -infinite text", function) << function << QVariant("-inf") << "\u2014";
        }
        QTest::newRow("signed percent") << "signed percent" << QVariant(-0.5) << "\u25BC0.50%";
        QTest::newRow("grouped") << "grouped" << QVariant(1234.5) << "1,234.50";
    }
    void formats()
    {
        QFETCH(QString, function);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const LooseNumber v = loose(value);
        // formatSignedPercent and the grouped format take a plain double, so their rows are parsed
        // here and nothing becomes 0; a name matching no branch falls through to
        // formatTwoDecimalsOrDash, as "two" does.
        QString out;
        if (function == QLatin1String("amount"))
            out = numtext::formatAmount(v);
        else if (function == QLatin1String("price"))
            out = numtext::formatPrice(v);
        else if (function == QLatin1String("compact"))
            out = numtext::formatCompactNumber(v);
        else if (function == QLatin1String("signed percent"))
            out = numtext::formatSignedPercent(numtext::parseLooseNumber(v).value_or(0));
        else if (function == QLatin1String("grouped"))
            out = numtext::priceNumberFormat().format(numtext::parseLooseNumber(v).value_or(0));
        else
            out = numtext::formatTwoDecimalsOrDash(v);
        QCOMPARE(out, text);
    }

    void parsesLooseNumbers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<double>("number");
        QTest::newRow("nothing") << QVariant() << false << 0.0;
        QTest::newRow("number unchanged") << QVariant(-2.5) << true << -2.5;
        QTest::newRow("money text") << QVariant("$1,234.50") << true << 1234.5;
        QTest::newRow("lone dash between blanks") << QVariant("  -  ") << false << 0.0;
        // Commas, dollar signs and blanks are removed first; an empty rest is nothing, not 0.
        QTest::newRow("empty after cleaning") << QVariant(" ,$ ") << false << 0.0;
        QTest::newRow("exponent") << QVariant("1e3") << true << 1000.0;
        QTest::newRow("negative integer") << QVariant("-42") << true << -42.0;
        QTest::newRow("plus sign") << QVariant("+7.5") << true << 7.5;
        QTest::newRow("words") << QVariant("12 apples") << false << 0.0;
        // U+0661 and U+0662 are the Arabic-Indic digits one and two, which Unicode counts as
        // decimal digits, so a plain digit test would let them in.
        QTest::newRow("non-Latin digits") << QVariant(QStringLiteral("\u0661\u0662")) << false << 0.0;
        QTest::newRow("beyond 64-bit integers") << QVariant("123456789012345678901234") << true << 1.2345678901234568e23;
    }
    void parsesLooseNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, parsed);
        QFETCH(double, number);
        const std::optional<double> got = numtext::parseLooseNumber(loose(value));
        // A failed QCOMPARE leaves the function, so the dereference below runs only when a number
        // is there.
        QCOMPARE(got.has_value(), parsed);
        if (parsed)
            QCOMPARE(*got, number);
    }

    void readsJsonValues()
    {
        const json::Value v = json::decode("{\"a\":12,\"b\":\"0.5\",\"c\":true,\"d\":null,\"e\":2.25}");
        const auto of = [&](const char *k) { return numtext::parseLooseNumber(LooseNumber::fromJson(json::find(v, QString::fromLatin1(k)))); };
        QCOMPARE(*of("a"), 12.0);
        QCOMPARE(*of("b"), 0.5);
        QCOMPARE(of("c"), std::nullopt);
        QCOMPARE(of("d"), std::nullopt);
        QCOMPARE(of("missing"), std::nullopt);
        QCOMPARE(numtext::formatPrice(LooseNumber::fromJson(json::find(v, QStringLiteral("e")))), QStringLiteral("2.25"));
    }

    void formatSignedPercent_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rise") << 1.234 << QStringLiteral("▲1.23%");
        QTest::newRow("fall") << -0.5 << QStringLiteral("▼0.50%");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.00%");
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0.00%");
        QTest::newRow("whole") << 12.0 << QStringLiteral("▲12.00%");
        QTest::newRow("tie rounds away from zero") << 0.125 << QStringLiteral("▲0.13%");
        // The double for 2.675 is slightly less than 2.675, so this is no tie and goes down; 0.125
        // in the row above is exact and goes up.
        QTest::newRow("exact decimal below the tie") << 2.675 << QStringLiteral("▲2.67%");
        QTest::newRow("negative tie") << -2.5 << QStringLiteral("▼2.50%");
        // The mark is taken from the value before rounding, so a fall that shows as 0.00 still
        // points down.
        QTest::newRow("tiny fall keeps its mark") << -0.0001 << QStringLiteral("▼0.00%");
    }
    void formatSignedPercent()
    {
        QFETCH(double, x);
        QTEST(numtext::formatSignedPercent(x), "expected");
    }

    void trimsZeros_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minDecimals");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("keeps two") << "2.5000" << 2 << "2.50" << "2.5";
        QTest::newRow("down to nothing") << "3.000" << 0 << "3" << "3";
        QTest::newRow("no point") << "1500" << 2 << "1500" << "15";  // strip is meant for decimal texts
        // The text ends in 7, so the zeros before the exponent are not trailing and both functions
        // leave them.
        QTest::newRow("exponent untouched") << "1.20000e-7" << 0 << "1.20000e-7" << "1.20000e-7";
        QTest::newRow("10.50") << "10.50" << 0 << "10.5" << "10.5";
        // minDecimals is a floor for cutting, not a width: missing zeros are not added.
        QTest::newRow("fewer decimals than the minimum") << "1.5" << 2 << "1.5" << "1.5";
    }
    void trimsZeros()
    {
        QFETCH(QString, text);
        QFETCH(int, minDecimals);
        QFETCH(QString, trimmed);
        QFETCH(QString, stripped);
        QCOMPARE(numtext::trimTrailingZeros(text, minDecimals), trimmed);
        QCOMPARE(numtext::stripTrailingZeros(text), stripped);
    }

    void columnsAndPatterns()
    {
        // Names match without regard to case, and a short word counts as a part of the name: sl
        // matches in trailing_sl but not in slope.
        for (const char *name : {"entry_price", "PNL_usd", "SL", "tp2", "trailing_sl", "avg_loss"})
            QVERIFY2(numtext::isPriceLikeColumn(QString::fromLatin1(name)), name);
        for (const char *name : {"tp4", "slope", "size", "avg"})
            QVERIFY2(!numtext::isPriceLikeColumn(QString::fromLatin1(name)), name);
        QVERIFY(numtext::isPercentColumn(QStringLiteral("win_PCT")));
        // Only the ending _pct counts, underscore included: pct alone and pct_total both fail.
        QVERIFY(numtext::isPercentColumn(QStringLiteral("_pct")));
        QVERIFY(!numtext::isPercentColumn(QStringLiteral("pct")));
        QVERIFY(!numtext::isPercentColumn(QStringLiteral("pct_total")));

        const QRegularExpression &p = numtext::decimalTextPattern();
        QCOMPARE(&p, &numtext::decimalTextPattern());  // built once
        // A match needs digits on both sides of the point and no exponent after them; a minus in
        // front is allowed.
        QVERIFY(p.match(QStringLiteral("-10.50")).hasMatch());
        QVERIFY(!p.match(QStringLiteral("10")).hasMatch());
        QVERIFY(!p.match(QStringLiteral("1.5e3")).hasMatch());
        QVERIFY(!p.match(QStringLiteral(".5")).hasMatch());
    }

    void priceNumberFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped, two decimals at least") << 1234.5 << "1,234.50";
        QTest::newRow("eight decimals at most") << 0.123456789 << "0.12345679";
        // 0.001953125 is 2^-9 and exact, so the ninth decimal is a true tie; half to even would
        // end in 12.
        QTest::newRow("tie at the ninth") << 0.001953125 << "0.00195313";
        QTest::newRow("negative millions") << -1234567.0 << "-1,234,567.00";
        QTest::newRow("under a thousand") << 999.0 << "999.00";
        QTest::newRow("zero") << 0.0 << "0.00";
    }
    void priceNumberFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numtext::priceNumberFormat().format(value), text);
    }

    void layoutScaling_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("font");
        QTest::addColumn<double>("length");
        // Columns are the window, the size asked for, then the expected font size and length. In a
        // wide window lengths grow by 14 / 11 unrounded, while fonts follow a rule of their own:
        // 13 gives font 16 but length 16.55, and 16 gives font 16 but length 20.36.
        QTest::newRow("wide 9") << QSize(1280, 800) << 9.0 << 12.0 << 9.0 * 14 / 11;
        QTest::newRow("wide 10.5") << QSize(1280, 800) << 10.5 << 12.0 << 10.5 * 14 / 11;
        QTest::newRow("wide 11") << QSize(1280, 800) << 11.0 << 14.0 << 14.0;
        QTest::newRow("wide 13") << QSize(1280, 800) << 13.0 << 16.0 << 13.0 * 14 / 11;
        QTest::newRow("wide 18 half away") << QSize(1280, 800) << 18.0 << 23.0 << 18.0 * 14 / 11;
        // The shorter side decides: 560 is under 600, so this window is compact though 1280 wide,
        // and lengths stay as asked.
        QTest::newRow("compact by height: 1280 x 560") << QSize(1280, 560) << 8.0 << 10.0 << 8.0;
        QTest::newRow("compact 13") << QSize(400, 800) << 13.0 << 13.0 << 13.0;
        // Compact means strictly under 600, so 600 itself is wide.
        QTest::newRow("600 square is wide") << QSize(600, 600) << 16.0 << 16.0 << 16.0 * 14 / 11;
    }
    void layoutScaling()
    {
        QFETCH(QSize, window);
        QFETCH(double, size);
        QFETCH(double, font);
        QFETCH(double, length);
        QWidget top;
        top.resize(window);
        // The helpers get a child that is never resized, so they have to look up to the window's
        // size; top owns the child.
        auto *inner = new QWidget(&top);
        QCOMPARE(ui::isCompactLayout(inner), std::min(window.width(), window.height()) < 600);
        QCOMPARE(ui::scaledFontSize(inner, size), font);
        QCOMPARE(ui::layoutScaled(inner, size), length);
    }
};

QV_TEST_CLASS(NumberFormatTest)

#include "number_format_test.moc"
