// The charts of VIRE Dozazo Rizevazo: profile colours and event symbols with the legends, the axis
// titles, hover index and readout height of the frame, the MACD transitions, ranges and trades, the
// timeline's gradient stops and the breadth bars, with pixel probes on rendered plots and the screenshots.
#include "signal_history_rig.h"

#include "support/test_registry.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "plot/bar_layers.h"
#include "plot/plot_view.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "platform/preferences.h"
#include "signals/history/history_bias_charts.h"
#include "widget_kit/charts/chart_frame.h"
#include "widget_kit/charts/data_transition.h"
#include "widget_kit/charts/stacked_bars.h"
#include "signals/history/macd_profile_chart.h"
#include "plot/line_layer.h"
#include "signals/history/signal_history_legends.h"
#include "signals/history/signal_history_widget.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <limits>
#include <QVariantAnimation>

#include <algorithm>
#include <stdexcept>

using namespace testsupport;
using namespace historytest;

namespace {

// Checks the signal history charts at three depths: pure functions on parsed JSON, chart models
// built from such rows, and images rendered from those models or from live widgets. The helpers
// below write the server replies. The model tests parse them and call the builders directly, while
// the widget tests serve them through a SignalHistoryRig, wait for the state to load and then read
// the chart's model, geometry or pixels. Rows are matched by timestamp, so events and trades in a
// reply must use the minutes of its rows to appear. Tests with a rig get a fresh one for each run,
// but theme and language outlive a test; this function returns whatever catalogue is current, so a
// test that switches the language has to switch it back.
const l10n::AppLocalizations &en() { return l10n::CurrentCatalogue::instance().catalogue(); }

json::Object parsed(const QByteArray &text) { return objectOf(text); }

// n MACD rows a minute apart from 10:00, each profile with the given histogram.
QByteArray macdRows(int n, const std::function<double(int)> &histogram, const QString &extra = QString())
{
    QStringList rows, prices;
    for (int i = 0; i < n; ++i) {
        // Row i falls at hour 10 + i / 60 and minute i % 60, so row 75 is 11:15. The hour passes
        // 23 from row 840 on, which bounds n.
        const QString ts = QStringLiteral("2025-12-17T%1:%2:00").arg(10 + i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // The direction stays LONG whatever the sign of the histogram, so only the histogram
        // varies between these rows.
        rows << QStringLiteral(R"({"timestamp":"%1","macd_profiles":{"fast":{"histogram":%2,"direction":"LONG"}}})").arg(ts).arg(histogram(i));
        // Prices rise by one per row from 100, so any range of two or more rows has distinct
        // lowest and highest prices.
        prices << QStringLiteral(R"({"timestamp":"%1","close":%2})").arg(ts).arg(100 + i);
    }
    // The extra text is pasted in right after the price list, so it has to begin with a comma and
    // hold whole members.
    return QStringLiteral(R"({"profiles":["fast"],"data":[%1],"price_data":[%2]%3})")
        .arg(rows.join(QLatin1Char(',')), prices.join(QLatin1Char(',')), extra)
        .toUtf8();
}

// Rows that every mode can draw: MACD profiles, a confidence score with its trend, and breadth counts.
QByteArray allModesReply(int n)
{
    QStringList rows, prices;
    for (int i = 0; i < n; ++i) {
        const QString ts = QStringLiteral("2025-12-17T%1:%2:00").arg(8 + i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // Chained arg calls fill the lowest marker still open, so the order of the calls below
        // must follow the numbers. %3 stands twice and takes the trend both for the row and for
        // the fast profile; it flips every 15 rows: 0 to 14 LONG, 15 to 29 SHORT.
        rows << QStringLiteral(R"({"timestamp":"%1","confidence_score":%2,"trend":"%3","price":%4,"rsi_value":55,"macd_tag":"BULL_CROSS",)"
                               R"("bullish":%5,"neutral":%6,"bearish":%7,"macd_profiles":{)"
                               R"("fast":{"histogram":%8,"prev_histogram":%9,"dif":0.4,"dea":0.2,"direction":"%3"},)"
                               R"("mid":{"histogram":%10,"direction":"LONG"},"slow":{"histogram":%11,"direction":"SHORT"}}})")
                    .arg(ts).arg(50 + 35 * std::sin(i / 6.0)).arg((i / 15) % 2 ? QStringLiteral("SHORT") : QStringLiteral("LONG"))
                    .arg(43000 + 40 * i).arg(20 + i % 9).arg(8 + i % 4).arg(14 + i % 7)
                    .arg(std::sin(i / 5.0)).arg(std::sin((i - 1) / 5.0)).arg(0.6 * std::sin(i / 8.0)).arg(0.4 * std::cos(i / 9.0));
        prices << QStringLiteral(R"({"timestamp":"%1","close":%2})").arg(ts).arg(43000 + 40 * i + 30 * std::sin(i / 4.0));
    }
    // The events and trades have fixed minutes, so n decides which of them meet a row. With 60
    // rows they all do. With 40 the last row is 08:39, and the exit event at 08:40 and the second
    // trade at 08:45 have none.
    return QStringLiteral(R"({"profiles":["fast","mid","slow"],"last_updated":"2025-12-17T09:00:00","data":[%1],"price_data":[%2],)"
                          R"("signal_events":[{"timestamp":"2025-12-17T08:12:00","event":"CONFIRM_LONG"},{"timestamp":"2025-12-17T08:40:00","event":"EXIT_LONG"}],)"
                          R"("divergences":[{"timestamp":"2025-12-17T08:25:00","type":"BEARISH_DIVERGENCE"}],)"
                          R"("trade_events":[{"entry_time":"2025-12-17T08:10:00","exit_time":"2025-12-17T08:30:00","pnl":12,"direction":"LONG","entry_price":43400,"exit_price":43800},)"
                          R"({"entry_time":"2025-12-17T08:45:00","direction":"SHORT","entry_price":44800}]})")
        .arg(rows.join(QLatin1Char(',')), prices.join(QLatin1Char(',')))
        .toUtf8();
}

// The list holds pointers to the records, so the object passed in has to stay alive while the list
// is used.
QList<const json::Object *> rowsOf(const json::Object &o) { return sig::historyRecordList(o.if_contains("data")); }
sig::HistoryBiasRows biasRowsOf(const json::Object &o) { return sig::readHistoryBiasRows(o); }

// n MACD rows a minute apart from 10:00 plus `firstMinute`, with their numeric times, each of
// `profiles` at one histogram value, and a price per row; more history to page into.
QByteArray macdReplyAt(int n, double histogram, int firstMinute = 0, const QStringList &profiles = {QStringLiteral("fast")})
{
    // Built as JSON values and not as text, because the profile names vary and timestamp_ms has to
    // be a number.
    json::Array rows, prices, names;
    for (const QString &p : profiles)
        names.push_back(json::str(p));
    for (int i = 0; i < n; ++i) {
        // Widened to 64 bits before the multiplication. A negative firstMinute gives rows before
        // the base time: -5 starts at 09:55, which is how the paging test gets an older page that
        // joins the base rows without a gap.
        const qint64 ms = 1765965600000 + qint64(firstMinute + i) * 60000;
        const json::Value ts = json::str(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
        json::Object readings;
        for (const QString &p : profiles) {
            // Holds the bytes that the key's view points to, so it has to live until the lookup on
            // the next line is done.
            QByteArray storage;
            readings[json::sv(p, storage)] = json::Object{{"histogram", histogram}, {"direction", "LONG"}};
        }
        rows.push_back(json::Object{{"timestamp", ts}, {"timestamp_ms", ms}, {"macd_profiles", std::move(readings)}});
        prices.push_back(json::Object{{"timestamp", ts}, {"close", 100 + i}});
    }
    json::Object reply{{"profiles", std::move(names)}, {"data", std::move(rows)}, {"price_data", std::move(prices)}, {"has_more_history", true}};
    return json::encode(json::Value(std::move(reply)));
}

bool allNear(const std::vector<double> &values, double expected)
{
    // An empty list fails, so a line that is missing from the plot cannot pass as near any value.
    // The tolerance takes up the rounding of values blended halfway through a move.
    return !values.empty() && std::all_of(values.begin(), values.end(), [&](double v) { return std::abs(v - expected) < 1e-9; });
}

} // namespace

// Colours, symbols and entries of the legends. A new rig per run matters here, because one test
// changes a chart colour through it.
class SignalHistoryLegendsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;
private slots:
    // Qt Test calls init and cleanup around every test function and, for tables, around every row.
    void init() { rig = std::make_unique<SignalHistoryRig>(); }
    void cleanup() { rig.reset(); }

    void profileColours()
    {
        // Five names give three entries: the blanks around "mid" are trimmed, the second "fast" is
        // a duplicate and the blank name is dropped. The order of first appearance decides the
        // colour.
        const sig::ProfileColors c = sig::profileColors({QStringLiteral("fast"), QStringLiteral(" mid "), QStringLiteral("slow"),
                                                         QStringLiteral("fast"), QStringLiteral("  ")});
        QCOMPARE(int(c.size()), 3);
        QCOMPARE(c[0].second.name(), QStringLiteral("#16d0e0"));
        QCOMPARE(c[1].first, QStringLiteral("mid"));
        QCOMPARE(c[1].second.name(), QStringLiteral("#3768fa"));
        QCOMPARE(c[2].second.name(), QStringLiteral("#9750fa"));
        // A name without an entry gets a grey and not a colour of the palette.
        QCOMPARE(sig::profileColor(c, QStringLiteral("")).name(), QStringLiteral("#9e9e9e"));
        // The ninth profile. Saturation and value are compared as whole percents, so the rounding
        // inside QColor does not matter.
        const QColor ninth = sig::profileColorAt(8);
        QCOMPARE(ninth.hsvHue(), 226);
        QCOMPARE(qRound(ninth.hsvSaturationF() * 100), 76);
        QCOMPARE(qRound(ninth.valueF() * 100), 78);
        // The user's first profile role wins over the palette.
        rig->colors.setCustomRoleColor(settings::ChartColor::Profile1, QColor(0x12, 0x34, 0x56));
        // profileColors gets only the names, so the custom colour reaches it through shared chart
        // colours that it reads when called.
        QCOMPARE(sig::profileColors({QStringLiteral("fast")})[0].second.name(), QStringLiteral("#123456"));
    }

    void eventSymbols_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("exit short") << "EXIT_SHORT" << QStringLiteral("\u00D7");
        // The known words are looked for inside the code, so prefixes and version endings do not
        // matter.
        QTest::newRow("confirm long in text") << "MACD_CONFIRM_LONG_V2" << QStringLiteral("\u25B2");
        QTest::newRow("lower case") << "confirm_short" << QStringLiteral("\u25BC");
        // Holds two known words; the divergence wins over the exit, so the order of the checks is
        // part of the rule.
        QTest::newRow("divergence before exit") << "BULLISH_DIVERGENCE_EXIT" << QStringLiteral("\u25C6");
        QTest::newRow("pullback") << " pullback " << QStringLiteral("\u21BA");
        QTest::newRow("early watch") << "EARLY_WATCH" << QStringLiteral("\u25CB");
        // A code without a known word falls back to the open circle, which is also the symbol of
        // an early watch.
        QTest::newRow("empty") << "" << QStringLiteral("\u25CB");
    }
    void eventSymbols()
    {
        QFETCH(QString, code);
        QFETCH(QString, symbol);
        QCOMPARE(sig::signalEventSymbol(code), symbol);
    }

    void tradeEntryOnlyWhileTradesShow()
    {
        auto keys = [](bool trades) {
            QStringList out;
            // An entry without a key is listed by its label, so that it still counts in the
            // positions checked below.
            for (const sig::HistoryLegendEntry &e : sig::macdLegendEntries(en(), {QStringLiteral("fast"), QString()}, trades))
                out << (e.key.isEmpty() ? e.label : e.key);
            return out;
        };
        const QStringList on = keys(true), off = keys(false);
        QVERIFY(on.contains(QLatin1String(sig::kMacdTradeLegend)));
        QVERIFY(!off.contains(QLatin1String(sig::kMacdTradeLegend)));
        QVERIFY(off.contains(QStringLiteral("macd-event-legend:CONFIRM_LONG")));
        QVERIFY(off.contains(QStringLiteral("macd-event-legend:BEARISH_DIVERGENCE")));
        // The first event entry stands at index 6, and the seven entries from there on bring the
        // list to 13. A new entry ahead of the events shifts both numbers; one among them changes
        // only the size.
        QCOMPARE(off.indexOf(QStringLiteral("macd-event-legend:CONFIRM_LONG")), 2 + 4);
        QCOMPARE(off.size(), 2 + 4 + 7);
    }
};

// The parts that the history charts share: axis rows, price scale, hover index, axis widths and
// the readout. No rig is needed, and only the last test opens a window.
class HistoryChartFrameTest : public QObject {
    Q_OBJECT
private slots:
    void axisRows_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("row");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("3") << 3.0 << 3;
        QTest::newRow("6") << 6.0 << 6;
        // The value is rounded to a row first and checked after: 9.4 becomes 9, a multiple of the
        // step 3 and within ten rows.
        QTest::newRow("9.4") << 9.4 << 9;
        // Rounds to row 0, so a value slightly left of the first row still gets its label.
        QTest::newRow("-0.4") << -0.4 << 0;
        // Ten rows end at index 9, so 10 is outside, whatever the step.
        QTest::newRow("10") << 10.0 << -1;
        QTest::newRow("not a multiple") << 4.0 << -1;
    }
    void axisRows()
    {
        QFETCH(double, value);
        QFETCH(int, row);
        // Ten rows with a label on every third. -1 stands for no row, since the function then
        // returns an empty optional.
        QCOMPARE(widget_kit::chartAxisRow(value, 10, 3).value_or(-1), row);
    }

