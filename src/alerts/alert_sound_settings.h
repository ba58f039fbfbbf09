#pragma once
// The user's alert sound settings in the local preference store, under keys that end in the
// signed-in e-mail, and the stored copies of chosen sound files.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace platform { class PreferenceStore; }

namespace alerts {

inline constexpr char kAlertSoundEnabledKey[] = "profile_alert_sound_enabled";
inline constexpr char kAlertSoundMutedUntilKey[] = "profile_alert_sound_muted_until";
inline constexpr char kAlertSoundPathKey[] = "profile_alert_sound_path";
inline constexpr char kAlertSoundNameKey[] = "profile_alert_sound_name";
inline constexpr char kAlertSoundRingtoneUriKey[] = "profile_alert_sound_ringtone_uri";
inline constexpr char kAlertSoundRingtoneNameKey[] = "profile_alert_sound_ringtone_name";
inline constexpr char kAlertBeepCountKey[] = "profile_alert_default_beep_count";
// The folder of the stored copies inside the application support folder.
inline constexpr char kAlertSoundsFolder[] = "alert_sounds";

// `base`, "_" and the user key trimmed and lower-cased; `base` alone for an empty user key.
QString alertSoundPrefKey(const char *base, const QString &userKey);

struct AlertSoundSettings {
    std::optional<QString> customSoundPath;
    std::optional<QString> customSoundName;
    std::optional<QString> ringtoneUri;
    std::optional<QString> ringtoneName;
    int beepCount = 1;
    bool enabled = true;
    std::optional<QDateTime> mutedUntil;

    bool hasCustomSound() const { return customSoundPath && !customSoundPath->isEmpty(); }
    bool hasRingtone() const { return ringtoneUri && !ringtoneUri->isEmpty(); }
    bool isAlertSoundMuted(const QDateTime &now) const { return mutedUntil && *mutedUntil > now; }
    bool shouldPlayAlertSound(const QDateTime &now) const { return enabled && !isAlertSoundMuted(now); }
};

struct StoredAlertSound {
    QString path;
    QString name;
};

// The largest sound file a pick accepts.
inline constexpr qint64 kMaxAlertSoundBytes = qint64(10) << 20;

// Why a picked file was not taken.
enum class AlertSoundRefusal { tooLarge, notAudio };

class AlertSoundRefused : public std::runtime_error {
public:
    explicit AlertSoundRefused(AlertSoundRefusal reason);
    AlertSoundRefusal reason;
};

// Whether `head` (the first bytes of a file) begins like a format the audio facility plays: MP3
// (an ID3 tag or an MPEG audio frame), WAV, MP4/M4A, AAC (ADTS), Ogg, AIFF or CAF.
bool isPlayableAlertSound(const QByteArray &head);

// What copying a picked file gave: the stored copy, or why it was refused, or a failure.
struct PickedAlertSoundCopy {
    std::optional<StoredAlertSound> stored;
    std::optional<AlertSoundRefusal> refusal;
    QString error;
};
// Reads the picked file, refuses it above kMaxAlertSoundBytes or when it is not audio by its
// content, and copies it (copyCustomAlertSound). Touches no preference: meant for a worker thread.
PickedAlertSoundCopy copyPickedAlertSound(const QString &supportDir, const QString &pickedPath, qint64 nowMicros);

// A count outside 1..5 is 1.
int clampAlertBeepCount(qint64 count);

// Re-reads the store from its file, then gives the user's settings.
AlertSoundSettings loadAlertSoundSettings(platform::PreferenceStore &prefs, const QString &userKey);
void saveAlertSoundEnabledFlag(platform::PreferenceStore &prefs, const QString &userKey, bool enabled);
void saveAlertBeepCount(platform::PreferenceStore &prefs, const QString &userKey, int count);
// Whole milliseconds since the epoch, rounded down.
void saveAlertSoundMutedUntilTime(platform::PreferenceStore &prefs, const QString &userKey, const QDateTime &until);
void clearAlertSoundMute(platform::PreferenceStore &prefs, const QString &userKey);

// The extension of a picked name kept on the copy: the last "." and what follows, lower-cased,
// when that is 1 to 8 ASCII letters or digits and the dot is neither first nor last; else empty.
QString alertSoundFileExtension(const QString &name);
// Writes `bytes` (flushed to disk) as "<supportDir>/alert_sounds/alert_<µs><ext>", creating the
// folder; `name` is the picked file's name, trimmed. Throws std::runtime_error when it cannot write.
StoredAlertSound copyCustomAlertSound(const QString &supportDir, const QString &name, const QByteArray &bytes,
                                      qint64 nowMicros);
// Deletes a stored copy: only a file inside <supportDir>/alert_sounds whose name begins with
// "alert_" (compared by canonical paths). Any other path is left alone. True when a file went.
bool deleteAlertSoundFile(const QString &supportDir, const QString &path);
// Records the new copy for the user, forgets the ringtone and deletes the copy it replaces.
void storeCustomAlertSound(platform::PreferenceStore &prefs, const QString &userKey, const QString &supportDir,
                           const StoredAlertSound &sound);
// Forgets the custom sound and the ringtone and deletes the stored copy; count, switch and mute stay.
void restoreDefaultAlertSound(platform::PreferenceStore &prefs, const QString &userKey, const QString &supportDir);

// Local midnight at the start of the calendar day after `now`.
QDateTime nextLocalMidnight(const QDateTime &now);
// "yyyy-MM-dd HH:mm" in local time.
QString formatMutedUntil(const QDateTime &until);
// "1h", "8h" or "tomorrow" from `now`; nothing for another choice.
std::optional<QDateTime> muteAlertSoundFor(const QString &choice, const QDateTime &now);

} // namespace alerts
