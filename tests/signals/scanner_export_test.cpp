// Scanner Intelligence exports: the suggested names, the coverage of the replay history, the CSV
// text against golden files, the cells (forms kept, formulas defused), the image caption, and
// the exports from the page's menu through the platform save dialog (cancel, an empty section,
// a write failure, a page that is not laid out).
#include "scanner_intelligence_rig.h"

#include "support/screenshot_checks.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "signals/intelligence/scanner_export.h"
#include "signals/intelligence/scanner_export_actions.h"
#include "signals/intelligence/scanner_filter_bar.h"
#include "signals/intelligence/scanner_image_caption.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace intelligencetest;
using sig::IntelligenceView;

namespace {

// Checks the exports first as pure functions (file name, metadata, cell, rows, whole CSV, caption
// texts) and then through the page. showPage() installs a backend handler that answers by section
// and builds the page on stored preferences; the tests then call onActionsMenu() or trigger the
// menu. A save dialog double takes its next answer from a queue, so each answer is pushed before
// the action that uses it. Exports finish on the event loop, hence the waits on dialog names,
// snack bars or files. This fixed export time keeps the metadata, and so the golden bytes,
// repeatable.
const QDateTime kExportedAt(QDate(2026, 12, 17), QTime(9, 30, 15, 250), QTimeZone::utc());

// A replay of BTCUSDT: a row with its own symbol, nested JSON, quotes, the three number forms and
// a reason that a spreadsheet would take for a formula.
const QByteArray kReplayReply = R"({"view":"replay","status":"ready","symbol":"BTCUSDT","timeframe":"15m",
 "available_symbols":["BTCUSDT","ETHUSDT"],"available_timeframes":["5m","15m","30m"],
 "replay":[
  {"timestamp":"2026-12-17T04:00:00Z","symbol":"ETHUSDT","direction":"BULLISH","confidence":12,
   "tags":{"volume":"HIGH","ratios":[1.5,2]}},
  {"timestamp":"2026-12-17T06:30:00Z","direction":"BEARISH","confidence":12.5,"reason":"=cmd|' /C calc'!A0"},
  {"timestamp":"2026-12-17T09:30:00Z","direction":"NEUTRAL","confidence":12.0,"reason":"say \u0022hi\u0022, then go",
   "price":5e-7,"note":null}
 ],
 "trade_outcomes":[],"follow_through_episodes":{},"follow_through_summary":null,"last_updated":"2026-12-17 09:31"})";

// Mixes nested objects, a list with 3 and 4.0, and a label that has both a leading plus sign and
// quotes, so the golden file covers number forms and escaping in a section that exports a single
// row.
const QByteArray kFunnelReply = R"({"view":"funnel","status":"ready","symbol":"ALL",
 "available_symbols":["BTCUSDT"],"available_timeframes":["15m"],
 "funnel":{"early":{"symbols":4,"events":9},"confirmed":{"symbols":1,"bullish":1,"bearish":0},
  "post_breakout":{"avg_return_pct":1.25,"samples":[3,4.0]},"label":"+5% \u0022hot\u0022"},
 "funnel_by_symbol":{}})";

// Only view, symbol and window vary between tests; timeframe, zone and export time are fixed here
// so that a difference in the metadata comes from those three or from the rows.
sig::ScannerExportContext contextFor(IntelligenceView view, const std::optional<QString> &symbol, int windowHours)
{
    sig::ScannerExportContext context;
    context.view = view;
    context.symbol = symbol;
    context.timeframe = QStringLiteral("15m");
    context.windowHours = windowHours;
    context.timezone = QStringLiteral("Asia/Kuala_Lumpur");
    context.exportedAt = kExportedAt;
    return context;
}