    void priceAxis()
    {
        // The plot's height from -halfRange to +halfRange is laid over the price range: 0 gives
        // 100 + (0 + 2) / 4 * 100 = 150. Beyond the ends the price is held, so 5 gives 200.
        QCOMPARE(widget_kit::chartAxisPrice(-2, 2, 100, 200), 100.0);
        QCOMPARE(widget_kit::chartAxisPrice(2, 2, 100, 200), 200.0);
        QCOMPARE(widget_kit::chartAxisPrice(5, 2, 100, 200), 200.0);
        QCOMPARE(widget_kit::chartAxisPrice(0, 2, 100, 200), 150.0);
        widget_kit::ChartAxisOptions o;
        o.halfRange = 2;
        // Equal prices leave no range to spread over the height, so the price axis is not shown;
        // the smallest difference brings it back.
        o.lowestPrice = 5;
        o.highestPrice = 5;
        QVERIFY(!widget_kit::chartPriceAxisShown(o));
        o.highestPrice = 6;
        QVERIFY(widget_kit::chartPriceAxisShown(o));
    }

    void hoverIndex()
    {
        plot::HitResult hit;
        QVERIFY(!widget_kit::chartHoverIndex(hit, 5));
        // Position 7 lies beyond five rows and is held at the last one, index 4. A chart that
        // still has hits from longer data thus cannot index past its rows.
        hit.points.push_back({QStringLiteral("l"), 0, 7, 0, {}, 1});
        QCOMPARE(widget_kit::chartHoverIndex(hit, 5).value_or(-1), 4);
    }

    void readoutShowsEightOfTwelve()
    {
        widget_kit::ChartReadout readout(QStringLiteral("r"), true);
        widget_kit::ReadoutLines lines;
        for (int i = 0; i < 12; ++i)
            lines.push_back({{QStringLiteral("line %1").arg(i), {}, QFont::Normal}});
        readout.setLines(lines);
        // The box cuts the list at eight lines, while the measure below has no such limit.
        QCOMPARE(readout.shownLineCount(), 8);
        // The measure counts all twelve.
        const double h = widget_kit::measureReadoutHeight(1, [&](int) { return lines; }, 400, false);
        QCOMPARE(h, std::ceil(12 * widget_kit::chartReadoutLineHeight(false)));
        // A line wider than the box wraps and counts twice or more.
        widget_kit::ReadoutLines wide{{{QString(200, QLatin1Char('x')) + QStringLiteral(" tail"), {}, QFont::Normal}}};
        // Only a lower bound, because the exact number of wrapped lines depends on the font of the
        // machine.
        QVERIFY(widget_kit::measureReadoutHeight(1, [&](int) { return wide; }, 120, false) >= 2 * widget_kit::chartReadoutLineHeight(false));
    }

