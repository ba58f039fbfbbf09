/*
 * Tests the SMC setup screen of a company, and the plain functions behind its choices and rules. A
 * screen test builds its own Rig, whose start() serves a fixture with a few values swapped and
 * waits for the load; pick() and clicks then change the screen's edited settings, and the banner
 * follows them without a request. Only Save sends something: the edited settings as one PUT, which
 * Rig::save() returns for inspection. The rule and option tests call the functions directly on
 * JSON objects.
 */
#include "company_access_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/groups/company_smc_setup_screen.h"
#include "company/groups/company_smc_setup_types.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

// Load and save share this path, so a test tells them apart by method or takes the last request
// after a save.
const QString kSmcPath = QStringLiteral("/company/smc-setup");

// Swaps text in the fixture, so `from` must match its spacing exactly, and each occurrence is
// replaced. Text that is not found leaves the body as it was, and an empty `from` asks for the
// unchanged fixture.
QByteArray fixtureWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray body = FakeBackend::fixture(QStringLiteral("company/smc_setup.json"));
    if (!from.isEmpty())
        body.replace(from, to);
    return body;
}

// Keeps the order in which the object yields its keys, so comparing the result checks order as
// well as content.
QStringList keysOf(const json::Object &body)
{
    QStringList keys;
    for (const auto &entry : body)
        keys << QString::fromStdString(std::string(entry.key()));
    return keys;
}

} // namespace

class SmcSetupTest : public QObject {
    Q_OBJECT
    using S = company::CompanySmcSetupScreen;

    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        // The reply is registered before the screen opens. `status` lets a test begin with a load
        // that fails.
        void start(const QByteArray &reply, int status = 200)
        {
            prepare(QStringLiteral("OWNER"));
            backend().onJson("GET", kSmcPath, status, reply);
            screen = open(new S({session(), client()}), QStringLiteral("smc-setup"));
            // Either outcome ends the wait, so a failed load need not sit out the ten seconds. The
            // result is not checked here; that is left to the assertions that follow in the test.
            QTest::qWaitFor([this] { return screen->loaded() || findOrNull<QLabel>(screen, QString::fromLatin1(S::kError)); }, 10000);
        }
        QComboBox *combo(const char *key) { return require<QComboBox>(screen, S::controlKey(QString::fromLatin1(key))); }
        QString banner() { return require<QLabel>(screen, S::kBannerLabel)->text(); }
        QString bannerText() { return require<QLabel>(screen, S::kBannerText)->text(); }
        bool defaultsShown() { return isShown(screen, QString::fromLatin1(S::kDefaults)); }
        // `text` is the label as shown, such as "2.5R", not the stored number.
        void pick(const char *key, const QString &text)
        {
            QComboBox *box = combo(key);
            const int index = box->findText(text);
            QVERIFY2(index >= 0, qPrintable(text));
            box->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
            // user, so the signal is sent by hand to stand for one.
            Q_EMIT box->activated(index);
        }
        // Meant for one use per Rig with no message before it, because the message list must equal
        // exactly the one saved notice.
        json::Object save()
        {
            // The answer is the plain fixture, not an echo of what was sent, so it can differ from
            // the edits.
            backend().onJson("PUT", kSmcPath, 200, fixtureWith({}, {}));
            click(require<QPushButton>(screen, S::kSave));
            // On failure QTRY_COMPARE leaves with a bare return, which does not compile in a
            // function that returns an object; the lambda gives it a void function to return from.
            [&] { QTRY_COMPARE(messages(), QStringList{QStringLiteral("SMC setup saved")}); }();
            return bodyOf(backend().requestsTo(kSmcPath).last());
        }
    };

