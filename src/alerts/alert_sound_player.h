#pragma once
// The run's player of the user's alert sound. Two slots, one for alerts and one for the Alert
// Sounds page's preview, each lending its current playback and stop signal to the stop calls.
// Every play uses a fresh platform playback that the play owns and releases when it ends; a play
// that ends late never clears a slot that a newer play took. Each repetition ends when the sound
// completes, 15 s after it started, or when stopped.
#include "alerts/alert_sound_settings.h"
#include "core/one_shot_timer.h"
#include "ui/future.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class PreferenceStore;
class SoundPlayback;
}

namespace alerts {

// A one-shot signal that ends the repetitions of one play.
class AlertStopSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool hasFired() const { return m_fired; }
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};

class AlertSoundPlayer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds kPlayLimit{15000};
    // The shipped sound, relative to the assets folder.
    static constexpr char kDefaultSoundAsset[] = "sounds/default_sound.mp3";

    explicit AlertSoundPlayer(QObject *parent = nullptr);
    ~AlertSoundPlayer() override;

    // The assets folder that holds the shipped sound.
    void setAssetsPath(const QString &assetsPath) { m_assetsPath = assetsPath; }
    QString defaultSoundPath() const;
    // Tests drive the 15 s limit and "now" by hand.
    void setTimerFactory(timing::TimerFactory factory) { m_timers = std::move(factory); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const;

    bool alertSoundPlaying() const { return m_alertSoundPlaying; }
    bool previewPlaying() const { return bool(m_previewPlayback); }

    // Plays the user's sound unless it is off or muted; a newer alert replaces an older one.
    // Ends when the sound has finished or was stopped; a failure of the shipped sound reaches the caller.
    QCoro::Task<void> playAlertSound(QString userKey);
    // Never throws.
    void stopActiveAlertSound();
    // Plays the user's sound also when off or muted.
    QCoro::Task<void> previewAlertSound(QString userKey);
    void stopAlertPreview();

    AlertSoundSettings loadSettings(const QString &userKey) const;
    // Switching off also stops the alert sound.
    void saveAlertSoundEnabled(const QString &userKey, bool enabled);
    void saveAlertSoundMutedUntil(const QString &userKey, const QDateTime &until);

    // One pick at a time: a second call while a pick runs waits for it and gets its result.
    // Nothing when the dialog was cancelled; throws when the file cannot be stored.
    QCoro::Task<std::optional<AlertSoundSettings>> pickCustomAlertSound(QString userKey, QString dialogTitle,
                                                                        QString audioFilterLabel);
    void restoreDefaultAlertSound(const QString &userKey);

    // The file dialog's type filter: "<label> (*.mp3 *.wav ...)".
    static QString audioNameFilter(const QString &label);

Q_SIGNALS:
    void alertSoundPlayingChanged(bool playing);

private:
    QCoro::Task<bool> awaitAlertPlaybackEnd(QString source, platform::SoundPlayback *playback,
                                            std::shared_ptr<AlertStopSignal> stop);
    QCoro::Task<bool> playAlertSourceRepeatedly(QString source, platform::SoundPlayback *playback,
                                                std::optional<int> count, std::shared_ptr<AlertStopSignal> stop);
    QCoro::Task<bool> playDefaultAlertSound(platform::SoundPlayback *playback, int count,
                                            std::shared_ptr<AlertStopSignal> stop);
    // Plays `settings`' own sound, or the default one when there is none or it fails (the failure
    // printed as "Unable to <doing> custom alert sound: "), until done or stopped.
    QCoro::Task<void> playSettingsSound(AlertSoundSettings settings, platform::SoundPlayback *playback,
                                        std::shared_ptr<AlertStopSignal> stop, const char *doing);
    QCoro::Task<std::optional<AlertSoundSettings>> pickAndStore(QString userKey, QString dialogTitle,
                                                                QString audioFilterLabel);
    void setAlertSoundPlaying(bool playing);
    platform::PreferenceStore &prefs() const;

    QString m_assetsPath;
    timing::TimerFactory m_timers;
    Clock m_clock;
    std::shared_ptr<platform::SoundPlayback> m_alertPlayback;
    std::shared_ptr<AlertStopSignal> m_alertStop;
    std::shared_ptr<platform::SoundPlayback> m_previewPlayback;
    std::shared_ptr<AlertStopSignal> m_previewStop;
    bool m_alertSoundPlaying = false;
    std::optional<ui::Future<std::optional<AlertSoundSettings>>> m_runningPick;
};

} // namespace alerts