    // Each side is as wide as its widest label over the range: a negative MACD label keeps its
    // minus ("-708.73" was cut at the widget's edge), a five-digit price its first digit.
    void axisSidesHoldTheirLabels_data()
    {
        QTest::addColumn<double>("halfRange");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<bool>("compact");
        QTest::newRow("MACD of a large coin") << 708.73 << 86000.0 << 108250.5 << false;
        QTest::newRow("compact") << 1417.46 << 0.5 << 2.25 << true;
        QTest::newRow("small values keep the default room") << 3.36 << 43000.0 << 43250.0 << false;
    }
    void axisSidesHoldTheirLabels()
    {
        QFETCH(double, halfRange);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(bool, compact);
        widget_kit::ChartAxisOptions o;
        o.halfRange = halfRange;
        // Puts the left labels at -2, -1, 0, 1 and 2 times half the range, the five values the
        // loop goes through.
        o.leftInterval = halfRange / 2;
        o.lowestPrice = lowest;
        o.highestPrice = highest;
        const plot::AxisSet axes = widget_kit::buildRowAxes(10, 3, false, [](int) { return QString(); }, o, compact);
        // The width may grow with the labels but must not fall below the scaled default, so small
        // values do not narrow the axis.
        QVERIFY(axes.left.reservedSize >= ui::layoutScaled(compact, widget_kit::kChartLeftAxis));
        // Both ends are tried because the minus sign makes the lowest label the widest on the
        // left, while on the right the widest price may stand at any height.
        for (int k = -2; k <= 2; ++k) {
            const plot::AxisLabel left = axes.left.labels(k * halfRange / 2, {});
            QVERIFY2(QFontMetricsF(left.font).horizontalAdvance(left.text) + axes.left.labelGap <= axes.left.reservedSize,
                     qPrintable(QStringLiteral("%1 in %2").arg(left.text).arg(axes.left.reservedSize)));
            // Asked at the same plot values as the left side: prices have no scale of their own in
            // the plot and are derived from the MACD range.
            const plot::AxisLabel right = axes.right.labels(k * halfRange / 2, {});
            QVERIFY2(QFontMetricsF(right.font).horizontalAdvance(right.text) + axes.right.labelGap <= axes.right.reservedSize,
                     qPrintable(QStringLiteral("%1 in %2").arg(right.text).arg(axes.right.reservedSize)));
        }
    }

    // Each line of a wrapping readout takes the box's width and shows whole, in every script (a
    // Chinese profile line was left at "fast 做"); a line wider than the box wraps at its blanks
    // as the measure does.
    void readoutLinesFitTheirBox_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<int>("width");
        QTest::newRow("Latin") << "Bullish" << 600;
        QTest::newRow("Simplified") << "做多" << 600;
        QTest::newRow("Traditional") << "看漲" << 600;
        QTest::newRow("Latin, narrow: wrapped") << "Bullish" << 140;
        QTest::newRow("Simplified, narrow: wrapped") << "做多" << 140;
    }
    void readoutLinesFitTheirBox()
    {
        QFETCH(QString, direction);
        QFETCH(int, width);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *readout = new widget_kit::ChartReadout(QStringLiteral("r"), true);
        column->addWidget(readout);
        column->addStretch();
        // Three spans with different colours and weights in one line, as a profile line has them.
        // Measuring has to add up all three, the bold one with its own wider font.
        const widget_kit::ReadoutLine line{{QStringLiteral("fast "), {}, QFont::Normal},
                                           {direction, QColor(Qt::green), 600},
                                           {QStringLiteral("  DIF 1.25  DEA 0.5  H 0.75"), {}, QFont::Normal}};
        readout->setLines({line});
        const double measured = widget_kit::measureReadoutHeight(1, [&](int) { return widget_kit::ReadoutLines{line}; }, width, false);
        // The height is set from the measure alone, before the window is shown, so the checks
        // below tell whether the measure was enough for the real layout.
        readout->setMinimumContentHeight(measured);
        const int lines = int(std::lround(measured / widget_kit::chartReadoutLineHeight(false)));
        // At 600 the line must fit in one row and at 140 it must wrap. Otherwise the narrow cases
        // would not test wrapping at all.
        QCOMPARE(lines > 1, width < 600);
        window.resize(width, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump(20);
        QLabel *label = readout->findChild<QLabel *>();
        QVERIFY(label);
        // A label narrower than its box would wrap or cut text that has room to show.
        QVERIFY2(label->width() >= readout->contentsRect().width() - 12 - 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(label->width()).arg(readout->width())));
        // Lays the label's rich text out a second time at the label's own width, because QLabel
        // does not tell how many lines it shows or whether one is cut.
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setHtml(label->text());
        // A text document has a margin by default, which would add to the height compared below.
        doc.setDocumentMargin(0);
        doc.setTextWidth(label->contentsRect().width());
        // An ideal width beyond the label means that a piece of text which cannot break sticks out
        // at the side.
        QVERIFY(doc.idealWidth() <= label->contentsRect().width());
        QVERIFY2(doc.size().height() <= label->height() + 1, qPrintable(QStringLiteral("%1 > %2").arg(doc.size().height()).arg(label->height())));
        int shownLines = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            shownLines += b.layout()->lineCount();
        QVERIFY2(shownLines <= lines, qPrintable(QStringLiteral("%1 lines, room for %2").arg(shownLines).arg(lines)));  // in the room measured
        // The spans come back as one text, in order and with their blanks, whether the line wraps
        // or not.
        QCOMPARE(readout->shownTexts(), QStringList{QStringLiteral("fast ") + direction + QStringLiteral("  DIF 1.25  DEA 0.5  H 0.75")});
    }
};

// The MACD chart: its move from one reply to the next, and the pure functions for transitions,
// range, trades and marks. The tests of a live chart go through showChart and replyWith; most of
// the others build models straight from parsed rows.
class MacdProfileChartTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;
    // Built on the rig's services and referred to by the chart, so it has to go after the chart
    // and before the rig.
    std::unique_ptr<sig::SignalHistoryState> state;
    // The window's layout makes the chart a child of the window, and one test deletes the chart
    // itself. The guarded pointer turns null in either case, so the delete in cleanup does no
    // harm.
    QPointer<sig::MacdProfileChart> chart;

    // The chart alone in the window over a state that has loaded `reply`.
    void showChart(const QByteArray &reply)
    {
        rig->signIn();
        rig->serve(reply);
        // Stored before the state starts, so that the state comes up in MACD mode instead of the
        // default one.
        platform::preferences().setString(rig->scoped(sig::history_pref::kMode), sig::historyModeName(sig::HistoryMode::macd));
        state = std::make_unique<sig::SignalHistoryState>(rig->services());
        sig::SignalHistoryState::Host host;
        host.sharedSymbol = &rig->shared;
        state->start(host);
        QTRY_VERIFY_WITH_TIMEOUT(state->data() && !state->loadInProgress(), 10000);
        chart = new sig::MacdProfileChart(*state);
        rig->window->layout()->addWidget(chart);
        // The chart has to be on screen before its first refresh, because a reply only moves the
        // lines of a chart that is being shown.
        QTRY_VERIFY(chart->isVisible());
        chart->refresh();
    }
    // The state loads `reply` in place of what it holds, and the chart builds it.
    void replyWith(const QByteArray &reply)
    {
        // Kept to tell the new reply from the old one: the wait ends when data() differs from this
        // and no load is in progress.
        const sig::HeldHistory before = state->data();
        rig->serve(reply);
        state->requestLoad();
        QTRY_VERIFY_WITH_TIMEOUT(state->data() != before && !state->loadInProgress(), 10000);
        chart->refresh();
    }
    // Reads the model in the plot, not chart->data().model. During a move the two differ: the plot
    // holds a blended frame while the data already is the new reply.
    widget_kit::SeriesSet drawn() const { return sig::macdDrawnValues(*chart->frame()->plot()->model()); }