private Q_SLOTS:
    // The tested settings show Experimental; one change shows Not tested and the way back.
    void bannerFollowsTheEdits()
    {
        useBasicTheme();
        Rig r;
        // 4.0 is the same setting as the tested 4: the banner must stay Experimental and the box
        // must show "4".
        r.start(fixtureWith("\"swing_bars\": 4", "\"swing_bars\": 4.0"));
        QCOMPARE(r.banner(), QStringLiteral("Experimental"));
        QCOMPARE(r.bannerText(), QStringLiteral("Setup information for your members. Not yet proven in live trading."));
        QVERIFY(!r.defaultsShown());
        QCOMPARE(r.combo("swing_bars")->currentText(), QStringLiteral("4"));
        QCOMPARE(r.combo("min_stop_pct")->currentText(), QStringLiteral("0.5%"));
        QCOMPARE(r.combo("target_r")->currentText(), QStringLiteral("2.0R"));
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("smc_setup_experimental"));
        r.pick("target_r", QStringLiteral("2.5R"));
        QCOMPARE(r.banner(), QStringLiteral("Not tested"));
        QCOMPARE(r.bannerText(), QStringLiteral("These settings have no backtest result. Your members see them as Not tested."));
        QVERIFY(r.defaultsShown());
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("smc_setup_not_tested"));
        // target_r is still the untested 2.5 here, so the losing timeframe takes precedence over
        // Not tested.
        r.pick("timeframe", QStringLiteral("30m"));
        QCOMPARE(r.banner(), QStringLiteral("Lost in backtest"));
        QVERIFY(r.bannerText().startsWith(QStringLiteral("On 30m, every setting we backtested lost money")));
        pump(50);
        saveScreenshot(r.window(), QStringLiteral("smc_setup_lost"));
        // Back to the nine tested values; the five others keep theirs.
        click(require<QPushButton>(r.screen, S::kDefaults));
        QTRY_COMPARE(r.banner(), QStringLiteral("Experimental"));
        QCOMPARE(json::Value(r.screen->edited().at("timeframe")), json::str(QStringLiteral("15m")));
        QCOMPARE(json::Value(r.screen->edited().at("events")), json::decode("[\"SETUP\",\"TP\",\"SL\"]"));
        // Neither the edits nor the way back to the tested values reach the server or report
        // anything.
        QVERIFY(r.messages().isEmpty());
        QCOMPARE(r.countOf("PUT", kSmcPath), 0);
    }

    // The EMA timeframe has to be longer than the timeframe. One that is already longer stays, as
    // 4h does over 15m; otherwise the next longer one is taken, so 30m over 30m gives 1h and 1h
    // over 1h gives 4h. On 4h nothing is longer, and the result is 4h itself.
    void timeframeRule_data()
    {
        QTest::addColumn<QString>("ema");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("emaAfter");
        QTest::newRow("1h over a 1h EMA") << "1h" << "1h" << "4h";
        QTest::newRow("15m under a 4h EMA") << "4h" << "15m" << "4h";
        QTest::newRow("30m over a 30m EMA") << "30m" << "30m" << "1h";
        QTest::newRow("4h over a 1h EMA") << "1h" << "4h" << "4h";
    }
    void timeframeRule()
    {
        QFETCH(QString, ema);
        QFETCH(QString, timeframe);
        QFETCH(QString, emaAfter);
        json::Object edited;
        edited["ema_timeframe"] = json::str(ema);
        // Sets the timeframe and, in the same call, corrects the EMA in the object; the object
        // needs no other setting for that.
        company::setSmcSetting(edited, QStringLiteral("timeframe"), json::str(timeframe));
        QCOMPARE(json::Value(edited["ema_timeframe"]), json::str(emaAfter));
    }

    void rangeOptionsAndChoices()
    {
        const json::Object reply = json::decode(FakeBackend::fixture(QStringLiteral("company/smc_setup.json"))).as_object();
        // From 0.3 to 1.0 in steps of 0.1 makes eight options. The vectors are compared exactly,
        // so each option must equal its literal; adding up steps can drift, as 0.7 + 0.1 gives
        // 0.7999999999999999.
        const std::vector<double> stops = company::smcRangeOptions(reply, QStringLiteral("min_stop_pct"), 0.1);
        QCOMPARE(stops, (std::vector<double>{0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}));
        QCOMPARE(company::smcRangeOptions(reply, QStringLiteral("swing_bars"), 1).size(), std::size_t(7));
        // A key without a range gives the single option 0, not an empty list.
        QCOMPARE(company::smcRangeOptions(reply, QStringLiteral("unknown"), 1), std::vector<double>{0});
        // A tested value within 1e-9 matches; a text "4" does not.
        const json::Value whole(4), nearly(4.0 + 1e-10), text = json::str(QStringLiteral("4"));
        QVERIFY(company::smcValuesMatch(&whole, &nearly));
        QVERIFY(!company::smcValuesMatch(&text, &whole));
        // EMA choices are only those longer than the timeframe; on 4h none is left.
        json::Object edited = company::companySmcEditedSettings(reply);
        // Written straight into the object, not through setSmcSetting(), so that the EMA value is
        // left alone and just the choices are tested.
        edited["timeframe"] = "4h";
        QVERIFY(company::smcEmaChoices(reply, edited).isEmpty());
        edited["timeframe"] = "30m";
        QCOMPARE(company::smcEmaChoices(reply, edited), (QStringList{"1h", "4h"}));
        // No timeframe choices: the stored timeframe is the one entry.
        json::Object bare;
        QCOMPARE(company::smcTimeframeChoices(bare, edited), QStringList{"30m"});
    }

    void emaHiddenAndChoiceShownWithoutChangingTheValue()
    {
        Rig r;
        r.start(fixtureWith("\"timeframe\": \"15m\"", "\"timeframe\": \"4h\"").replace("\"min_stop_pct\": 0.5", "\"min_stop_pct\": 0.55"));
        // With 4h there is no longer EMA to offer, so the box is absent altogether, not empty.
        QVERIFY(!findOrNull<QComboBox>(r.screen, S::controlKey(QStringLiteral("ema_timeframe"))));
        // 0.55 lies between the options 0.5 and 0.6 and matches neither, so the box falls back to
        // its first entry. The stored 0.55 must survive that, or opening the screen would alter a
        // setting nobody touched.
        QCOMPARE(r.combo("min_stop_pct")->currentText(), QStringLiteral("0.3%"));
        QCOMPARE(json::Value(r.screen->edited().at("min_stop_pct")), json::Value(0.55));
        QCOMPARE(r.banner(), QStringLiteral("Not tested"));
    }

    // The whole body on Save: fourteen keys, null for what the reply lacked, groups in their order,
    // the Telegram value unchanged while the group is not ready.
    void saveSendsFourteenKeys()
    {
        Rig r;
        // Three changes to the fixture: Telegram stored as on, its group not ready, and one
        // setting missing from the reply.
        QByteArray reply = fixtureWith("\"telegram\": false", "\"telegram\": true")
                               .replace("\"telegram_ready\": true", "\"telegram_ready\": false")
                               .replace("\"sweep_lookback\": 7,", "");
        r.start(reply);
        auto *telegram = require<QCheckBox>(r.screen, S::kTelegram);
        // The box shows off although true is stored; the body checked below still carries true, so
        // the display does not leak into the saved value.
        QVERIFY(!telegram->isChecked());
        QVERIFY(!telegram->isEnabled());
        QCOMPARE(require<QLabel>(r.screen, S::kTelegramNote)->text(),
                 QStringLiteral("Set up the SMC Setups group under Telegram groups first."));
        QVERIFY(!findOrNull<QCheckBox>(r.screen, S::groupKey(3)));
        // The fixture addresses all members, which hides the group boxes; this click turns that
        // off and brings them up.
        click(require<QCheckBox>(r.screen, S::kAudienceAll));
        QTRY_VERIFY(findOrNull<QCheckBox>(r.screen, S::groupKey(3)));
        // Clicked as 7 then 12 but sent as [12,7], so neither the clicks nor the numbers decide
        // the order.
        click(require<QCheckBox>(r.screen, S::groupKey(7)));
        click(require<QCheckBox>(r.screen, S::groupKey(12)));
        // Starting from SETUP, TP and SL, this adds EXPIRED and the next click removes SETUP,
        // which leaves TP, SL, EXPIRED.
        click(require<QToolButton>(r.screen, S::eventKey(QStringLiteral("EXPIRED"))));
        click(require<QToolButton>(r.screen, S::eventKey(QStringLiteral("SETUP"))));
        const json::Object body = r.save();
        QCOMPARE(keysOf(body), company::companySmcSettingKeys());
        // The missing setting is sent as null, not left out and not filled with a default.
        QVERIFY(body.at("sweep_lookback").is_null());
        QCOMPARE(json::Value(body.at("audience_all")), json::Value(false));
        QCOMPARE(json::Value(body.at("audience_group_ids")), json::decode("[12,7]"));
        QCOMPARE(json::Value(body.at("events")), json::decode("[\"TP\",\"SL\",\"EXPIRED\"]"));
        QCOMPARE(json::Value(body.at("telegram")), json::Value(true));
        // The edits stay after the reply.
        QCOMPARE(json::Value(r.screen->edited().at("audience_group_ids")), json::decode("[12,7]"));
        QVERIFY(require<QPushButton>(r.screen, S::kSave)->isEnabled());
    }

    void unavailableAndFailures()
    {
        {
            Rig r;
            // The text "true" does not count as JSON true, so the screen shows itself as
            // unavailable and offers no Save.
            r.start(fixtureWith("\"platform_enabled\": true", "\"platform_enabled\": \"true\""));
            QVERIFY(isShown(r.screen, QString::fromLatin1(S::kUnavailable)));
            QVERIFY(!findOrNull<QPushButton>(r.screen, QString::fromLatin1(S::kSave)));
        }
        {
            Rig r;
            // The error code is turned into a sentence. A failed load puts it in the error label,
            // while a failed save, further down, reports the same sentence as a message.
            r.start("{\"error\":{\"code\":\"company_telegram_unreachable\"}}", 502);
            QCOMPARE(require<QLabel>(r.screen, S::kError)->text(), QStringLiteral("Telegram could not be reached. Please try again."));
        }
        {
            // A refused save keeps the edits and offers Save again.
            Rig r;
            r.start(fixtureWith({}, {}));
            r.pick("target_r", QStringLiteral("3.0R"));
            r.backend().onJson("PUT", kSmcPath, 400, "{\"error\":{\"code\":\"company_telegram_unreachable\"}}");
            click(require<QPushButton>(r.screen, S::kSave));
            QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Telegram could not be reached. Please try again.")});
            QCOMPARE(json::Value(r.screen->edited().at("target_r")), json::Value(3.0));
            QVERIFY(require<QPushButton>(r.screen, S::kSave)->isEnabled());
        }
    }
};

QV_TEST_CLASS(SmcSetupTest)
#include "smc_setup_test.moc"
