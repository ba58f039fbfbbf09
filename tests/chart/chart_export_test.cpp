// Saving the chart as a picture: the suggested file names, the capture's pixel ratio and opaque
// background, and the share step from the More menu (saved, cancelled, failed).
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/header/chart_image_export.h"
#include "chart/page/price_chart_page.h"
#include "platform/save_bytes.h"
#include "settings/app_theme.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widget_capture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

using namespace chart;
using namespace charttest;
using testsupport::pump;

// Follows a chart picture from its suggested name to the file on disk. The name, the pixel ratio
// and the widget capture are tested alone, and the last test runs all the steps through the page's
// shareChart(). There the rig's fake file dialog supplies the path, so each answer has to be
// queued before the share that uses it. Outcomes are read from the folder and from the messenger.
class ChartExportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { settings::applyAppThemes(); }

    void fileNames_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("name");
        QTest::newRow("product") << "Quorvane" << "BTC/USDT" << "4h" << "Quorvane-BTCUSDT-4h-20260102-0304.png";
        // Spaces go but the dot stays, which is why the name reads "Co.-".
        QTest::newRow("company name with spaces") << "Acme Trading Co." << "ETHUSDT" << "1d" << "AcmeTradingCo.-ETHUSDT-1d-20260102-0304.png";
        // No character of this name survives the filter, so "Chart" takes its place and the file
        // does not start with a dash.
        QTest::newRow("only other letters") << QString::fromUtf8("交易") << "BTC/USDT" << "1h" << "Chart-BTCUSDT-1h-20260102-0304.png";
        // An empty symbol gets no such substitute; its place stays empty between two dashes.
        QTest::newRow("empty symbol") << "Quorvane" << "" << "4h" << "Quorvane--4h-20260102-0304.png";
        // Slashes, colons and spaces are dropped and the run of dots shrinks to one, so the symbol
        // cannot lead the path out of the chosen folder.
        QTest::newRow("symbol from the backend") << "Quorvane" << "..\\..:BTC/US DT" << "4h:" << "Quorvane-.BTCUSDT-4h-20260102-0304.png";
    }
    void fileNames()
    {
        QFETCH(QString, app);
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        QFETCH(QString, name);
        // The 59 seconds show that the time is cut to the minute, 0304, and not rounded up to
        // 0305.
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 59));
        QCOMPARE(chartShareFileName(app, symbol, timeframe, at), name);
    }

    void pixelRatio_data()
    {
        QTest::addColumn<double>("device");
        QTest::addColumn<double>("capture");
        QTest::newRow("4 captures at 3") << 4.0 << 3.0;
        QTest::newRow("0.5 captures at 1") << 0.5 << 1.0;
        QTest::newRow("2 stays") << 2.0 << 2.0;
        // NaN compares false with both limits and would slip through a plain clamp, so it needs
        // its own answer, 1.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
    }
    void pixelRatio()
    {
        QFETCH(double, device);
        QFETCH(double, capture);
        QCOMPARE(clampedCapturePixelRatio(device), capture);
    }

    // A transparent chart ends up on the opaque background, at the ratio's pixel size.
    void opaqueCapture()
    {
        QWidget window;
        window.resize(40, 30);
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.setAutoFillBackground(false);
        window.show();
        pump(20);
        const QColor background(10, 20, 30);
        const std::optional<QByteArray> png = testsupport::run(ui::captureWidgetPng(&window, background, 2));
        QVERIFY(png);
        const QImage image = QImage::fromData(*png, "PNG");
        // 40 x 30 at ratio 2 gives 80 x 60 pixels.
        QCOMPARE(image.size(), QSize(80, 60));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
        QCOMPARE(QColor(image.pixel(0, 0)), background);
        QCOMPARE(qAlpha(image.pixel(79, 59)), 255);

        QWidget never;  // never shown, never laid out
        // A widget that was never shown has nothing to capture, and the result is empty instead of
        // a blank picture.
        QVERIFY(!testsupport::run(ui::captureWidgetPng(&never, background, 2)));
    }

    // Share from the page: the chosen file gets the PNG; cancelling writes and shows nothing; a
    // file that cannot be written shows the failure for 4 s.
    void shareFromThePage()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PageWindow w(rig, QSize(1280, 800), true);
        auto *messenger = new ui::Messenger(&w.window);
        // The share needs candles on screen, so the test waits for the first payload before it
        // starts.
        QTRY_VERIFY(w.page->state().payload());
        pump(50);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chart.png"));
        rig.doubles.fileDialogs->answers.push_back(path);
        w.page->shareChart();
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QImage saved = QImage::fromData(file.readAll(), "PNG");
        QVERIFY(!saved.isNull());
        QCOMPARE(qAlpha(saved.pixel(0, 0)), 255);
        QCOMPARE(rig.doubles.fileDialogs->titles.size(), 1);

        w.page->shareChart();  // no answer: cancelled
        // A cancelled share leaves neither file nor message to wait for, so the count of opened
        // dialogs marks the progress. The pump after it gives a wrong message time to appear.
        QTRY_COMPARE(rig.doubles.fileDialogs->titles.size(), 2);
        pump(50);
        QVERIFY(!messenger->isShowing());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        // The parent folders do not exist, so the file cannot be opened for writing.
        rig.doubles.fileDialogs->answers.push_back(dir.filePath(QStringLiteral("missing/folder/chart.png")));
        w.page->shareChart();
        QTRY_COMPARE(messenger->currentText(), QStringLiteral("Could not share the chart."));
    }
};

QV_TEST_CLASS(ChartExportTest)
#include "chart_export_test.moc"