std::vector<json::Object> stampedRows(const QStringList &stamps)
{
    std::vector<json::Object> rows;
    for (const QString &stamp : stamps) {
        json::Object row;
        // A null string leaves the member out, while an empty one is stored as an empty timestamp;
        // the "unreadable" row of coverage_data() uses both.
        if (!stamp.isNull())
            row["timestamp"] = json::str(stamp);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Owns one rig per test row. The page and the messenger are children of the rig's window and are
// deleted with it, so their raw pointers must not be used after cleanup().
class ScannerExportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;
    // Renewed by init() and valid until cleanup() drops the window that owns it.
    ui::Messenger *messenger = nullptr;
    // Every message shown since init(), in order. Clearing the messenger does not shorten this
    // list.
    QStringList snacks;

    // The page, with its first load answered by the reply of each section.
    sig::ScannerIntelligencePage *showPage(IntelligenceView view, int windowHours = 24)
    {
        // The reply is chosen by the view in the request, so a later selectView() in a test is
        // answered too. The handler captures nothing and can be called after showPage() has
        // returned.
        rig->backend.onHandler("GET", kPath, [](const RecordedRequest &r) {
            const QString view = r.query.queryItemValue(QStringLiteral("view"));
            if (view == QLatin1String("replay"))
                return FakeResponse::json(200, kReplayReply);
            if (view == QLatin1String("funnel"))
                return FakeResponse::json(200, kFunnelReply);
            return FakeResponse::json(200, fixture(view));
        });
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        widget_kit::HostedWidgetParams params;
        params.sharedSymbol = &rig->shared;
        auto *page = new sig::ScannerIntelligencePage(services, params, rig->window.get());
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = view;
        prefs.windowHours = windowHours;
        prefs.symbol = QStringLiteral("BTCUSDT");
        prefs.timeframe = QStringLiteral("15m");
        // The page restores its stored choices when it is shown.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          sig::writeScannerIntelligencePreferences(prefs));
        // The state gets the same choices directly, so the stored copy restored on showing and the
        // live state agree.
        page->state().applyPreferences(prefs);
        rig->window->layout()->addWidget(page);
        // Waits until a reply is in and no load is running, for 10 s at most. A timeout is not
        // reported here; csvFromMenu() and imageWithCaption() check data() themselves.
        QTest::qWaitFor([page] { return page->state().data() && !page->state().loading(); }, 10000);
        return page;
    }

    // Only builds a path in the rig's folder and creates nothing, so a name with missing folders
    // serves to make a write fail.
    QString written(const QString &name) const { return rig->dir.filePath(name); }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
        messenger = new ui::Messenger(rig->window.get());
        snacks.clear();
        // With the messenger as context object the connection ends when the window deletes it.
        QObject::connect(messenger, &ui::Messenger::snackBarShown, messenger, [this](const QString &t) { snacks << t; });
    }
    // Theme mode and locale are global and outlive the rig. They are put back here because a
    // failed QCOMPARE leaves a test early, for instance while captionTexts() has Malay set.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("coin");  // null: none
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::newRow("leaders, all coins") << "csv" << QString() << "leaders" << "scanner-leaders-all-1765000000123.csv";
        QTest::newRow("replay coin") << "csv" << "BTCUSDT" << "replay" << "scanner-replay-BTCUSDT-1765000000123.csv";
        // The ends are trimmed and each run of blanks and slashes becomes one hyphen: " BTC / USDT
        // x" gives BTC-USDT-x.
        QTest::newRow("slash and blanks") << "png" << " BTC / USDT  x" << "replay" << "scanner-replay-BTC-USDT-x-1765000000123.png";
        // Dots are kept and slashes become hyphens, so the path turns into one plain name,
        // "..-..-etc-passwd".
        QTest::newRow("a path") << "csv" << "../../etc/passwd" << "rotation" << "scanner-rotation-..-..-etc-passwd-1765000000123.csv";
        // With nothing usable left, coin and section both fall back to "all". The extension " ."
        // loses its blank and keeps its dot, which gives the two dots at the end.
        QTest::newRow("only other characters") << " ." << "///" << "  " << "scanner-all-all-1765000000123..";
        // An empty extension becomes dat, and an empty coin counts as no coin.
        QTest::newRow("empty extension") << "" << "" << "funnel" << "scanner-funnel-all-1765000000123.dat";
        // Characters outside the kept set act as separators, and the hyphen they would leave in
        // front is trimmed.
        QTest::newRow("unicode") << "csv" << "币安/USDT" << "leaders" << "scanner-leaders-USDT-1765000000123.csv";
    }
    void fileNames()
    {
        QFETCH(QString, extension);
        QFETCH(QString, coin);
        QFETCH(QString, section);
        QFETCH(QString, name);
        // A null string in the table stands for no coin; an empty string is passed on as a value,
        // so both ways to "all" are covered.
        const std::optional<QString> c = coin.isNull() ? std::nullopt : std::optional<QString>(coin);
        const QString made = sig::scannerExportFileName(extension, c, 1765000000123, section);
        QCOMPARE(made, name);
        // Holds for every row: the suggestion is a single name without a folder part.
        QVERIFY(!made.contains(QLatin1Char('/')) && !made.contains(QLatin1Char('\\')));
    }

    void coverage_data()
    {
        QTest::addColumn<QStringList>("stamps");
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("start");
        // The rows fit a limit of 95 % of the window: 23 / 24 is 0.958 and complete, 22 / 24 is
        // 0.917 and partial.
        QTest::newRow("23 h of 24") << QStringList{"2026-12-16T10:00:00Z", "2026-12-17T09:00:00Z"} << 24 << "COMPLETE" << "23.00"
                                    << "2026-12-16T10:00:00Z";
        // The stamps stand newest first here; the start is still the earliest one.
        QTest::newRow("22 h of 24") << QStringList{"2026-12-17T08:00:00Z", "2026-12-16T10:00:00Z"} << 24 << "PARTIAL" << "22.00"
                                    << "2026-12-16T10:00:00Z";
        // 5 h 42 min is 20,520 s, exactly 95 % of 21,600 s, so the limit itself counts as
        // complete.
        QTest::newRow("exactly 20,520 s of 6 h") << QStringList{"2026-12-17T00:00:00Z", "2026-12-17T05:42:00Z"} << 6 << "COMPLETE"
                                                 << "5.70" << "2026-12-17T00:00:00Z";
        // 20,519 s also prints as 5.70 h but is partial: the status is judged on the seconds, not
        // on the rounded hours.
        QTest::newRow("one second less") << QStringList{"2026-12-17T00:00:01Z", "2026-12-17T05:42:00Z"} << 6 << "PARTIAL"
                                         << "5.70" << "2026-12-17T00:00:01Z";
        // Empty and unreadable stamps are skipped. One usable stamp gives a span of zero and
        // PARTIAL, not UNKNOWN.
        QTest::newRow("one usable row") << QStringList{"2026-12-17T00:00:00Z", "", "soon"} << 24 << "PARTIAL" << "0.00"
                                        << "2026-12-17T00:00:00Z";
        // 10:00 at +08:00 is 02:00 UTC, and the form without an offset is read as 08:00 UTC, so
        // the span is 6 h. The start is the earlier instant, reported in the text it came in,
        // although that text would sort last.
        QTest::newRow("blank form and offset, by time") << QStringList{" 2026-12-17 08:00 ", "2026-12-17T10:00:00+08:00"} << 6
                                                        << "COMPLETE" << "6.00" << "2026-12-17T10:00:00+08:00";
        // An empty stamp, a word, a missing member and an impossible date leave nothing to
        // measure, so hours and start are empty as well.
        QTest::newRow("unreadable") << QStringList{"", "yesterday", QString(), "2026-13-40T00:00:00Z"} << 24 << "UNKNOWN" << ""
                                    << "";
    }
    void coverage()
    {
        QFETCH(QStringList, stamps);
        QFETCH(int, window);
        QFETCH(QString, status);
        QFETCH(QString, hours);
        QFETCH(QString, start);
        const std::vector<json::Object> rows = stampedRows(stamps);
        const json::Object meta = sig::scannerExportMetadata(contextFor(IntelligenceView::replay, std::nullopt, window), rows);
        QCOMPARE(json::compactText(meta.if_contains("coverage_status")), status);
        QCOMPARE(json::compactText(meta.if_contains("coverage_hours")), hours);
        QCOMPARE(json::compactText(meta.if_contains("coverage_start")), start);
        // A context without a symbol is written as ALL.
        QCOMPARE(json::compactText(meta.if_contains("symbol")), QStringLiteral("ALL"));
        // The caption reads the same span from the replay's records.
        std::vector<sig::ScannerReplayReading> readings;
        for (const json::Object &row : rows)
            readings.push_back(sig::readScannerReplayReading(row));
        const std::optional<sig::ReplayHistoryCoverage> read = sig::replayHistoryCoverage(readings, window);
        // No coverage at all corresponds to UNKNOWN in the CSV; otherwise the partial flag
        // decides. Both ways must agree in every row, or a picture and a CSV of the same history
        // would contradict each other.
        QCOMPARE(read ? (read->partial ? QStringLiteral("PARTIAL") : QStringLiteral("COMPLETE")) : QStringLiteral("UNKNOWN"), status);
        QCOMPARE(read ? sig::coverageHoursText(*read) : QString(), hours);
        QCOMPARE(read ? read->start : QString(), start);
    }

    void cells_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("null") << QByteArray("null") << R"("")";
        QTest::newRow("integer") << QByteArray("12") << R"("12")";
        QTest::newRow("real") << QByteArray("12.5") << R"("12.5")";
        // The decimal of a real is kept, so 12 and 12.0 stay different cells.
        QTest::newRow("whole real") << QByteArray("12.0") << R"("12.0")";
        QTest::newRow("tiny real") << QByteArray("5e-7") << R"("5e-7")";
        // A real number keeps its minus sign bare; the text "-5" further down gets an apostrophe.
        // The JSON type decides, not the look of the value.
        QTest::newRow("negative number") << QByteArray("-5") << R"("-5")";
        QTest::newRow("boolean") << QByteArray("true") << R"("true")";
        // Quotes inside a cell are doubled, as CSV requires.
        QTest::newRow("quotes") << QByteArray(R"("say \u0022hi\u0022")") << R"("say ""hi""")";
        // The apostrophe goes inside the quotes and in front of the value, which makes a
        // spreadsheet take the cell as text.
        QTest::newRow("formula") << QByteArray(R"("=1+2")") << R"("'=1+2")";
        QTest::newRow("plus") << QByteArray(R"("+1")") << R"("'+1")";
        QTest::newRow("minus text") << QByteArray(R"("-5")") << R"("'-5")";
        // The raw string needs its own delimiter because the value contains a closing parenthesis
        // followed by a quote, which would end a plain R"( )" literal.
        QTest::newRow("at") << QByteArray(R"x("@SUM(A1)")x") << R"x("'@SUM(A1)")x";
        // The JSON escape decodes to a real tab, so the expected cell is an ordinary literal. A
        // leading tab gets the apostrophe like the signs do.
        QTest::newRow("tab") << QByteArray(R"("\t=x")") << "\"'\t=x\"";
        QTest::newRow("carriage return") << QByteArray(R"("\r=x")") << "\"'\r=x\"";
        // Only the first character matters; an equals sign further on changes nothing.
        QTest::newRow("formula later") << QByteArray(R"("a=b")") << R"("a=b")";
        // An object is written as compact JSON with its quotes doubled. The cell starts with a
        // brace, so the "=x" inside gets no apostrophe, and 2.0 keeps its decimal.
        QTest::newRow("object") << QByteArray(R"({"a":"=x","b":[1,2.0]})") << R"("{""a"":""=x"",""b"":[1,2.0]}")";
    }
    void cells()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, cell);
        // The cell function takes a pointer, so the decoded value is held in a local for the call.
        const json::Value decoded = json::decode(value);
        QCOMPARE(sig::scannerCsvCell(&decoded), cell);
    }

    // The whole file of a section against its golden copy: BOM, CRLF without a final break, the
    // metadata first (winning over a row's own symbol) and on every line, then the row members in
    // order of first appearance.
    void csvGolden_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("golden");
        QTest::newRow("replay") << int(IntelligenceView::replay) << kReplayReply << "replay";
        QTest::newRow("funnel") << int(IntelligenceView::funnel) << kFunnelReply << "funnel";
    }
    void csvGolden()
    {
        QFETCH(int, view);
        QFETCH(QByteArray, reply);
        QFETCH(QString, golden);
        const auto section = IntelligenceView(view);
        const std::vector<json::Object> rows = sig::scannerExportRows(section, objectOf(reply), sig::ScannerRowFilters{});
        // Replay is exported for its coin, the funnel without one, so the two golden files differ
        // in the symbol of their metadata.
        const std::optional<QString> coin =
            section == IntelligenceView::replay ? std::optional<QString>(QStringLiteral("BTCUSDT")) : std::nullopt;
        // With the 6 h window the replay rows run from 04:00 to 09:30, which is 5.5 h and below
        // the 5.7 h limit.
        const QByteArray bytes =
            sig::scannerCsvBytes(sig::scannerCsvText(rows, sig::scannerExportMetadata(contextFor(section, coin, 6), rows)));
        const QByteArray expected = FakeBackend::fixture(QStringLiteral("signals/scanner_export_") + golden + QStringLiteral(".csv"));
        QCOMPARE(bytes, expected);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.endsWith('\n'));
        // One header and n rows joined without a final break give n breaks: three replay rows,
        // three breaks. This works because no test value holds a line break.
        QCOMPARE(bytes.count("\r\n"), qsizetype(rows.size()));
    }

    // The rows of each section follow the device-side filters; the breakout feed exports none.
    void exportRows()
    {
        const json::Object reply = objectOf(fixture(QStringLiteral("leaders")));
        sig::ScannerRowFilters filters;
        filters.leaderLimit = 12;
        // The export is compared with the leaderboard's own row function under the same filters,
        // so a leader limit applies to both alike.
        QCOMPARE(sig::scannerExportRows(IntelligenceView::leaders, reply, filters).size(),
                 sig::leaderboardRows(reply, filters, true).size());
        filters.rotationSymbolFilter = QStringLiteral("NOPEUSDT");
        QVERIFY(sig::scannerExportRows(IntelligenceView::leaders, reply, filters).empty());
        // The symbol filter that has just emptied the leaders does not touch the funnel, which
        // stays one row.
        QCOMPARE(sig::scannerExportRows(IntelligenceView::funnel, reply, filters).size(), size_t(1));
        // Default filters are used here so that the empty result comes from the section and not
        // from the symbol filter above.
        QVERIFY(sig::scannerExportRows(IntelligenceView::recentBreakouts, reply, sig::ScannerRowFilters{}).empty());
        // "ALL" means no symbol, and the coin given last is not used for this section.
        QCOMPARE(sig::scannerExportSymbol(IntelligenceView::leaders, QStringLiteral("ALL"), QStringLiteral("BTCUSDT")),
                 std::optional<QString>());
        QCOMPARE(sig::scannerExportSymbol(IntelligenceView::confluence, QStringLiteral("ETHUSDT"), QStringLiteral("BTCUSDT")),
                 std::optional<QString>(QStringLiteral("ETHUSDT")));
        // Replay is the opposite case: it takes the coin given last and ignores the ETHUSDT that
        // confluence would export.
        QCOMPARE(sig::scannerExportSymbol(IntelligenceView::replay, QStringLiteral("ETHUSDT"), QStringLiteral("BTCUSDT")),
                 std::optional<QString>(QStringLiteral("BTCUSDT")));
    }

    void captionTexts()
    {
        // 168 h is 7 × 24 and is written in days; 6 h, like the 24 h below, stays in hours.
        QCOMPARE(sig::scannerCaptionWindowLabel(168), QStringLiteral("7d"));
        QCOMPARE(sig::scannerCaptionWindowLabel(6), QStringLiteral("6h"));
        QCOMPARE(sig::scannerCaptionContext(QStringLiteral("BTCUSDT"), QStringLiteral("All"), QStringLiteral("15m"), 24,
                                            QStringLiteral("Asia/Kuala_Lumpur")),
                 QStringLiteral("BTCUSDT · 15m · 24h · Asia/Kuala_Lumpur"));
        // Without a coin the "All" label takes its place; the missing timeframe and the empty zone
        // are left out together with their separators.
        QCOMPARE(sig::scannerCaptionContext(std::nullopt, QStringLiteral("All"), std::nullopt, 168, QString()),
                 QStringLiteral("All · 7d"));
        sig::ReplayHistoryCoverage coverage;
        // 19,800 / 3600 gives the 5.50 in the texts below. The partial flag is set by hand, since
        // no rows are read here.
        coverage.spanSeconds = 19800;
        coverage.partial = true;
        auto &catalogue = l10n::CurrentCatalogue::instance();
        QCOMPARE(sig::scannerCoverageText(catalogue.catalogue(), coverage, 6), QStringLiteral("History coverage: 5.50h of 6h · Partial"));
        catalogue.setLocale(u"ms");
        QVERIFY(sig::scannerCoverageText(catalogue.catalogue(), coverage, 6).startsWith(QStringLiteral("Liputan sejarah: 5.50j daripada 6j")));
        catalogue.setLocale(u"en");
    }

    // CSV from the menu: the rows of the section saved under the suggested name; cancelling
    // writes nothing and shows nothing.
    void csvFromMenu()
    {
        sig::ScannerIntelligencePage *page = showPage(IntelligenceView::leaders);
        QVERIFY(page->state().data());
        // An empty answer makes the dialog double act as cancelled.
        rig->doubles.fileDialogs->answers.push_back(std::nullopt);
        page->onActionsMenu(QStringLiteral("csv"));
        QTRY_COMPARE(rig->doubles.fileDialogs->suggestedNames.size(), 1);
        // Lets the event loop run on after the dialog, so that a wrongly written file or message
        // would have appeared before its absence is checked.
        pump(50);
        QVERIFY(snacks.isEmpty());
        QVERIFY(QDir(rig->dir.path()).entryList({QStringLiteral("*.csv")}).isEmpty());

        rig->doubles.fileDialogs->answers.push_back(written(QStringLiteral("leaders.csv")));
        page->onActionsMenu(QStringLiteral("csv"));
        QTRY_VERIFY(QFile::exists(written(QStringLiteral("leaders.csv"))));
        // The name carries the running clock in milliseconds, so only its 13 digits are matched.
        // It says "all" although showPage() sets BTCUSDT, because the leaders are exported without
        // a coin.
        QVERIFY(QRegularExpression(QStringLiteral("^scanner-leaders-all-\\d{13}\\.csv$"))
                    .match(rig->doubles.fileDialogs->suggestedNames.last())
                    .hasMatch());
        QFile file(written(QStringLiteral("leaders.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The BOM stands directly before the first header cell, and the metadata columns come
        // first.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"export_view\",\"symbol\",\"timeframe\",\"requested_window_hours\",\"timezone\","));
        QVERIFY(bytes.contains("\"leaders\",\"ALL\",\"15m\",\"24\",\"Asia/Kuala_Lumpur\""));
        QVERIFY(snacks.isEmpty());
    }

    // The header's menu offers the three actions in order; choosing one runs it.
    void actionsMenu()
    {
        sig::ScannerIntelligencePage *page = showPage(IntelligenceView::leaders);
        auto *actions = require<QToolButton>(page, QString::fromLatin1(sig::ScannerIntelligencePage::kActions));
        QCOMPARE(actions->toolTip(), QStringLiteral("Export and alert controls"));
        click(actions);
        QMenu *menu = nullptr;
        // The popup opens some time after the click, so the lookup is repeated. The assignment
        // inside the condition leaves the menu that was found for the lines below.
        QTRY_VERIFY((menu = actions->findChild<QMenu *>(QStringLiteral("popup-menu"))) && menu->isVisible());
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Export CSV"), QStringLiteral("Save chart image"),
                                     QStringLiteral("Scanner Intelligence alert rules")}));
        saveScreenshot(menu, QStringLiteral("scanner_actions_menu"));
        rig->doubles.fileDialogs->answers.push_back(std::nullopt);
        menu->actions().first()->trigger();
        // trigger() runs the action without a click, so the menu does not close by itself.
        menu->close();
        QTRY_COMPARE(rig->doubles.fileDialogs->suggestedNames.size(), 1);
        QVERIFY(rig->doubles.fileDialogs->suggestedNames.first().endsWith(QStringLiteral(".csv")));
    }

    // An empty section asks for no file; a write that fails shows the failure for 4 s; the menu
    // is not offered on the breakout feed.
    void exportFailures()
    {
        sig::ScannerIntelligencePage *page = showPage(IntelligenceView::leaders);
        sig::ScannerLeaderboardSettings narrow;
        // Set so high that no leaderboard row passes, while the state still holds its reply; the
        // section is empty by filter, not for lack of data.
        narrow.minimumConfidence = 101;
        page->state().applyLeaderboardSettings(narrow);
        page->onActionsMenu(QStringLiteral("csv"));
        pump(50);
        QVERIFY(rig->doubles.fileDialogs->suggestedNames.isEmpty());
        // The rows have to be back before the write failures, or the next export would end before
        // its dialog as well.
        page->state().applyLeaderboardSettings(sig::ScannerLeaderboardSettings{});

        // The folder does not exist, so the failure comes at the write, after the dialog has given
        // its path.
        rig->doubles.fileDialogs->answers.push_back(written(QStringLiteral("missing/folder/out.csv")));
        page->onActionsMenu(QStringLiteral("csv"));
        QTRY_COMPARE(snacks, QStringList{QStringLiteral("Could not export the file. Please try again.")});
        messenger->clearSnackBars();

        rig->doubles.fileDialogs->answers.push_back(written(QStringLiteral("missing/folder/out.png")));
        page->onActionsMenu(QStringLiteral("image"));
        // The second entry in snacks is the image failure; clearing the messenger left the first
        // one in the list.
        QTRY_COMPARE(snacks.size(), 2);
        // A failed write must end the capture mode too, or the page would stay with the caption in
        // place of its filter bar.
        QVERIFY(!page->state().capturingImage());
        // An unknown action does nothing: the count stays at the two dialogs of the failed CSV and
        // image, as the empty section asked for none.
        page->onActionsMenu(QStringLiteral("print"));
        pump(50);
        QCOMPARE(rig->doubles.fileDialogs->suggestedNames.size(), 2);

        QVERIFY(isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kActions)));
        page->state().selectView(IntelligenceView::recentBreakouts);
        QTRY_VERIFY(!isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kActions)));
    }

    // A boundary that is not laid out gives no picture: the failure is shown and nothing saved.
    void captureOfHiddenPage()
    {
        sig::ScannerIntelligencePage *page = showPage(IntelligenceView::leaders);
        QWidget hidden;
        // Called directly rather than from the menu, because only so can another boundary than the
        // page's own be passed. run() has finished the export, so the checks below need no retry.
        testsupport::run(sig::exportScannerImage(page, &hidden, page->state()));
        QCOMPARE(snacks, QStringList{QStringLiteral("Could not export the file. Please try again.")});
        // The capture fails before the dialog, so the user is not asked for a name for nothing.
        QCOMPARE(rig->doubles.fileDialogs->titles.size(), 0);
    }

    // The picture of Signal Replay: the caption in place of the tabs and filter bar while it is
    // taken (coverage partial: 5.50 h of a 6 h window), the page as it was afterwards. Cancel first.
    void imageWithCaption_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void imageWithCaption()
    {
        QFETCH(QString, theme);
        // Set before the page is built; init() has left the light mode on.
        ui::theme().setMode(theme == QLatin1String("dark") ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The replay reply spans 5.5 h, so a 6 h window gives the partial coverage expected below.
        sig::ScannerIntelligencePage *page = showPage(IntelligenceView::replay, 6);
        QVERIFY(page->state().data());
        QTRY_VERIFY(page->replayView());
        rig->doubles.fileDialogs->answers.push_back(std::nullopt);
        page->onActionsMenu(QStringLiteral("image"));
        QTRY_COMPARE(rig->doubles.fileDialogs->titles.size(), 1);
        // Cancelling must also end the capture mode, otherwise the caption would remain on the
        // page.
        QTRY_VERIFY(!page->state().capturingImage());
        QVERIFY(!page->imageCaption()->isVisible());
        // The folder must exist before the export, as its path is the dialog's answer below.
        QVERIFY(QDir(QStringLiteral(QV_SCREENSHOT_DIR)).exists() || QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));

        const QString shot = QStringLiteral(QV_SCREENSHOT_DIR "/scanner_export_caption") +
                             (theme == QLatin1String("dark") ? QStringLiteral("_dark") : QString()) + QStringLiteral(".png");
        // A picture left from an earlier run would satisfy the wait for the file at once.
        QFile::remove(shot);
        bool captionShown = false;
        // The capture mode lasts only for a moment and may be over when the file appears, so it is
        // recorded from the state's change signal.
        QObject::connect(&page->state(), &ui::Notifier::changed, page, [&] {
            if (page->state().capturingImage())
                captionShown = true;
        });
        rig->doubles.fileDialogs->answers.push_back(shot);
        page->onActionsMenu(QStringLiteral("image"));
        QTRY_VERIFY(QFile::exists(shot));
        QVERIFY(captionShown);
        QTRY_VERIFY(!page->state().capturingImage());
        QVERIFY(page->filterBar()->isVisible());
        QVERIFY(QRegularExpression(QStringLiteral("^scanner-replay-BTCUSDT-\\d{13}\\.png$"))
                    .match(rig->doubles.fileDialogs->suggestedNames.last())
                    .hasMatch());
        const QImage image(shot);
        QVERIFY(!image.isNull());
        // The picture is rendered at twice the page's logical width.
        QCOMPARE(image.width(), page->width() * 2);
        QVERIFY(snacks.isEmpty());

        // What the caption said while it was shown.
        page->state().setCapturingImage(true);
        // The capture mode is switched on by hand, which holds the caption in place long enough to
        // read its labels.
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(sig::ScannerImageCaption::kHeading))->text(),
                 QStringLiteral("Scanner Intelligence · Signal Replay"));
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(sig::ScannerImageCaption::kContext))->text(),
                 QStringLiteral("BTCUSDT · 15m · 6h · Asia/Kuala_Lumpur"));
        QCOMPARE(require<QLabel>(page, QString::fromLatin1(sig::ScannerImageCaption::kCoverage))->text(),
                 QStringLiteral("History coverage: 5.50h of 6h · Partial"));
        QVERIFY(page->imageCaption()->coveragePartial());
        QVERIFY(!page->filterBar()->isVisible());
        // The exported picture is the page column as it is now: checked as every picture is.
        QWidget *captured = require(page, QString::fromLatin1(sig::ScannerIntelligencePage::kCapture));
        // The file name without folder and extension is the name under which the picture is
        // checked, with _dark for the dark theme.
        const QString shotName = QFileInfo(shot).completeBaseName();
        testsupport::settleForScreenshot(captured, shotName);
        testsupport::checkScreenshot(captured, shotName);
        // Changes the section while the capture mode is still on: the caption stays, but its
        // coverage line belongs to the replay history and must go.
        page->state().selectView(IntelligenceView::leaders);
        QTRY_VERIFY(!page->state().loading());
        QVERIFY(!isShown(page, QString::fromLatin1(sig::ScannerImageCaption::kCoverage)));
        page->state().setCapturingImage(false);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QV_TEST_CLASS(ScannerExportTest)
#include "scanner_export_test.moc"
