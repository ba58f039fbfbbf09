/*
 * Maps one user's alert sound settings to preference keys and manages the sound files those
 * settings point to. A picked file passes through copyPickedAlertSound, which checks size and
 * content and writes a copy, and then storeCustomAlertSound, which records the copy and drops the
 * one before it. The load and save functions build their keys with alertSoundPrefKey, so they must
 * be given the same user key to meet. The functions hold no state of their own; what lasts is in
 * the preference store and the alert sounds folder.
 */
#include "alerts/alert_sound_settings.h"

#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace alerts {

// For example, base "profile_alert_sound_path" with user key " Ann " gives
// "profile_alert_sound_path_ann", so case and outer spaces do not split one user's settings.
QString alertSoundPrefKey(const char *base, const QString &userKey)
{
    const QString user = userKey.trimmed().toLower();
    const QString key = QString::fromLatin1(base);
    return user.isEmpty() ? key : key + QLatin1Char('_') + user;
}

// Falls back to 1 instead of the nearest bound: 5 stays 5, but 6 gives 1. The range is tested on
// the 64-bit value, so a huge stored number cannot wrap into 1..5 when narrowed.
int clampAlertBeepCount(qint64 count) { return count >= 1 && count <= 5 ? int(count) : 1; }

AlertSoundSettings loadAlertSoundSettings(platform::PreferenceStore &prefs, const QString &userKey)
{
    prefs.reload();
    const auto key = [&](const char *base) { return alertSoundPrefKey(base, userKey); };
    AlertSoundSettings s;
    s.customSoundPath = prefs.getString(key(kAlertSoundPathKey));
    s.customSoundName = prefs.getString(key(kAlertSoundNameKey));
    s.ringtoneUri = prefs.getString(key(kAlertSoundRingtoneUriKey));
    s.ringtoneName = prefs.getString(key(kAlertSoundRingtoneNameKey));
    // Absent keys give a user with no saved settings one beep, the sound switched on and no mute.
    s.beepCount = clampAlertBeepCount(prefs.getInt(key(kAlertBeepCountKey)).value_or(1));
    s.enabled = prefs.getBool(key(kAlertSoundEnabledKey)).value_or(true);
    // A mute time that has passed is loaded as it stands; isAlertSoundMuted compares it with the
    // current time, so it needs no clearing.
    if (const auto until = prefs.getInt(key(kAlertSoundMutedUntilKey)))
        s.mutedUntil = QDateTime::fromMSecsSinceEpoch(*until, Qt::UTC).toLocalTime();
    return s;
}

void saveAlertSoundEnabledFlag(platform::PreferenceStore &prefs, const QString &userKey, bool enabled)
{
    prefs.setBool(alertSoundPrefKey(kAlertSoundEnabledKey, userKey), enabled);
}

void saveAlertBeepCount(platform::PreferenceStore &prefs, const QString &userKey, int count)
{
    prefs.setInt(alertSoundPrefKey(kAlertBeepCountKey, userKey), clampAlertBeepCount(count));
}

void saveAlertSoundMutedUntilTime(platform::PreferenceStore &prefs, const QString &userKey, const QDateTime &until)
{
    prefs.setInt(alertSoundPrefKey(kAlertSoundMutedUntilKey, userKey), until.toMSecsSinceEpoch());
}

void clearAlertSoundMute(platform::PreferenceStore &prefs, const QString &userKey)
{
    prefs.remove(alertSoundPrefKey(kAlertSoundMutedUntilKey, userKey));
}

QString alertSoundFileExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1 and a leading dot 0, so one test covers both. "My.Song.MP3" has its last dot
    // at 7 and ends up as ".mp3", while ".mp3" and "tone." give nothing.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    const QString ext = name.mid(dot + 1);
    if (ext.size() > 8)
        return {};
    for (const QChar c : ext) {
        // The ASCII test is needed as well, since isLetterOrNumber also accepts letters and digits
        // of other scripts. What passes goes into a file name, so separators and spaces are ruled
        // out.
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return {};
    }
    return QLatin1Char('.') + ext.toLower();
}

StoredAlertSound copyCustomAlertSound(const QString &supportDir, const QString &name, const QByteArray &bytes,
                                      qint64 nowMicros)
{
    const QString folder = supportDir + QLatin1Char('/') + QLatin1String(kAlertSoundsFolder);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Cannot create the alert sounds folder");
    const QString trimmed = name.trimmed();
    const QString path = folder + QStringLiteral("/alert_") + QString::number(nowMicros) + alertSoundFileExtension(trimmed);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial copy under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Cannot write the alert sound copy");
    return {path, trimmed};
}

AlertSoundRefused::AlertSoundRefused(AlertSoundRefusal r)
    : std::runtime_error(r == AlertSoundRefusal::tooLarge ? "The sound file is too large" : "The file is not a playable sound"),
      reason(r)
{
}

