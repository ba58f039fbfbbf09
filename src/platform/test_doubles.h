#pragma once
// Doubles of the platform facilities for tests: they keep what they were asked and answer as told.
#include "core/one_shot_timer.h"
#include "platform/services.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace platform {

class MemorySecureStore : public SecureStore {
public:
    QHash<QString, QString> values;
    bool available = true;  // false: every call fails as when no keychain answers
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        fail();
        auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        fail();
        ++writes;
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        fail();
        values.remove(key);
        co_return;
    }

private:
    void fail() const
    {
        if (!available)
            throw PlatformError(QStringLiteral("secure_storage_unavailable"), QStringLiteral("No keychain"));
    }
};

class FakeWindowManager : public WindowManager {
public:
    QPointer<QWidget> attached;
    bool prevent = false;
    int destroyCount = 0;
    int bringToFrontCount = 0;

    void attach(QWidget *window) override { attached = window; }
    QWidget *window() const override { return attached; }
    void setPreventClose(bool p) override { prevent = p; }
    bool isPreventClose() const override { return prevent; }
    void destroy() override { ++destroyCount; }
    void focus() override {}
    void bringToFront() override { ++bringToFrontCount; }
    QRect screenGeometry() const override { return QRect(0, 0, 1920, 1080); }
    double screenScale() const override { return 1.0; }

    // Tests raise the window events.
    void emitClose() { Q_EMIT closeRequested(); }
    void emitFocus() { Q_EMIT focused(); }
    void emitBlur() { Q_EMIT blurred(); }
    void emitMinimize() { Q_EMIT minimized(); }
    void emitRestore() { Q_EMIT restored(); }
};

class FakeNotifications : public Notifications {
public:
    struct Shown { int id; QString title, body, payload; };
    QList<Shown> shown;
    bool available = true;
    QCoro::Task<bool> show(int id, QString title, QString body, QString payload) override
    {
        if (available)
            shown.append({id, title, body, payload});
        co_return available;
    }
    void tap(const QString &payload) { Q_EMIT tapped(payload); }
};

// Each play of the audio double: what it played, whether it was stopped and released. A play
// ends when the test says so (complete, fail), or by itself after the scripted length of its file
// on the test's clock (FakeAudioPlayer::lengths and makeTimer).
struct FakeSoundPlay {
    QString path;
    int stops = 0;
    bool released = false;
    bool ended = false;
    std::function<void()> complete;
    std::function<void(const QString &)> fail;
};

class FakeAudioPlayer : public AudioPlayer {
public:
    QStringList played;
    int stops = 0;
    // Every play of every playback, in the order they started.
    std::vector<std::shared_ptr<FakeSoundPlay>> plays;
    // Files whose play throws at once.
    QStringList unplayable;
    // Files that end by themselves after this long, on timers made by makeTimer.
    QHash<QString, std::chrono::milliseconds> lengths;
    timing::TimerFactory makeTimer;

    QCoro::Task<void> play(QString path, double) override
    {
        played << path;
        co_return;
    }
    void stop() override { ++stops; }
    std::unique_ptr<SoundPlayback> createPlayback() override;

    // The plays that have neither ended nor been stopped.
    int playing() const
    {
        int n = 0;
        for (const auto &p : plays)
            n += (!p->ended && !p->released && p->stops == 0) ? 1 : 0;
        return n;
    }
    // Ends the newest play that still runs as played to its end.
    bool completeCurrent()
    {
        for (auto it = plays.rbegin(); it != plays.rend(); ++it) {
            if (!(*it)->ended && !(*it)->released && (*it)->stops == 0 && (*it)->complete) {
                (*it)->complete();
                return true;
            }
        }
        return false;
    }
};

class FakeFileDialogs : public FileDialogs {
public:
    std::deque<std::optional<QString>> answers;  // the next dialog's answer; empty: cancelled
    QStringList titles;
    QStringList suggestedNames;  // of the save dialogs, in order
    QStringList startFolders;    // of every dialog, in order
    QString base;
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList, QString startFolder) override
    {
        startFolders << startFolder;
        co_return next(title);
    }
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggested, QStringList, QString startFolder) override
    {
        suggestedNames << suggested;
        startFolders << startFolder;
        co_return next(title);
    }
    QString appSupportDir() const override { return base + QStringLiteral("/support"); }
    QString documentsDir() const override { return base + QStringLiteral("/documents"); }
    QString tempDir() const override { return base + QStringLiteral("/tmp"); }

private:
    std::optional<QString> next(const QString &title)
    {
        titles << title;
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

class FakeLauncher : public Launcher {
public:
    QList<QUrl> opened;
    bool succeed = true;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return succeed;
    }
};

class FakeClipboard : public Clipboard {
public:
    QString value;
    // What was handed to the share sheet; like the desktop's, it is unavailable unless a test says so.
    QStringList shared;
    bool shareAvailable = false;
    void setText(const QString &t) override { value = t; }
    QString text() const override { return value; }
    bool share(const QString &t, const QString &) override
    {
        shared << t;
        return shareAvailable;
    }
};

// Answers every browser sign-in at once with `answer`; without one the wait ends as cancelled.
class FakeBrowserSignIn : public BrowserSignIn {
public:
    QList<QUrl> opened;
    std::optional<QUrl> answer;
    quint16 port = 49152;
    int sessions = 0;

    std::unique_ptr<BrowserSignInSession> open() override
    {
        ++sessions;
        return std::make_unique<Session>(*this);
    }

private:
    class Session : public BrowserSignInSession {
    public:
        explicit Session(FakeBrowserSignIn &owner) : m_owner(owner) {}
        quint16 port() const override { return m_owner.port; }
        QCoro::Task<QUrl> waitForCallback(QUrl url, LandingPage, std::chrono::milliseconds) override
        {
            m_owner.opened << url;
            if (!m_owner.answer)
                throw PlatformError(QStringLiteral("CANCELED"), QStringLiteral("No callback from the browser"));
            co_return *m_owner.answer;
        }

    private:
        FakeBrowserSignIn &m_owner;
    };
};

class FakeSystemInfo : public SystemInfo {
public:
    PackageInfo package{QStringLiteral("Quorvane"), QStringLiteral("quorvane_app"), QStringLiteral("2.0.2"), QStringLiteral("21")};
    DeviceInfo device{QStringLiteral("test-host"), QStringLiteral("debian"), QStringLiteral("12"), QStringLiteral("Test"), QStringLiteral("test-machine")};
    QString zone = QStringLiteral("UTC");
    PackageInfo packageInfo() const override { return package; }
    DeviceInfo deviceInfo() const override { return device; }
    QString localTimeZone() const override { return zone; }
    bool isKnownTimeZone(const QString &name) const override;
    bool hasBackgroundServiceHost() const override { return false; }
};

struct TestDoubles {
    PreferenceStore *preferences;
    MemorySecureStore *secureStore;
    FakeWindowManager *windowManager;
    FakeNotifications *notifications;
    FakeAudioPlayer *audio;
    FakeFileDialogs *fileDialogs;
    FakeLauncher *launcher;
    FakeClipboard *clipboard;
    FakeBrowserSignIn *browserSignIn;
    FakeSystemInfo *systemInfo;
};

// Installs a double for every facility; preferences live in `preferencesFile` when given, else in memory.
TestDoubles installTestDoubles(const QString &preferencesFile = {});

} // namespace platform
