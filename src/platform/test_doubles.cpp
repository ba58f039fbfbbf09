/*
 * Scripts sound playbacks and swaps a full set of doubles into the facility registry. Each play
 * makes a record shared by the audio double and the playback, so a test can end the play through
 * its callbacks and still read its outcome once the playback is gone. The installer gives the
 * doubles to the registry and returns plain pointers to them, which own nothing.
 */
#include "platform/test_doubles.h"

#include <QTimeZone>

namespace platform {

bool FakeSystemInfo::isKnownTimeZone(const QString &name) const
{
    return !name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name.toUtf8());
}

namespace {

class FakeSoundPlayback : public SoundPlayback {
public:
    explicit FakeSoundPlayback(FakeAudioPlayer &owner) : m_owner(owner) {}
    ~FakeSoundPlayback() override
    {
        // The record lives on in the owner's list, and its callbacks capture this object, so they
        // are cleared before it goes.
        if (m_play) {
            m_play->released = true;
            m_play->complete = nullptr;
            m_play->fail = nullptr;
        }
    }
    void play(const QString &filePath) override
    {
        if (m_play) {
            m_play->complete = nullptr;
            m_play->fail = nullptr;
        }
        m_timer.reset();
        auto record = std::make_shared<FakeSoundPlay>();
        record->path = filePath;
        m_owner.played << filePath;
        m_owner.plays.push_back(record);
        m_play = record;
        // The attempt is already in played and plays when this throws; ended keeps playing() from
        // counting it.
        if (m_owner.unplayable.contains(filePath)) {
            record->ended = true;
            throw PlatformError(QStringLiteral("audio_missing"), QStringLiteral("Cannot play ") + filePath);
        }
        // A plain pointer: a callback holding the shared record would sit inside that record and
        // keep it alive for good.
        FakeSoundPlay *raw = record.get();
        record->complete = [this, raw] {
            raw->ended = true;
            raw->complete = nullptr;
            Q_EMIT completed();
        };
        record->fail = [this, raw](const QString &message) {
            raw->ended = true;
            raw->complete = nullptr;
            Q_EMIT failed(message);
        };
        // Without both a scripted length and makeTimer, the play runs until the test ends it.
        const auto length = m_owner.lengths.constFind(filePath);
        if (length != m_owner.lengths.constEnd() && m_owner.makeTimer) {
            m_timer = m_owner.makeTimer();
            m_timer->start(*length, [raw] {
                if (raw->complete)
                    raw->complete();
            });
        }
    }
    void stop() override
    {
        ++m_owner.stops;
        if (m_play) {
            ++m_play->stops;
            // Cleared so that a stopped play cannot report completion later.
            m_play->complete = nullptr;
        }
        m_timer.reset();
    }

private:
    FakeAudioPlayer &m_owner;
    std::shared_ptr<FakeSoundPlay> m_play;
    std::unique_ptr<timing::OneShotTimer> m_timer;
};

} // namespace

std::unique_ptr<SoundPlayback> FakeAudioPlayer::createPlayback() { return std::make_unique<FakeSoundPlayback>(*this); }

TestDoubles installTestDoubles(const QString &preferencesFile)
{
    uninstallAll();
    TestDoubles d{};
    std::unique_ptr<PreferenceStore> prefs;
    if (preferencesFile.isEmpty())
        prefs = std::make_unique<MemoryPreferenceStore>();
    else
        prefs = std::make_unique<JsonFilePreferenceStore>(preferencesFile);
    d.preferences = prefs.get();
    install(std::move(prefs));
    auto make = [](auto ptr, auto *&out) {
        // Taken before the move, which leaves ptr empty.
        out = ptr.get();
        install(std::move(ptr));
    };
    make(std::make_unique<MemorySecureStore>(), d.secureStore);
    make(std::make_unique<FakeWindowManager>(), d.windowManager);
    make(std::make_unique<FakeNotifications>(), d.notifications);
    make(std::make_unique<FakeAudioPlayer>(), d.audio);
    make(std::make_unique<FakeFileDialogs>(), d.fileDialogs);
    make(std::make_unique<FakeLauncher>(), d.launcher);
    make(std::make_unique<FakeClipboard>(), d.clipboard);
    make(std::make_unique<FakeBrowserSignIn>(), d.browserSignIn);
    make(std::make_unique<FakeSystemInfo>(), d.systemInfo);
    return d;
}

} // namespace platform