// Matches signatures at fixed offsets. A head too short for a signature fails that comparison, and
// an empty one gives false.
bool isPlayableAlertSound(const QByteArray &head)
{
    const auto at = [&](qsizetype i) { return i < head.size() ? quint8(head[i]) : quint8(0); };
    const auto has = [&](qsizetype offset, const char *magic) {
        return head.mid(offset, qsizetype(qstrlen(magic))) == QByteArray(magic);
    };
    // MP4 files begin with a four-byte box size, so their "ftyp" mark stands at offset 4.
    if (has(0, "ID3") || has(0, "OggS") || has(0, "caff") || has(4, "ftyp"))
        return true;
    // RIFF and FORM are general containers; the type at offset 8, after the four-byte size, tells
    // whether they hold sound.
    if (has(0, "RIFF") && has(8, "WAVE"))
        return true;
    if (has(0, "FORM") && (has(8, "AIFF") || has(8, "AIFC")))
        return true;
    // Both remaining formats start a frame with eleven set bits: the whole first byte and the top
    // three bits of the second.
    if (head.size() >= 3 && at(0) == 0xFF && (at(1) & 0xE0) == 0xE0) {
        // Bytes FF FB 90 give layer 1, version 3, bit rate index 9 and sample rate index 0, and
        // are accepted. FF F1 gives layer 0 and passes the ADTS mask, while FF E0 fails it.
        const int layer = (at(1) >> 1) & 3;
        if (layer == 0)  // AAC in ADTS frames: MPEG-4 or MPEG-2, layer 0
            return (at(1) & 0xF6) == 0xF0;
        // An MPEG audio frame: a known version, a bit rate and a sample rate that exist.
        const int version = (at(1) >> 3) & 3;
        const int bitrate = at(2) >> 4;
        const int rate = (at(2) >> 2) & 3;
        // Version 1 and sample rate index 3 are reserved, bit rate index 15 is invalid and index 0
        // names no fixed rate.
        return version != 1 && bitrate != 0 && bitrate != 15 && rate != 3;
    }
    return false;
}

PickedAlertSoundCopy copyPickedAlertSound(const QString &supportDir, const QString &pickedPath, qint64 nowMicros)
{
    PickedAlertSoundCopy out;
    QFile source(pickedPath);
    if (!source.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Cannot read the picked sound file");
        return out;
    }
    // Refuses by the reported size first, so a file over 10,485,760 bytes is not read into memory
    // at all.
    if (source.size() > kMaxAlertSoundBytes) {
        out.refusal = AlertSoundRefusal::tooLarge;
        return out;
    }
    // One byte more than the bound: a file that grew since its size was read is still refused.
    const QByteArray bytes = source.read(kMaxAlertSoundBytes + 1);
    if (bytes.size() > kMaxAlertSoundBytes) {
        out.refusal = AlertSoundRefusal::tooLarge;
        return out;
    }
    // The signature furthest in ends at byte 12, so 16 bytes are enough.
    if (!isPlayableAlertSound(bytes.left(16))) {
        out.refusal = AlertSoundRefusal::notAudio;
        return out;
    }
    try {
        out.stored = copyCustomAlertSound(supportDir, QFileInfo(pickedPath).fileName(), bytes, nowMicros);
    } catch (const std::exception &e) {
        // The failure is handed back as text in the result, which pickAndStore turns into an
        // exception again.
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

bool deleteAlertSoundFile(const QString &supportDir, const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.fileName().startsWith(QLatin1String("alert_")))
        return false;
    // Canonical paths resolve links and "..", so a path that only passes through the folder does
    // not match. The parent must equal the folder itself, which leaves files in subfolders alone.
    // A folder that does not exist gives an empty path, hence the test below.
    const QString folder = QFileInfo(supportDir + QLatin1Char('/') + QLatin1String(kAlertSoundsFolder)).canonicalFilePath();
    const QString parent = QFileInfo(info.canonicalFilePath()).absolutePath();
    if (folder.isEmpty() || parent != folder)
        return false;
    return QFile::remove(info.canonicalFilePath());
}

void storeCustomAlertSound(platform::PreferenceStore &prefs, const QString &userKey, const QString &supportDir,
                           const StoredAlertSound &sound)
{
    const auto key = [&](const char *base) { return alertSoundPrefKey(base, userKey); };
    // Read before the key is overwritten, as this is the only record of which copy is being
    // replaced.
    const QString old = prefs.getString(key(kAlertSoundPathKey)).value_or(QString());
    prefs.setString(key(kAlertSoundPathKey), sound.path);
    prefs.setString(key(kAlertSoundNameKey), sound.name);
    prefs.remove(key(kAlertSoundRingtoneUriKey));
    prefs.remove(key(kAlertSoundRingtoneNameKey));
    // When both paths are equal, deleting the old one would remove the copy just recorded. An
    // empty old path is ignored by deleteAlertSoundFile.
    if (old != sound.path)
        deleteAlertSoundFile(supportDir, old);
}

void restoreDefaultAlertSound(platform::PreferenceStore &prefs, const QString &userKey, const QString &supportDir)
{
    const auto key = [&](const char *base) { return alertSoundPrefKey(base, userKey); };
    // Must be read before the removals below, or the copy to delete would no longer be known.
    const QString old = prefs.getString(key(kAlertSoundPathKey)).value_or(QString());
    prefs.remove(key(kAlertSoundPathKey));
    prefs.remove(key(kAlertSoundNameKey));
    prefs.remove(key(kAlertSoundRingtoneUriKey));
    prefs.remove(key(kAlertSoundRingtoneNameKey));
    deleteAlertSoundFile(supportDir, old);
}

QDateTime nextLocalMidnight(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // Steps by calendar day, not by 24 hours, so a day shortened or lengthened by a clock change
    // still ends at midnight. At 23:50 the result is ten minutes away.
    return QDateTime(local.date().addDays(1), QTime(0, 0));
}

QString formatMutedUntil(const QDateTime &until)
{
    return until.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The hour choices add elapsed time, while "tomorrow" follows the local calendar. At 22:15, "1h"
// gives 23:15, "8h" gives 06:15 and "tomorrow" gives 00:00, sooner than "8h".
std::optional<QDateTime> muteAlertSoundFor(const QString &choice, const QDateTime &now)
{
    if (choice == QLatin1String("1h"))
        return now.addSecs(3600);
    if (choice == QLatin1String("8h"))
        return now.addSecs(8 * 3600);
    if (choice == QLatin1String("tomorrow"))
        return nextLocalMidnight(now);
    return std::nullopt;
}

} // namespace alerts