private slots:
    void init() { rig = std::make_unique<SignalHistoryRig>(); }
    void cleanup()
    {
        // The chart refers to the state, and the state uses the rig's services, so they go in that
        // order.
        delete chart;
        state.reset();
        rig.reset();
    }

    // A reply of the rows and profiles shown moves the lines from the values drawn to its own over
    // 150 ms; the hit test, the hover and the readout's measured height hold on the new data.
    void newReplyOfTheSameShapeMoves()
    {
        showChart(macdReplyAt(20, 0.6));
        plot::PlotView *plot = chart->frame()->plot();
        QImage before;
        plot->renderTo(before);
        replyWith(macdReplyAt(20, -0.6));
        widget_kit::DataTransition *transition = chart->transition();
        QVERIFY(transition->running());
        const int measures = chart->readoutMeasureCount();

        // The animation is set to fixed times by hand, so the checks do not depend on how fast the
        // machine runs.
        transition->animation()->setCurrentTime(0);
        QCOMPARE(int(drawn().size()), 2);  // the profile, then the price
        QVERIFY(allNear(drawn()[0], 0.6));
        // Both replies carry the same prices, so the price line must already equal the new data's
        // at the start.
        QCOMPARE(drawn()[1], sig::macdDrawnValues(*chart->data().model)[1]);
        QImage start;
        plot->renderTo(start);
        // The first frame has to be the old picture pixel for pixel; otherwise the chart would
        // jump before it moves.
        QVERIFY(start == before);

        // Half of the 150 ms: the line on its way from 0.6 to -0.6 is at 0.
        transition->animation()->setCurrentTime(75);
        QVERIFY(allNear(drawn()[0], 0.0));
        const plot::CoordinateMap map = plot->coordinateMap();
        const plot::HitResult hit = plot->hitTest(QPointF(map.x(5), map.y(0)), plot->height());
        QCOMPARE(widget_kit::chartHoverIndex(hit, 20), std::optional<int>(5));
        const auto point = std::find_if(hit.points.begin(), hit.points.end(),
                                        [](const plot::SeriesPoint &p) { return p.layer == QLatin1String("macd-profile:fast"); });
        QVERIFY(point != hit.points.end());
        // The hit test answers with the value of the new reply, although the line is drawn at 0 at
        // this moment. A readout opened during the move therefore shows real values and no blended
        // ones.
        QCOMPARE(point->value, -0.6);
        // A hover during the move refreshes the chart. The same frame must stay in the plot and
        // the move go on; setting the new model here would end it early.
        const plot::PlotModelPtr frame = plot->model();
        state->setHoverIndex(sig::HistoryMode::macd, 5);
        chart->refresh();
        QCOMPARE(plot->model(), frame);
        QVERIFY(transition->running());

        transition->animation()->setCurrentTime(widget_kit::kDataTransitionMs);
        QVERIFY(!transition->running());
        // The same model object, not just equal values: after the last step the plot no longer
        // holds a blended copy.
        QCOMPARE(plot->model(), chart->data().model);
        QVERIFY(allNear(drawn()[0], -0.6));
        // The count was taken once the reply was in, so neither the frames nor the hover may
        // measure the readout again.
        QCOMPARE(chart->readoutMeasureCount(), measures);
    }

    // Anything but a reply of the rows and profiles on screen shows at once.
    void otherRepliesShowAtOnce_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("olderPage");
        QTest::addColumn<bool>("hiddenBetween");
        QTest::newRow("more rows") << macdReplyAt(25, -0.6) << false << false;
        // As many rows as before, but each at another time. The timestamps have to be compared,
        // not just the row count.
        QTest::newRow("rows a minute later") << macdReplyAt(20, -0.6, 1) << false << false;
        QTest::newRow("other profiles") << macdReplyAt(20, -0.6, 0, {QStringLiteral("slow")}) << false << false;
        // Five rows from 09:55 to 09:59, right before the base rows.
        QTest::newRow("older rows paged in") << macdReplyAt(5, -0.6, -5) << true << false;
        QTest::newRow("off screen meanwhile") << macdReplyAt(20, -0.6) << false << true;
    }
    void otherRepliesShowAtOnce()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, olderPage);
        QFETCH(bool, hiddenBetween);
        showChart(macdReplyAt(20, 0.6));
        // The reply is the same as one that would move; being hidden in between is what makes it
        // show at once.
        if (hiddenBetween) {
            chart->hide();
            chart->show();
        }
        if (olderPage) {
            const QByteArray base = macdReplyAt(20, 0.6);
            // Answers by the query: only a request for older rows gets the page, while any other
            // load gets the rows already shown. The handler may run after this block, so it
            // captures the replies by value.
            rig->backend.onHandler("GET", kPath, [reply, base](const RecordedRequest &request) {
                return FakeResponse::json(200, request.query.hasQueryItem(QStringLiteral("before_time_ms")) ? reply : base);
            });
            QCoro::waitFor(state->loadOlder(sig::HistoryMode::macd, plot::Matrix4::identity()));
            QTRY_VERIFY(!state->macdPaging().loadingOlder);
            // 5 older rows and 20 held ones. Without this check, a page that was not merged would
            // go unnoticed.
            QCOMPARE(int(rowsOf(state->data()->reply()).size()), 25);
            chart->refresh();
        } else {
            replyWith(reply);
        }
        QVERIFY(!chart->transition()->running());
        QCOMPARE(chart->frame()->plot()->model(), chart->data().model);
        // Only the first row is compared. After paging, just the five older rows in front hold
        // -0.6 and the rest keep 0.6; in the other cases the whole line is -0.6.
        QCOMPARE(drawn()[0].front(), -0.6);
    }

    // A move ends on the new values when the chart leaves the screen, and with the chart.
    void moveEndsCleanly()
    {
        showChart(macdReplyAt(20, 0.6));
        replyWith(macdReplyAt(20, -0.6));
        QVERIFY(chart->transition()->running());
        // Hiding must finish the move at once: the plot takes the final model instead of a frame
        // halfway.
        chart->hide();
        QVERIFY(!chart->transition()->running());
        QCOMPARE(chart->frame()->plot()->model(), chart->data().model);
        QVERIFY(allNear(drawn()[0], -0.6));

        chart->show();
        replyWith(macdReplyAt(20, 0.3));  // the first on screen again: at once
        // The second reply since the chart came back, so there are lines on screen to start from
        // and it moves.
        replyWith(macdReplyAt(20, 0.6));
        // Guarded, so that it shows whether the animation went with the chart.
        QPointer<QVariantAnimation> animation = chart->transition()->animation();
        QVERIFY(animation->state() == QAbstractAnimation::Running);
        delete chart;
        QVERIFY(animation.isNull());
        // Waits well past the end of the move, so that a step still pending would run now, inside
        // this test, and reach for the deleted chart.
        QTest::qWait(2 * widget_kit::kDataTransitionMs);
    }

    void transitions()
    {
        using V = std::vector<std::optional<double>>;
        using D = std::vector<std::optional<QString>>;
        // Six rows without a direction, so only the histogram can cause a transition. Both lists
        // must have one entry per row.
        const D none(6);
        // 0.2, -0.1 at rows 4, 5: a bearish crossover at row 5.
        auto t = sig::detectMacdTransitions(V{0.5, 0.4, 0.3, 0.25, 0.2, -0.1}, none);
        QCOMPARE(int(t.size()), 1);
        QCOMPARE(t[0].row, 5);
        QCOMPARE(t[0].crossover, std::optional(sig::MacdCrossoverDirection::bearish));
        // A direction change without a sign change.
        t = sig::detectMacdTransitions(V{0.3, 0.3}, D{QStringLiteral("LONG"), QStringLiteral(" short")});
        QCOMPARE(int(t.size()), 1);
        QVERIFY(t[0].directionChanged && !t[0].crossover);
        // 0.1, 0.3, 0.6: nothing; 0.1, 0.05, 0.3: row 2 accelerates.
        QVERIFY(sig::detectMacdTransitions(V{0.1, 0.3, 0.6}, D(3)).empty());
        // The changes are -0.05 and then +0.25: the histogram weakens and picks up again, which is
        // reported at the row of the pick-up. Steady growth, +0.2 and then +0.3, is not.
        t = sig::detectMacdTransitions(V{0.1, 0.05, 0.3}, D(3));
        QCOMPARE(int(t.size()), 1);
        QCOMPARE(t[0].row, 2);
        QVERIFY(t[0].acceleration);
        // Lists of different lengths are refused, because one row index is used for both.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sig::detectMacdTransitions(V{0.1}, D(2)));
    }

    void halfRange()
    {
        const json::Object zero = parsed(macdRows(5, [](int) { return 0.0; }));
        // All values are zero, so the range falls back to 1.0; a range of zero would leave nothing
        // to scale by.
        QCOMPARE(sig::macdHalfRange({nullptr, rowsOf(zero), {QStringLiteral("fast")}}, 0, 4), 1.0);
        const json::Object fifty = parsed(macdRows(5, [](int i) { return i == 3 ? -50.0 : 1.0; }));
        // The largest magnitude plus a fifth: |-50| * 1.2 = 60. The sign is dropped because the
        // axis runs equally far both ways.
        QCOMPARE(sig::macdHalfRange({nullptr, rowsOf(fifty), {QStringLiteral("fast")}}, 0, 4), 60.0);
        // Only the visible rows count.
        QCOMPARE(sig::macdHalfRange({nullptr, rowsOf(fifty), {QStringLiteral("fast")}}, 0, 2), 1.2);
        sig::MacdChartInput in;
        in.history = sig::readMacdHistoryRows(std::make_shared<json::Object>(fifty));
        in.profiles = {QStringLiteral("fast")};
        const sig::MacdChartData d = sig::buildMacdChartData(in, false);
        QCOMPARE(d.model->bounds.maxY, 60.0);
        // Half of the half range, which puts left labels at -60, -30, 0, 30 and 60.
        QCOMPARE(d.model->axes.left.interval, 30.0);
    }

    // A build from the reply's prepared form draws what a build from the reply does; a form of
    // another reply, or of other profiles, is not used.
    void buildFromPreparedForm()
    {
        const auto small = sig::readMacdHistoryRows(std::make_shared<json::Object>(parsed(macdRows(5, [](int i) { return i == 3 ? -50.0 : 1.0; }))));
        const auto large = sig::readMacdHistoryRows(std::make_shared<json::Object>(parsed(macdRows(8, [](int i) { return i - 4.0; }))));
        const QStringList fast{QStringLiteral("fast")};
        sig::MacdChartInput in;
        in.history = small;
        in.profiles = fast;
        // Built without a form, as the result that the three builds below have to match.
        const sig::MacdChartData direct = sig::buildMacdChartData(in, false);
        // Only the first form fits the input. The second comes from another reply and the third
        // from another profile; with either, the build has to fall back to the rows themselves, or
        // lines and keys would come from the wrong data.
        for (const auto &form : {sig::prepareMacdReply(small, fast), sig::prepareMacdReply(large, fast),
                                 sig::prepareMacdReply(small, {QStringLiteral("slow")})}) {
            in.form = form;
            const sig::MacdChartData d = sig::buildMacdChartData(in, false);
            QCOMPARE(d.rowKeys, direct.rowKeys);
            QCOMPARE(d.prices, direct.prices);
            QCOMPARE(d.halfRange, 60.0);
            QCOMPARE(d.transitions, direct.transitions);
            // The layer is found by name and must be a line layer: a null pointer here means that
            // it is missing or of another kind.
            const auto *line = dynamic_cast<const plot::LineLayer *>(d.model->layer(QStringLiteral("macd-profile:fast")).get());
            QVERIFY(line);
            QCOMPARE(line->values, dynamic_cast<const plot::LineLayer &>(*direct.model->layer(QStringLiteral("macd-profile:fast"))).values);
        }
    }

    // A trade as the chart places it: its time keys, a pnl that is a number or a numeric text,
    // a LONG direction in any case or with blanks; entries that are not objects are no trades.
    void tradesRead_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("entryKey");
        QTest::addColumn<QString>("exitKey");
        QTest::addColumn<double>("pnl"); // NaN for none
        QTest::addColumn<bool>("isLong");
        // The column is a plain double, so NaN marks a trade without a pnl. It has to be tested
        // with isnan, since NaN does not equal itself.
        const double none = std::numeric_limits<double>::quiet_NaN();
        // The keys are cut to the minute, so 10:10:59Z becomes 10:10, and the blank in front of
        // the exit time is trimmed. That is what lets a trade match a row of the same minute.
        QTest::newRow("full") << QByteArray(R"({"trade_events":[{"entry_time":"2025-12-17T10:10:59Z","exit_time":" 2025-12-17T11:00:00","pnl":-2.5,"direction":" long "}]})")
                              << 1 << "2025-12-17T10:10" << "2025-12-17T11:00" << -2.5 << true;
        // The number and the null are dropped, but the object stays a trade although its entry
        // time is null; it just has empty keys.
        QTest::newRow("texts and nulls") << QByteArray(R"({"trade_events":[3,null,{"entry_time":null,"pnl":"4","direction":"SHORT"}]})")
                                         << 1 << "" << "" << 4.0 << false;
        // true is not taken as the number 1, and a direction that is no text is not LONG.
        QTest::newRow("wrong types") << QByteArray(R"({"trade_events":[{"pnl":true,"direction":1}]})") << 1 << "" << "" << none << false;
        QTest::newRow("not a list") << QByteArray(R"({"trade_events":{"pnl":1}})") << 0 << "" << "" << none << false;
    }
    void tradesRead()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        QFETCH(double, pnl);
        const std::vector<sig::MacdTrade> trades = sig::readMacdTrades(parsed(reply));
        QCOMPARE(int(trades.size()), count);
        // Without a trade there is no last element to look at.
        if (count == 0)
            return;
        QTEST(trades.back().entryKey, "entryKey");
        QTEST(trades.back().exitKey, "exitKey");
        QCOMPARE(trades.back().pnl.has_value(), !std::isnan(pnl));
        if (trades.back().pnl)
            QCOMPARE(*trades.back().pnl, pnl);
        QTEST(trades.back().isLong, "isLong");
    }

    void trades()
    {
        QStringList keys;
        for (int i = 0; i < 50; ++i)
            keys << QStringLiteral("2025-12-17T10:%1").arg(i, 2, 10, QLatin1Char('0'));
        const json::Object t = parsed(R"({"trade_events":[
            {"entry_time":"2025-12-17T10:10:00","direction":"LONG"},
            {"entry_time":"2025-12-17T10:49:00","exit_time":"2025-12-17T10:49:30","pnl":-2},
            {"entry_time":"2025-12-17T09:00:00","exit_time":"2025-12-17T10:05:00","pnl":3},
            {"entry_time":"2025-12-17T11:00:00"},
            {"entry_time":"2025-12-17T08:00:00","exit_time":"2025-12-17T09:00:00","pnl":1}]})");
        // Rows are 10:00 to 10:49. Of the five trades, the one entered at 11:00 starts after the
        // last row and the one from 08:00 to 09:00 ends before the first, so three marks remain.
        const std::vector<sig::MacdTradeMark> m = sig::placeMacdTrades(sig::readMacdTrades(t), keys);
        QCOMPARE(int(m.size()), 3);
        QCOMPARE(m[0].from, 10.0);
        // No exit yet, so the mark runs on to the last row, 49, shaded as open and without an exit
        // line.
        QCOMPARE(m[0].to, 49.0);
        QCOMPARE(m[0].shade, sig::MacdTradeShade::open);
        QCOMPARE(m[0].entryLabel, QStringLiteral("E\u25B2"));
        QVERIFY(!m[0].exitLine);
        QCOMPARE(m[1].from, 49.0);
        // Entry and exit fall into the same row, which would give the shade no width; it is
        // widened by 0.3 of a row to stay visible.
        QCOMPARE(m[1].to, 49.3);
        QCOMPARE(m[1].exitLabel, QStringLiteral("X\u2212"));
        // Entered before the first row, so the shade starts at the plot's edge. No entry line is
        // drawn, because that moment is not on the chart.
        QCOMPARE(m[2].from, 0.0);
        QVERIFY(!m[2].entryLine);
        QCOMPARE(m[2].shade, sig::MacdTradeShade::profit);
    }

    void priceAxisFollowsShowPriceAndEqualPrices()
    {
        sig::MacdChartInput in;
        in.history = sig::readMacdHistoryRows(std::make_shared<json::Object>(parsed(macdRows(10, [](int i) { return i - 5.0; }))));
        in.profiles = {QStringLiteral("fast")};
        QVERIFY(sig::buildMacdChartData(in, false).model->axes.right.shown);
        in.showPrice = false;
        const sig::MacdChartData off = sig::buildMacdChartData(in, false);
        QVERIFY(!off.model->axes.right.shown);
        // A hidden axis must give its room back to the plot, not just lose its labels.
        QCOMPARE(off.model->axes.reserved(plot::Side::Right), 0.0);
        QVERIFY(!off.model->layer(QStringLiteral("macd-price")));
        // Equal prices: the line on the zero line, no right axis.
        in.showPrice = true;
        // One visible row is the simple way to equal prices here, as the prices differ from row to
        // row.
        in.visibleFirst = 3;
        in.visibleLast = 3;
        const sig::MacdChartData one = sig::buildMacdChartData(in, false);
        QVERIFY(!one.model->axes.right.shown);
        QVERIFY(one.model->layer(QStringLiteral("macd-price")));
    }

    // An event stands as a dashed line down its row with its symbol above; a trade's entry
    // line is solid.
    void eventAndTradeLinesInTheImage()
    {
        // A histogram of zeros keeps the profile line on the zero line, and without prices no
        // other line crosses the columns probed below.
        sig::MacdChartInput in;
        in.history = sig::readMacdHistoryRows(std::make_shared<json::Object>(parsed(macdRows(
            20, [](int) { return 0.0; },
            QStringLiteral(R"(,"signal_events":[{"timestamp":"2025-12-17T10:10:00","event":"CONFIRM_LONG"}],)"
                           R"("trade_events":[{"entry_time":"2025-12-17T10:04:00","direction":"LONG"}])")))));
        in.profiles = {QStringLiteral("fast")};
        in.showPrice = false;
        const sig::MacdChartData d = sig::buildMacdChartData(in, false);
        plot::PlotView view;
        view.resize(600, 300);
        view.setModel(d.model);
        QImage image;
        view.renderTo(image);
        const plot::CoordinateMap map = view.coordinateMap();
        // Walks down one pixel column from the middle of the plot to 20 pixels above its bottom,
        // counting opaque pixels and changes between opaque and clear. Starting at the middle
        // keeps the symbols at the top out of the count.
        auto switches = [&](double row) {
            int changes = 0, covered = 0;
            const int x = int(std::floor(map.x(row)));
            for (int y = int(map.plotRect().center().y()); y < int(map.plotRect().bottom()) - 20; ++y) {
                covered += image.pixelColor(x, y).alpha() > 100 ? 1 : 0;
                changes += (image.pixelColor(x, y).alpha() > 100) != (image.pixelColor(x, y + 1).alpha() > 100) ? 1 : 0;
            }
            return std::pair(changes, covered);
        };
        const auto [eventChanges, eventCovered] = switches(10);
        // A dashed line goes on and off many times, so it needs many changes as well as enough
        // covered pixels.
        QVERIFY2(eventChanges >= 10 && eventCovered > 20, qPrintable(QStringLiteral("%1 %2").arg(eventChanges).arg(eventCovered)));
        const auto [tradeChanges, tradeCovered] = switches(4);
        // A solid line has no gap at all; the covered count after it makes sure that the column is
        // not simply empty.
        QCOMPARE(tradeChanges, 0);
        QVERIFY(tradeCovered > 50);
        int symbol = 0;
        // Looks for ink in the top 14 pixels, within 5 of row 10's column, where the event's
        // symbol stands. A bare line would leave little there.
        for (int y = int(map.plotRect().top()); y < int(map.plotRect().top()) + 14; ++y)
            for (int x = int(map.x(10)) - 5; x <= int(map.x(10)) + 5; ++x)
                symbol += image.pixelColor(x, y).alpha() > 100 ? 1 : 0;
        QVERIFY(symbol > 5);
    }

    void unmatchedEventIsNeitherDrawnNorListed()
    {
        // Three rows, 10:00 to 10:02. The first event falls on row 1; the second, more than a year
        // earlier, matches no row and must not be moved to the nearest one.
        sig::MacdChartInput in;
        in.history = sig::readMacdHistoryRows(std::make_shared<json::Object>(parsed(macdRows(
            3, [](int) { return 1.0; }, QStringLiteral(R"(,"signal_events":[{"timestamp":"2025-12-17T10:01:00","event":"CONFIRM_LONG"},{"timestamp":"2024-01-01T00:00","event":"EXIT"}])")))));
        in.profiles = {QStringLiteral("fast")};
        const sig::MacdChartData d = sig::buildMacdChartData(in, false);
        int listed = 0;
        // The readouts of all rows are searched, so an event listed at the wrong row would be
        // counted too.
        for (int r = 0; r < 3; ++r)
            for (const widget_kit::ReadoutLine &line : sig::macdReadoutLines(en(), d, in, r))
                listed += widget_kit::readoutPlainText(line).startsWith(QStringLiteral("\u25C6 ")) ? 1 : 0;
        QCOMPARE(listed, 1);
    }

    void readoutHeightHoldsWhileHoverMoves()
    {
        rig->signIn();
        rig->serve(allModesReply(40));
        widget_kit::HostedWidgetParams p;
        p.sharedSymbol = &rig->shared;
        p.fullScreen = true;
        auto *w = new sig::SignalHistoryWidget(rig->services(), p);
        rig->window->layout()->addWidget(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->state().data() != nullptr, 10000);
        auto *chart = w->findChild<sig::MacdProfileChart *>();
        QTRY_VERIFY(chart && chart->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(chart->readoutMeasured(), 10000);
        // The measured height re-lays the chart out: let that land and paint before counting.
        QTRY_COMPARE(chart->readout()->minimumHeight() > 0 || chart->readoutHeight() == 0, true);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        {
            QImage settled;
            // Paints the settled layout once, so that the render count taken next does not include
            // this first paint.
            chart->frame()->plot()->renderTo(settled);
        }
        const int measures = chart->readoutMeasureCount();
        const int height = chart->readout()->height();
        const int renders = chart->frame()->plot()->baseRenderCount();
        // Rows with and without an event or a trade, whose readouts would differ in length if the
        // height followed the hovered row.
        for (int i : {3, 17, 33}) {
            w->state().setHoverIndex(sig::HistoryMode::macd, i);
            QCoreApplication::processEvents();
        }
        QCOMPARE(chart->readoutMeasureCount(), measures);
        QCOMPARE(chart->readout()->height(), height);
        // The hover line is laid over the finished picture, so moving it must not render the lines
        // and axes again.
        QCOMPARE(chart->frame()->plot()->baseRenderCount(), renders);
        // The dashed hover line stands at the hovered row.
        QImage image;
        chart->frame()->plot()->renderTo(image);
        const plot::CoordinateMap map = chart->frame()->plot()->coordinateMap();
        // 33 is the row hovered last in the loop above.
        const int x = int(map.x(33));
        int marked = 0;
        // Compares the line's column with the one 3 pixels to its left over 38 pixels. A dashed
        // line differs in some of them but not in all, so both bounds are needed: none would mean
        // no line, all a solid one.
        for (int y = int(map.plotRect().top()) + 2; y < int(map.plotRect().top()) + 40; ++y)
            marked += image.pixelColor(x, y) == image.pixelColor(x - 3, y) ? 0 : 1;
        QVERIFY2(marked > 4 && marked < 36, qPrintable(QString::number(marked)));
        // The picture: events shown too, a row of the trade hovered.
        w->state().toggleShowEvents();
        // Row 20 is 08:20, inside the trade from 08:10 to 08:30.
        w->state().setHoverIndex(sig::HistoryMode::macd, 20);
        QTRY_VERIFY(chart->frame()->plot()->model() && chart->frame()->plot()->model()->layer(QStringLiteral("macd-marks")));
        QTest::qWait(100);
        saveScreenshot(w, QStringLiteral("signal_history_macd_hover"));
    }
};

