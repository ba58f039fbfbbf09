/*
 * Checks the path of a trade edit from the typed fields to the PUT request, first through the
 * plain functions and then through the sheet on screen. A trade is read from JSON, turned into
 * text values, checked against its entry price, and encoded into a body whose keys and order are
 * compared exactly. The sheet tests open the editor as a detached task and read an optional
 * result: empty while the sheet is open, true after a close that succeeded, false when it is
 * dismissed.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_error.h"
#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/book/trade_editor_dialog.h"
#include "trades/book/trade_update.h"
#include "trades/book/trades_api.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/form_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QTest>

using namespace testsupport;

// QTest keeps column values by their metatype, so the optional type has to be declared as one, at
// global scope and before the test data uses it.
Q_DECLARE_METATYPE(std::optional<trades::TargetProblem>)

namespace {

trades::StrategyTrade editorTrade(const QByteArray &text) { return trades::readStrategyTrade(json::decode(text).as_object()); }

} // namespace

class TradeEditorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    QWidget *window() { return f->window.get(); }
    // The error line of the editor's field keyed `key`.
    QString editorFieldError(const QString &key)
    {
        // The error text belongs to the form field that is the line edit's direct parent. The
        // fallback string matches no expected text, the empty one included, so a changed widget
        // tree fails the comparison instead of passing as "no error".
        auto *field = qobject_cast<ui::FormField *>(require<QLineEdit>(window(), key)->parentWidget());
        return field ? field->error() : QStringLiteral("<no field>");
    }

    // Opens the editor over the window; the result lands in `result` when the sheet closes.
    void openEditor(const QByteArray &trade, bool closeFirst, std::optional<bool> *result)
    {
        // The callback writes through the raw pointer when the sheet ends, so result must live
        // until then. The function returns once the editor is visible, while the task is still
        // running.
        ui::startDetached(window(), trades::openTradeEditor(window(), f->context->session, f->context->backend,
                                                            editorTrade(trade), closeFirst),
                          "editor: ", [result](bool r) { *result = r; });
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(trades::TradeEditorDialog::kEditor)));
    }

private Q_SLOTS:
    void init()
    {
        // The root is shown before the session is set up, and the wait for the home route lets the
        // sign-in finish. Requests sent up to that point are cleared so that counts in the tests
        // start from 0.
        f = std::make_unique<ScreenFixture>();
        shell::AppRoot *root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        f->backend.clearRequests();
    }
    void cleanup() { f.reset(); }

    void sideChecks_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("sl");
        QTest::addColumn<QString>("tp");
        QTest::addColumn<std::optional<trades::TargetProblem>>("problem");
        using P = trades::TargetProblem;
        const std::optional<P> none;
        // The entry price is 100 in all rows. A target equal to it is already a problem: a LONG
        // needs its stop loss below and its take profit above, and a SHORT the reverse.
        QTest::newRow("long sl at entry") << "LONG" << "100" << "110" << std::optional<P>(P::LongStopLossNotBelow);
        QTest::newRow("long passes") << "LONG" << "99.5" << "110" << none;
        QTest::newRow("long tp at entry") << "LONG" << "99.5" << "100" << std::optional<P>(P::LongTakeProfitNotAbove);
        QTest::newRow("short sl at entry") << "SHORT" << "100" << "90" << std::optional<P>(P::ShortStopLossNotAbove);
        QTest::newRow("short tp at entry") << "SHORT" << "101" << "100" << std::optional<P>(P::ShortTakeProfitNotBelow);
        QTest::newRow("short passes") << "SHORT" << "101" << "99" << none;
        // With an empty stop loss no problem is reported, even though the take profit of 100 sits
        // at the entry, a value refused above when a stop loss was given.
        QTest::newRow("empty sl passes") << "LONG" << "" << "100" << none;
        // The comma is dropped, giving 1234.5, which is above 100 and refused. Reading up to the
        // comma would give 1 and pass.
        QTest::newRow("separators read") << "LONG" << "1,234.5" << "2000" << std::optional<P>(P::LongStopLossNotBelow);
        QTest::newRow("other direction") << "FLAT" << "100" << "100" << none;
    }
    void sideChecks()
    {
        QFETCH(QString, direction);
        QFETCH(QString, sl);
        QFETCH(QString, tp);
        QFETCH(std::optional<trades::TargetProblem>, problem);
        json::Object reply = json::decode(R"({"id":3,"entry_price":"100","status":"open"})").as_object();
        reply["direction"] = json::str(direction);
        const trades::StrategyTrade trade = trades::readStrategyTrade(reply);
        trades::TradeEditorValues values = trades::editorValuesOf(trade);
        values.stopLoss = sl;
        values.takeProfit = tp;
        QCOMPARE(trades::validateTradeTargets(trade, values), problem);
    }

    void confidenceStart_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<int>("score");
        // 80 is the starting score when the trade has none that reads as a number. Otherwise the
        // score is rounded half up, from a number or a text: 72.5 gives 73 and "72.4" gives 72.
        QTest::newRow("absent") << QByteArray("{}") << 80;
        QTest::newRow("not a number") << QByteArray("{\"confidence_score\":\"high\"}") << 80;
        QTest::newRow("half up") << QByteArray("{\"confidence_score\":72.5}") << 73;
        QTest::newRow("down") << QByteArray("{\"confidence_score\":\"72.4\"}") << 72;
    }
    void confidenceStart()
    {
        QFETCH(QByteArray, trade);
        QFETCH(int, score);
        QCOMPARE(trades::initialConfidenceScore(editorTrade(trade)), score);
    }

    // The PUT body, byte for byte, for a save and for a close.
    void updateBodies_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // tp2 is null in the trade and has no key in the body, while tp3 goes out as text although
        // it came as a number. The exit fields are filled in for both rows, but a plain save
        // leaves them out.
        QTest::newRow("save") << false << false << "/trading/strategy-trades/41"
                              << QByteArray(R"({"sl":"1234.5","tp":"70000","tp3":"72000","description":"Trail it","confidence_score":73})");
        QTest::newRow("close in company scope")
            << true << true << "/company/trading/strategy-trades/41"
            << QByteArray(R"({"sl":"1234.5","tp":"70000","tp3":"72000","description":"Trail it","confidence_score":73,)"
                          R"("status":"closed","exit_price":"68000.5","timezone":"Asia/Kuala_Lumpur","exit_reason":"manual"})");
    }
    void updateBodies()
    {
        QFETCH(bool, closing);
        QFETCH(bool, company);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        f->backend.onJson("PUT", path, 200, "{\"ok\":true}");
        const trades::StrategyTrade trade = editorTrade(R"({"id":41,"sl":65000,"tp":"70000.00","tp2":null,"tp3":72000,
            "description":"old","confidence_score":72.5,"status":"open"})");
        trades::TradeEditorValues values = trades::editorValuesOf(trade);
        QCOMPARE(values.takeProfit, QStringLiteral("70000"));
        QVERIFY(values.takeProfit2.isEmpty());
        // The typed values carry outer spaces and separators: " 1,234.5 " has to leave as
        // "1234.5", and the description and exit reason lose their outer spaces.
        values.stopLoss = QStringLiteral(" 1,234.5 ");
        values.description = QStringLiteral("  Trail it ");
        values.exitPrice = QStringLiteral("68,000.5");
        values.exitReason = QStringLiteral(" manual ");
        trades::TradesApi api(f->context->backend);
        run(api.updateStrategyTrade(trade.id, company,
                                    trades::TradeUpdateDraft{values, closing, QStringLiteral("Asia/Kuala_Lumpur")}));
        const QList<RecordedRequest> sent = f->backend.requestsTo(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, body);
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tk"));
    }

    void nonIntegerIdSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("trade");
        // The id becomes the last part of the request path, so a value that is not a whole number
        // must stop the call before anything is sent.
        QTest::newRow("absent") << QByteArray("{}");
        QTest::newRow("fraction") << QByteArray("{\"id\":4.5}");
        QTest::newRow("text") << QByteArray("{\"id\":\"4/../5\"}");
        QTest::newRow("null") << QByteArray("{\"id\":null}");
    }
    void nonIntegerIdSendsNothing()
    {
        QFETCH(QByteArray, trade);
        f->backend.onJson("PUT", QStringLiteral("/trading/strategy-trades/*"), 200, "{}");
        trades::TradesApi api(f->context->backend);
        bool failed = false;
        try {
            run(api.updateStrategyTrade(editorTrade(trade).id, false, trades::TradeUpdateDraft{}));
        } catch (const api::FormatError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(f->backend.countOf(QStringLiteral("/trading/strategy-trades/*")), 0);
        // The count above covers one route; this loop also rules out a PUT to another path.
        for (const RecordedRequest &r : f->backend.requests())
            QVERIFY(r.method != "PUT");
    }

    void editorSheet()
    {
        const QByteArray open = R"({"id":41,"symbol":"BTC/USDT","direction":"LONG","entry_price":"67000","sl":65000,
            "tp":70000,"confidence_score":72.5,"status":"open"})";
        std::optional<bool> result;
        openEditor(open, true, &result);
        // Close first: the exit price shows at once.
        QVERIFY(isShown(window(), QString::fromLatin1(trades::TradeEditorDialog::kExitPrice)));
        QCOMPARE(require<QLabel>(window(), trades::TradeEditorDialog::kConfidenceLabel)->text(),
                 QStringLiteral("Confidence Score: 73"));
        saveScreenshotAndMalay(window(), QStringLiteral("trade_editor_close_first"));
        // Closing without an exit price sends nothing; the field says why.
        ui::messengerOf(window())->clearSnackBars();
        // click() runs the handler at once, and the check for a missing exit price comes before
        // the request, so the error can be read without waiting.
        require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->click();
        QCOMPARE(editorFieldError(trades::TradeEditorDialog::kExitPrice), QStringLiteral("This field is required"));
        QCOMPARE(f->backend.countOf(QStringLiteral("/trading/strategy-trades/41")), 0);
        // A refused close keeps the input and enables the buttons again; the reason shows in the sheet.
        f->backend.onJson("PUT", QStringLiteral("/trading/strategy-trades/41"), 500, R"({"detail":"boom"})");
        require<QLineEdit>(window(), trades::TradeEditorDialog::kExitPrice)->setText(QStringLiteral("68,000"));
        require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->click();
        // The old field error is cleared as soon as the next attempt starts, before the reply is
        // in.
        QCOMPARE(editorFieldError(trades::TradeEditorDialog::kExitPrice), QString());
        QTRY_COMPARE(require<QLabel>(window(), trades::TradeEditorDialog::kMessage)->text(),
                     QStringLiteral("Error updating trade: boom"));
        QTRY_VERIFY(require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->isEnabled());
        QCOMPARE(require<QLineEdit>(window(), trades::TradeEditorDialog::kExitPrice)->text(), QStringLiteral("68,000"));
        QVERIFY(!result);
        // A refusal that names a field shows under it.
        f->backend.onJson("PUT", QStringLiteral("/trading/strategy-trades/41"), 400,
                          R"({"error":{"code":"trade_stop_loss_beyond_liquidation","params":{"field":"sl","leverage":10,"liquidation_price":"60300"}}})");
        // The reply's field "sl" leads to the stop loss field, and leverage 10 fills in the "At
        // 10x" text. The message left by the earlier 500 is cleared, so one reason shows at a
        // time.
        require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->click();
        QTRY_VERIFY(editorFieldError(trades::TradeEditorDialog::kStopLoss).startsWith(QStringLiteral("At 10x the position would be liquidated")));
        QCOMPARE(require<QLabel>(window(), trades::TradeEditorDialog::kMessage)->text(), QString());
        QTRY_VERIFY(require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->isEnabled());
        pump(20);
        saveScreenshot(window(), QStringLiteral("trade_editor_refused"));
        QCOMPARE(ui::messengerOf(window())->currentText(), QString());
        // A successful close ends the sheet with true; its message stays.
        f->backend.onJson("PUT", QStringLiteral("/trading/strategy-trades/41"), 200, "{}");
        ui::messengerOf(window())->clearSnackBars();
        require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->click();
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        // The message belongs to the window's messenger and not to the sheet, so it can still be
        // read after the sheet has closed.
        QTRY_COMPARE(ui::messengerOf(window())->currentText(), QStringLiteral("Trade closed successfully"));
        // The two refused attempts were recorded under the same path, so the last request is the
        // one that succeeded. Its exit price has lost the separator: "68,000" was sent as "68000".
        const RecordedRequest put = f->backend.requestsTo(QStringLiteral("/trading/strategy-trades/41")).last();
        QVERIFY(put.body.contains(R"("status":"closed","exit_price":"68000")"));

        // Edit first: the close fields appear with the switch.
        result.reset();
        openEditor(open, false, &result);
        QVERIFY(!isShown(window(), QString::fromLatin1(trades::TradeEditorDialog::kExitPrice)));
        require<QCheckBox>(window(), trades::TradeEditorDialog::kCloseSwitch)->setChecked(true);
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(trades::TradeEditorDialog::kExitPrice)));
        // A stop loss above a LONG entry is refused before sending, under the stop loss.
        f->backend.clearRequests();
        // 67000 equals the entry price, and equality is enough to be refused.
        require<QLineEdit>(window(), trades::TradeEditorDialog::kStopLoss)->setText(QStringLiteral("67000"));
        require<QPushButton>(window(), trades::TradeEditorDialog::kSave)->click();
        QCOMPARE(editorFieldError(trades::TradeEditorDialog::kStopLoss),
                 QStringLiteral("Stop loss must be below the entry price for a LONG trade"));
        QCOMPARE(f->backend.countOf(QStringLiteral("/trading/strategy-trades/41")), 0);
        ui::popDialog(require(window(), QString::fromLatin1(trades::TradeEditorDialog::kEditor)));
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
    }

    // The price fields take digits and one decimal point ("," separators dropped); anything else
    // is named under its field before a request is sent.
    void priceFieldsTakePlainDecimals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("Enter a valid amount");
        // Each of the five price fields gets one input that is not a plain decimal: a sign, an
        // exponent or a word. The last two rows are accepted, since separators are dropped and an
        // optional target may be blank.
        QTest::newRow("negative stop loss") << QString::fromLatin1(trades::TradeEditorDialog::kStopLoss) << "-5" << invalid;
        QTest::newRow("signed take profit") << QString::fromLatin1(trades::TradeEditorDialog::kTakeProfit) << "+70000" << invalid;
        QTest::newRow("exponent take profit 2") << QString::fromLatin1(trades::TradeEditorDialog::kTakeProfit2) << "1e5" << invalid;
        QTest::newRow("words take profit 3") << QString::fromLatin1(trades::TradeEditorDialog::kTakeProfit3) << "lots" << invalid;
        QTest::newRow("exponent exit price") << QString::fromLatin1(trades::TradeEditorDialog::kExitPrice) << "6.8e4" << invalid;
        QTest::newRow("separators read") << QString::fromLatin1(trades::TradeEditorDialog::kTakeProfit2) << "71,000.5" << QString();
        QTest::newRow("blank take profit 3") << QString::fromLatin1(trades::TradeEditorDialog::kTakeProfit3) << "  " << QString();
    }
    void priceFieldsTakePlainDecimals()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, error);
        const QByteArray open = R"({"id":41,"symbol":"BTC/USDT","direction":"LONG","entry_price":"67000","sl":65000,
            "tp":70000,"status":"open"})";
        f->backend.onJson("PUT", QStringLiteral("/trading/strategy-trades/41"), 200, "{}");
        std::optional<bool> result;
        openEditor(open, true, &result);
        // A valid exit price goes in first, since closing needs one; then the row's text is set,
        // so it is the one input that can be refused.
        require<QLineEdit>(window(), QStringLiteral("trade-editor-exit-price"))->setText(QStringLiteral("68000"));
        require<QLineEdit>(window(), key)->setText(text);
        require<QPushButton>(window(), trades::TradeEditorDialog::kCloseButton)->click();
        QCOMPARE(editorFieldError(key), error);
        if (error.isEmpty()) {
            QTRY_VERIFY(result.has_value());
            QCOMPARE(f->backend.countOf(QStringLiteral("/trading/strategy-trades/41")), 1);
        } else {
            // Pumping events for a moment gives a wrongly started request time to go out before
            // the count. The sheet is then dismissed and waited for, because the callback writes
            // to the local result.
            pump(20);
            QCOMPARE(f->backend.countOf(QStringLiteral("/trading/strategy-trades/41")), 0);
            ui::popDialog(require(window(), QString::fromLatin1(trades::TradeEditorDialog::kEditor)));
            QTRY_VERIFY(result.has_value());
        }
    }

    void closedTradeShowsOnlyItsState()
    {
        std::optional<bool> result;
        openEditor(R"({"id":42,"symbol":"ETH/USDT","status":"closed"})", false, &result);
        QCOMPARE(require<QLabel>(window(), trades::TradeEditorDialog::kTitle)->text(), QStringLiteral("Edit Trade: ETH/USDT"));
        QCOMPARE(require<QLabel>(window(), trades::TradeEditorDialog::kClosedLabel)->text(), QStringLiteral("Closed"));
        // For a closed trade the field must not exist at all, which is a stronger check than
        // finding it hidden.
        QVERIFY(!findOrNull(window(), QString::fromLatin1(trades::TradeEditorDialog::kStopLoss)));
        saveScreenshotAndMalay(window(), QStringLiteral("trade_editor_closed"));
    }

    void closedBodyDefaultsZone()
    {
        // Empty values show which keys are fixed: sl, tp and the score are written even when
        // nothing was entered, with 80 as the score, while blank tp2, tp3, description and exit
        // reason are left out. An empty zone becomes UTC.
        const json::Object body = trades::tradeUpdateBody({}, true, QString());
        QCOMPARE(json::encode(json::Value(body)),
                 QByteArray(R"({"sl":"","tp":"","confidence_score":80,"status":"closed","exit_price":"","timezone":"UTC"})"));
    }
};

QV_TEST_CLASS(TradeEditorTest)
#include "trade_editor_test.moc"
