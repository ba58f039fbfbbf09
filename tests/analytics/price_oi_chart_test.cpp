// The Line chart of Price / OI Insights from generated rows: the percent range and its grid, the
// reserves, the row width and the viewport-sized plot, the regime markers, the selection by
// pointer and the reading box, and screenshots.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_chart.h"
#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_widget.h"
#include "l10n/catalogue.h"
#include "plot/marker_layers.h"
#include "plot/plot_view.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace priceoitest;
using analytics::PriceOiChartView;
using analytics::PriceOiWidget;

// Drives the hosted widget against a fake backend and reads the result back from the plot instead
// of from pixels, except for one marker check and the screenshots. `showChart` is the common path:
// it serves the rows, stores the preferences, builds the widget and waits until the reply has
// become a chart. The tests then take the coordinate map, the scroll bar, the overlay and the
// reading box as evidence of what was laid out. Row times, axis texts and reading lines skip the
// widget and call the formatting functions directly. The tests share the rig, made anew for each
// run, and the process-wide theme and locale, which `cleanup` puts back.
class PriceOiChartTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;

    // The reply and the preferences must be in place before the widget is built, since it loads on
    // its own from then on. The window's layout takes the widget as a child of the window, so the
    // returned pointer is valid until `rig.reset()` and callers must not delete it.
    PriceOiWidget *showChart(const json::Array &rows, int width = 900, int height = 760)
    {
        rig->serve(analysisWithRows(rows));
        // Without the CHART view there is no chart to wait for below: `chart()` is null in the
        // other views, as `legend` shows for OVERVIEW.
        rig->prefs().setString(rig->scoped(widget_kit::pref::kPriceOiView), u"CHART"_qs);
        rig->prefs().setBool(rig->scoped(widget_kit::pref::kPriceOiSummaryIntroduced), true);
        rig->window->resize(width, height);
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        auto *w = new PriceOiWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        w->show();
        // On failure the QTRY macro runs a bare `return`, which a function returning a pointer
        // cannot hold, so the wait sits in a lambda. A timeout therefore ends just the lambda: the
        // failure is recorded and `showChart` still returns the widget.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(w->state().analysis() && !w->state().inFlight() && w->chart(), 10000); }();
        // The event loop runs a little longer, so that layout and scroll work queued by the reply
        // is done before a test reads geometry.
        QTest::qWait(30);
        return w;
    }
    // Expected texts are made from the same JSON rows through the same reader and
    // `priceOiReadingLines`. Comparing the reading box with them proves which row it shows; the
    // wording itself is pinned in `readingLines`.
    static QList<analytics::PriceOiRow> objects(const json::Array &rows)
    {
        QList<analytics::PriceOiRow> out;
        for (const json::Value &v : rows)
            out << analytics::readPriceOiRow(v.as_object());
        return out;
    }
    static const plot::AxisSide &leftAxis(PriceOiChartView *c) { return c->plot()->model()->axes.left; }

