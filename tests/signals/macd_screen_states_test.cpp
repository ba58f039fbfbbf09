/*
 * Tests two state objects without any widget: the one behind the personal profile page and the one
 * a preset editor starts from. For the page, a load hook records each call and a hand-moved clock
 * drives the timer, so starting loads once, scheduling sets up a poll every three seconds, and
 * disposal ends both. The status is set by hand before scheduling, because the hook applies no
 * reply. The editor part reads JSON into a preset record and checks the roles, flags and order
 * number that come out.
 */
#include "support/test_registry.h"

#include "core/json.h"
#include "platform_admin/macd_presets_api.h"
#include "signals/macd_profile/personal_macd_profile_state.h"
#include "support/manual_timer.h"

#include <QTest>

using platform_admin::MacdPresetEditState;
using sig::PersonalMacdProfileState;

namespace {

// The profile page's state on a hand-moved clock, its load hook counting the loads.
struct ProfilePageRig {
    testsupport::ManualClock clock;
    QList<bool> loads;  // showLoading of each load
    bool paused = false;
    // Declared last and so destroyed first, while the clock, the list and the flag that its hooks
    // use still exist. The pointer also lets a test destroy the state alone.
    std::unique_ptr<PersonalMacdProfileState> state;

    ProfilePageRig()
    {
        sig::PersonalMacdProfileHooks hooks;
        // The coroutine records the call and finishes without suspending, so a load is over by the
        // time the caller goes on. The hooks capture this, so a rig must stay where it was built.
        hooks.load = [this](PersonalMacdProfileState &, bool showLoading) -> QCoro::Task<void> {
            loads.append(showLoading);
            co_return;
        };
        // The flag is read at each call, so a test can pause and resume while a poll is running.
        hooks.paused = [this] { return paused; };
        state = std::make_unique<PersonalMacdProfileState>([] { return QStringLiteral("tok"); },
                                                           [this] { return clock.makeTimer(); }, std::move(hooks));
    }
};

// Writes each role as role=fast-slow-signal in the order of the state's list. Blank periods leave
// only the dashes: "trend=--" is a role with nothing filled in.
QString roleNames(const MacdPresetEditState &s)
{
    QStringList out;
    for (const platform_admin::MacdPresetRolePeriods &r : s.roles)
        out.append(r.role + QLatin1Char('=') + r.fast + QLatin1Char('-') + r.slow + QLatin1Char('-') + r.signal);
    return out.join(QLatin1Char(' '));
}

} // namespace

class MacdScreenStatesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profilePageStartsWithItsDefaults()
    {
        ProfilePageRig rig;
        PersonalMacdProfileState &s = *rig.state;
        // The state counts as loading from its construction, before any load has been asked for;
        // the period fields appear only with the start.
        QVERIFY(s.loading);
        QVERIFY(!s.saving);
        QCOMPARE(s.status, QStringLiteral("PENDING"));
        QCOMPARE(s.progressPct, 0.0);
        QCOMPARE(s.retentionDays, 14);
        QCOMPARE(s.warmupBars, 200);
        QVERIFY(!s.errorCode && !s.selectedPresetKey && !s.currentPresetKey);
        QVERIFY(s.presets.isEmpty() && s.profilesByRole.isEmpty() && s.periodFields().isEmpty());
        QVERIFY(!s.formKey().isEmpty());
        QVERIFY(!s.isPolling());
        QVERIFY(rig.loads.isEmpty());

        s.startPersonalMacdProfilePage();
        // The keys come out sorted by name, not in the order of the roles. The parentheses keep
        // the commas of the list from splitting the macro's arguments.
        QCOMPARE(s.periodFields().keys(), (QStringList{"confirm", "early", "setup", "trend"}));
        for (const PersonalMacdProfileState::RolePeriods &periods : s.periodFields()) {
            QCOMPARE(periods.keys(), (QStringList{"fast_period", "signal_period", "slow_period"}));
            for (const QString &text : periods)
                QVERIFY(text.isEmpty());
        }
        QCOMPARE(rig.loads, QList<bool>{true});
        // Starting puts up no poll of its own: the applied reply decides.
        QCOMPARE(rig.clock.pending(), 0);
    }

    // The poll runs only while the backend prepares; each tick loads without the loading state, a
    // paused tick does nothing, and a status that ends the preparation stops it.
    void pollsWhilePreparing_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("polls");
        QTest::newRow("PENDING") << "PENDING" << true;
        QTest::newRow("PROCESSING") << "PROCESSING" << true;
        QTest::newRow("READY") << "READY" << false;
        QTest::newRow("FAILED") << "FAILED" << false;
        // The status is matched exactly: lower case "pending" does not poll, and neither does an
        // unknown word.
        QTest::newRow("pending") << "pending" << false;
        QTest::newRow("other") << "QUEUED" << false;
    }
    void pollsWhilePreparing()
    {
        QFETCH(QString, status);
        QFETCH(bool, polls);
        ProfilePageRig rig;
        PersonalMacdProfileState &s = *rig.state;
        s.startPersonalMacdProfilePage();
        s.status = status;
        s.schedulePersonalMacdPoll();
        QCOMPARE(s.isPolling(), polls);
        // One millisecond short of the interval only the load from the start has run; the next
        // millisecond brings the first tick.
        rig.clock.advance(2999);
        QCOMPARE(rig.loads.size(), 1);
        rig.clock.advance(1);
        QCOMPARE(rig.loads, polls ? (QList<bool>{true, false}) : QList<bool>{true});
        if (!polls)
            return;
        // Scheduling again while it runs keeps the running one's rhythm.
        rig.clock.advance(1500);
        // The last tick was at 3000 ms and this call comes at 4500. The next tick is still due at
        // 6000, where the third load is counted; a restarted timer would wait until 7500.
        s.schedulePersonalMacdPoll();
        rig.clock.advance(1500);
        QCOMPARE(rig.loads.size(), 3);
        rig.paused = true;
        // One full interval passes while paused: the tick is due but asks for no load.
        rig.clock.advance(3000);
        QCOMPARE(rig.loads.size(), 3);
        rig.paused = false;
        s.status = QStringLiteral("READY");
        // Scheduling is also what stops the poll: called with a finished status, it takes the
        // running timer away.
        s.schedulePersonalMacdPoll();
        QVERIFY(!s.isPolling());
        QCOMPARE(rig.clock.pending(), 0);
        rig.clock.advance(9000);
        QCOMPARE(rig.loads.size(), 3);
    }

    // Disposed while the poll runs (by the page, or with the state): the timer is gone, the period
    // fields are released and no load starts afterwards.
    void disposalEndsThePoll_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("disposed") << false;
        QTest::newRow("destroyed") << true;
    }
    void disposalEndsThePoll()
    {
        QFETCH(bool, destroyed);
        ProfilePageRig rig;
        rig.state->startPersonalMacdProfilePage();
        // The status is still the initial PENDING, so scheduling starts a poll without any reply.
        rig.state->schedulePersonalMacdPoll();
        QVERIFY(rig.state->isPolling());
        QCOMPARE(rig.clock.pending(), 1);
        if (destroyed) {
            rig.state.reset();
        } else {
            rig.state->dispose();
            QVERIFY(rig.state->isDisposed());
            QVERIFY(!rig.state->isPolling());
            QVERIFY(rig.state->periodFields().isEmpty());
            // Both calls after the disposal must do nothing: a new timer would show in the pending
            // count, and a new load in the list below.
            rig.state->schedulePersonalMacdPoll();
            rig.state->startPersonalMacdProfilePage();
        }
        QCOMPARE(rig.clock.pending(), 0);
        rig.clock.advance(30000);
        // The single entry is the load from the start; ten further intervals add none, however the
        // state ended.
        QCOMPARE(rig.loads, QList<bool>{true});
    }

    // The preset editor's start-up from the preset it edits.
    void presetEditorStartUp_data()
    {
        QTest::addColumn<QByteArray>("preset");  // empty: a new preset
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<int>("sortOrder");
        // A new preset offers two blank roles, confirm and trend, is enabled, and has the order
        // number 100.
        QTest::newRow("new") << QByteArray() << "confirm=-- trend=--" << true << false << 100;
        // A preset with a known role gets only its own roles; the blank pair is not added.
        QTest::newRow("setup only")
            << QByteArray(R"({"profiles":[{"role":"setup","fast_period":12,"slow_period":26,"signal_period":9}]})")
            << "setup=12-26-9" << true << false << 100;
        // An unknown role, an entry without a role and a bare number all drop out. As nothing is
        // left, the two blank roles stand in as for a new preset.
        QTest::newRow("no known role")
            << QByteArray(R"({"profiles":[{"role":"scalp","fast_period":3},{"fast_period":4},7],"status":"ENABLED"})")
            << "confirm=-- trend=--" << true << false << 100;
        // Early comes before trend although the reply lists trend first, and the first trend entry
        // wins, so 50 stays and 99 is ignored. Absent periods stay blank, as in "-21-".
        QTest::newRow("roles in their order, first of a role")
            << QByteArray(R"({"profiles":[{"role":"trend","fast_period":50},{"role":"early","slow_period":21},)"
                          R"({"role":"trend","fast_period":99}],"is_default":true,"sort_order":20})")
            << "early=-21- trend=50--" << true << true << 20;
        // Only the exact text DISABLED switches the preset off; the next row shows that lower case
        // leaves it enabled.
        QTest::newRow("DISABLED") << QByteArray(R"({"status":"DISABLED"})") << "confirm=-- trend=--" << false << false << 100;
        QTest::newRow("disabled") << QByteArray(R"({"status":"disabled"})") << "confirm=-- trend=--" << true << false << 100;
        QTest::newRow("default as text") << QByteArray(R"({"is_default":"true"})") << "confirm=-- trend=--" << true << false
                                         << 100;
        // A fraction in the order number is cut off, not rounded: 7.9 gives 7.
        QTest::newRow("7.9") << QByteArray(R"({"sort_order":7.9})") << "confirm=-- trend=--" << true << false << 7;
    }
    void presetEditorStartUp()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QString, roles);
        QFETCH(bool, enabled);
        QFETCH(bool, isDefault);
        QFETCH(int, sortOrder);
        platform_admin::MacdPreset record;
        if (!preset.isEmpty())
            record = platform_admin::readMacdPreset(json::decode(preset).as_object());
        // The null pointer is what marks a preset as new; an empty record passed by address would
        // be taken for an existing one.
        const MacdPresetEditState s = MacdPresetEditState::fromPreset(preset.isEmpty() ? nullptr : &record);
        QCOMPARE(s.isNew, preset.isEmpty());
        QCOMPARE(roleNames(s), roles);
        QCOMPARE(s.enabled, enabled);
        QCOMPARE(s.isDefault, isDefault);
        QCOMPARE(s.sortOrder, sortOrder);
        QVERIFY(s.presetKey.isEmpty() && s.name.isEmpty());
    }
};

// As the Q_OBJECT class lives in this .cpp file, its generated .moc is included after it.
QV_TEST_CLASS(MacdScreenStatesTest)
#include "macd_screen_states_test.moc"
