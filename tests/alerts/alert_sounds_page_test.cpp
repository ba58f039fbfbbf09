// The Alert Sounds page on the audio and file-dialog doubles: settings per e-mail, the mute, the
// pick with its busy release, the stored copies and what may be deleted.
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/alert_sound_player.h"
#include "alerts/alert_sound_settings.h"
#include "alerts/alert_sound_settings_screen.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "ui/future.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using alerts::AlertSoundSettingsScreen;
using namespace testsupport;

namespace {

// A file dialog that answers when the test says so.
class AspWaitingDialogs : public platform::FakeFileDialogs {
public:
    int opened = 0;
    // A completer answers once, so a test assigns a fresh one before it opens the dialog again.
    ui::Completer<std::optional<QString>> answer;
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList, QString startFolder) override
    {
        ++opened;
        startFolders << startFolder;
        titles << title;
        // The named future lives in the coroutine frame, so it lasts for as long as the dialog is
        // waiting.
        const ui::Future<std::optional<QString>> waiting = answer.future();
        co_return co_await waiting;
    }
};

// Returns the path so that a call can stand inside another expression. The default bytes begin
// like an MP3 tag, which lets the file pass the content check when picked. The file object closes
// on return, so the bytes are on disk before the caller uses the path. A failed open is not
// reported here.
QString aspWrite(const QString &path, const QByteArray &bytes = "ID3 sound")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