private Q_SLOTS:
    // QtTest calls this before each data row as well as each plain test, so no row inherits the
    // window, preferences or handlers of the one before.
    void init()
    {
        rig = std::make_unique<PriceOiRig>();
        rig->signIn();
    }
    // The rig goes first, so its window and widgets are gone before the theme and locale change.
    // Both are process-wide and outlive the rig: without the reset, a dark or zh_Hant screenshot
    // row would alter the tests after it.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // The y range is ±1.2 × max(1, the largest change), with grid lines every half of it.
    void range_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("oi");
        QTest::addColumn<double>("range");
        // The floor of 1 gives 1.2 × 1 here; without it a flat history would have a range of no
        // height.
        QTest::newRow("all zero") << 0.0 << 0.0 << 1.2;
        // The size counts, not the sign: |-8| beats 0.5, so the range is 1.2 × 8 = 9.6 and the
        // grid falls on -9.6, -4.8, 0, 4.8 and 9.6.
        QTest::newRow("an OI change of -8") << 0.5 << -8.0 << 9.6;
        QTest::newRow("a price change of 3") << 3.0 << 0.2 << 3.6;
    }
    void range()
    {
        QFETCH(double, price);
        QFETCH(double, oi);
        QFETCH(double, range);
        // Row 5 alone departs from zero, so the range can come from no other row.
        PriceOiWidget *w = showChart(historyRows(12, 1765965600000, [=](int i) {
            return i == 5 ? std::pair<double, double>{price, oi} : std::pair<double, double>{0, 0};
        }));
        PriceOiChartView *c = w->chart();
        const plot::CoordinateMap map = c->plot()->coordinateMap();
        // QCOMPARE treats doubles as equal when they nearly are, so 1.2 × 8 need not match 9.6 to
        // the last bit.
        QCOMPARE(map.bounds().minY, -range);
        QCOMPARE(map.bounds().maxY, range);
        QCOMPARE(leftAxis(c).interval, range / 2);
        // The zero line in the middle, painted above the lines.
        QCOMPARE(map.y(0), map.plotRect().center().y());
        // The whole list is compared, which pins the paint order and also catches an added or lost
        // layer.
        const QStringList layers = c->plot()->layerNames();
        QCOMPARE(layers, (QStringList{analytics::kPriceOiGridLayer, analytics::kPriceOiPriceLayer, analytics::kPriceOiOiLayer,
                                      analytics::kPriceOiMarkerLayer, analytics::kPriceOiZeroLayer}));
    }

    // A row's time in the user's zone, whatever form the backend wrote it in.
    void rowTimes()
    {
        // The first two rows are one instant, as 17:40 at +08:00 is 09:40 UTC, and New York in
        // December is five hours behind UTC: 04:40. A time that cannot be parsed is shown as sent,
        // and index 3, one past the end, gives an empty string instead of failing.
        const QList<analytics::PriceOiRow> rows = objects(json::Array{json::Object{{"timestamp", "2025-12-17T09:40:00Z"}},
                                                             json::Object{{"timestamp", "2025-12-17T17:40:00+08:00"}},
                                                             json::Object{{"timestamp", "soon"}}});
        const QString zone = u"America/New_York"_qs;
        QCOMPARE(analytics::priceOiRowTime(rows, 0, zone), u"12-17 04:40"_qs);
        QCOMPARE(analytics::priceOiRowTime(rows, 1, zone), u"12-17 04:40"_qs);
        QCOMPARE(analytics::priceOiRowTime(rows, 2, zone), u"soon"_qs);
        QCOMPARE(analytics::priceOiRowTime(rows, 3, zone), QString());
    }

    // Zero keeps its decimal while -12 has none, and a positive value gets no plus sign.
    void axisTexts()
    {
        QCOMPARE(analytics::priceOiAxisPercent(2.5), u"2.5%"_qs);
        QCOMPARE(analytics::priceOiAxisPercent(-12), u"-12%"_qs);
        QCOMPARE(analytics::priceOiAxisPercent(-4.8), u"-4.8%"_qs);
        QCOMPARE(analytics::priceOiAxisPercent(0), u"0.0%"_qs);
    }

    // Each row takes at least 18 px; the plot stays the viewport's size and the scroll bar spans
    // the rest; one row stands at the left of an x range of 0 to 1.
    void widths_data()
    {
        // The extent is the content width less the plot width. The content is the larger of the
        // chart's width and 18 px per row, and the plot is 22 px narrower than the chart. In 900
        // px the plot is 878: one row gives 900 - 878 = 22, and 100 rows give 1800 - 878 = 922.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("extent");
        QTest::newRow("one row") << 1 << 900 << 22;
        QTest::newRow("100 rows in 900 px") << 100 << 900 << 1800 + 22 - 900;
        QTest::newRow("2000 rows") << 2000 << 900 << 36000 + 22 - 900;
    }
    void widths()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        QFETCH(int, extent);
        PriceOiWidget *w = showChart(historyRows(rows), width);
        PriceOiChartView *c = w->chart();
        QCOMPARE(c->width(), width);
        QCOMPARE(c->scrollBar()->maximum(), extent);
        QCOMPARE(c->plot()->width(), width - 22);
        const QRectF plotRect = c->plot()->plotRect();
        QCOMPARE(plotRect.left(), ui::layoutScaled(false, 42));
        QCOMPARE(c->plot()->height() - plotRect.bottom(), ui::layoutScaled(false, 28));
        const plot::CoordinateMap map = c->plot()->coordinateMap();
        QCOMPARE(map.bounds().minX, 0.0);
        // X is the row index, so 100 rows end at 99. The floor of 1 keeps a single row from making
        // a range of no width, which could not be mapped to pixels.
        QCOMPARE(map.bounds().maxX, double(std::max(rows - 1, 1)));
        // Following the newest row: scrolled to the end, where the newest row meets the plot's right edge.
        QTRY_COMPARE(c->scrollBar()->value(), extent);
        // The map is fetched again because scrolling moves it and `map` was taken before the wait.
        // The scroll bar moves in whole pixels, hence the tolerance of one. With one row, x = 1 is
        // the end of the range and not a row.
        QVERIFY(std::abs(c->plot()->coordinateMap().x(std::max(rows - 1, 1)) - plotRect.right()) < 1.0);
        c->scrollBar()->setValue(0);
        QVERIFY(std::abs(c->plot()->coordinateMap().x(0) - plotRect.left()) < 1.0);
        // Scrolling back to the start selects nothing, so the box still reads the newest row and
        // not one in sight.
        QCOMPARE(c->readingBox()->lines().changes, analytics::priceOiReadingLines(l10n::CurrentCatalogue::instance().catalogue(),
                                                                                    objects(historyRows(rows)).last())
                                                      .changes);
    }

    // Only the JSON true puts a marker, in the row's action colour ringed in the surface colour.
    void markers()
    {
        // Row 2 alone has a price change of 0.8, so its marker stands clear of the neighbouring
        // points at 0.1.
        json::Array rows = historyRows(8, 1765965600000, [](int i) { return std::pair<double, double>{i == 2 ? 0.8 : 0.1, 0.2}; });
        // The flag is cleared on all rows first, so that nothing from the generator can add a
        // marker to the count.
        for (json::Value &r : rows)
            r.as_object()["regime_changed"] = false;
        rows[2].as_object()["regime_changed"] = true;
        rows[2].as_object()["market_action"] = "NEW_SHORTS";
        // The text "true" must not pass for the JSON value.
        rows[5].as_object()["regime_changed"] = "true";
        QCOMPARE(analytics::priceOiMarkerRows(objects(rows)), QList<int>{2});
        PriceOiWidget *w = showChart(rows);
        PriceOiChartView *c = w->chart();
        QImage image;
        c->plot()->renderTo(image);
        const QPointF at = c->plot()->coordinateMap().point(2, 0.8);
        const QString code = QStringLiteral("NEW_SHORTS");
        // The map speaks in logical pixels and the image is in device pixels, so the point is
        // scaled by the ratio; on a screen with ratio 2 the unscaled point would hit the wrong
        // place.
        const QColor pixel = image.pixelColor((at * image.devicePixelRatio()).toPoint());
        QCOMPARE(pixel.rgb(), analytics::priceOiActionColor(code).rgb());
        const auto scatter = std::dynamic_pointer_cast<const plot::ScatterLayer>(c->plot()->model()->layer(analytics::kPriceOiMarkerLayer));
        // The pixel shows that one marker is there; the count shows that there is no second one
        // elsewhere.
        QCOMPARE(int(scatter->points.size()), 1);
    }

    // Hover selects the row under the pointer (a change only when the index changes); leaving
    // clears it; a selection beyond the rows draws no line and the box reads the newest row.
    void selection()
    {
        PriceOiWidget *w = showChart(historyRows(20));
        PriceOiChartView *c = w->chart();
        c->scrollBar()->setValue(0);
        // The spy starts after loading and scrolling, so it counts just the notifications caused
        // by the pointer events below.
        QSignalSpy changes(&w->state(), &ui::Notifier::changed);
        // The events go straight to `handlePointer`, with no real mouse. X is taken from the map
        // at call time, so it fits the current scroll position.
        const auto hoverAt = [&](int row, double y, plot::PointerEvent::Kind kind = plot::PointerEvent::Kind::Hover) {
            plot::PointerEvent e;
            e.kind = kind;
            e.position = QPointF(c->plot()->coordinateMap().x(row), y);
            c->handlePointer(e);
        };
        const double middle = c->plot()->plotRect().center().y();
        hoverAt(3, middle);
        QCOMPARE(w->state().selectedRowIndex(), std::optional<int>(3));
        QCOMPARE(int(changes.size()), 1);
        // Moving 30 px down stays on row 3, and no second notification may follow; otherwise each
        // pointer move would trigger listeners for nothing.
        hoverAt(3, middle + 30);
        QCOMPARE(int(changes.size()), 1);
        QCOMPARE(c->plot()->overlay().layers.size(), size_t(1));
        // The line's label: the row's time (08:40 UTC) in the user's zone, Kuala Lumpur.
        const auto line = std::dynamic_pointer_cast<const plot::VLine>(c->plot()->overlay().layers.front());
        QVERIFY(line);
        QCOMPARE(line->label.text, u"12-17 16:40"_qs);
        // With a selection the box leaves the newest row, index 19, and reads row 3.
        QCOMPARE(c->readingBox()->lines().changes,
                 analytics::priceOiReadingLines(l10n::CurrentCatalogue::instance().catalogue(), objects(historyRows(20))[3]).changes);
        hoverAt(3, middle, plot::PointerEvent::Kind::Exit);
        QCOMPARE(w->state().selectedRowIndex(), std::nullopt);
        // A selection beyond the rows (a reply with fewer rows kept the index).
        w->state().selectChartRow(40);
        // Valid indexes end at 19, so 40 must neither draw a line nor be used to look up a row.
        QVERIFY(c->plot()->overlay().layers.empty());
        QCOMPARE(c->readingBox()->lines().changes,
                 analytics::priceOiReadingLines(l10n::CurrentCatalogue::instance().catalogue(), objects(historyRows(20)).last()).changes);
        // Pointer input passes through the box and the ring to the plot.
        QVERIFY(c->readingBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(c->ring()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void readingLines_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("cvd");
        QTest::addColumn<QString>("cvdColor");
        // The arrow carries the sign, so -0.35 reads ▼0.35% with no minus.
        QTest::newRow("no direction") << QByteArray(R"({"price_change_pct": 1.2, "oi_change_pct": -0.35})")
                                      << "Price Change: ▲1.20%  OI Change: ▼0.35%" << "-" << "neutral";
        // Missing changes read as 0.00% without an arrow. The tick needs the JSON value true.
        QTest::newRow("confirmed bullish") << QByteArray(R"({"cvd_direction": "BULLISH", "cvd_confirmed": true})")
                                           << "Price Change: 0.00%  OI Change: 0.00%" << "Bullish ✓" << "up";
        // The direction is matched in any case, but the text "true" does not confirm it, so the
        // colour stays and the tick is missing.
        QTest::newRow("confirmation as text") << QByteArray(R"({"cvd_direction": "bearish", "cvd_confirmed": "true"})")
                                              << "Price Change: 0.00%  OI Change: 0.00%" << "Bearish" << "down";
        // An unknown direction passes through unchanged, in the neutral colour; the tags must come
        // out as characters.
        QTest::newRow("backend text stays plain") << QByteArray(R"({"cvd_direction": "<b>UP</b>"})")
                                                  << "Price Change: 0.00%  OI Change: 0.00%" << "<b>UP</b>" << "neutral";
    }
    void readingLines()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, changes);
        QFETCH(QString, cvd);
        QFETCH(QString, cvdColor);
        const analytics::PriceOiReadingLines lines = analytics::priceOiReadingLines(l10n::CurrentCatalogue::instance().catalogue(),
                                                                                    analytics::readPriceOiRow(objectOf(row)));
        QCOMPARE(lines.changes, changes);
        QCOMPARE(lines.cvdPrefix, u"CVD Confirmation: "_qs);
        QCOMPARE(lines.cvd, cvd);
        // The table names a role and the colour is looked up here, because the chart colours come
        // from functions and not from constants.
        const QColor expected = cvdColor == u"up"     ? analytics::priceOiUpColor()
                                : cvdColor == u"down" ? analytics::priceOiDownColor()
                                                      : settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E));
        QCOMPARE(lines.cvdColor, expected);
    }

    void legend()
    {
        PriceOiWidget *w = showChart(historyRows(20));
        QVERIFY(isShown(w, QString::fromLatin1(analytics::kPriceOiLegendKey)));
        // A hidden header hides its toggle too, so either state passes. The header is looked up
        // just when the toggle is not shown.
        QVERIFY(isShown(w, QString::fromLatin1(PriceOiWidget::kLegendToggle)) || !w->findChild<QWidget *>(QString::fromLatin1(PriceOiWidget::kHeader))->isVisible());
        w->state().togglePriceOiLegend();
        QTRY_VERIFY(!isShown(w, QString::fromLatin1(analytics::kPriceOiLegendKey)));
        // Leaving the chart view makes `chart()` null, so a pointer taken from it earlier must not
        // be used after this.
        w->state().selectPriceOiView(u"OVERVIEW"_qs);
        QTRY_VERIFY(!w->chart());
        QVERIFY(!isShown(w, QString::fromLatin1(analytics::kPriceOiLegendKey)));
    }

    // The formatted row name doubles as the screenshot's name, so it has to differ for each theme
    // and language.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const char *theme : {"light", "dark"})
            for (const char *language : {"en", "zh_Hant"})
                QTest::addRow("price_oi_chart_%s_%s", theme, language) << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme and locale are set before the widget exists, so its first layout already uses
        // them.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language == u"en" ? u"en" : u"zh_Hant");
        PriceOiWidget *w = showChart(historyRows(60), 1000, 700);
        // Sixty rows need 1080 px and the plot has 978, so the oldest rows are scrolled out. Row
        // 52 is near the newest end, where the chart rests, and its line is in the picture.
        w->state().selectChartRow(52);
        QTest::qWait(30);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    void loadingOlderScreenshot()
    {
        PriceOiWidget *w = showChart(historyRows(30), 1000, 700);
        // The handler and the response share the gate, which holds the reply back until `open()`.
        // That keeps the loading state still for the screenshot. The handler is replaced after
        // `showChart`, so the first load is not held.
        auto gate = std::make_shared<ResponseGate>();
        rig->backend.onHandler("GET", kAnalysisPath, [gate](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(200, analysisWithRows(historyRows(5, 1765950000000)));
            response.gate = gate;
            return response;
        });
        // The jump to the latest rows ends first (and the frame after it, whose scrolls are not the
        // user's): a busy machine may still be inside it.
        QTRY_VERIFY(!w->state().jumpScheduled() && !w->state().programmaticJump());
        // Thirty rows fit the width, yet the scroll range is still 22 px, so the bar can move from
        // its end to 0, which starts the request for older rows.
        w->chart()->scrollBar()->setValue(0);
        QTRY_VERIFY(w->state().loadingOlder());
        QTRY_VERIFY(w->chart()->ring()->isVisible());
        QTest::qWait(30);
        saveScreenshot(rig->window.get(), u"price_oi_chart_loading_older"_qs);
        // The gate opens after the picture is saved; any earlier and the ring could be gone from
        // it.
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!w->state().loadingOlder(), 10000);
        QVERIFY(!w->chart()->ring()->isVisible());
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
QV_TEST_CLASS(PriceOiChartTest)
#include "price_oi_chart_test.moc"
