// The analysis widgets' number texts show "—" for a result that is not finite: a NaN or an
// infinity in a reply (1e400 reads as one), or a finite reply number whose shown product
// overflows (a rate of 1e307 as a percentage). The finite rows show the form that stays.
#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_chart.h"
#include "analytics/pulse/market_pulse_tiles.h"
#include "analytics/structure/leverage_flush_api.h"
#include "analytics/trends/trend_tracker_types.h"
#include "core/json.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks the text that six number formatters give for finite and non-finite figures, one data row
// per case. A row carries a formatter's name, an input and the expected text; the test function
// picks the formatter by that name, calls it and compares. The two flush formatters get their
// figure through a JSON value, while the other four take the double itself.
class ReplyNumberTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notFiniteShowsADash_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("flush rate") << "flush rate" << 0.0001 << "+0.0100%";
        // 1e307 is a finite double, but times 100 it is 1e309, above the largest double of about
        // 1.8e308. A check on the input alone would miss it; the product has to be checked.
        QTest::newRow("flush rate of 1e307") << "flush rate" << 1e307 << "\u2014";
        QTest::newRow("flush drop") << "flush drop" << 0.1566 << "15.7%";
        QTest::newRow("flush drop of -1e307") << "flush drop" << -1e307 << "\u2014";
        QTest::newRow("pulse histogram") << "pulse histogram" << 0.012345 << "0.0123";
        QTest::newRow("pulse histogram infinite") << "pulse histogram" << inf << "\u2014";
        QTest::newRow("pulse rounded") << "pulse rounded" << 71.5 << "72";
        // 1e300 is still finite after rounding, so a test for infinity or NaN would let it
        // through; it is far beyond what a 64-bit integer holds.
        QTest::newRow("pulse rounded beyond a whole number") << "pulse rounded" << 1e300 << "\u2014";
        QTest::newRow("pulse rounded NaN") << "pulse rounded" << nan << "\u2014";
        // 42.5 pins the rounding of halves: it goes up to 43, where rounding to the even neighbour
        // would give 42.
        QTest::newRow("trend whole") << "trend whole" << 42.5 << "43";
        QTest::newRow("trend whole infinite") << "trend whole" << -inf << "\u2014";
        QTest::newRow("price/OI axis") << "price/oi axis" << 2.5 << "2.5%";
        QTest::newRow("price/OI axis NaN") << "price/oi axis" << nan << "\u2014";
    }
    void notFiniteShowsADash()
    {
        QFETCH(QString, formatter);
        QFETCH(double, value);
        QFETCH(QString, shown);
        const json::Value number(value);
        QString text;
        // The last else takes whatever name is left, here "price/oi axis", so a new formatter
        // needs its own branch before it.
        if (formatter == u"flush rate")
            text = analytics::formatRatePercent(analytics::flushFigure(&number));
        else if (formatter == u"flush drop")
            text = analytics::formatDropPercent(analytics::flushFigure(&number));
        else if (formatter == u"pulse histogram")
            text = analytics::pulseHistogramText(value);
        else if (formatter == u"pulse rounded")
            text = analytics::pulseRoundedText(value);
        else if (formatter == u"trend whole")
            text = analytics::trendWholeNumber(value);
        else
            text = analytics::priceOiAxisPercent(value);
        QCOMPARE(text, shown);
    }
};

QV_TEST_CLASS(ReplyNumberTextsTest)
#include "reply_number_texts_test.moc"
