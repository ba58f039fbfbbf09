// Sound playback through Qt Multimedia.
#include "platform/real_implementations.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>

namespace platform {
namespace {

// One playback with a player of its own, which reports how it went: completed at the end of the
// media, failed when the media is invalid or the player signals an error.
class DesktopSoundPlayback : public SoundPlayback {
public:
    DesktopSoundPlayback()
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                Q_EMIT completed();
            else if (status == QMediaPlayer::InvalidMedia)
                Q_EMIT failed(QStringLiteral("The sound file cannot be played"));
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &message) {
            Q_EMIT failed(message);
        });
    }
    void play(const QString &filePath) override
    {
        // isFile also turns away a directory, which a mere test for existence would let through.
        if (!QFileInfo(filePath).isFile())
            throw PlatformError(QStringLiteral("audio_missing"), QStringLiteral("No such sound file: ") + filePath);
        m_player.stop();
        m_player.setSource(QUrl::fromLocalFile(filePath));
        m_player.setPosition(0);
        m_player.play();
    }
    void stop() override { m_player.stop(); }

private:
    // Declared before the player, so it is destroyed after the player that uses it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

// Sounds started by play share one player, so a new one cuts off the one before; createPlayback
// gives each caller a separate player.
class DesktopAudioPlayer : public AudioPlayer {
public:
    std::unique_ptr<SoundPlayback> createPlayback() override { return std::make_unique<DesktopSoundPlayback>(); }

    QCoro::Task<void> play(QString filePath, double volume) override
    {
        if (!QFileInfo::exists(filePath))
            throw PlatformError(QStringLiteral("audio_missing"), QStringLiteral("No such sound file: ") + filePath);
        ensure();
        // Out-of-range volumes are pulled to the nearest bound: 1.5 plays as 1.0 and -0.2 as 0.0.
        m_output->setVolume(float(std::clamp(volume, 0.0, 1.0)));
        m_player->stop();
        m_player->setSource(QUrl::fromLocalFile(filePath));
        m_player->play();
        // Makes the function a coroutine, so the exception above surfaces when the task is
        // awaited. The task ends once playback has been started, not when the sound is over.
        co_return;
    }
    void stop() override
    {
        // There is no player until the first play.
        if (m_player)
            m_player->stop();
    }

private:
    void ensure()
    {
        if (m_player)
            return;
        m_player = std::make_unique<QMediaPlayer>();
        m_output = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_output.get());
    }
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace

std::unique_ptr<AudioPlayer> makeDesktopAudioPlayer() { return std::make_unique<DesktopAudioPlayer>(); }

} // namespace platform