// Drives the real page and the context's player together. Clicks go through the widgets, and
// results are read back from label texts, stored preferences and files in a temporary folder. The
// fixture owns the context and the window, so the helpers work only between init and cleanup.
class AlertSoundsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    std::unique_ptr<ui::Messenger> messenger;
    std::unique_ptr<QTemporaryDir> dir;
    // The player's clock reads this member at each call, so changing it inside a test moves the
    // player's time.
    QDateTime now;

    alerts::AlertSoundPlayer &player() { return f->context->alertSounds; }
    QWidget *window() { return f->window.get(); }
    // Asks the dialogs installed at the moment of the call, so it also follows a double that a
    // test installs later. Such a double needs the same base folder for the paths to agree.
    QString support() { return platform::fileDialogs().appSupportDir(); }
    QString soundsFolder() { return support() + QStringLiteral("/alert_sounds"); }
    QString text(const char *key) { return require<QLabel>(window(), QString::fromLatin1(key))->text(); }
    // Adding the screen to the layout gives it to the window, so the returned pointer must not be
    // deleted and ends with the fixture. The short pump lets the first load and the layout settle
    // before a test reads labels.
    AlertSoundSettingsScreen *open()
    {
        auto *screen = new AlertSoundSettingsScreen(player(), f->context->session);
        window()->layout()->addWidget(screen);
        screen->show();
        pump(10);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        dir = std::make_unique<QTemporaryDir>();
        // Puts the application's support folder under the temporary directory, so stored copies
        // vanish with it.
        f->doubles.fileDialogs->base = dir->path();
        messenger = std::make_unique<ui::Messenger>(window());
        ui::appMessengerKey().set(messenger.get());
        auth::SessionProfile profile;
        // Capitals are used here while tests look up keys in lower case, which checks that page
        // and player normalise the address alike.
        profile.email = QStringLiteral("Trader@Example.com");
        f->context->session.setProfile(profile);
        // One minute before midnight separates the start of the next day from 24 hours later: the
        // first is a minute away, the second would be 23:59 on the 5th.
        now = QDateTime(QDate(2026, 5, 4), QTime(23, 59));
        player().setClock([this] { return now; });
        player().setAssetsPath(QStringLiteral("/app/assets"));
    }
    void cleanup()
    {
        // The messenger was built on the fixture's window, so it goes before the fixture. The
        // folder goes last, when no page or player can still use files in it.
        messenger.reset();
        f.reset();
        dir.reset();
        // The theme is shared by the whole process, so a test that stops while light would
        // otherwise affect the ones after it.
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // Muting until tomorrow at 23:59 mutes until 00:00 of the next day, under the e-mail's key.
    void muteResumeAndTheSwitch()
    {
        AlertSoundSettingsScreen *screen = open();
        QVERIFY(!screen->loading());
        QCOMPARE(text(AlertSoundSettingsScreen::kEnabledSubtitle), QStringLiteral("Sound plays for new alerts."));
        QCOMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Default beep count: 1"));
        QVERIFY(!isShown(window(), QString::fromLatin1(AlertSoundSettingsScreen::kResume)));
        for (const bool dark : {false, true}) {
            ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            // Gives the widgets time to restyle and repaint before the picture is taken.
            pump(30);
            saveScreenshot(window(), QStringLiteral("alert_sounds_normal_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }

        screen->muteFor(QStringLiteral("tomorrow"));
        const QDateTime midnight(QDate(2026, 5, 5), QTime(0, 0));
        QCOMPARE(screen->mutedUntil(), std::optional<QDateTime>(midnight));
        // The mute end is stored as milliseconds since the epoch, under a key that ends in the
        // lower-cased address.
        QCOMPARE(f->doubles.preferences->getInt(QStringLiteral("profile_alert_sound_muted_until_trader@example.com")),
                 std::optional<qint64>(midnight.toMSecsSinceEpoch()));
        QCOMPARE(text(AlertSoundSettingsScreen::kEnabledSubtitle), QStringLiteral("Muted until 2026-05-05 00:00"));
        QCOMPARE(text(AlertSoundSettingsScreen::kMuteSubtitle), QStringLiteral("Muted until 2026-05-05 00:00"));
        QVERIFY(isShown(window(), QString::fromLatin1(AlertSoundSettingsScreen::kResume)));
        for (const bool dark : {false, true}) {
            ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            pump(30);
            saveScreenshot(window(), QStringLiteral("alert_sounds_muted_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        click(require<QPushButton>(window(), AlertSoundSettingsScreen::kResume));
        QVERIFY(!screen->mutedUntil());
        // Resuming removes the key instead of storing a past time, so nothing is left to compare
        // on the next load.
        QVERIFY(!f->doubles.preferences->contains(QStringLiteral("profile_alert_sound_muted_until_trader@example.com")));

        // A playing alert can be stopped from here; switching off stops it and greys the row.
        f->doubles.audio->plays.clear();
        auto playing = player().playAlertSound(QStringLiteral("trader@example.com"));
        // The row follows the player's state rather than a click on this page, since the alert was
        // started directly on the player.
        QTRY_VERIFY(require<QWidget>(window(), AlertSoundSettingsScreen::kStopActive)->isEnabled());
        QCOMPARE(text(AlertSoundSettingsScreen::kStopActiveSubtitle), QStringLiteral("Stops the alert currently playing."));
        click(require<QCheckBox>(window(), AlertSoundSettingsScreen::kEnabled));
        QCOMPARE(text(AlertSoundSettingsScreen::kEnabledSubtitle), QStringLiteral("Visual alerts remain visible while sound is off."));
        QTRY_VERIFY(!require<QWidget>(window(), AlertSoundSettingsScreen::kStopActive)->isEnabled());
        QCOMPARE(text(AlertSoundSettingsScreen::kStopActiveSubtitle), QStringLiteral("No alert sound is playing."));
        QVERIFY(!require<QWidget>(window(), AlertSoundSettingsScreen::kMuteRow)->isEnabled());
        QCOMPARE(f->doubles.preferences->getBool(QStringLiteral("profile_alert_sound_enabled_trader@example.com")), std::optional<bool>(false));
        // Waits for the stopped play to finish, so its coroutine is not left suspended when the
        // fixture is torn down.
        run(std::move(playing));
    }

    // The result includes the dot and is lower-cased. It is empty unless one to eight plain
    // characters follow a dot that is not the first character. The two length rows mark the bound:
    // eight letters are kept, nine give no extension at all rather than a shortened one.
    void storedNames_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper-case extension") << "Alarm.MP3" << ".mp3";
        QTest::newRow("hidden file") << ".hidden" << "";
        QTest::newRow("trailing dot") << "beep." << "";
        QTest::newRow("no dot") << "beep" << "";
        QTest::newRow("last dot counts") << "my.song.m4a" << ".m4a";
        QTest::newRow("blank in extension") << "x.m p3" << "";
        QTest::newRow("path characters") << "x.mp3/../y" << "";
        QTest::newRow("too long") << "x.abcdefghi" << "";
        QTest::newRow("eight letters") << "x.abcdefgh" << ".abcdefgh";
        QTest::newRow("not ASCII") << "x.mpä" << "";
    }
    void storedNames()
    {
        QFETCH(QString, picked);
        QFETCH(QString, extension);
        QCOMPARE(alerts::alertSoundFileExtension(picked), extension);
    }

    // A pick stores a copy named "alert_<µs><ext>", shows the picked name and deletes the copy it
    // replaces; "Use default sound" deletes the current one. Two quick taps open one dialog.
    void pickReplaceAndRestore()
    {
        // Ownership passes to the platform below; the raw pointer is kept to count openings and
        // give answers, and is valid while this double stays installed.
        auto *dialogs = new AspWaitingDialogs;
        // The new double replaces the fixture's own, so the base folder has to be set again or the
        // stored copies would land elsewhere.
        dialogs->base = dir->path();
        platform::install(std::unique_ptr<platform::FileDialogs>(dialogs));
        AlertSoundSettingsScreen *screen = open();
        auto *current = require<QWidget>(window(), AlertSoundSettingsScreen::kCurrentSound);
        click(current);
        // The first dialog has no answer yet, so this tap arrives while the pick is still running
        // and must not open another.
        click(current);
        QTRY_COMPARE(dialogs->opened, 1);
        QVERIFY(screen->busy());
        QVERIFY(!require<QCheckBox>(window(), AlertSoundSettingsScreen::kEnabled)->isEnabled());
        // A second pick asked of the player meanwhile joins the running one.
        auto joined = player().pickCustomAlertSound(QStringLiteral("trader@example.com"), QString(), QString());
        // Checked without waiting, because a second dialog would have been counted during the call
        // itself.
        QCOMPARE(dialogs->opened, 1);
        dialogs->answer.complete(aspWrite(dir->path() + QStringLiteral("/picked/Alarm.MP3")));
        QTRY_COMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Custom sound: Alarm.MP3"));
        QTRY_COMPARE(messenger->currentText(), QStringLiteral("Alert sound selected"));
        // The joined call receives the same settings as the page's pick, so both callers see one
        // stored copy.
        const std::optional<alerts::AlertSoundSettings> joinedResult = run(std::move(joined));
        QVERIFY(joinedResult);
        const QString first = *joinedResult->customSoundPath;
        // The copy has a lower-case extension while the label above keeps "Alarm.MP3": the shown
        // name is stored apart from the file name.
        QVERIFY2(QFileInfo(first).fileName().startsWith(QLatin1String("alert_")) && first.endsWith(QLatin1String(".mp3")), qPrintable(first));
        QCOMPARE(QFileInfo(first).absolutePath(), soundsFolder());
        QVERIFY(QFile::exists(first));
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(dialogs->opened, 1);
        QVERIFY(isShown(window(), QString::fromLatin1(AlertSoundSettingsScreen::kUseDefault)));

        // The used completer already holds the first path, so without a new one the next dialog
        // would not wait for its own answer.
        dialogs->answer = {};
        click(current);
        QTRY_COMPARE(dialogs->opened, 2);
        dialogs->answer.complete(aspWrite(dir->path() + QStringLiteral("/picked/beep.")));
        QTRY_COMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Custom sound: beep."));
        // The old copy goes only after a new one has been picked, so its removal is awaited rather
        // than expected at once.
        QTRY_VERIFY(!QFile::exists(first));
        const QString second = *player().loadSettings(QStringLiteral("Trader@example.com")).customSoundPath;
        QVERIFY(QFileInfo(second).fileName().startsWith(QLatin1String("alert_")));
        // The picked name "beep." yields an empty extension, so the copy is named "alert_" and
        // digits with no dot, while the page still shows "beep.".
        QVERIFY(!QFileInfo(second).fileName().contains(QLatin1Char('.')));
        QTRY_VERIFY(!screen->busy());

        click(require<QWidget>(window(), AlertSoundSettingsScreen::kUseDefault));
        // No waiting here: restoring the default has deleted the file and updated the labels by
        // the time the click returns.
        QVERIFY(!QFile::exists(second));
        QCOMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Default beep count: 1"));
        QVERIFY(!isShown(window(), QString::fromLatin1(AlertSoundSettingsScreen::kUseDefault)));
        QCOMPARE(messenger->currentText().isEmpty(), false);

        // A cancelled dialog changes nothing.
        dialogs->answer = {};
        click(current);
        QTRY_COMPARE(dialogs->opened, 3);
        // No value stands for a dialog closed without a choice; the page must still release its
        // busy state.
        dialogs->answer.complete(std::nullopt);
        QTRY_VERIFY(!screen->busy());
        QCOMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Default beep count: 1"));
    }

    // A file above 10 MiB, or one that is not a sound by its first bytes whatever its name, is
    // refused with its own message and nothing is stored; real sound headers are taken.
    void pickRefusesLargeAndNonAudioFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");  // empty: taken
        const QString tooLarge = QStringLiteral("This sound file is too large. Choose one of at most 10 MB.");
        const QString notAudio = QStringLiteral(
            "This file is not a sound the app can play. Choose an MP3, WAV, M4A, AAC, OGG, AIFF or CAF file.");
        QTest::newRow("text named .mp3") << "notes.mp3" << QByteArray("just some text\n") << notAudio;
        QTest::newRow("empty file") << "empty.wav" << QByteArray() << notAudio;
        QTest::newRow("PNG named .ogg") << "image.ogg" << QByteArrayLiteral("\x89PNG\r\n\x1a\n0000") << notAudio;
        // QByteArrayLiteral keeps the zero byte after "ID3\x04", where a plain QByteArray built
        // from the literal would stop. The content passes as a sound, so the size alone causes the
        // refusal: 11 << 20 is 11534336 bytes against a limit of 10485760.
        QTest::newRow("11 MiB MP3") << "long.mp3" << (QByteArrayLiteral("ID3\x04\x00") + QByteArray(11 << 20, '\0')) << tooLarge;
        // Three header bytes plus (10 << 20) - 3 zeros make exactly 10485760 bytes, so the limit
        // itself is accepted.
        QTest::newRow("10 MiB MP3, at the bound") << "bound.mp3" << (QByteArray("ID3") + QByteArray((10 << 20) - 3, '\0'))
                                                 << QString();
        QTest::newRow("WAV") << "beep.wav" << QByteArrayLiteral("RIFF\x24\x00\x00\x00WAVEfmt ") << QString();
        QTest::newRow("MPEG frame") << "frame.mp3" << QByteArrayLiteral("\xFF\xFB\x90\x64\x00") << QString();
        // The literal is split because a hex escape takes in as many hex digits as follow: joined,
        // the "f" of "ftyp" would become part of \x20. The AIFF row is split for the same reason
        // before its "A".
        QTest::newRow("M4A") << "voice.m4a" << QByteArrayLiteral("\x00\x00\x00\x20" "ftypM4A ") << QString();
        QTest::newRow("AAC") << "tone.aac" << QByteArrayLiteral("\xFF\xF1\x50\x80") << QString();
        QTest::newRow("Ogg") << "tone.ogg" << QByteArrayLiteral("OggS\x00\x02") << QString();
        QTest::newRow("AIFF") << "tone.aiff" << QByteArrayLiteral("FORM\x00\x00\x10\x00" "AIFFCOMM") << QString();
        QTest::newRow("CAF") << "tone.caf" << QByteArrayLiteral("caff\x00\x01") << QString();
    }
    void pickRefusesLargeAndNonAudioFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        auto *dialogs = new AspWaitingDialogs;
        dialogs->base = dir->path();
        platform::install(std::unique_ptr<platform::FileDialogs>(dialogs));
        AlertSoundSettingsScreen *screen = open();
        click(require<QWidget>(window(), AlertSoundSettingsScreen::kCurrentSound));
        QTRY_COMPARE(dialogs->opened, 1);
        dialogs->answer.complete(aspWrite(dir->path() + QStringLiteral("/picked/") + name, bytes));
        // Accepted and refused picks both end in a message, so one wait serves the two branches.
        QTRY_VERIFY(!messenger->currentText().isEmpty());
        const std::optional<QString> stored = player().loadSettings(QStringLiteral("trader@example.com")).customSoundPath;
        if (message.isEmpty()) {
            QCOMPARE(messenger->currentText(), QStringLiteral("Alert sound selected"));
            QVERIFY(stored && QFile::exists(*stored));
            // Comparing sizes shows that the copy is complete, which matters most for the 10 MiB
            // row.
            QCOMPARE(QFileInfo(*stored).size(), qint64(bytes.size()));
        } else {
            QCOMPARE(messenger->currentText(), message);
            QVERIFY(!stored);
            // A folder that was never created also lists as empty, so this holds whether or not
            // the refusal came before its creation.
            QVERIFY(QDir(soundsFolder()).entryList(QDir::Files).isEmpty());
            QCOMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Default beep count: 1"));
        }
        // A refusal must release the page just as a successful pick does, or its controls would
        // stay disabled.
        QTRY_VERIFY(!screen->busy());
    }

    // The texts must differ between the four locales. If one fell back to another's text, removing
    // duplicates would leave three entries instead of four.
    void refusalTextsInEveryLanguage()
    {
        QStringList large, notAudio;
        for (const char *locale : {"en", "ms", "zh", "zh_Hant"}) {
            const l10n::CataloguePtr l = l10n::lookupAppLocalizations(QString::fromLatin1(locale));
            large << l->alertSoundFileTooLarge();
            notAudio << l->alertSoundFileNotAudio();
        }
        large.removeDuplicates();
        notAudio.removeDuplicates();
        QCOMPARE(large.size(), 4);
        QCOMPARE(notAudio.size(), 4);
    }

    // Only a copy inside alert_sounds whose name begins "alert_" is ever deleted.
    void deletesOnlyItsOwnCopies()
    {
        // Each path breaks one condition: this one has the right prefix in the wrong folder, and
        // the next has the right folder but the wrong prefix.
        const QString outside = aspWrite(dir->path() + QStringLiteral("/music/alert_song.mp3"));
        const QString notOurs = aspWrite(soundsFolder() + QStringLiteral("/song.mp3"));
        // This folder's name begins with "alert_sounds", so comparing paths as plain text without
        // a separator would wrongly take it for the real one.
        const QString sneaky = aspWrite(dir->path() + QStringLiteral("/support/alert_sounds_x/alert_1.mp3"));
        const QString ours = aspWrite(soundsFolder() + QStringLiteral("/alert_123.mp3"));
        QVERIFY(!alerts::deleteAlertSoundFile(support(), outside));
        QVERIFY(!alerts::deleteAlertSoundFile(support(), notOurs));
        QVERIFY(!alerts::deleteAlertSoundFile(support(), sneaky));
        // The text begins with the sounds folder, but the two parent steps lead to the file in
        // music, so the path has to be resolved before it is compared.
        QVERIFY(!alerts::deleteAlertSoundFile(support(), soundsFolder() + QStringLiteral("/../../music/alert_song.mp3")));
        QVERIFY(QFile::exists(outside) && QFile::exists(notOurs) && QFile::exists(sneaky));
        QVERIFY(alerts::deleteAlertSoundFile(support(), ours));
        QVERIFY(!QFile::exists(ours));

        // A stored path outside the folder is forgotten, not deleted.
        auto &prefs = *f->doubles.preferences;
        prefs.setString(alerts::alertSoundPrefKey(alerts::kAlertSoundPathKey, QStringLiteral("a@b.c")), outside);
        prefs.setString(alerts::alertSoundPrefKey(alerts::kAlertSoundRingtoneUriKey, QStringLiteral("a@b.c")), QStringLiteral("content://tone"));
        alerts::restoreDefaultAlertSound(prefs, QStringLiteral("a@b.c"), support());
        QVERIFY(QFile::exists(outside));
        // Loading with capitals finds the keys written in lower case, so the two checks below read
        // the entry that was restored and not an unused one.
        const alerts::AlertSoundSettings after = alerts::loadAlertSoundSettings(prefs, QStringLiteral("A@B.C"));
        QVERIFY(!after.hasCustomSound());
        // Restoring clears the ringtone as well; otherwise the page would go on naming it as the
        // current sound.
        QVERIFY(!after.hasRingtone());
    }

    // A stored ringtone names the sound on the page, while alerts play the custom file.
    void ringtoneNamesTheSound()
    {
        auto &prefs = *f->doubles.preferences;
        const QString user = QStringLiteral("trader@example.com");
        prefs.setString(alerts::alertSoundPrefKey(alerts::kAlertSoundPathKey, user), QStringLiteral("/x/alarm.mp3"));
        prefs.setString(alerts::alertSoundPrefKey(alerts::kAlertSoundNameKey, user), QStringLiteral("alarm.mp3"));
        prefs.setString(alerts::alertSoundPrefKey(alerts::kAlertSoundRingtoneUriKey, user), QStringLiteral("content://tone/1"));
        prefs.setString(alerts::alertSoundPrefKey(alerts::kAlertSoundRingtoneNameKey, user), QStringLiteral("Chime"));
        prefs.setInt(alerts::alertSoundPrefKey(alerts::kAlertBeepCountKey, user), 4);
        open();
        // Both names are stored, and the ringtone's wins on the page. The beep count is not part
        // of this text, so it is read from the combo box instead.
        QCOMPARE(text(AlertSoundSettingsScreen::kCurrentSoundSubtitle), QStringLiteral("Device ringtone: Chime"));
        QCOMPARE(require<QComboBox>(window(), AlertSoundSettingsScreen::kBeepCount)->currentText(), QStringLiteral("4"));
        auto playing = player().playAlertSound(user);
        // The play is recorded before the call returns, so the last entry can be read at once.
        QCOMPARE(f->doubles.audio->plays.back()->path, QStringLiteral("/x/alarm.mp3"));
        // With four repetitions stored and nothing completing the sound, the task would not end
        // soon without this stop.
        player().stopActiveAlertSound();
        run(std::move(playing));
    }
};

// The class is declared in a source file, so the generated .moc has to be included after it to
// supply the code that Q_OBJECT declares.
QV_TEST_CLASS(AlertSoundsPageTest)
#include "alert_sounds_page_test.moc"
