// The SMC settings working copy: loading (token, time zone, failures), the per-timeframe memory
// of the rule values, events in the order of their choices, matching the tested rule, the
// twelve-key save body, failed saves, replies arriving after the dialog closed and the reader of
// the alert history reply.
#include "smc_rig.h"

#include "support/test_registry.h"

#include "signals/smc/smc_settings_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace smctest;

namespace {

// Gives a copy of one member of the working copy. An absent key and an explicit null both read as
// null here, so a test that needs to tell them apart asks members.contains instead. It
// dereferences settings(), so it must follow a successful load.
json::Value valueOf(const sig::SmcSettingsDialogState &s, const char *key)
{
    const json::Value *v = s.settings()->members.if_contains(key);
    return v ? *v : json::Value(nullptr);
}

} // namespace

// Each test drives a real dialog state against the rig's backend: adjust the rig, load, edit, then
// check the state or the recorded requests. The _data slots feed the slot of the same name, which
// runs once for each row with its own init and cleanup.
class SmcSettingsModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SmcRig> rig;
    // Declared after the rig so that it is destroyed first, because its time zone callback reads
    // the rig.
    std::unique_ptr<sig::SmcSettingsDialogState> state;

    // Replaces any earlier state, so one test can load several times against the same rig. The
    // callback captures this and looks the rig up when it is called, so a rig must exist for as
    // long as the state may ask for the zone.
    void makeState()
    {
        state = std::make_unique<sig::SmcSettingsDialogState>(rig->api, [this] { return rig->timezone(); });
    }
    // The usual start of a test: sign in, build the state and run the load to its end. Changes to
    // rig->document or its status codes have to come before this call to affect the load. A
    // failing QVERIFY here returns from this helper only, and the calling test carries on.
    void loaded()
    {
        rig->signIn();
        makeState();
        run(state->load());
        QVERIFY(state->settings());
    }

