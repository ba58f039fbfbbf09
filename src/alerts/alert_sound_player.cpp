/*
 * Plays a user's alert sound, or a preview of it, as a chain of coroutines. The two public plays
 * load the settings and fill a slot, playSettingsSound chooses the custom or the default sound,
 * playAlertSourceRepeatedly counts the rounds and awaitAlertPlaybackEnd waits for one of them. One
 * stop signal is passed down the chain, and failures travel back up as exceptions. A coroutine can
 * outlive the player, so those that touch members after a wait check a QPointer first. Picking a
 * sound is a separate path: dialog, copy on a worker, then the preferences.
 */
#include "alerts/alert_sound_player.h"

#include "core/background_pool.h"
#include "platform/file_choice.h"
#include "platform/services.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace alerts {

namespace {

QString alertSoundErrorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

qint64 alertSoundNowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

AlertSoundPlayer::AlertSoundPlayer(QObject *parent) : QObject(parent) {}

AlertSoundPlayer::~AlertSoundPlayer()
{
    // Ends the waits still running, so that no play begins another round on a destroyed player.
    // The coroutines share ownership of the signal and can still read it afterwards.
    if (m_alertStop)
        m_alertStop->fire();
    if (m_previewStop)
        m_previewStop->fire();
}

QString AlertSoundPlayer::defaultSoundPath() const
{
    return QDir(m_assetsPath).filePath(QString::fromLatin1(kDefaultSoundAsset));
}

QDateTime AlertSoundPlayer::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

platform::PreferenceStore &AlertSoundPlayer::prefs() const { return platform::preferences(); }

AlertSoundSettings AlertSoundPlayer::loadSettings(const QString &userKey) const
{
    return loadAlertSoundSettings(prefs(), userKey);
}

void AlertSoundPlayer::setAlertSoundPlaying(bool playing)
{
    // A newer alert that takes over while the flag is still true therefore causes no second
    // signal.
    if (playing == m_alertSoundPlaying)
        return;
    m_alertSoundPlaying = playing;
    Q_EMIT alertSoundPlayingChanged(playing);
}

// Plays the source once and waits for the first of four events: completion, failure, a fired stop
// or the time limit. True means stopped; completion and the limit give false, and a failure leaves
// the co_await as a PlatformError.
QCoro::Task<bool> AlertSoundPlayer::awaitAlertPlaybackEnd(QString source, platform::SoundPlayback *playback,
                                                          std::shared_ptr<AlertStopSignal> stop)
{
    if (stop->hasFired())
        co_return true;
    ui::Completer<bool> ended;
    // The subscriptions live as long as this wait.
    QObject subscriptions;
    QObject::connect(playback, &platform::SoundPlayback::completed, &subscriptions, [ended]() mutable { ended.complete(false); });
    QObject::connect(playback, &platform::SoundPlayback::failed, &subscriptions, [ended](const QString &message) mutable {
        ended.fail(std::make_exception_ptr(platform::PlatformError(QStringLiteral("audio_failed"), message)));
    });
    QObject::connect(stop.get(), &AlertStopSignal::fired, &subscriptions, [ended]() mutable { ended.complete(true); });
    // Started after the connections are made, so a signal sent from within play() is not missed.
    playback->play(source);
    std::unique_ptr<timing::OneShotTimer> limit = m_timers ? m_timers() : timing::makeQtOneShotTimer();
    limit->start(kPlayLimit, [ended]() mutable { ended.complete(false); });
    const ui::Future<bool> end = ended.future();
    // From here on only locals and parameters are used, because the player may be gone when the
    // wait returns.
    co_await end;
    limit->cancel();
    // Asks the signal, not the wait's own result, so a stop that arrives just after the sound
    // completed still ends the repetitions.
    co_return stop->hasFired();
}

QCoro::Task<bool> AlertSoundPlayer::playAlertSourceRepeatedly(QString source, platform::SoundPlayback *playback,
                                                              std::optional<int> count,
                                                              std::shared_ptr<AlertStopSignal> stop)
{
    // A missing, zero or negative count still plays once. A count of 3 gives three waits in a row,
    // unless a stop or a failure ends the loop sooner.
    const int times = std::max(1, count.value_or(1));
    for (int i = 0; i < times; ++i) {
        if (co_await awaitAlertPlaybackEnd(source, playback, stop))
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> AlertSoundPlayer::playDefaultAlertSound(platform::SoundPlayback *playback, int count,
                                                          std::shared_ptr<AlertStopSignal> stop)
{
    co_return co_await playAlertSourceRepeatedly(defaultSoundPath(), playback, clampAlertBeepCount(count), stop);
}

QCoro::Task<void> AlertSoundPlayer::playSettingsSound(AlertSoundSettings settings, platform::SoundPlayback *playback,
                                                      std::shared_ptr<AlertStopSignal> stop, const char *doing)
{
    QPointer<AlertSoundPlayer> self(this);
    bool useDefault = !settings.hasCustomSound();
    if (!useDefault) {
        try {
            co_await playAlertSourceRepeatedly(*settings.customSoundPath, playback, settings.beepCount, stop);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Unable to %1 custom alert sound: ").arg(QLatin1String(doing)) + alertSoundErrorText(e);
            // A custom sound that fails after a stop must not bring up the default one. Otherwise
            // the default plays its full count: with a beep count of 3, a custom sound failing in
            // round two is followed by three default rounds.
            useDefault = !stop->hasFired();
        }
    }
    // The player may have been destroyed during the custom sound, and the default sound needs its
    // assets path.
    if (useDefault && self)
        co_await self->playDefaultAlertSound(playback, settings.beepCount, stop);
}

QCoro::Task<void> AlertSoundPlayer::playAlertSound(QString userKey)
{
    const AlertSoundSettings settings = loadSettings(userKey);
    // Tested before the stop below, so an alert that is switched off or muted leaves a sound
    // already playing alone.
    if (!settings.shouldPlayAlertSound(now()))
        co_return;
    // Has to run before the slots are filled, or it would fire the new play's own signal.
    stopActiveAlertSound();
    auto stop = std::make_shared<AlertStopSignal>();
    std::shared_ptr<platform::SoundPlayback> playback(platform::audio().createPlayback());
    m_alertStop = stop;
    m_alertPlayback = playback;
    setAlertSoundPlaying(true);
    QPointer<AlertSoundPlayer> self(this);

    std::exception_ptr error;
    try {
        co_await playSettingsSound(settings, playback.get(), stop, "play");
    } catch (...) {
        // Held back until the slots and the playback are released, so a failed play cleans up like
        // a finished one.
        error = std::current_exception();
    }
    if (self) {
        // If a newer alert filled the slots during the wait, neither comparison holds, and its
        // signal, playback and playing flag stay as they are.
        if (self->m_alertStop == stop)
            self->m_alertStop.reset();
        if (self->m_alertPlayback == playback) {
            self->m_alertPlayback.reset();
            self->setAlertSoundPlaying(false);
        }
    }
    playback.reset();
    if (error)
        std::rethrow_exception(error);
}

// Signals and silences only. The slots and the playing flag are left to playAlertSound, which
// clears them once its wait returns.
void AlertSoundPlayer::stopActiveAlertSound()
{
    if (m_alertStop)
        m_alertStop->fire();
    if (!m_alertPlayback)
        return;
    try {
        m_alertPlayback->stop();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to stop active alert player: " + alertSoundErrorText(e);
    }
}

// Takes the same course as playAlertSound, without the enabled and mute check and without the
// playing flag. It uses its own slots, so starting a preview does not stop an alert.
QCoro::Task<void> AlertSoundPlayer::previewAlertSound(QString userKey)
{
    stopAlertPreview();
    auto stop = std::make_shared<AlertStopSignal>();
    m_previewStop = stop;
    const AlertSoundSettings settings = loadSettings(userKey);
    if (stop->hasFired())
        co_return;
    std::shared_ptr<platform::SoundPlayback> playback(platform::audio().createPlayback());
    m_previewPlayback = playback;
    QPointer<AlertSoundPlayer> self(this);

    std::exception_ptr error;
    try {
        co_await playSettingsSound(settings, playback.get(), stop, "preview");
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        if (self->m_previewPlayback == playback)
            self->m_previewPlayback.reset();
        if (self->m_previewStop == stop)
            self->m_previewStop.reset();
    }
    playback.reset();
    if (error)
        std::rethrow_exception(error);
}

void AlertSoundPlayer::stopAlertPreview()
{
    if (m_previewStop)
        m_previewStop->fire();
    if (m_previewPlayback)
        m_previewPlayback->stop();
}

void AlertSoundPlayer::saveAlertSoundEnabled(const QString &userKey, bool enabled)
{
    saveAlertSoundEnabledFlag(prefs(), userKey, enabled);
    if (!enabled)
        stopActiveAlertSound();
}

void AlertSoundPlayer::saveAlertSoundMutedUntil(const QString &userKey, const QDateTime &until)
{
    saveAlertSoundMutedUntilTime(prefs(), userKey, until);
    stopActiveAlertSound();
}

QString AlertSoundPlayer::audioNameFilter(const QString &label)
{
    // Limits what the dialog offers by name only; copyPickedAlertSound later judges the file by
    // its content.
    return label + QStringLiteral(" (*.mp3 *.wav *.m4a *.aac *.ogg *.aiff *.aif *.caf)");
}

QCoro::Task<std::optional<AlertSoundSettings>> AlertSoundPlayer::pickCustomAlertSound(QString userKey, QString dialogTitle,
                                                                                      QString audioFilterLabel)
{
    if (m_runningPick) {
        const ui::Future<std::optional<AlertSoundSettings>> running = *m_runningPick;
        co_return co_await running;
    }
    ui::Completer<std::optional<AlertSoundSettings>> pick;
    // Set before the first co_await, so a call made while the dialog is open finds the running
    // pick.
    m_runningPick = pick.future();
    QPointer<AlertSoundPlayer> self(this);
    std::exception_ptr error;
    std::optional<AlertSoundSettings> result;
    try {
        result = co_await pickAndStore(userKey, dialogTitle, audioFilterLabel);
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiting calls get their result, so one of them can start a new pick
    // straight away.
    if (self)
        self->m_runningPick.reset();
    if (error) {
        pick.fail(error);
        std::rethrow_exception(error);
    }
    pick.complete(result);
    co_return result;
}

QCoro::Task<std::optional<AlertSoundSettings>> AlertSoundPlayer::pickAndStore(QString userKey, QString dialogTitle,
                                                                              QString audioFilterLabel)
{
    QStringList filters;
    filters << audioNameFilter(audioFilterLabel);
    const std::optional<QString> picked = co_await platform::chooseFileToOpen(dialogTitle, filters);
    if (!picked)
        co_return std::nullopt;
    const QString supportDir = platform::fileDialogs().appSupportDir();
    // Reading, checking and copying a file of up to 10 MiB happen on a worker.
    QFuture<PickedAlertSoundCopy> copying =
        QtConcurrent::run(core::backgroundPool(), copyPickedAlertSound, supportDir, *picked, alertSoundNowMicros());
    const PickedAlertSoundCopy copy = co_await copying;
    // A refusal comes without error text, so it is tested first; a copy with neither refusal nor
    // stored file carries its reason in `error`.
    if (copy.refusal)
        throw AlertSoundRefused(*copy.refusal);
    if (!copy.stored)
        throw std::runtime_error(copy.error.toStdString());
    const StoredAlertSound stored = *copy.stored;
    // The preferences are written here, after the worker has finished, and not in the copying
    // function.
    storeCustomAlertSound(prefs(), userKey, supportDir, stored);
    AlertSoundSettings settings = loadSettings(userKey);
    settings.customSoundPath = stored.path;
    settings.customSoundName = stored.name;
    co_return settings;
}

void AlertSoundPlayer::restoreDefaultAlertSound(const QString &userKey)
{
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function.
    alerts::restoreDefaultAlertSound(prefs(), userKey, platform::fileDialogs().appSupportDir());
}

} // namespace alerts
