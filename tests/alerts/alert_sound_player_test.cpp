// The alert sound player on the audio double and a hand-moved clock: repetitions, the 15 s
// limit, stopping, the fall-back to the shipped sound, the preview, and newer plays replacing older.
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/alert_sound_player.h"
#include "alerts/alert_sound_settings.h"
#include "platform/test_doubles.h"

#include <QAudioDecoder>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using alerts::AlertSoundPlayer;
using namespace testsupport;

namespace {

// Runs each play as a tracked coroutine against fake audio and a clock that stands still until a
// test advances it. A test stores preferences, starts an alert or preview, ends the fake sound or
// moves the clock, then polls the run's done flag while the event loop resumes the coroutines. The
// helpers share the player, the doubles and the list of running tasks, which init builds anew
// before each slot. The e-mail carries outer blanks and capitals, so key lookups made with it also
// exercise the normalisation.
const QString kAspUser = QStringLiteral("  Trader@Example.COM ");
const QString kAspCustom = QStringLiteral("/sounds/alarm.mp3");

// Outcome of one play, shared by the wrapper coroutine and the test, so it stays valid whichever
// of them lets go first.
struct AspRun {
    bool done = false;
    QString error;
};

// Both parameters are taken by value because a coroutine keeps its own copies across suspension,
// while a reference could dangle once start() has returned.
QCoro::Task<void> aspTrack(QCoro::Task<void> task, std::shared_ptr<AspRun> state)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        // The exception is kept as text instead of leaving the wrapper, which no test awaits, so a
        // failure would otherwise go unseen.
        state->error = QString::fromUtf8(e.what());
    }
    // Reached after success and after a caught exception alike: done means ended, not succeeded,
    // and error tells the two apart.
    state->done = true;
}

} // namespace

class AlertSoundPlayerTest : public QObject {
    Q_OBJECT

    platform::TestDoubles doubles{};
    ManualClock clock;
    std::unique_ptr<AlertSoundPlayer> player;
    // Holds the wrapper tasks until cleanup, so a test can start a play and go on acting while it
    // is suspended.
    std::vector<QCoro::Task<void>> running;

    platform::FakeAudioPlayer &audio() { return *doubles.audio; }
    platform::PreferenceStore &prefs() { return *doubles.preferences; }
    QString key(const char *base) { return alerts::alertSoundPrefKey(base, kAspUser); }
    QString defaultPath() { return player->defaultSoundPath(); }

    // A QCoro task runs as soon as it is created, so the play has already reached its first
    // suspension when it arrives here. That is why tests may check the audio double right after
    // playAlert() without waiting.
    std::shared_ptr<AspRun> start(QCoro::Task<void> task)
    {
        auto state = std::make_shared<AspRun>();
        running.push_back(aspTrack(std::move(task), state));
        return state;
    }
    std::shared_ptr<AspRun> playAlert() { return start(player->playAlertSound(kAspUser)); }
    std::shared_ptr<AspRun> preview() { return start(player->previewAlertSound(kAspUser)); }
    int playsOf(const QString &path)
    {
        int n = 0;
        for (const auto &p : audio().plays)
            n += p->path == path;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        doubles = platform::installTestDoubles();
        // Qt Test uses one object for all slots, so time advanced by an earlier test has to be
        // wound back.
        clock.now = 0;
        // The fake audio and the player draw timers from the same clock, so one advance() moves
        // both the sound's length and the 15 s limit.
        audio().makeTimer = [this] { return clock.makeTimer(); };
        player = std::make_unique<AlertSoundPlayer>();
        player->setAssetsPath(QStringLiteral("/app/assets"));
        player->setTimerFactory([this] { return clock.makeTimer(); });
        // Noon is fixed so that mute ends of 13:00 and 11:00 fall on either side of it.
        player->setClock([] { return QDateTime(QDate(2026, 5, 4), QTime(12, 0)); });
    }
    void cleanup()
    {
        // The player goes first, the pump then lets suspended runs finish, and the doubles are
        // uninstalled last, so a late resumption still finds them in place.
        player.reset();
        pump(10);
        running.clear();
        platform::uninstallAll();
    }

