/*
 * Tests the simulated trade form, from its plain validation functions up to the whole screen
 * worked by keyboard and mouse. The first groups are data-driven and call the trades:: functions
 * directly. The others call openForm(), which pushes the form onto the navigator of a signed-in
 * app, and then check widgets, recorded requests and the trades passed to the form's callback.
 * Replies come from two fakes: f->backend for coins, last trade and placing, and exchange for the
 * live price. init() scripts default replies, so a test that needs others sets them before the
 * step that asks for them.
 */
#include "support/fake_backend.h"
#include "support/fake_exchange.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "dashboard/my_coins_api.h"
#include "market_data/futures_price_poll.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/book/new_trade_form.h"
#include "trades/book/new_trade_form_page.h"
#include "trades/book/new_trade_target_controls.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/date_time_pickers.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/segmented_choice.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>

using namespace testsupport;

// Lets the optional travel through a QVariant, which addColumn() and QFETCH in fieldChecks() rely
// on. It has to stand at global scope, ahead of its first use.
Q_DECLARE_METATYPE(std::optional<trades::NewTradeProblem>)

namespace {

// One path serves two purposes: GET reads the last trade of a pair for the prefill, POST places a
// new one. Requests to it are therefore told apart by method or by clearing the record first.
const QString kNewTradePath = QStringLiteral("/trading/strategy-trades");
const QString kNewTradeTickerPath = QStringLiteral("/fapi/v2/ticker/price");
// 2025-03-09 07:03:30 in Kuala Lumpur (UTC+8), 2025-03-08 18:03:30 in New York.
const qint64 kFormNowMs = QDateTime(QDate(2025, 3, 8), QTime(23, 3, 30), QTimeZone::utc()).toMSecsSinceEpoch();

QByteArray formTickerBody(const char *price) { return QByteArray("{\"symbol\":\"ETHUSDT\",\"price\":\"") + price + "\"}"; }

} // namespace

class NewTradeFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Stands in for the futures price service only; the app's own backend is the one inside the
    // fixture.
    std::unique_ptr<FakeExchange> exchange;
    // Feeds the timers handed to the form in openForm(). The session's wall clock is separate and
    // reads nowMs.
    ManualClock clock;
    shell::AppRoot *root = nullptr;
    // The session clock reads this through a lambda, so a test moves the session's time by
    // assigning it. The start value has 30 seconds on it, which shows that the form cuts the entry
    // time to the minute: 07:03:30 becomes 07:03:00.
    qint64 nowMs = kFormNowMs;
    // Filled by the callback given to the form, so its size tells how many trades the form has
    // reported as placed.
    QList<trades::StrategyTrade> created;
    QByteArray savedTz;

    QWidget *window() { return f->window.get(); }
    ui::Messenger *messenger() { return ui::messengerOf(window()); }

    // Builds the form on the fixture's session and backend and waits up to 10 s for its screen to
    // show. The form starts loading the coins by itself, so their reply must be scripted before
    // this call; tests then wait for symbolsLoading() to end before they choose a pair.
    trades::SimulatedTradeForm *openForm()
    {
        trades::TradeBookServices services;
        services.session = &f->context->session;
        services.client = &f->context->backend;
        api::ApiClient *client = &f->context->backend;
        // services is moved into the form below, so the lambda keeps a copy of the client pointer
        // instead of referring to the local.
        services.fetchCoins = [client] { return dashboard::fetchUserCoins(*client); };
        services.timers = [this] { return clock.makeTimer(); };
        auto *form = new trades::SimulatedTradeForm(std::move(services),
                                                    [this](const trades::StrategyTrade &placed) { created << placed; });
        root->navigator()->push(form, QStringLiteral("new-trade"));
        QTest::qWaitFor([this] { return isShown(window(), QString::fromLatin1(trades::SimulatedTradeForm::kScreen)); }, 10000);
        return form;
    }
    QLineEdit *input(const char *key) { return require<QLineEdit>(window(), QString::fromLatin1(key)); }
    // The error line of the form field around an input.
    QString errorOf(const char *key)
    {
        // Works only while the FormField is the direct parent of the input. If that changes, the
        // placeholder text makes a comparison with an empty error fail instead of passing
        // unnoticed.
        auto *field = qobject_cast<ui::FormField *>(input(key)->parentWidget());
        return field ? field->error() : QStringLiteral("<no field>");
    }
    void typeInto(const char *key, const QString &text)
    {
        QLineEdit *in = input(key);
        in->setFocus();
        in->selectAll();
        // Clearing with a real key and then typing key by key lets the form see each step in
        // between, as with a user. An empty text just leaves the input cleared.
        QTest::keyClick(in, Qt::Key_Backspace);
        QTest::keyClicks(in, text);
    }
    QComboBox *symbolBox(const QString &symbol)
    {
        // The box's object name ends in the chosen pair, or in "none" before a choice. The caller
        // must pass the present state, so finding the box also confirms it.
        return require<QComboBox>(window(), QString::fromLatin1(trades::SimulatedTradeForm::kSymbolPrefix) + symbol);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The device is in another zone than the session: only the session's zone may show.
        savedTz = qgetenv("TZ");
        // At kFormNowMs New York is still on 8 March while Kuala Lumpur is on the 9th, so a mix-up
        // of the zones would change the date as well as the hour.
        qputenv("TZ", "America/New_York");
    }
    void cleanupTestCase()
    {
        // qgetenv() returns an empty array for a variable that is not set, so in that case TZ is
        // removed again rather than set to nothing.
        if (savedTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
    }
    void init()
    {
        exchange = std::make_unique<FakeExchange>();
        QVERIFY(exchange->start());
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange->baseUrl());
        clock = ManualClock();
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        start.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        // Signing in leads the navigator to home, and the form is pushed on top of that. The test
        // waits for home first, so that this change of route cannot come after the push.
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        nowMs = kFormNowMs;
        // Replaces the session's time source with nowMs before a form exists, because the form
        // takes its first entry time from the session.
        f->context->session.setClock([this] { return nowMs; });
        f->backend.onJson("GET", QStringLiteral("/user-coins"), 200, FakeBackend::fixture(QStringLiteral("trades/user_coins.json")));
        f->backend.onJson("GET", kNewTradePath, 200, FakeBackend::fixture(QStringLiteral("trades/last_trade_eth.json")));
        // The live price of 100 is the base for the deviation shown in
        // placesTradeFromKeyboardAndMouse().
        exchange->onJson("GET", kNewTradeTickerPath, 200, formTickerBody("100.00"));
        created.clear();
        // Drops what was recorded while the app started, so that the tests look at requests of the
        // form.
        f->backend.clearRequests();
    }
    void cleanup()
    {
        // The screen goes first: its form holds timers of the clock and may still have a price
        // request open to the exchange, which must therefore outlive it.
        f.reset();
        endpoints::clearTestOverrides();
        exchange.reset();
    }

    void coinsBecomePairs_data()
    {
        QTest::addColumn<QByteArray>("coins");
        QTest::addColumn<QStringList>("pairs");
        // A coin without a quote gets /USDT, one with a quote keeps it. "eth" and " ETH " both
        // become ETH/USDT and are listed once.
        QTest::newRow("normalised, once, sorted")
            << QByteArray(R"([{"symbol":"eth"},{"symbol":"btc/usdc"},{"symbol":" ETH "},{"symbol":"ADA/USDT"}])")
            << QStringList{"ADA/USDT", "BTC/USDC", "ETH/USDT"};
        // "SOL" is dropped although it names a coin, because the entry is a bare string and not an
        // object with a symbol. Only "xrp" is left.
        QTest::newRow("blank, missing and odd entries dropped")
            << QByteArray(R"([{"symbol":"  "},{},"SOL",{"symbol":null},{"symbol":"xrp"}])") << QStringList{"XRP/USDT"};
        QTest::newRow("none") << QByteArray("[]") << QStringList{};
    }
    void coinsBecomePairs()
    {
        QFETCH(QByteArray, coins);
        QFETCH(QStringList, pairs);
        QCOMPARE(trades::tradeSymbolsOfCoins(json::decode(coins).as_array()), pairs);
    }

    // Each check at an entry price of 100.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<trades::NewTradeProblem>>("problem");
        using P = trades::NewTradeProblem;
        // An empty optional means that the text passes.
        const std::optional<P> ok;
        // Leverage must be a whole number: 0 and 201 are out of range and 200 is still in. Empty
        // text counts as InvalidLeverage here, not as Required as it does for the prices.
        QTest::newRow("leverage 0") << "leverage" << "LONG" << "0" << std::optional<P>(P::InvalidLeverage);
        QTest::newRow("leverage 201") << "leverage" << "LONG" << "201" << std::optional<P>(P::InvalidLeverage);
        QTest::newRow("leverage 5.5") << "leverage" << "LONG" << "5.5" << std::optional<P>(P::InvalidLeverage);
        QTest::newRow("leverage empty") << "leverage" << "LONG" << "" << std::optional<P>(P::InvalidLeverage);
        QTest::newRow("leverage abc") << "leverage" << "LONG" << "abc" << std::optional<P>(P::InvalidLeverage);
        QTest::newRow("leverage 200") << "leverage" << "LONG" << " 200 " << ok;
        QTest::newRow("entry empty") << "entry" << "LONG" << " " << std::optional<P>(P::Required);
        QTest::newRow("entry abc") << "entry" << "LONG" << "abc" << std::optional<P>(P::InvalidAmount);
        // The side rules are strict. With the entry at 100, a target of exactly 100 is refused for
        // both directions, while 99.9 passes as a LONG stop loss and 100.1 as a SHORT one.
        QTest::newRow("long sl at entry") << "sl" << "LONG" << "100" << std::optional<P>(P::LongStopLossNotBelow);
        QTest::newRow("long sl below") << "sl" << "LONG" << "99.9" << ok;
        QTest::newRow("short sl at entry") << "sl" << "SHORT" << "100" << std::optional<P>(P::ShortStopLossNotAbove);
        QTest::newRow("short sl above") << "sl" << "SHORT" << "100.1" << ok;
        QTest::newRow("sl empty") << "sl" << "LONG" << "" << std::optional<P>(P::Required);
        QTest::newRow("long tp at entry") << "tp" << "LONG" << "100" << std::optional<P>(P::LongTakeProfitNotAbove);
        QTest::newRow("long tp above") << "tp" << "LONG" << "100.01" << ok;
        QTest::newRow("short tp at entry") << "tp" << "SHORT" << "100" << std::optional<P>(P::ShortTakeProfitNotBelow);
        QTest::newRow("short tp below") << "tp" << "SHORT" << "99.99" << ok;
        // The further targets may stay blank, but once filled they follow the same rules as the
        // first: 101 is above the entry and so on the wrong side for a SHORT.
        QTest::newRow("tp2 empty passes") << "tp2" << "LONG" << "  " << ok;
        QTest::newRow("tp2 abc") << "tp2" << "LONG" << "abc" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("tp2 wrong side") << "tp2" << "SHORT" << "101" << std::optional<P>(P::ShortTakeProfitNotBelow);
        // Digits and one decimal point only: a sign, an exponent or a separator is no amount.
        QTest::newRow("entry -5") << "entry" << "LONG" << "-5" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("entry +3") << "entry" << "LONG" << "+3" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("entry 1e2") << "entry" << "LONG" << "1e2" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("entry 1,000") << "entry" << "LONG" << "1,000" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("entry inf") << "entry" << "LONG" << "inf" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("entry two points") << "entry" << "LONG" << "1.2.3" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("entry 101.5 trimmed") << "entry" << "LONG" << " 101.5 " << ok;
        // The digits may be missing on one side of the decimal point, so ".5" and "7." both count
        // as amounts.
        QTest::newRow("entry .5") << "entry" << "LONG" << ".5" << ok;
        QTest::newRow("entry 7.") << "entry" << "LONG" << "7." << ok;
        QTest::newRow("sl -5") << "sl" << "LONG" << "-5" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("tp 1e3") << "tp" << "LONG" << "1e3" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("tp2 +3") << "tp2" << "LONG" << "+3" << std::optional<P>(P::InvalidAmount);
        QTest::newRow("leverage +5") << "leverage" << "LONG" << "+5" << std::optional<P>(P::InvalidLeverage);
        QTest::newRow("leverage 1e1") << "leverage" << "LONG" << "1e1" << std::optional<P>(P::InvalidLeverage);
        // Leading zeros are accepted, so the check goes by the number and not by how it is
        // written.
        QTest::newRow("leverage 010") << "leverage" << "LONG" << "010" << ok;
    }
    void fieldChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, direction);
        QFETCH(QString, text);
        QFETCH(std::optional<trades::NewTradeProblem>, problem);
        const QString entry = QStringLiteral("100");
        std::optional<trades::NewTradeProblem> got;
        // The row's field name picks the validator. "tp2" has no branch of its own and ends in the
        // last else, so a misspelt field name in a new row would be tested as an optional take
        // profit.
        if (field == QLatin1String("leverage"))
            got = trades::validateLeverage(text);
        else if (field == QLatin1String("entry"))
            got = trades::validateRequiredAmount(text);
        else if (field == QLatin1String("sl"))
            got = trades::validateStopLoss(text, entry, direction);
        else if (field == QLatin1String("tp"))
            got = trades::validateTakeProfit(text, entry, direction);
        else
            got = trades::validateOptionalTakeProfit(text, entry, direction);
        QCOMPARE(got, problem);
        // Without an entry price that reads, the side rules are skipped.
        if (field == QLatin1String("sl") && problem != trades::NewTradeProblem::InvalidAmount && !text.trimmed().isEmpty())
            QCOMPARE(trades::validateStopLoss(text, QStringLiteral("abc"), direction), std::optional<trades::NewTradeProblem>());
    }

    // The date picker opens at the entry date clamped into today .. 1 January next year.
    void entryDateRange_data()
    {
        QTest::addColumn<QDate>("entry");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("last");
        QTest::newRow("today") << QDate(2025, 3, 9) << QDate(2025, 3, 9) << QDate(2025, 3, 9) << QDate(2026, 1, 1);
        // The entry was left at the 9th while today has become the 10th, so it lies before the
        // range and is raised to its first day.
        QTest::newRow("after midnight") << QDate(2025, 3, 9) << QDate(2025, 3, 10) << QDate(2025, 3, 10) << QDate(2026, 1, 1);
        QTest::newRow("new year's eve") << QDate(2025, 12, 31) << QDate(2025, 12, 31) << QDate(2025, 12, 31) << QDate(2026, 1, 1);
        // The other end of the clamp: 1 February 2026 is past the last day and is lowered to 1
        // January 2026. The last day follows from today's year, not from the entry's.
        QTest::newRow("beyond the range") << QDate(2026, 2, 1) << QDate(2025, 12, 31) << QDate(2026, 1, 1) << QDate(2026, 1, 1);
    }
    void entryDateRange()
    {
        QFETCH(QDate, entry);
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        QFETCH(QDate, last);
        const trades::EntryDateRange range = trades::entryDateRange(today);
        // The range depends on today alone; the entry date only matters for where the picker
        // starts inside it.
        QCOMPARE(range.first, today);
        QCOMPARE(range.last, last);
        QCOMPARE(trades::entryPickerStart(entry, range), start);
    }

    // The whole form by keyboard and mouse: coins, prefill, price, targets, warnings, the exact
    // body, the reset and its two-line message.
    void placesTradeFromKeyboardAndMouse()
    {
        trades::SimulatedTradeForm *form = openForm();
        QTRY_VERIFY(!form->symbolsLoading());
        QCOMPARE(form->symbols(), (QStringList{"BTC/USDC", "ETH/USDT"}));
        QVERIFY(isShown(window(), QString::fromLatin1(trades::SimulatedTradeForm::kNotice)));
        // The entry time is the session's wall clock (Kuala Lumpur), not the device's.
        QCOMPARE(require<QPushButton>(window(), trades::SimulatedTradeForm::kEntryTime)->text(),
                 QStringLiteral("2025-03-09 07:03:00"));

        // The symbol by keyboard: Down picks the next pair.
        QComboBox *symbols = symbolBox(QStringLiteral("none"));
        QVERIFY(symbols->isEnabled());
        // Keyboard focus needs an active window, so this comes before setFocus().
        QVERIFY(activateWindowOf(symbols));
        symbols->setFocus();
        // Two steps: the first Down goes from no choice to BTC/USDC, the second on to ETH/USDT.
        QTest::keyClick(symbols, Qt::Key_Down);
        QTest::keyClick(symbols, Qt::Key_Down);
        QTRY_COMPARE(form->symbol(), QStringLiteral("ETH/USDT"));
        QVERIFY(findOrNull<QComboBox>(window(), QStringLiteral("trading_symbol_ETH/USDT")));
        // The last trade of the pair fills leverage and margin mode; the live price shows.
        QTRY_COMPARE(input(trades::SimulatedTradeForm::kLeverage)->text(), QStringLiteral("25"));
        QCOMPARE(require<ui::SegmentedChoice>(window(), trades::SimulatedTradeForm::kMarginMode)->selected().toString(),
                 QStringLiteral("ISOLATED"));
        // last() is used because passing over BTC/USDC may have sent a prefill of its own.
        const RecordedRequest prefill = f->backend.requestsTo(kNewTradePath).last();
        QCOMPARE(prefill.query.toString(QUrl::FullyDecoded), QStringLiteral("trade_status=all&limit=1&offset=0&symbol=ETH/USDT"));
        QTRY_COMPARE(input(trades::SimulatedTradeForm::kCurrentPrice)->text(), QStringLiteral("100"));
        // The backend gets the pair with its slash, the exchange gets it without: ETH/USDT against
        // ETHUSDT.
        QCOMPARE(exchange->requestsTo(kNewTradeTickerPath).last().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("ETHUSDT"));

        // A leverage chip by mouse.
        click(require<QWidget>(window(), QStringLiteral("trading_leverage_10")));
        // The chip replaces the 25 that came from the last trade. All percentages below are worked
        // out at 10x.
        QCOMPARE(input(trades::SimulatedTradeForm::kLeverage)->text(), QStringLiteral("10"));
        QVERIFY(require<trades::LeverageChip>(window(), QStringLiteral("trading_leverage_10"))->isSelected());
        QVERIFY(!require<trades::LeverageChip>(window(), QStringLiteral("trading_leverage_5"))->isSelected());
        QCOMPARE(require<QLabel>(window(), trades::SimulatedTradeForm::kPercentExplain)->text(),
                 QStringLiteral("Percentages are ROI on the margin: at 10x, 100% is a 10.00% price move."));

        // A stop loss typed first follows the entry price as it is typed.
        QCOMPARE(require<QLabel>(window(), QStringLiteral("trading_sl_percent_label"))->text(),
                 QStringLiteral("Enter the entry price first"));
        // A percentage needs a price to start from, so the slider stays disabled until there is an
        // entry price.
        QVERIFY(!require<QSlider>(window(), QStringLiteral("trading_sl_percent"))->isEnabled());
        typeInto(trades::SimulatedTradeForm::kStopLoss, QStringLiteral("90"));
        // 90 raises no error yet, because the side rule is skipped while the entry price is empty.
        QCOMPARE(errorOf(trades::SimulatedTradeForm::kStopLoss), QString());
        // The entry price is typed in stages: 90 is not below 8, nor below 85 after the next key,
        // but it is below 101.5. The stop loss error must follow although the stop loss itself is
        // not touched.
        typeInto(trades::SimulatedTradeForm::kEntryPrice, QStringLiteral("8"));
        QCOMPARE(errorOf(trades::SimulatedTradeForm::kStopLoss), QStringLiteral("Stop loss must be below the entry price for a LONG trade"));
        QTest::keyClicks(input(trades::SimulatedTradeForm::kEntryPrice), QStringLiteral("5"));
        QCOMPARE(errorOf(trades::SimulatedTradeForm::kStopLoss), QStringLiteral("Stop loss must be below the entry price for a LONG trade"));
        typeInto(trades::SimulatedTradeForm::kEntryPrice, QStringLiteral(" 101.5 "));
        QCOMPARE(errorOf(trades::SimulatedTradeForm::kStopLoss), QString());
        // 101.5 against the live 100 is 1.50 % above for a LONG.
        QCOMPARE(require<trades::DeviationWarningBox>(window(), trades::SimulatedTradeForm::kEntryWarning)->text(),
                 QStringLiteral("The LONG entry price is 1.50% above the current Binance price. Verify the symbol and price "
                                "before continuing."));
        QVERIFY(isShown(window(), QString::fromLatin1(trades::SimulatedTradeForm::kEntryWarning)));
        // Isolated at 10x: a stop loss 11.3 % below entry is beyond the -95 % limit.
        QTRY_VERIFY(isShown(window(), QStringLiteral("trading_sl_liquidation_warning")));
        // The distance is 11.5 / 101.5, or 11.33 %, which at 10x is an ROI of about -113.3 %. This
        // is a warning and does not block the form: the same stop loss of 90 is sent further down.
        QCOMPARE(require<QLabel>(window(), QStringLiteral("trading_sl_liquidation_warning"))->text(),
                 QStringLiteral("Beyond isolated liquidation (-95.00%): will be refused"));

        // The take-profit slider by keyboard: it rests at 1 without a target; Page Up moves it by
        // 10 to an ROI of 11 %, a price move of 1.1 % at 10x.
        auto *tpSlider = require<QSlider>(window(), QStringLiteral("trading_tp_percent"));
        QVERIFY(tpSlider->isEnabled());
        tpSlider->setFocus();
        QTest::keyClick(tpSlider, Qt::Key_PageUp);
        // The slider writes the price into the input: 1 + 10 gives 11 % ROI, at 10x a move of 1.1
        // %, and 101.5 * 1.011 is 102.6165.
        QCOMPARE(input(trades::SimulatedTradeForm::kTakeProfit)->text(), QStringLiteral("102.6165"));
        QCOMPARE(require<QLabel>(window(), QStringLiteral("trading_tp_percent_label"))->text(),
                 QStringLiteral("ROI +11.00% (price +1.10%)"));
        typeInto(trades::SimulatedTradeForm::kTakeProfit, QStringLiteral("110"));
        // The third target is filled while the second stays empty, to show that the body leaves
        // tp2 out and does not move tp3 up. The blanks around 120 must be trimmed.
        typeInto(trades::SimulatedTradeForm::kTakeProfit3, QStringLiteral(" 120 "));
        require<QPlainTextEdit>(window(), trades::SimulatedTradeForm::kDescription)->setFocus();
        QTest::keyClicks(require<QPlainTextEdit>(window(), trades::SimulatedTradeForm::kDescription), QStringLiteral("  Breakout  "));
        auto *confidence = require<QSlider>(window(), trades::SimulatedTradeForm::kConfidence);
        confidence->setFocus();
        // One step up from the initial score of 80.
        QTest::keyClick(confidence, Qt::Key_Right);
        QCOMPARE(require<QLabel>(window(), trades::SimulatedTradeForm::kConfidenceLabel)->text(), QStringLiteral("Confidence Score: 81"));

        // Tall enough for every control down to Place Trade.
        const QSize windowSize = window()->size();
        window()->resize(900, 1560);
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            pump(20);
            saveScreenshotAndMalay(window(), QStringLiteral("new_trade_form_")
                                         + (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
        // The form is already open, so its warning must be translated in place, with the figure
        // kept.
        f->context->locale.setLanguageTag(QStringLiteral("zh_Hant"));
        pump(20);
        QCOMPARE(require<QLabel>(window(), QStringLiteral("trading_sl_liquidation_warning"))->text(),
                 QString::fromUtf8("超出逐倉強平（-95.00%）：將被拒絕"));
        saveScreenshot(window(), QStringLiteral("new_trade_form_zh_Hant"));
        // Back to English before placing, since the success message is compared in English.
        f->context->locale.setLanguageTag(QStringLiteral("en"));
        window()->resize(windowSize);
        pump(20);

        // Place Trade: the exact body, in the session's zone.
        f->backend.onJson("POST", kNewTradePath, 200, FakeBackend::fixture(QStringLiteral("trades/new_trade_created.json")));
        // With the earlier prefill requests gone, last() below is the POST. The snack bars are
        // cleared so that the message read later belongs to this submit.
        f->backend.clearRequests();
        messenger()->clearSnackBars();
        auto *place = require<QPushButton>(window(), trades::SimulatedTradeForm::kPlaceTrade);
        place->setFocus();
        QTest::keyClick(place, Qt::Key_Space);
        QTRY_COMPARE(created.size(), 1);
        const RecordedRequest post = f->backend.requestsTo(kNewTradePath).last();
        QCOMPARE(post.method, QByteArray("POST"));
        // The comparison is byte for byte, so the order of the keys counts too. Prices go out as
        // trimmed strings, score and leverage as numbers, and the entry time has no offset because
        // the zone has its own key.
        QCOMPARE(post.body,
                 QByteArray(R"({"symbol":"ETH/USDT","direction":"LONG","entry_price":"101.5","entry_time":"2025-03-09T07:03:00",)"
                            R"("timezone":"Asia/Kuala_Lumpur","sl":"90","tp":"110","tp3":"120","description":"Breakout",)"
                            R"("status":"open","confidence_score":81,"leverage":10,"margin_mode":"ISOLATED"})"));
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer tk"));
        QCOMPARE(created.first().id, std::optional<qint64>(77));
        // The id and the second line come from the reply. Without a liquidation price the message
        // has one line, as the end of failureKeepsInput() shows.
        QTRY_COMPARE(messenger()->currentText(),
                     QStringLiteral("Trade #77 for ETH/USDT placed successfully.\nEst. liquidation price: 91.4"));
        // Back to the initial values, leverage "1", no messages.
        QCOMPARE(form->symbol(), QString());
        QVERIFY(findOrNull<QComboBox>(window(), QStringLiteral("trading_symbol_none")));
        QCOMPARE(input(trades::SimulatedTradeForm::kLeverage)->text(), QStringLiteral("1"));
        QCOMPARE(input(trades::SimulatedTradeForm::kEntryPrice)->text(), QString());
        QCOMPARE(input(trades::SimulatedTradeForm::kCurrentPrice)->text(), QString());
        // Emptying the inputs must not bring up "This field is required" on a form that was just
        // reset.
        QCOMPARE(errorOf(trades::SimulatedTradeForm::kStopLoss), QString());
        QCOMPARE(require<ui::SegmentedChoice>(window(), trades::SimulatedTradeForm::kMarginMode)->selected().toString(),
                 QStringLiteral("CROSS"));
        QCOMPARE(require<QLabel>(window(), trades::SimulatedTradeForm::kConfidenceLabel)->text(), QStringLiteral("Confidence Score: 80"));
        QVERIFY(place->isEnabled());
        // The reset also drops the pair, so no further price poll may be scheduled.
        QVERIFY(!form->pricePoll().isRepeatPending());
    }

    // No coins: the help line, and Place Trade stops at the symbol.
    void noCoinsStopsAtSymbol()
    {
        // Replaces the default of init() and has to come before openForm(), which starts the
        // loading.
        f->backend.onJson("GET", QStringLiteral("/user-coins"), 200, "[]");
        trades::SimulatedTradeForm *form = openForm();
        QTRY_VERIFY(!form->symbolsLoading());
        QCOMPARE(require<QLabel>(window(), trades::SimulatedTradeForm::kSymbolHelp)->text(), QStringLiteral("No coins added yet."));
        click(require<QPushButton>(window(), trades::SimulatedTradeForm::kPlaceTrade));
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(trades::SimulatedTradeForm::kPlaceTrade)));
        // The checks do not end at the missing pair: the empty entry price is marked in the same
        // attempt.
        QCOMPARE(errorOf(trades::SimulatedTradeForm::kEntryPrice), QStringLiteral("This field is required"));
        const QList<QLabel *> labels = window()->findChildren<QLabel *>();
        // errorOf() reads fields around a line edit, so the pair's error is searched for among the
        // visible labels. Other empty fields show the same text; the combo box under the same
        // parent tells this one apart.
        bool symbolRequired = false;
        for (QLabel *label : labels)
            symbolRequired = symbolRequired || (label->isVisible() && label->text() == QLatin1String("This field is required")
                                                && label->parentWidget()->findChild<QComboBox *>());
        QVERIFY(symbolRequired);
        // Loading the coins is a request as well, so the method is checked and not the number of
        // requests.
        for (const RecordedRequest &r : f->backend.requests())
            QVERIFY(r.method != "POST");
    }

    // A failed coin list offers Retry; a reloaded list without the chosen pair clears it.
    void symbolListFailsAndReloads()
    {
        f->backend.onJson("GET", QStringLiteral("/user-coins"), 500, R"({"detail":"down"})");
        trades::SimulatedTradeForm *form = openForm();
        QTRY_VERIFY(form->symbolsFailed());
        QCOMPARE(require<QLabel>(window(), trades::SimulatedTradeForm::kSymbolHelp)->text(),
                 QStringLiteral("Configured symbols could not be loaded. Tap refresh to retry."));
        // Without a list there is nothing to choose from, so the box stays disabled until the
        // retry succeeds.
        QVERIFY(!symbolBox(QStringLiteral("none"))->isEnabled());
        f->backend.onJson("GET", QStringLiteral("/user-coins"), 200, R"([{"symbol":"eth"}])");
        click(require<QWidget>(window(), trades::SimulatedTradeForm::kSymbolRetry));
        QTRY_COMPARE(form->symbols(), QStringList{QStringLiteral("ETH/USDT")});
        form->selectTradeSymbol(QStringLiteral("ETH/USDT"));
        // The price must have arrived first, or the check that it is cleared below would prove
        // nothing.
        QTRY_VERIFY(form->pricePoll().livePrice().has_value());
        f->backend.onJson("GET", QStringLiteral("/user-coins"), 200, R"([{"symbol":"btc"}])");
        // run() carries the reload to its end, so the results are compared directly without
        // waiting. The new list holds BTC/USDT only, which takes away the chosen ETH/USDT along
        // with its price.
        run(form->loadTradeSymbols());
        QCOMPARE(form->symbol(), QString());
        QVERIFY(!form->pricePoll().livePrice());
        QCOMPARE(input(trades::SimulatedTradeForm::kCurrentPrice)->text(), QString());
    }

    // Two prefills in flight: only the last choice's reply applies, whatever the order of arrival.
    void onlyLastPrefillApplies()
    {
        // The first choice gets the slow reply, so the two arrive in reverse order. The ETH/USDT
        // values are unusable on purpose: 12.5 is not a whole number and HEDGE is not a mode the
        // form takes over. The initial values therefore remain unless the BTC/USDC reply is
        // applied by mistake.
        f->backend.onHandler("GET", kNewTradePath, [](const RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"));
            FakeResponse reply = FakeResponse::json(
                200, symbol == QLatin1String("BTC/USDC")
                         ? QByteArray(R"({"trades":[{"symbol":"BTC/USDC","leverage":50,"margin_mode":"ISOLATED"}]})")
                         : QByteArray(R"({"trades":[{"symbol":"ETH/USDT","leverage":"12.5","margin_mode":"HEDGE"}]})"));
            if (symbol == QLatin1String("BTC/USDC"))
                reply.delayMs = 400;
            return reply;
        });
        trades::SimulatedTradeForm *form = openForm();
        QTRY_VERIFY(!form->symbolsLoading());
        form->selectTradeSymbol(QStringLiteral("BTC/USDC"));
        // The first request must have reached the backend before the second choice, so that both
        // are in flight.
        QVERIFY(f->backend.waitForRequest(kNewTradePath, 1));
        form->selectTradeSymbol(QStringLiteral("ETH/USDT"));
        QVERIFY(f->backend.waitForRequest(kNewTradePath, 2));
        // The late BTC/USDC reply (leverage 50) is dropped; ETH/USDT's 12.5 and HEDGE change nothing.
        QTRY_VERIFY_WITH_TIMEOUT(f->backend.requestsTo(kNewTradePath).size() == 2, 5000);
        // 800 ms is twice the delay of the late reply. Were it applied, the form would show 50 and
        // ISOLATED instead of 1 and CROSS.
        pump(800);
        QCOMPARE(input(trades::SimulatedTradeForm::kLeverage)->text(), QStringLiteral("1"));
        QCOMPARE(require<ui::SegmentedChoice>(window(), trades::SimulatedTradeForm::kMarginMode)->selected().toString(),
                 QStringLiteral("CROSS"));
    }

    // A refused trade keeps every field and enables the button again; a reply without a
    // liquidation price gives a one-line message.
    void failureKeepsInput()
    {
        trades::SimulatedTradeForm *form = openForm();
        QTRY_VERIFY(!form->symbolsLoading());
        form->selectTradeSymbol(QStringLiteral("BTC/USDC"));
        typeInto(trades::SimulatedTradeForm::kEntryPrice, QStringLiteral("100"));
        typeInto(trades::SimulatedTradeForm::kStopLoss, QStringLiteral("95"));
        typeInto(trades::SimulatedTradeForm::kTakeProfit, QStringLiteral("105"));
        FakeResponse refused = FakeResponse::json(400, R"({"detail":"Stop loss beyond liquidation"})");
        // The delay keeps the submit open long enough to see isSubmitting() and the disabled
        // button.
        refused.delayMs = 200;
        f->backend.on("POST", kNewTradePath, refused);
        messenger()->clearSnackBars();
        auto *place = require<QPushButton>(window(), trades::SimulatedTradeForm::kPlaceTrade);
        click(place);
        QTRY_VERIFY(form->isSubmitting());
        QVERIFY(!place->isEnabled());
        // This refusal names no field, so it is reported as a snack bar message.
        QTRY_VERIFY(messenger()->currentText().startsWith(QStringLiteral("Error placing trade: ")));
        QVERIFY(place->isEnabled());
        QCOMPARE(form->symbol(), QStringLiteral("BTC/USDC"));
        QCOMPARE(input(trades::SimulatedTradeForm::kStopLoss)->text(), QStringLiteral("95"));
        QCOMPARE(input(trades::SimulatedTradeForm::kTakeProfit)->text(), QStringLiteral("105"));
        QVERIFY(created.isEmpty());

        // A refusal that names a field shows under it instead.
        f->backend.onJson("POST", kNewTradePath, 400,
                          R"({"error":{"code":"trade_stop_loss_beyond_liquidation","params":{"field":"sl","leverage":20,"liquidation_price":"95.4"}}})");
        // Cleared so that the empty message checked below shows that the error went to the field
        // alone.
        messenger()->clearSnackBars();
        click(place);
        auto *stopLoss = qobject_cast<ui::FormField *>(input(trades::SimulatedTradeForm::kStopLoss)->parentWidget());
        QTRY_VERIFY(!stopLoss->error().isEmpty());
        // 20x and 95.4 are taken from the params of the reply, not from what was typed.
        QVERIFY(stopLoss->error().startsWith(QStringLiteral("At 20x the position would be liquidated near 95.4")));
        QVERIFY(!form->isSubmitting());
        QCOMPARE(messenger()->currentText(), QString());
        QCOMPARE(input(trades::SimulatedTradeForm::kStopLoss)->text(), QStringLiteral("95"));

        // The field still shows the backend's refusal, and its text is unchanged. That error must
        // not hold back the next attempt, so the same input is sent again and accepted.
        f->backend.onJson("POST", kNewTradePath, 200, R"({"id":78,"symbol":"BTC/USDC","liquidation_price":null})");
        messenger()->clearSnackBars();
        click(place);
        QTRY_COMPARE(created.size(), 1);
        QTRY_COMPARE(messenger()->currentText(), QStringLiteral("Trade #78 for BTC/USDC placed successfully."));
    }

    // The entry time through the pickers by keyboard; after midnight the date picker opens at today.
    void entryTimeThroughPickers()
    {
        openForm();
        // The form is already open and keeps its entry time of 9 March, 07:03, while the session's
        // day moves on: 07:03:30 plus 17 hours is 00:03:30 on the 10th.
        nowMs = kFormNowMs + 17LL * 3600 * 1000;  // 2025-03-10 00:03:30 in Kuala Lumpur
        auto *button = require<QPushButton>(window(), trades::SimulatedTradeForm::kEntryTime);
        QVERIFY(activateWindowOf(button));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(ui::kDatePickerCalendar)));
        auto *calendar = require<QCalendarWidget>(window(), ui::kDatePickerCalendar);
        // The entry date of the 9th is now before the range, so the picker opens at its first day,
        // the 10th.
        QCOMPARE(calendar->selectedDate(), QDate(2025, 3, 10));
        QCOMPARE(calendar->minimumDate(), QDate(2025, 3, 10));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 1, 1));
        calendar->setSelectedDate(QDate(2025, 3, 12));
        // The calendar passes its focus to an inner view, so the key goes to that widget if there
        // is one. Accepting the date leads on to the time picker.
        QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(ui::kTimePickerField)));
        auto *time = require<QTimeEdit>(window(), ui::kTimePickerField);
        // The time starts from the form's entry time, 07:03, and not from the session's present
        // 00:03.
        QCOMPARE(time->time(), QTime(7, 3));
        time->setTime(QTime(9, 30));
        QTest::keyClick(time, Qt::Key_Enter);
        QTRY_COMPARE(button->text(), QStringLiteral("2025-03-12 09:30:00"));
        // Cancelling leaves the time as it is.
        click(button);
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(ui::kDatePickerCalendar)));
        // Cancelling at the date step ends the whole choice, so the time picker is not reached and
        // both parts stay as they were.
        click(require<QPushButton>(window(), ui::kPickerCancel));
        QTRY_VERIFY(!isShown(window(), QString::fromLatin1(ui::kDatePickerCalendar)));
        QCOMPARE(button->text(), QStringLiteral("2025-03-12 09:30:00"));
    }
};

QV_TEST_CLASS(NewTradeFormTest)
#include "new_trade_form_test.moc"