// Takes the whole widget through its modes, themes, widths and languages for the screenshots, and
// tests the breadth tooltip with a real pointer. Each run signs in anew and serves 60 rows that
// every mode can draw.
class SignalHistoryChartScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalHistoryRig> rig;

    // Adds a widget to the rig's window at the given width and waits for its first reply. The
    // caller has to delete it before showing another, or both would share the window.
    sig::SignalHistoryWidget *show(int width)
    {
        rig->window->resize(width, 800);
        widget_kit::HostedWidgetParams p;
        p.sharedSymbol = &rig->shared;
        p.fullScreen = true;
        auto *w = new sig::SignalHistoryWidget(rig->services(), p);
        rig->window->layout()->addWidget(w);
        QTest::qWaitFor([&] { return w->state().data() != nullptr; }, 10000);
        QCoreApplication::processEvents();
        return w;
    }
    void select(sig::SignalHistoryWidget *w, sig::HistoryMode mode)
    {
        // A mode may load its own data, so the wait asks for the mode, some data and no load under
        // way; the short pause afterwards leaves time to paint.
        w->state().selectMode(mode);
        QTRY_VERIFY_WITH_TIMEOUT(w->state().mode() == mode && w->state().data() && !w->state().loading(), 10000);
        QTest::qWait(50);
    }
