/*
 * Checks the download of the profit and loss report, from the language code and file name up to
 * the bytes on disk. Before each test a signed-in session is set up over a fake backend that
 * answers the export path with a fixed workbook. A test then opens the report screen, queues an
 * answer for the file dialog if a file is to be saved, and runs the export. The results are read
 * from the recorded request, the saved file and the messenger.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "platform/test_doubles.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/pnl/daily_pnl_report_screen.h"
#include "trades/pnl/pnl_export.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

const QString kExportReportPath = QStringLiteral("/trading/pnl-report");
const QString kExportPath = QStringLiteral("/trading/pnl-report/export");
// The length is given because the data holds a zero byte: without it the array would end after the
// first four bytes, and the comparison would miss damage to the rest.
const QByteArray kWorkbook("PK\x03\x04\x00\xff workbook bytes\r\n", 22);

// A file that can't be opened reads as empty, which never equals the workbook, so a missing file
// fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls init and cleanup around each test and each data row, so no row sees the requests,
// session or messages of another.
class PnlExportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Set by init from the current fixture; not to be used once cleanup has reset it.
    shell::AppRoot *root = nullptr;
    // Lives as long as the test object, so files written by one test are still there for the next.
    QTemporaryDir dir;
    QWidget *window() { return f->window.get(); }
    ui::Messenger *messenger() { return ui::messengerOf(window()); }

    // Sets the report's reply before the push, because the screen loads once it is shown. It then
    // waits up to 10 seconds for the report, since the export takes its start and end from it.
    trades::DailyPnlReportScreen *openReport(const QByteArray &report)
    {
        f->backend.onJson("GET", kExportReportPath, 200, report);
        auto *screen = new trades::DailyPnlReportScreen(
            trades::PnlReportServices{&f->context->session, &f->context->backend, {}}, false);
        root->navigator()->push(screen, QStringLiteral("pnl-report"));
        QTest::qWaitFor([screen] { return screen->report().has_value(); }, 10000);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        start.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        // The token and time zone given here come back in the export request: as the Bearer header
        // and the timezone parameter.
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        f->backend.on("GET", kExportPath, FakeResponse::text(200, kWorkbook, "application/octet-stream"));
        // Drops the requests made while signing in, so counts and lookups see just those of the
        // test.
        f->backend.clearRequests();
    }
    void cleanup()
    {
        // Must come before the reset, as the context goes away with the fixture.
        f->context->locale.setLanguageTag(QStringLiteral("en"));
        f.reset();
    }

    // Chinese is told apart by script: Taiwan, Macao and Hong Kong give zh_Hant, China and
    // Singapore plain zh. Other languages lose their territory, as en_GB gives en.
    void languageCodes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("replaced ISO code") << "in" << "id";
        QTest::newRow("Hant script") << "zh_Hant" << "zh_Hant";
        QTest::newRow("Taiwan") << "zh_TW" << "zh_Hant";
        QTest::newRow("Macao") << "zh_MO" << "zh_Hant";
        QTest::newRow("Hong Kong") << "zh_HK" << "zh_Hant";
        QTest::newRow("China") << "zh_CN" << "zh";
        QTest::newRow("Singapore") << "zh_SG" << "zh";
        QTest::newRow("Malay") << "ms" << "ms";
        QTest::newRow("English") << "en_GB" << "en";
    }
    void languageCodes()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QCOMPARE(trades::exportLanguageCode(QLocale(locale)), code);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("xlsx") << "2025-02-01" << "xlsx" << "pnl-report-2025-02-01-to-2025-03-02.xlsx"
                              << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        QTest::newRow("csv") << "2025-02-01" << "csv" << "pnl-report-2025-02-01-to-2025-03-02.csv" << "text/csv";
        // Of "../x" one dot and the x remain. With the slash gone, the name can't point to another
        // folder.
        QTest::newRow("no folder part") << "../x" << "csv" << "pnl-report-.x-to-2025-03-02.csv" << "text/csv";
        // The newline and the tab are dropped, not replaced, which leaves 2025-02-01.
        QTest::newRow("no control characters") << "2025\n-02\t-01" << "csv" << "pnl-report-2025-02-01-to-2025-03-02.csv"
                                               << "text/csv";
    }
    void fileNames()
    {
        QFETCH(QString, start);
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(trades::pnlExportFileName(start, QStringLiteral("2025-03-02"), format), name);
        QCOMPARE(trades::pnlExportMimeType(format), mime);
    }

    // The range on screen goes out in the query; the bytes are saved unchanged, replacing a file
    // that is there; a cancelled dialog writes nothing and says nothing.
    void savesTheBytes()
    {
        f->context->locale.setLanguageTag(QStringLiteral("zh_Hant"));
        trades::DailyPnlReportScreen *screen =
            openReport(R"({"start":"2025-02-01","end":"2025-03-02","days":[],"trades":[],"totals":{}})");
        const QString target = dir.filePath(QStringLiteral("report.xlsx"));
        {
            // The old content is longer than the workbook, so writing over it without truncating
            // would leave a tail and fail the comparison. The inner block closes the file before
            // the export opens it.
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older, longer file that must go away entirely");
        }
        // Stands for the path picked in the dialog. It serves the first export; the second finds
        // no answer left.
        f->doubles.fileDialogs->answers.push_back(target);
        run(screen->exportPnlReport(QStringLiteral("xlsx")));
        const RecordedRequest sent = f->backend.requestsTo(kExportPath).last();
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded),
                 QStringLiteral("format=xlsx&start=2025-02-01&end=2025-03-02&timezone=Asia/Kuala_Lumpur&language=zh_Hant"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tk"));
        QCOMPARE(readAll(target), kWorkbook);
        QVERIFY(!screen->isExporting());
        QVERIFY(require<QPushButton>(window(), trades::DailyPnlReportScreen::kDownload)->isEnabled());

        // Clears what the first export may have shown, so the check at the end speaks of the
        // cancelled one alone.
        messenger()->clearSnackBars();
        const QString other = dir.filePath(QStringLiteral("never.csv"));
        run(screen->exportPnlReport(QStringLiteral("csv")));  // no answer: the dialog is cancelled
        QVERIFY(!QFile::exists(other));
        // Gives a late message time to appear before its absence is checked.
        pump(50);
        QVERIFY(!messenger()->isShowing());
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("an error status") << false;
        QTest::newRow("a failed write") << true;
    }
    void failuresAreReported()
    {
        QFETCH(bool, writeFails);
        trades::DailyPnlReportScreen *screen =
            openReport(R"({"start":"2025-02-01","end":"2025-03-02","days":[],"trades":[],"totals":{}})");
        // The failed write keeps the 200 reply from init and picks a path in a folder that doesn't
        // exist. The error status queues no dialog answer: as a cancelled dialog is silent, the
        // message can appear only if the download is tried before the dialog opens.
        if (writeFails)
            f->doubles.fileDialogs->answers.push_back(dir.filePath(QStringLiteral("missing/folder/report.csv")));
        else
            f->backend.onJson("GET", kExportPath, 500, R"({"detail":"boom"})");
        messenger()->clearSnackBars();
        run(screen->exportPnlReport(QStringLiteral("csv")));
        QTRY_VERIFY(messenger()->currentText().startsWith(QStringLiteral("Could not download the report: ")));
        QVERIFY(!screen->isExporting());
    }

    // No report on screen: no download.
    void nothingWithoutAReport()
    {
        f->backend.onJson("GET", kExportReportPath, 500, R"({"detail":"down"})");
        // Built by hand, because openReport would set a good reply and wait for a report.
        auto *screen = new trades::DailyPnlReportScreen(
            trades::PnlReportServices{&f->context->session, &f->context->backend, {}}, false);
        root->navigator()->push(screen, QStringLiteral("pnl-report"));
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(!require<QPushButton>(window(), trades::DailyPnlReportScreen::kDownload)->isEnabled());
        // Called directly, past the disabled button, to show that the method itself sends nothing
        // without a report.
        run(screen->exportPnlReport(QStringLiteral("xlsx")));
        QCOMPARE(f->backend.countOf(kExportPath), 0);
    }
};

QV_TEST_CLASS(PnlExportTest)
#include "pnl_export_test.moc"
