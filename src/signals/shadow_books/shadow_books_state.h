#pragma once
// The state of the MACD shadow books widget (its card and its full-screen copy each own one):
// the last good reply of the books, the live-book reply for administrators, the window
// preference and the view settings. Only the newest load changes the reply, the live book, the
// error and the loading flag; a failed load keeps the last good reply. Failures go to the debug
// console only; the view shows a Retry button on loadErrorText().
#include "signals/shadow_books/shadow_books_types.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

#include <functional>
#include <optional>
#include <vector>

namespace auth { class SessionState; }
namespace platform { class PreferenceStore; }

namespace sig {

class SignalsApi;

// A change-notifying counter.
class RevisionNotifier : public ui::Notifier {
public:
    using ui::Notifier::Notifier;
    qint64 value() const { return m_value; }
    void raise()
    {
        ++m_value;
        notifyListeners();
    }

private:
    qint64 m_value = 0;
};

class MacdShadowBooksState : public ui::Notifier {
    Q_OBJECT
public:
    // Created at the defaults; start() applies the initial settings and loads.
    MacdShadowBooksState(SignalsApi &api, auth::SessionState &session, platform::PreferenceStore &prefs,
                         QObject *parent = nullptr);
    ~MacdShadowBooksState() override;

    // Copies the initial settings (the search trimmed and lower-cased), reads the window
    // preference and loads.
    QCoro::Task<void> start(std::optional<ShadowBooksViewState> initial);
    // Ends every load in flight without effect.
    void dispose();

    QCoro::Task<void> loadShadowBooks();
    // Sets the window and the first page, saves the window without waiting, and loads.
    QCoro::Task<void> selectShadowWindow(qint64 days);

    QString shadowBooksWindowKey() const;
    // The user's time zone, in which the replies' times show.
    QString timeZone() const;
    void saveShadowBooksWindow();
    void loadShadowBooksPreferences();

    // Applies a change, tells the listeners, then raises the live-book revision.
    void setStateAndNotifyLiveBook(const std::function<void()> &change);

    ShadowBooksViewState snapshotViewState() const { return m_view; }
    const ShadowBooksViewState &view() const { return m_view; }
    ShadowBooksViewState &editView() { return m_view; }
    // One change of the settings, then the listeners are told.
    void changeView(const std::function<void(ShadowBooksViewState &)> &edit)
    {
        if (edit)
            edit(m_view);
        notifyListeners();
    }

    bool loading() const { return m_loading; }
    const std::optional<ShadowBooksReply> &reply() const { return m_reply; }
    // Raised whenever a new reply is applied.
    qint64 replyRevision() const { return m_replyRevision; }
    const std::optional<LiveBookRecord> &liveBook() const { return m_liveBook; }
    const std::optional<QString> &loadErrorText() const { return m_loadErrorText; }
    const std::optional<QString> &pendingLiveBookChoice() const { return m_pendingLiveBookChoice; }
    bool savingLiveBook() const { return m_savingLiveBook; }
    // The drop-down's pick; nothing is sent.
    void setPendingLiveBookChoice(const std::optional<QString> &key);
    // Sends the switch (none: back to the default) unless there is no token. On success the
    // record becomes the reply, the pick is cleared and a load starts; the pick and record stay
    // on failure. savingLiveBook is true meanwhile. Gives what happened; Dropped when the state
    // was disposed meanwhile or nothing was sent.
    enum class LiveBookSwitch { Switched, Failed, Dropped };
    struct LiveBookSwitchResult {
        LiveBookSwitch outcome = LiveBookSwitch::Dropped;
        std::exception_ptr failure;
    };
    QCoro::Task<LiveBookSwitchResult> switchLiveBook(std::optional<QString> bookKey);
    // Raised on every setStateAndNotifyLiveBook; the open live-book dialog rebuilds on it.
    RevisionNotifier &liveBookRevision() { return m_liveBookRevision; }

    // The books and the trades of the reply (valid until the next reply); empty without a reply.
    const std::vector<ShadowBookRow> &shadowBooks() const;
    const std::vector<ShadowTradeRow> &shadowTrades() const;
    // The reply's window lengths in days; 7, 14 and 30 when it lists none.
    std::vector<qint64> windowChoices() const;

private:
    void setLoading(bool loading);

    SignalsApi &m_api;
    auth::SessionState &m_session;
    platform::PreferenceStore &m_prefs;
    ui::Mount m_mount;
    ui::Generation m_requestCounter;
    std::optional<ShadowBooksViewState> m_initial;

    ShadowBooksViewState m_view;
    std::optional<ShadowBooksReply> m_reply;
    std::optional<LiveBookRecord> m_liveBook;
    std::optional<QString> m_loadErrorText;
    std::optional<QString> m_pendingLiveBookChoice;
    bool m_loading = false;
    bool m_savingLiveBook = false;
    qint64 m_replyRevision = 0;
    RevisionNotifier m_liveBookRevision;
};

} // namespace sig