private Q_SLOTS:
    // A new rig for each test and each data row keeps changed documents, status codes, delays and
    // recorded requests from reaching the next one.
    void init() { rig = std::make_unique<SmcRig>(); }
    void cleanup()
    {
        // The state goes before the rig, since its callback would otherwise point at a rig that is
        // gone.
        state.reset();
        rig.reset();
    }

    // Both requests carry the bearer token and the time zone; the history keeps its objects in order.
    void loadsDocumentAndHistory()
    {
        loaded();
        QVERIFY(state->alertsOnAtLoad());
        QCOMPARE(state->history().size(), size_t(2));
        QCOMPARE(state->history()[1].symbol.value_or(QString()), QStringLiteral("ETHUSDT"));
        // The load and the save share this path, so first() picks the request of the load; tests
        // about saving take last().
        const RecordedRequest settings = rig->backend.requestsTo(QStringLiteral("/dashboard/smc/settings")).first();
        QCOMPARE(settings.header("Authorization"), QByteArray("Bearer tok-smc"));
        // Full decoding makes the slash in the zone name compare equal whether or not it was
        // percent-encoded in the query.
        QCOMPARE(settings.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        const RecordedRequest history = rig->backend.requestsTo(QStringLiteral("/dashboard/smc/alert-history")).first();
        QCOMPARE(history.query.queryItemValue(QStringLiteral("window_days")), QStringLiteral("7"));
        QCOMPARE(history.header("Authorization"), QByteArray("Bearer tok-smc"));
        // Loading does not count as a revision, so the counts in the other tests start from 0.
        QCOMPARE(state->revision(), 0);
    }

    // A failed document is final and asks for no history; a failed history reads as no alerts;
    // without a token nothing is asked and the state stays loading.
    void loadFailures()
    {
        rig->settingsStatus = 500;
        rig->signIn();
        makeState();
        run(state->load());
        QVERIFY(!state->settings());
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("Could not load the SMC settings."));
        // No request at all shows that the history is asked for only after the document has
        // arrived, not alongside it.
        QCOMPARE(rig->backend.countOf(QStringLiteral("/dashboard/smc/alert-history")), 0);

        // The document succeeds again and only the history fails. A new state is built so that the
        // error of the first load cannot carry over.
        rig->settingsStatus = 200;
        rig->historyStatus = 404;
        makeState();
        run(state->load());
        QVERIFY(state->settings());
        QVERIFY(!state->error());
        QVERIFY(state->history().empty());

        rig->session.setToken(QString());
        // The two loads above left their requests in the record, and the check for an empty record
        // below would count them.
        rig->backend.clearRequests();
        makeState();
        run(state->load());
        QVERIFY(state->loading());
        QVERIFY(rig->backend.requests().empty());
    }

    // Leaving a timeframe remembers its nine values; a new one starts from its profile; "1h"
    // always takes the 4h trend filter.
    void timeframeToOneHour()
    {
        loaded();
        state->setSmcSetting(QStringLiteral("timeframe"), text("1h"));
        QCOMPARE(state->revision(), 1);
        const json::Value kept = valueOf(*state, "timeframe_settings");
        const json::Object remembered = kept.as_object().at("15m").as_object();
        QCOMPARE(remembered.size(), size_t(9));
        // The remembered 3 is the value in force before the switch, while the working copy now
        // holds the 4 of the 1h profile. The old values therefore have to be stored before the
        // profile overwrites them.
        QCOMPARE(remembered.at("swing_bars").to_number<double>(), 3.0);
        QCOMPARE(remembered.at("timeframe"), text("15m"));
        QCOMPARE(valueOf(*state, "timeframe"), text("1h"));
        QCOMPARE(valueOf(*state, "swing_bars").to_number<double>(), 4.0);
        QCOMPARE(valueOf(*state, "min_stop_pct").to_number<double>(), 1.0);
        QCOMPARE(valueOf(*state, "ema_timeframe"), text("4h"));
    }

    void sameTimeframeChangesNothing()
    {
        loaded();
        state->setSmcSetting(QStringLiteral("timeframe"), text("15m"));
        // Choosing the timeframe already in use is no switch: it adds no revision and creates no
        // memory entry, which would otherwise show up in the saved body.
        QCOMPARE(state->revision(), 0);
        QVERIFY(!state->settings()->members.contains("timeframe_settings"));
    }

    // 15m → 30m → 15m brings back the 15m values edited before leaving, not the profile's; a
    // timeframe without a profile keeps the current values.
    void timeframeRoundTrip()
    {
        loaded();
        state->setSmcSetting(QStringLiteral("swing_bars"), num(7));
        state->setSmcSetting(QStringLiteral("timeframe"), text("30m"));
        // There is no memory and no profile for 30m yet, so the 7 edited under 15m is carried
        // over.
        QCOMPARE(valueOf(*state, "swing_bars").to_number<double>(), 7.0);
        state->setSmcSetting(QStringLiteral("swing_bars"), num(8));
        state->setSmcSetting(QStringLiteral("timeframe"), text("15m"));
        // Four edits were made but only the two timeframe switches count; setting swing_bars
        // leaves the revision alone.
        QCOMPARE(state->revision(), 2);
        QCOMPARE(valueOf(*state, "swing_bars").to_number<double>(), 7.0);
        // Going back to 15m stored the 30m values too, so each timeframe keeps its own number: 7
        // for 15m and 8 for 30m.
        QCOMPARE(valueOf(*state, "timeframe_settings").as_object().at("30m").as_object().at("swing_bars").to_number<double>(), 8.0);
    }

    // Every edit builds a new copy: a map read before an edit does not change.
    void editsCopy()
    {
        loaded();
        const json::Object before = state->settings()->members;
        state->setSmcSetting(QStringLiteral("target_r"), num(3.0));
        QCOMPARE(before.at("target_r").to_number<double>(), 2.0);
        QCOMPARE(valueOf(*state, "target_r").to_number<double>(), 3.0);
        // The count covers loads and saves alike, so 1 means that only the load went out. An edit
        // stays local until save() is run.
        QVERIFY(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/settings")).size() == 1);
    }

    // Numbers match by value, nothing else loosely.
    void testedMatching_data()
    {
        // The values are raw JSON, so that decoding yields an integer, a double, a text and a null
        // as distinct types.
        QTest::addColumn<QByteArray>("swingBars");
        QTest::addColumn<bool>("matches");
        QTest::newRow("5") << QByteArray("5") << true;
        QTest::newRow("5.0") << QByteArray("5.0") << true;
        QTest::newRow("text 5") << QByteArray("\"5\"") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void testedMatching()
    {
        QFETCH(QByteArray, swingBars);
        QFETCH(bool, matches);
        loaded();
        // The loaded rule differs from the tested one in swing_bars alone, which is why the single
        // edit below is enough to decide the match.
        QVERIFY(!state->usesTestedSmcSettings());
        state->setSmcSetting(QStringLiteral("swing_bars"), json::decode(swingBars));
        QCOMPARE(state->usesTestedSmcSettings(), matches);
    }

    // From the lost 1h the tested rule switches back to 15m, remembering the 1h values first.
    void applyTested()
    {
        loaded();
        state->setSmcSetting(QStringLiteral("timeframe"), text("1h"));
        state->applyTestedSmcSettings();
        QVERIFY(state->usesTestedSmcSettings());
        // The switch to 1h counts one, and taking over the tested rule from another timeframe adds
        // two more.
        QCOMPARE(state->revision(), 3);
        QCOMPARE(valueOf(*state, "timeframe_settings").as_object().at("1h").as_object().at("swing_bars").to_number<double>(), 4.0);
    }

    // Chips keep the order of the choices and drop codes that are not offered; the last one off
    // saves an empty list.
    void events()
    {
        // The stored list is out of order and holds a code that is not among the choices.
        // Switching FILLED on rebuilds it in the order of the choices, so TP, GONE, SETUP becomes
        // SETUP, FILLED, TP.
        rig->document["events"] = json::Array{"TP", "GONE", "SETUP"};
        loaded();
        state->toggleSmcEvent(QStringLiteral("FILLED"), true);
        QCOMPARE(state->listSetting(QStringLiteral("events")),
                 QStringList({QStringLiteral("SETUP"), QStringLiteral("FILLED"), QStringLiteral("TP")}));
        for (const char *code : {"SETUP", "FILLED", "TP"})
            state->toggleSmcEvent(QString::fromLatin1(code), false);
        run(state->save());
        // A list emptied by hand is sent as [], unlike a document without events, which is sent as
        // null.
        QVERIFY(lastPut(*rig).at("events").as_array().empty());
    }

    // The body holds the twelve keys in order, absent ones as null; the rule-only keys stay home.
    void saveBodyWithNulls()
    {
        rig->document.erase("timeframe_settings");
        rig->document.erase("events");
        loaded();
        // The spy has to be attached before the save, because the signal is emitted while the save
        // runs. Its argument is true after a successful save and false after close(false).
        QSignalSpy closed(state.get(), &sig::SmcSettingsDialogState::closed);
        run(state->save());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        const auto puts = rig->backend.requestsTo(QStringLiteral("/dashboard/smc/settings"));
        // The list also holds the request of the load, so the save is the last entry.
        const RecordedRequest put = puts.last();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        // Unlike the load, the save sends no time zone, nor any other query item.
        QVERIFY(put.query.isEmpty());
        const json::Object body = json::decode(put.body).as_object();
        // The keys are gathered in the order in which the decoded body yields them and compared as
        // a list, so a changed order fails as well as a missing or extra key.
        QStringList keys;
        for (const auto &entry : body)
            keys << json::toQString(entry.key());
        QCOMPARE(keys, sig::smcSavedKeys());
        QVERIFY(body.at("events").is_null());
        QVERIFY(body.at("timeframe_settings").is_null());
    }

    // With custom settings off the alerts switch and the events still save all twelve keys.
    void noCustomSettingsStillSaves()
    {
        rig->document["custom_settings"] = false;
        loaded();
        QVERIFY(!state->customSmcSettingsAllowed());
        state->setSmcSetting(QStringLiteral("enabled"), json::Value(false));
        state->toggleSmcEvent(QStringLiteral("FILLED"), true);
        run(state->save());
        const json::Object body = lastPut(*rig);
        QCOMPARE(body.size(), size_t(12));
        QCOMPARE(body.at("enabled"), json::Value(false));
        // This keeps the answer from the time of loading: it stays true although enabled has since
        // been set to false and saved.
        QVERIFY(state->alertsOnAtLoad());
    }

    void customSettingsOnlyExactlyFalse_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("true") << QByteArray("true") << true;
        // Zero counts as allowed, as do null and the text "false": only the JSON boolean false
        // locks the custom settings, with no conversion to a truth value.
        QTest::newRow("zero") << QByteArray("0") << true;
        QTest::newRow("text false") << QByteArray("\"false\"") << true;
        QTest::newRow("null") << QByteArray("null") << true;
    }
    void customSettingsOnlyExactlyFalse()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, allowed);
        rig->document["custom_settings"] = json::decode(value);
        loaded();
        QCOMPARE(state->customSmcSettingsAllowed(), allowed);
    }

    // The bytes a save sends for a document with members the dialog does not know (at the top,
    // inside the remembered timeframes, the profiles and the tested rule) after a run of edits:
    // "key=<json>" sets a value, "+CODE" / "-CODE" switches an event chip, "tested" takes the
    // backtested rule over. Numbers keep their form (5.0 stays a double, "5" a text).
    void saveBytes_data()
    {
        // The body is compared byte for byte, so key order and number form matter. Unknown members
        // at the top, such as x_mid, are left out, while those inside timeframe_settings, such as
        // x_stray, pass through. Doubles are written with an exponent, so 0.5 becomes 5E-1, and
        // integers stay plain.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QByteArray>("sent");
        // Some values have deliberately unusual types, such as the text "10" for sweep_lookback
        // and the number 1 for ema_filter, so that any conversion on the way through shows in the
        // bytes.
        const QByteArray full = R"({"x_first":{"deep":[1,{"k":null}]},"enabled":true,"timeframe":"15m","ema_timeframe":"1h",)"
                                R"("swing_bars":3.0,"sweep_lookback":"10","require_sweep":true,"require_zone":false,"ema_filter":1,)"
                                R"("min_stop_pct":0.5,"target_r":2,"events":["SETUP","TP"],"x_mid":"keep",)"
                                R"("timeframe_settings":{"30m":{"swing_bars":6,"x_old":{"a":1}},"x_stray":[true]},)"
                                R"("timeframe_choices":["5m","15m","30m","1h"],"ema_timeframe_choices":["15m","1h","4h"],)"
                                R"("event_choices":["SETUP","FILLED","TP","SL"],"custom_settings":true,)"
                                R"("tested_settings":{"timeframe":"15m","swing_bars":5,"x_tested":"t","target_r":2.25},)"
                                R"("timeframe_profiles":{"1h":{"status":"lost","settings":{"swing_bars":4,"x_profile":{"p":[2]}},"x_pr":0},)"
                                R"("x_pf":1},"x_last":null})";
        // The timeframe is changed last, so the 15m entry stores the edited values, for example
        // swing_bars 7 and not 3.0. With no profile or memory for 5m, the working copy keeps them
        // as well. The new entry is appended after the existing members of timeframe_settings.
        QTest::newRow("every-field") << full
                                     << "enabled=false;ema_timeframe=\"4h\";swing_bars=7;sweep_lookback=14;require_sweep=false;"
                                        "require_zone=true;ema_filter=false;min_stop_pct=0.75;target_r=2.5;+FILLED;-TP;timeframe=\"5m\""
                                     << QByteArray(
                         R"({"enabled":false,"timeframe":"5m","ema_timeframe":"4h","swing_bars":7,"sweep_lookback":14,)"
                         R"("require_sweep":false,"require_zone":true,"ema_filter":false,"min_stop_pct":7.5E-1,"target_r":2.5E0,)"
                         R"("events":["SETUP","FILLED"],"timeframe_settings":{"30m":{"swing_bars":6,"x_old":{"a":1}},)"
                         R"("x_stray":[true],"15m":{"timeframe":"15m","ema_timeframe":"4h","swing_bars":7,"sweep_lookback":14,)"
                         R"("require_sweep":false,"require_zone":true,"ema_filter":false,"min_stop_pct":7.5E-1,)"
                         R"("target_r":2.5E0}}})");
        // Leaving 15m stores swing_bars 8 and target_r 2. The old 30m memory supplies only
        // swing_bars 6, and the rest carries over. Leaving 30m replaces its entry in place with
        // nine values, which drops x_old. The 1h profile brings 4 and the filter 4h, while
        // target_r 3.0 carries over. Returning to 15m restores 8, 2 and the 1h filter.
        QTest::newRow("timeframe-memory") << full << "swing_bars=8;timeframe=\"30m\";target_r=3.0;timeframe=\"1h\";timeframe=\"15m\""
                                          << QByteArray(
                         R"({"enabled":true,"timeframe":"15m","ema_timeframe":"1h","swing_bars":8,"sweep_lookback":"10",)"
                         R"("require_sweep":true,"require_zone":false,"ema_filter":1,"min_stop_pct":5E-1,"target_r":2,)"
                         R"("events":["SETUP","TP"],"timeframe_settings":{"30m":{"timeframe":"30m","ema_timeframe":"1h",)"
                         R"("swing_bars":6,"sweep_lookback":"10","require_sweep":true,"require_zone":false,"ema_filter":1,)"
                         R"("min_stop_pct":5E-1,"target_r":3E0},"x_stray":[true],"15m":{"timeframe":"15m","ema_timeframe":"1h",)"
                         R"("swing_bars":8,"sweep_lookback":"10","require_sweep":true,"require_zone":false,"ema_filter":1,)"
                         R"("min_stop_pct":5E-1,"target_r":2},"1h":{"timeframe":"1h","ema_timeframe":"4h","swing_bars":4,)"
                         R"("sweep_lookback":"10","require_sweep":true,"require_zone":false,"ema_filter":1,"min_stop_pct":5E-1,)"
                         R"("target_r":3E0}}})");
        // Returning to 15m first restores its memory, which brings the filter back from 4h to 1h,
        // and the tested rule then puts swing_bars 5 and target_r 2.25 on top. The 15m memory
        // still holds 3 and 2, because the tested values go to the working copy only.
        QTest::newRow("tested-from-lost") << full << "timeframe=\"1h\";tested" << QByteArray(
                         R"({"enabled":true,"timeframe":"15m","ema_timeframe":"1h","swing_bars":5,"sweep_lookback":"10",)"
                         R"("require_sweep":true,"require_zone":false,"ema_filter":1,"min_stop_pct":5E-1,"target_r":2.25E0,)"
                         R"("events":["SETUP","TP"],"timeframe_settings":{"30m":{"swing_bars":6,"x_old":{"a":1}},)"
                         R"("x_stray":[true],"15m":{"timeframe":"15m","ema_timeframe":"1h","swing_bars":3E0,)"
                         R"("sweep_lookback":"10","require_sweep":true,"require_zone":false,"ema_filter":1,"min_stop_pct":5E-1,)"
                         R"("target_r":2},"1h":{"timeframe":"1h","ema_timeframe":"4h","swing_bars":4,"sweep_lookback":"10",)"
                         R"("require_sweep":true,"require_zone":false,"ema_filter":1,"min_stop_pct":5E-1,"target_r":2}}})");
        // Even without an edit the body is written anew: 3.0 goes out as 3E0, while the integer 2
        // stays as it is.
        QTest::newRow("unchanged") << full << QString() << QByteArray(
                         R"({"enabled":true,"timeframe":"15m","ema_timeframe":"1h","swing_bars":3E0,"sweep_lookback":"10",)"
                         R"("require_sweep":true,"require_zone":false,"ema_filter":1,"min_stop_pct":5E-1,"target_r":2,)"
                         R"("events":["SETUP","TP"],"timeframe_settings":{"30m":{"swing_bars":6,"x_old":{"a":1}},)"
                         R"("x_stray":[true]}})");
        // Leaving 1h stores all nine values even where the document had none, as nulls. The null
        // ema_timeframe in that entry shows that loading a 1h document does not force the 4h
        // filter; only switching to 1h does. The first chip creates the missing events list.
        QTest::newRow("sparse") << QByteArray(R"({"x":{"y":{}},"timeframe":"1h","event_choices":["TP","SL"]})")
                                << "+SL;timeframe=\"30m\"" << QByteArray(
                         R"({"enabled":null,"timeframe":"30m","ema_timeframe":null,"swing_bars":null,"sweep_lookback":null,)"
                         R"("require_sweep":null,"require_zone":null,"ema_filter":null,"min_stop_pct":null,"target_r":null,)"
                         R"("events":["SL"],"timeframe_settings":{"1h":{"timeframe":"1h","ema_timeframe":null,"swing_bars":null,)"
                         R"("sweep_lookback":null,"require_sweep":null,"require_zone":null,"ema_filter":null,)"
                         R"("min_stop_pct":null,"target_r":null}}})");
    }
    void saveBytes()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, edits);
        QFETCH(QByteArray, sent);
        // Replaces the whole document of the rig, so none of its default members can slip into the
        // expected bytes.
        rig->document = json::decode(document).as_object();
        loaded();
        // Edits run from left to right, and their order decides which values a timeframe switch
        // remembers. The split is at each semicolon, so a JSON value in an edit must not contain
        // one. An empty text gives no edits.
        for (const QString &edit : edits.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (edit == QLatin1String("tested"))
                state->applyTestedSmcSettings();
            else if (edit.startsWith(QLatin1Char('+')) || edit.startsWith(QLatin1Char('-')))
                state->toggleSmcEvent(edit.mid(1), edit.startsWith(QLatin1Char('+')));
            else
                state->setSmcSetting(edit.section(QLatin1Char('='), 0, 0), json::decode(edit.section(QLatin1Char('='), 1).toUtf8()));
        }
        run(state->save());
        const auto puts = rig->backend.requestsTo(QStringLiteral("/dashboard/smc/settings"));
        // If no save had gone out, the last request would be the one of the load; checking the
        // method first makes that failure plain.
        QCOMPARE(puts.last().method, QByteArray("PUT"));
        QCOMPARE(puts.last().body, sent);
    }

    // A failed save keeps the edits and offers Save again.
    void failedSaveKeepsEdits()
    {
        loaded();
        state->setSmcSetting(QStringLiteral("target_r"), num(2.5));
        // Only the save is made to fail here; the load has already succeeded.
        rig->putStatus = 500;
        QSignalSpy closed(state.get(), &sig::SmcSettingsDialogState::closed);
        run(state->save());
        QCOMPARE(closed.size(), 0);
        // Both conditions for trying again are checked: the state is no longer busy, and the
        // dialog has not reported itself closed.
        QVERIFY(!state->saving());
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("Could not save the SMC settings."));
        QCOMPARE(valueOf(*state, "target_r").to_number<double>(), 2.5);
        rig->putStatus = 200;
        run(state->save());
        QCOMPARE(closed.size(), 1);
        // The rig takes the saved values into its document, so the 2.5 here shows that the retry
        // sent the edit made before the failure.
        QCOMPARE(rig->document.at("target_r").to_number<double>(), 2.5);
    }

    // Replies arriving after the dialog closed change nothing and show no error.
    void closedWhileBusy()
    {
        rig->signIn();
        // The delay keeps the reply outstanding until close() has been called.
        rig->delayMs = 200;
        makeState();
        // The pending load is held in a variable so that close() can come before it is run to its
        // end.
        auto loading = state->load();
        state->close(false);
        run(std::move(loading));
        QVERIFY(!state->settings());
        QVERIFY(!state->error());

        // A save needs loaded settings, so a second state loads without delay before replies are
        // slowed down again.
        rig->delayMs = 0;
        makeState();
        run(state->load());
        rig->delayMs = 200;
        // With a failing reply, a state that still listened after closing would set an error,
        // which the last check would catch.
        rig->putStatus = 500;
        QSignalSpy closed(state.get(), &sig::SmcSettingsDialogState::closed);
        auto saving = state->save();
        state->close(false);
        run(std::move(saving));
        // The one signal comes from close(false) itself; the late reply adds no second one.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), false);
        QVERIFY(!state->error());
    }
    // The document reader: the switch is on only for true, custom settings off only for false,
    // the check stale only for two numbers with the age above the limit, a profile lost only for
    // "lost"; figures are compact texts and the average a number or 0.
    void settingsReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // enabled|timeframe|custom|stale|1h lost|tested rule|tested figures (coins,trades,avg)
        QTest::addColumn<QString>("read");
        // Absent members give the defaults: alerts off, an empty timeframe text between the two
        // bars, custom settings allowed, a fresh check and an average of 0.
        QTest::newRow("empty") << QByteArray("{}") << "off||custom|fresh|-|-|,,0";
        // An age of 181 against a limit of 180 is stale. An empty tested_settings object still
        // counts as a rule, and figures may arrive as a number or a text, since 40 and "512" both
        // end up as texts.
        QTest::newRow("typed") << QByteArray(R"({"enabled":true,"timeframe":"1h","custom_settings":false,"last_checked_age_seconds":181,)"
                                             R"("check_stale_seconds":180,"timeframe_profiles":{"1h":{"status":"lost"}},)"
                                             R"("tested_settings":{},"tested_result":{"coins":40,"trades":"512","avg_r":0.31}})")
                               << "on|1h|fixed|stale|lost|rule|40,512,0.31";
        // Each value is close to one that counts but has the wrong type or spelling. The age "900"
        // is far above 180 yet stays fresh because it is a text, "LOST" does not match "lost", a
        // list is no tested rule, and the text "0.5" gives the average 0.
        QTest::newRow("loose types") << QByteArray(R"({"enabled":"true","timeframe":15,"custom_settings":0,"last_checked_age_seconds":"900",)"
                                                   R"("check_stale_seconds":180,"timeframe_profiles":{"1h":{"status":"LOST"}},)"
                                                   R"("tested_settings":[],"tested_result":{"avg_r":"0.5"}})")
                                     << "off||custom|fresh|tested|-|,,0";
        // A profile that is null is treated as no profile, which reads as "-" and not as "tested".
        QTest::newRow("nulls") << QByteArray(R"({"enabled":null,"timeframe":null,"custom_settings":null,"last_checked_age_seconds":null,)"
                                             R"("check_stale_seconds":null,"timeframe_profiles":{"1h":null},"tested_settings":null,"tested_result":null})")
                               << "off||custom|fresh|-|-|,,0";
        // An age equal to the limit is still fresh, and an integer compares with a double by
        // value.
        QTest::newRow("age at the limit") << QByteArray(R"({"last_checked_age_seconds":180,"check_stale_seconds":180.0})")
                                          << "off||custom|fresh|-|-|,,0";
    }
    void settingsReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, read);
        const sig::SmcSettings s = sig::readSmcSettingsReply(json::decode(reply).as_object());
        // Null when the reply has no usable 1h profile, which has to be told apart from a profile
        // that is not lost.
        const sig::SmcTimeframeProfile *hour = s.profile(QStringLiteral("1h"));
        // Everything read is folded into one text, so a row states its whole expectation in one
        // cell and a mismatch shows all the fields together.
        const QStringList got{s.enabled ? QStringLiteral("on") : QStringLiteral("off"), s.timeframe,
                              s.customSettingsAllowed ? QStringLiteral("custom") : QStringLiteral("fixed"),
                              s.checkStale ? QStringLiteral("stale") : QStringLiteral("fresh"),
                              hour ? (hour->lost ? QStringLiteral("lost") : QStringLiteral("tested")) : QStringLiteral("-"),
                              s.testedSettings ? QStringLiteral("rule") : QStringLiteral("-"),
                              s.testedResult.coins + QLatin1Char(',') + s.testedResult.trades + QLatin1Char(',')
                                  + QString::number(s.testedResult.avgR)};
        QCOMPARE(got.join(QLatin1Char('|')), read);
    }

    // The history reader: rows are the data list's objects in order; the message and the four
    // parameters are their members' texts (numbers in their shortest form), nothing when absent
    // or null; the price and the time are compact texts, "" when absent or null.
    void alertHistoryReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        // message|symbol|timeframe|direction|event of the first row, "~" for nothing; then price, time.
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("time");
        QTest::newRow("strings") << QByteArray(R"({"data":[{"message":"m","symbol":"BTCUSDT","timeframe":"15m","direction":"LONG","event":"TP","price":"3821.2","event_timestamp":"2026-12-17 19:00"}]})")
                                 << 1 << "m|BTCUSDT|15m|LONG|TP" << "3821.2" << "2026-12-17 19:00";
        // A double keeps its decimal part in the price text, so 65000.0 does not shrink to 65000,
        // and a boolean becomes the word true.
        QTest::newRow("numbers") << QByteArray(R"({"data":[{"message":7,"symbol":1.5,"timeframe":15,"direction":true,"event":"SL","price":65000.0,"event_timestamp":1766000000}]})")
                                 << 1 << "7|1.5|15|true|SL" << "65000.0" << "1766000000";
        QTest::newRow("nulls") << QByteArray(R"({"data":[{"message":null,"symbol":null,"timeframe":null,"direction":null,"event":null,"price":null,"event_timestamp":null}]})")
                               << 1 << "~|~|~|~|~" << "" << "";
        QTest::newRow("absent") << QByteArray(R"({"data":[{}]})") << 1 << "~|~|~|~|~" << "" << "";
        // Of the six entries only the two objects remain, in their order, so ETHUSDT is the first
        // row. The empty list is dropped too, as it is not an object.
        QTest::newRow("non-objects-left-out") << QByteArray(R"({"data":["x",3,null,[],{"symbol":"ETHUSDT"},{"symbol":"SOLUSDT"}]})")
                                              << 2 << "~|ETHUSDT|~|~|~" << "" << "";
        // A single alert object in place of the list is not taken as one row.
        QTest::newRow("data-not-a-list") << QByteArray(R"({"data":{"symbol":"BTCUSDT"}})") << 0 << QString() << QString() << QString();
        QTest::newRow("no-data") << QByteArray("{}") << 0 << QString() << QString() << QString();
    }
    void alertHistoryReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        QFETCH(QString, texts);
        QFETCH(QString, price);
        QFETCH(QString, time);
        const std::vector<sig::SmcAlertRow> rows = sig::readSmcAlertHistoryReply(json::decode(reply).as_object());
        QCOMPARE(int(rows.size()), count);
        // The count has been checked by now, and without a row there is no front() to read.
        if (rows.empty())
            return;
        const sig::SmcAlertRow &row = rows.front();
        QStringList read;
        // The "~" stands for an absent optional, so a text that is present but empty would still
        // read differently.
        for (const std::optional<QString> &t : {row.message, row.symbol, row.timeframe, row.direction, row.event})
            read << t.value_or(QStringLiteral("~"));
        QCOMPARE(read.join(QLatin1Char('|')), texts);
        QCOMPARE(row.price, price);
        QCOMPARE(row.eventTimestamp, time);
    }
};

// The generated .moc file included below has to follow the class, because it needs the full
// definition of a Q_OBJECT class that lives in a .cpp file.
QV_TEST_CLASS(SmcSettingsModelTest)
#include "smc_settings_model_test.moc"