private slots:
    void init()
    {
        rig = std::make_unique<SignalHistoryRig>();
        rig->signIn();
        rig->serve(allModesReply(60));
    }
    void cleanup() { rig.reset(); }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // The theme belongs to the whole application and not to the rig, so each row sets its own.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // A wide and a narrow window; the narrow one is where the layout is most likely to wrap.
        for (int width : {1280, 420}) {
            sig::SignalHistoryWidget *w = show(width);
            for (sig::HistoryMode mode : {sig::HistoryMode::macd, sig::HistoryMode::timeline, sig::HistoryMode::breadth}) {
                select(w, mode);
                saveScreenshot(w, QStringLiteral("signal_history_%1_%2_%3").arg(sig::historyModeName(mode), theme).arg(width));
            }
            // Leaves the window empty for the next width.
            delete w;
        }
        // The pictures of the colour preset and of Chinese are taken once, in the dark theme.
        if (!dark)
            return;
        sig::SignalHistoryWidget *w = show(1280);
        select(w, sig::HistoryMode::macd);
        rig->colors.applyColorPreset(settings::ColorPreset::RedUp);
        w->state().setHoverIndex(sig::HistoryMode::macd, 59);
        QTest::qWait(50);
        saveScreenshot(w, QStringLiteral("signal_history_macd_red_up"));
        // Back to the first preset, so that the Chinese picture differs in its language only.
        rig->colors.applyColorPreset(settings::ColorPreset::GreenUp);
        l10n::CurrentCatalogue::instance().setLocale(u"zh");
        w->state().setHoverIndex(sig::HistoryMode::macd, 20);
        QTest::qWait(50);
        saveScreenshot(w, QStringLiteral("signal_history_macd_zh"));
        // The catalogue is shared by the whole process, and other tests here compare English texts
        // through it.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Hovering a bar shows its counts in a box above the bar and inside the chart, also at the
    // chart's last bar; leaving the bars hides it.
    void breadthTooltipOverTheBar()
    {
        sig::SignalHistoryWidget *w = show(420);
        select(w, sig::HistoryMode::breadth);
        auto *chart = w->findChild<sig::MarketBreadthChart *>();
        QVERIFY(chart && chart->isVisible());
        pump(50);  // the mode row loses its toggles' line: the chart moves up once laid out again
        plot::PlotView *plot = chart->frame()->plot();
        const plot::CoordinateMap map = plot->coordinateMap();
        // A bar in the middle and the last of the 60, where a box centred on the bar could reach
        // past the right edge.
        for (int row : {30, 59}) {
            // Every row has at least 20 bullish counts, so the height of 5 lies inside the bar at
            // either row.
            const QPoint at(int(map.x(row)), int(map.y(5)));
            QTest::mouseMove(plot, at);
            QTRY_VERIFY(chart->tooltip() && chart->tooltip()->isVisible());
            const widget_kit::BarTooltip *tip = chart->tooltip();
            QVERIFY(tip->text().contains(QStringLiteral("Bullish: ")));
            // The box has to lie fully inside the plot, so at the last bar it must move inwards.
            QVERIFY2(plot->rect().contains(tip->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(tip->x()).arg(tip->y()).arg(tip->width()).arg(tip->height())));
            QVERIFY(tip->width() <= 150);
            QVERIFY(tip->geometry().bottom() <= at.y());  // above the pointer on the bar
            // Were the box to take mouse events, the pointer could end up on it instead of on the
            // bar, and the tooltip would hide and show in turn.
            QVERIFY(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        saveScreenshot(w, QStringLiteral("signal_history_breadth_tooltip"));
        // The top left corner of the plot lies above the bars, because the range leaves room over
        // the highest one.
        QTest::mouseMove(plot, QPoint(int(map.plotRect().left()) + 2, int(map.plotRect().top()) + 2));
        QTRY_VERIFY(!chart->tooltip()->isVisible());
    }
};

// How the bias rows are read, which the breadth chart relies on too, and how the timeline turns
// trends into gradient stops and a model. No rig or server is needed.
class SignalTimelineChartTest : public QObject {
    Q_OBJECT
private slots:
    // The rows both charts read: a number reads 0 unless it is a number or a numeric text, a
    // timestamp only as a text, a trend as any value but null; entries that are not objects drop.
    void biasRowsRead_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("trend");  // "<none>" when the row has no trend text
        QTest::addColumn<double>("confidence");
        QTest::addColumn<double>("total");
        QTest::newRow("full") << QByteArray(R"({"data":[{"timestamp":"2025-12-17T10:00:00","trend":"LONG","confidence_score":71.5,"bullish":3,"neutral":1,"bearish":2}]})")
                              << 1 << QStringLiteral("2025-12-17T10:00:00") << QStringLiteral("LONG") << 71.5 << 6.0;
        // The text "40" counts as a number, while null and "x" read as 0, so the total is 2 + 0 +
        // 0.
        QTest::newRow("numeric texts") << QByteArray(R"({"data":[{"confidence_score":"40","bullish":"2","neutral":null,"bearish":"x"}]})")
                                       << 1 << QString() << QStringLiteral("<none>") << 40.0 << 2.0;
        // A numeric time is not converted but leaves the timestamp empty. Neither true nor a list
        // counts as a number, not even a list that holds one.
        QTest::newRow("wrong types") << QByteArray(R"({"data":[{"timestamp":1765965600,"trend":null,"confidence_score":true,"bullish":[1]}]})")
                                     << 1 << QString() << QStringLiteral("<none>") << 0.0 << 0.0;
        QTest::newRow("numeric trend") << QByteArray(R"({"data":[{"trend":1}]})") << 1 << QString() << QStringLiteral("1") << 0.0 << 0.0;
        QTest::newRow("non-object entries") << QByteArray(R"({"data":[3,"row",null,{"bullish":1}]})") << 1 << QString()
                                            << QStringLiteral("<none>") << 0.0 << 1.0;
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"bullish":1}})") << 0 << QString() << QString() << 0.0 << 0.0;
        QTest::newRow("no data") << QByteArray(R"({})") << 0 << QString() << QString() << 0.0 << 0.0;
    }
    void biasRowsRead()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        const sig::HistoryBiasRows rows = sig::readHistoryBiasRows(parsed(reply));
        QCOMPARE(int(rows.size()), count);
        if (count == 0)
            return;
        QTEST(rows.back().timestamp, "timestamp");
        QTEST(rows.back().trendText.value_or(QStringLiteral("<none>")), "trend");
        QTEST(rows.back().confidence, "confidence");
        QTEST(rows.back().breadthTotal(), "total");
    }

    void stops()
    {
        auto color = [](sig::MacdDirectionBias b) {
            return b == sig::MacdDirectionBias::bullish ? QColor(Qt::green) : b == sig::MacdDirectionBias::bearish ? QColor(Qt::red) : QColor(Qt::gray);
        };
        QStringList trends;
        for (int i = 0; i < 10; ++i)
            trends << (i < 5 ? QStringLiteral("LONG") : QStringLiteral("SHORT"));
        const sig::GradientStops g = sig::trendGradientStops(trends, color);
        // Five of ten rows put the switch at 5 / 10. The position stands twice, once with each
        // colour, so the colour changes sharply there instead of fading over.
        QCOMPARE(g.stops, (std::vector<double>{0, 0.5, 0.5, 1}));
        QCOMPARE(g.colors, (std::vector<QColor>{Qt::green, Qt::green, Qt::red, Qt::red}));
        // Three words for one bias form a single run, which needs only its two ends.
        QCOMPARE(sig::trendGradientStops({QStringLiteral("BUY"), QStringLiteral("UP"), QStringLiteral("BULLISH")}, color).stops.size(), size_t(2));
        // An empty trend and an unknown word both count as neutral.
        QCOMPARE(sig::trendGradientStops({QString(), QStringLiteral("sideways")}, color).colors.front(), QColor(Qt::gray));
        // Without rows the gradient still gets both ends, so it stays usable for painting.
        QCOMPARE(sig::trendGradientStops({}, color).stops, (std::vector<double>{0, 1}));
    }

    void rangeAndSharpSwitch()
    {
        QStringList rows;
        // Scores of 250 lie far above the scale, and row 2 has a text that is no number. The trend
        // switches between rows 4 and 5.
        for (int i = 0; i < 10; ++i)
            rows << QStringLiteral(R"({"timestamp":"2025-12-17T10:%1:00","confidence_score":%2,"trend":"%3"})")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(i == 2 ? QStringLiteral("\"n/a\"") : QStringLiteral("250"))
                        .arg(i < 5 ? QStringLiteral("LONG") : QStringLiteral("SHORT"));
        const json::Object o = parsed(QStringLiteral(R"({"data":[%1]})").arg(rows.join(QLatin1Char(','))).toUtf8());
        const plot::PlotModelPtr model = sig::buildTimelineModel(biasRowsOf(o), false);
        QCOMPARE(model->bounds.minY, 0.0);
        // The scale is fixed at 0 to 100 and does not grow with the 250s.
        QCOMPARE(model->bounds.maxY, 100.0);
        QCOMPARE(widget_kit::readoutPlainText(sig::timelineReadoutLines(en(), biasRowsOf(o)[2])[0]), QStringLiteral("Long  0"));
        plot::PlotView view;
        view.resize(600, 300);
        view.setModel(model);
        QImage image;
        view.renderTo(image);
        const plot::CoordinateMap map = view.coordinateMap();
        const int y = int(map.y(2)) ;  // inside the area below the line
        // Ten rows span positions 0 to 9, so the stop at 0.5 falls at 4.5. The probes at 4.3 and
        // 4.7 are close to it on either side and would show mixed colours if the gradient faded.
        const QColor left = image.pixelColor(int(map.x(4.3)), y), right = image.pixelColor(int(map.x(4.7)), y);
        QVERIFY2(left.green() > left.red() && right.red() > right.green(),
                 qPrintable(left.name() + QLatin1Char(' ') + right.name()));
    }
};