    // The shipped sound is a real MP3 that the platform's decoder reads to the end.
    void shippedSoundDecodes()
    {
        const QString path = QStringLiteral(QV_SOURCE_ASSETS_DIR "/sounds/default_sound.mp3");
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QAudioDecoder decoder;
        decoder.setSource(QUrl::fromLocalFile(path));
        qint64 frames = 0;
        bool failed = false;
        connect(&decoder, &QAudioDecoder::bufferReady, this, [&] { frames += decoder.read().frameCount(); });
        // In Qt 6 the name error is both a getter and a signal, so the overload has to be picked
        // by its argument.
        connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, [&](QAudioDecoder::Error) { failed = true; });
        QSignalSpy finished(&decoder, &QAudioDecoder::finished);
        decoder.start();
        // Either outcome ends the wait, so a decoding error is reported at once instead of after
        // the 10 s timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || failed, 10000);
        QVERIFY2(!failed, qPrintable(decoder.errorString()));
        // Finishing alone would also accept a nearly empty file; 10000 frames are about 0.23 s at
        // 44.1 kHz.
        QVERIFY2(frames > 10000, qPrintable(QString::number(frames)));
        QCOMPARE(QStringLiteral("sounds/default_sound.mp3"), QString::fromLatin1(AlertSoundPlayer::kDefaultSoundAsset));
    }

    // A value out of range becomes 1 and is not clamped to the nearest bound: 7 reads as 1, not 5.
    void beepCountOutsideOneToFiveIsOne_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("read");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("7") << 7 << 1;
        QTest::newRow("3") << 3 << 3;
    }
    void beepCountOutsideOneToFiveIsOne()
    {
        QFETCH(int, stored);
        QFETCH(int, read);
        prefs().setInt(key(alerts::kAlertBeepCountKey), stored);
        QCOMPARE(player->loadSettings(kAspUser).beepCount, read);
        // The keys end in the lower-cased, trimmed e-mail.
        QCOMPARE(key(alerts::kAlertBeepCountKey), QStringLiteral("profile_alert_default_beep_count_trader@example.com"));
        // Saving applies the same rule as loading, so 9 is stored as 1. This also replaces the
        // row's own value, which is why one play is expected below even for the row that stored 3.
        alerts::saveAlertBeepCount(prefs(), kAspUser, 9);
        QCOMPARE(prefs().getInt(key(alerts::kAlertBeepCountKey)), std::optional<qint64>(1));
        auto run = playAlert();
        QTRY_COMPARE(int(audio().plays.size()), 1);
        QCOMPARE(audio().plays[0]->path, defaultPath());
        QVERIFY(audio().completeCurrent());
        QTRY_VERIFY(run->done);
        QCOMPARE(int(audio().plays.size()), 1);
        QVERIFY(audio().plays[0]->released);
    }

    // Three plays of the custom file, stopped during the second: no third follows.
    void stopDuringTheSecondOfThree()
    {
        prefs().setString(key(alerts::kAlertSoundPathKey), kAspCustom);
        prefs().setInt(key(alerts::kAlertBeepCountKey), 3);
        QSignalSpy playing(player.get(), &AlertSoundPlayer::alertSoundPlayingChanged);
        auto run = playAlert();
        QVERIFY(player->alertSoundPlaying());
        QCOMPARE(audio().plays.size(), size_t(1));
        QCOMPARE(audio().plays[0]->path, kAspCustom);
        audio().completeCurrent();
        QTRY_COMPARE(audio().plays.size(), size_t(2));
        player->stopActiveAlertSound();
        QTRY_VERIFY(run->done);
        // Gives a wrongly scheduled third play time to show up before the count is checked.
        pump(20);
        QCOMPARE(audio().plays.size(), size_t(2));
        QCOMPARE(audio().plays[1]->stops, 1);
        QVERIFY(!player->alertSoundPlaying());
        // One change to true at the start and one to false at the stop: the flag must not flicker
        // between repetitions.
        QCOMPARE(playing.size(), 2);
        QVERIFY(run->error.isEmpty());
    }

    // A sound longer than 15 s: the next repetition starts 15 s after the previous one started.
    void eachPlayEndsAfterFifteenSeconds()
    {
        prefs().setString(key(alerts::kAlertSoundPathKey), kAspCustom);
        prefs().setInt(key(alerts::kAlertBeepCountKey), 2);
        // At 40 s the sound cannot end by itself within the 30 s this test advances, so each end
        // comes from the limit. At 14999 ms the first play still runs, and one more millisecond
        // starts the second.
        audio().lengths.insert(kAspCustom, std::chrono::milliseconds(40000));
        auto run = playAlert();
        clock.advance(14999);
        pump(10);
        QCOMPARE(audio().plays.size(), size_t(1));
        clock.advance(1);
        QTRY_COMPARE(audio().plays.size(), size_t(2));
        clock.advance(15000);
        QTRY_VERIFY(run->done);
        QCOMPARE(audio().plays.size(), size_t(2));
        QVERIFY(!player->alertSoundPlaying());
    }

    // The number of recorded plays serves as a ledger: it grows by one for each sound that starts
    // and stays put for a silenced alert, whose task still completes.
    void offMutedAndPreview()
    {
        // Switching off stops the sound that plays.
        auto first = playAlert();
        QVERIFY(player->alertSoundPlaying());
        player->saveAlertSoundEnabled(kAspUser, false);
        QTRY_VERIFY(first->done);
        QVERIFY(!player->alertSoundPlaying());
        // Off: alerts stay silent, the preview plays.
        auto silent = playAlert();
        QTRY_VERIFY(silent->done);
        QCOMPARE(audio().plays.size(), size_t(1));
        auto shown = preview();
        QCOMPARE(audio().plays.size(), size_t(2));
        QVERIFY(player->previewPlaying());
        player->stopAlertPreview();
        QTRY_VERIFY(shown->done);
        QVERIFY(!player->previewPlaying());

        // Muted until later: silent too; a mute end that has passed plays.
        player->saveAlertSoundEnabled(kAspUser, true);
        player->saveAlertSoundMutedUntil(kAspUser, QDateTime(QDate(2026, 5, 4), QTime(13, 0)));
        auto muted = playAlert();
        QTRY_VERIFY(muted->done);
        QCOMPARE(audio().plays.size(), size_t(2));
        auto mutedPreview = preview();
        QCOMPARE(audio().plays.size(), size_t(3));
        audio().completeCurrent();
        QTRY_VERIFY(mutedPreview->done);
        player->saveAlertSoundMutedUntil(kAspUser, QDateTime(QDate(2026, 5, 4), QTime(11, 0)));
        // The past mute end was just saved, so the answer comes from comparing it with the current
        // time, not from whether a value exists.
        QVERIFY(!player->loadSettings(kAspUser).isAlertSoundMuted(player->now()));
        auto past = playAlert();
        QCOMPARE(audio().plays.size(), size_t(4));
        audio().completeCurrent();
        QTRY_VERIFY(past->done);
    }

    // A newer alert stops the older one, whose late end never clears the newer slot.
    void newerAlertReplacesOlder()
    {
        auto older = playAlert();
        auto newer = playAlert();
        QCOMPARE(audio().plays.size(), size_t(2));
        QCOMPARE(audio().plays[0]->stops, 1);
        QTRY_VERIFY(older->done);
        // Lets the older run's clean-up execute while the newer one plays; if it cleared the
        // shared state, the next check would fail.
        pump(20);
        QVERIFY(player->alertSoundPlaying());
        QCOMPARE(audio().playing(), 1);
        player->stopActiveAlertSound();
        QTRY_VERIFY(newer->done);
        QVERIFY(!player->alertSoundPlaying());
        QVERIFY(audio().plays[1]->released);
    }

    // An unplayable custom file falls back to the shipped sound; a failing shipped sound reaches the caller.
    void customFailureFallsBackToTheShippedSound()
    {
        prefs().setString(key(alerts::kAlertSoundPathKey), kAspCustom);
        prefs().setInt(key(alerts::kAlertBeepCountKey), 2);
        audio().unplayable << kAspCustom;
        auto run = playAlert();
        // The repetition count carries over to the fall-back: two beeps give two plays of the
        // shipped sound.
        QTRY_COMPARE(playsOf(defaultPath()), 1);
        audio().completeCurrent();
        QTRY_COMPARE(playsOf(defaultPath()), 2);
        audio().completeCurrent();
        QTRY_VERIFY(run->done);
        QVERIFY(run->error.isEmpty());

        // A custom file that fails after starting, then a shipped sound that fails too.
        audio().unplayable.clear();
        audio().unplayable << defaultPath();
        auto failing = playAlert();
        // The first run left one custom entry although it had two repetitions, so its second went
        // straight to the shipped sound. This run adds the other.
        QTRY_COMPARE(playsOf(kAspCustom), 2);
        // Fails a sound that has already started, unlike the unplayable list used above.
        audio().plays.back()->fail(QStringLiteral("unsupported"));
        QTRY_VERIFY(failing->done);
        QVERIFY(!failing->error.isEmpty());
        // The playing state is cleared even when the run ends with an exception.
        QVERIFY(!player->alertSoundPlaying());
    }
};

QV_TEST_CLASS(AlertSoundPlayerTest)
#include "alert_sound_player_test.moc"