// The stacked breadth bars: widths, heights, tooltip text, turned time labels, and the fast way of
// painting compared with the plain one.
class MarketBreadthChartTest : public QObject {
    Q_OBJECT
private slots:
    void widths()
    {
        QCOMPARE(sig::breadthBarWidth(18), 13.0);
        QCOMPARE(sig::breadthBarWidth(200), 3.0);
    }

    void stackAndTooltip()
    {
        const json::Object o = parsed(R"({"data":[{"timestamp":"2025-12-17T10:00:00","bullish":30,"neutral":10,"bearish":60},
                                                  {"timestamp":"2025-12-17T10:15:00","bullish":12.5,"neutral":0,"bearish":1}]})");
        const plot::PlotModelPtr model = sig::buildBreadthModel(biasRowsOf(o), false);
        // The highest stack is 30 + 10 + 60 = 100, and the range leaves 15 percent above it. The
        // second row, 13.5 in total, does not count.
        QCOMPARE(model->bounds.maxY, 115.0);
        QCOMPARE(model->axes.left.interval, 25.0);
        // The values of a bar layer are tops measured from zero, not the counts themselves: 30,
        // then 30 + 10 = 40, then 40 + 60 = 100. The bars overlap, so the order of painting
        // decides what is seen.
        auto bars = [&](const char *name) { return std::dynamic_pointer_cast<const plot::BarLayer>(model->layer(QString::fromLatin1(name)))->values[0]; };
        QCOMPARE(bars("breadth-bullish"), 30.0);
        QCOMPARE(bars("breadth-neutral"), 40.0);
        QCOMPARE(bars("breadth-bearish"), 100.0);
        // Counts are shown as whole numbers, with 12.5 rounded up to 13.
        QCOMPARE(sig::breadthTooltip(en(), biasRowsOf(o)[1]), QStringLiteral("12-17 10:15\nBullish: 13  Neutral: 0\nBearish: 1"));
        const json::Object empty = parsed(R"({"data":[{"timestamp":"x"}]})");
        // A row without counts has a total of 0. The range is then taken from 1, giving 1.15, so
        // that the plot's height does not shrink to nothing.
        QCOMPARE(sig::buildBreadthModel(biasRowsOf(empty), false)->bounds.maxY, 1.15);
    }

    // The time labels stand turned a quarter turn under the bars, keyed by row, only at
    // multiples of the step.
    void timeLabelsTurnedAndKeyed()
    {
        QStringList items;
        for (int i = 0; i < 10; ++i)
            items << QStringLiteral(R"({"timestamp":"2025-12-17T10:%1:00","bullish":3,"neutral":1,"bearish":2})").arg(i, 2, 10, QLatin1Char('0'));
        const json::Object o = parsed(QStringLiteral(R"({"data":[%1]})").arg(items.join(QLatin1Char(','))).toUtf8());
        const plot::PlotModelPtr model = sig::buildBreadthModel(biasRowsOf(o), false);
        QCOMPARE(model->axes.bottom.reservedSize, ui::layoutScaled(false, widget_kit::kChartRotatedBottomAxis));
        QVERIFY(model->axes.bottom.labels(3, {}).text.isEmpty());  // the layer draws them
        plot::PlotView view;
        view.resize(600, 300);
        view.setModel(model);
        QImage image;
        view.renderTo(image);
        const plot::CoordinateMap map = view.coordinateMap();
        QStringList keys;
        const auto labels = widget_kit::chartRotatedLabels(*model->layer(QString::fromLatin1(widget_kit::kChartRotatedTimeLabelsLayer)), map);
        for (const widget_kit::ChartRotatedLabel &l : labels)
            keys << l.key;
        // Ten rows with a step of 3. The keys carry the row's number and not the label's, so a
        // label keeps its key while rows 3, 6 and 9 stay where they are.
        QCOMPARE(keys, (QStringList{QStringLiteral("market-breadth-time-label-0"), QStringLiteral("market-breadth-time-label-3"),
                                    QStringLiteral("market-breadth-time-label-6"), QStringLiteral("market-breadth-time-label-9")}));
        QCOMPARE(labels[1].text, QStringLiteral("12-17 10:03"));
        // The text of row 3 runs downwards: its ink is much taller than wide.
        int top = image.height(), bottom = -1, left = image.width(), right = -1;
        const int x3 = int(map.x(3));
        // Searches only below the plot and within 12 pixels of row 3's column, which keeps bars
        // and neighbouring labels out of the measure.
        for (int y = int(map.plotRect().bottom()) + 2; y < image.height(); ++y)
            for (int x = x3 - 12; x <= x3 + 12; ++x)
                if (image.pixelColor(x, y).alpha() > 80) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
        QVERIFY2(bottom - top > 2 * (right - left) && right - left > 3,
                 qPrintable(QStringLiteral("%1..%2 x %3..%4").arg(left).arg(right).arg(top).arg(bottom)));
    }

    // The bars are painted as their union per pixel column: the picture must be the one of
    // painting every bar, whether the bars overlap (many rows) or stand apart (few rows, zoomed in).
    void unionOfBarsPaintsEveryBar_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::newRow("overlapping") << 2000 << 1600 << 1.0;
        QTest::newRow("narrow") << 300 << 420 << 1.0;
        // Zooming pulls the bars apart and puts their edges at fractions of a pixel, where joining
        // them per column could most easily go wrong.
        QTest::newRow("zoomed in") << 300 << 800 << 6.0;
        QTest::newRow("apart") << 18 << 600 << 1.0;
    }
    void unionOfBarsPaintsEveryBar()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        QFETCH(double, scale);
        QStringList items;
        for (int i = 0; i < rows; ++i)
            items << QStringLiteral(R"({"timestamp":"t%1","bullish":%2,"neutral":%3,"bearish":%4})").arg(i).arg(20 + i % 13).arg(i % 7).arg(15 + i % 11);
        const json::Object o = parsed(QStringLiteral(R"({"data":[%1]})").arg(items.join(QLatin1Char(','))).toUtf8());
        const plot::PlotModelPtr model = sig::buildBreadthModel(biasRowsOf(o), false);
        // Copies the model, and with it the list of layers. Putting other layers into the copy
        // leaves the first model as it was.
        auto plain = std::make_shared<plot::PlotModel>(*model);
        // Swaps each bar layer for a plain BarLayer with the same name, values, colour and width,
        // which paints bar by bar. Other layers stay shared, so a difference between the images
        // can only come from the bars.
        for (plot::LayerPtr &layer : plain->layers)
            if (auto bars = std::dynamic_pointer_cast<const plot::BarLayer>(layer))
                layer = std::make_shared<plot::BarLayer>(bars->name(), bars->values, bars->color, bars->barWidth);
        // Declared before the view, which gets a pointer to it, so that it is destroyed after the
        // view.
        plot::ViewTransform transform;
        plot::PlotView view;
        view.resize(width, 400);
        view.setTransform(&transform);
        // At scale 1 the shift is 0 and the matrix changes nothing. At 6 and a width of 800 it is
        // -800 * 5 / 3, about -1333, so the picture shows an inner stretch of the plot with bars
        // cut at both sides.
        transform.setMatrix(plot::Matrix4::scaleTranslate(scale, -width * (scale - 1) / 3));
        QImage union_, every;
        view.setModel(model);
        view.renderTo(union_);
        view.setModel(plain);
        view.renderTo(every);
        const plot::CoordinateMap map = view.coordinateMap();
        QCOMPARE(every.pixelColor(int(map.x(rows / 2)), int(map.y(1))).alpha(), 255);  // a bar is there
        // The whole images are compared without tolerance, so even a slightly different blend at a
        // bar's edge fails.
        QCOMPARE(union_, every);
    }
};

QV_TEST_CLASS(SignalHistoryLegendsTest)
QV_TEST_CLASS(HistoryChartFrameTest)
QV_TEST_CLASS(MacdProfileChartTest)
QV_TEST_CLASS(SignalHistoryChartScreensTest)
QV_TEST_CLASS(SignalTimelineChartTest)
QV_TEST_CLASS(MarketBreadthChartTest)
#include "signal_history_charts_test.moc"
