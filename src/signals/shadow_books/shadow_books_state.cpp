/*
 * Loads the shadow books and, for administrators, the live-book record, and holds them with the
 * view settings for the listeners. start() settles the settings and the window before the first
 * load, since the request carries the window. After each API answer the code checks its tickets
 * before it changes a member, so an answer that comes after disposal, or after a newer load began,
 * has no effect. A successful live-book switch applies the returned record and then starts a load
 * of its own. Changes that concern the live-book dialog go through setStateAndNotifyLiveBook,
 * which also raises the revision.
 */
#include "signals/shadow_books/shadow_books_state.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "signals/signals_api.h"
#include "ui/async.h"
#include "widget_kit/preference_scope.h"

#include <QDebug>

namespace sig {
namespace shadow_state_parts {

} // namespace shadow_state_parts


MacdShadowBooksState::MacdShadowBooksState(SignalsApi &api, auth::SessionState &session,
                                           platform::PreferenceStore &prefs, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_session(session), m_prefs(prefs)
{
    using namespace shadow_state_parts;
}

MacdShadowBooksState::~MacdShadowBooksState()
{
    using namespace shadow_state_parts;
    dispose();
}

void MacdShadowBooksState::dispose()
{
    using namespace shadow_state_parts;
    // Unmounting ends the mount tickets of waiting coroutines and next() outdates the running
    // load's ticket, so each returns at its next check.
    m_mount.unmount();
    m_requestCounter.next();
}

QCoro::Task<void> MacdShadowBooksState::start(std::optional<ShadowBooksViewState> initial)
{
    using namespace shadow_state_parts;
    if (initial) {
        m_view = *initial;
        // The rows keep their search values in lower case, so " BTC" has to become "btc" to be
        // found.
        m_view.searchText = m_view.searchText.trimmed().toLower();
        // The kept copy also tells loadShadowBooksPreferences to take the window from these
        // settings, not from the store.
        m_initial = m_view;
    }
    loadShadowBooksPreferences();
    co_await loadShadowBooks();
}

QString MacdShadowBooksState::timeZone() const { return m_session.timezone(); }

QString MacdShadowBooksState::shadowBooksWindowKey() const
{
    using namespace shadow_state_parts;
    return widget_kit::userScopedPrefKey(m_session, QStringLiteral("dashboard_macd_shadow_books_window"));
}

void MacdShadowBooksState::loadShadowBooksPreferences()
{
    using namespace shadow_state_parts;
    if (!m_mount.isMounted())
        return;
    if (m_initial) {
        m_view.windowDays = m_initial->windowDays;
        notifyListeners();
        return;
    }
    const QString key = shadowBooksWindowKey();
    const std::optional<json::Value> stored = m_prefs.value(key);
    if (!stored) {
        m_view.windowDays = kDefaultShadowWindowDays;
        notifyListeners();
        return;
    }
    // The type is checked before the coercion, so a stored text "30" or a fraction 30.5 gives none
    // and the current window stays.
    const std::optional<qint64> days = stored->is_int64() || stored->is_uint64() ? json::coerceInt(*stored) : std::nullopt;
    if (!days) {
        qDebug().noquote() << QStringLiteral("Error loading MACD shadow book preferences: ")
                                  + QStringLiteral("the stored window is not an integer");
        return;
    }
    m_view.windowDays = *days;
    notifyListeners();
}

void MacdShadowBooksState::saveShadowBooksWindow()
{
    using namespace shadow_state_parts;
    m_prefs.setInt(shadowBooksWindowKey(), m_view.windowDays);
}

QCoro::Task<void> MacdShadowBooksState::selectShadowWindow(qint64 days)
{
    using namespace shadow_state_parts;
    m_view.windowDays = days;
    // Another window brings other rows, so the old page number no longer fits.
    m_view.pageIndex = 0;
    notifyListeners();
    saveShadowBooksWindow();
    co_await loadShadowBooks();
}

void MacdShadowBooksState::setStateAndNotifyLiveBook(const std::function<void()> &change)
{
    using namespace shadow_state_parts;
    if (change)
        change();
    // Both notices come after the change, so listeners and the open dialog read the new values.
    notifyListeners();
    m_liveBookRevision.raise();
}

void MacdShadowBooksState::setLoading(bool loading)
{
    using namespace shadow_state_parts;
    // A load that starts while another runs finds the flag already true and tells nobody again.
    if (m_loading == loading)
        return;
    m_loading = loading;
    notifyListeners();
}

QCoro::Task<void> MacdShadowBooksState::loadShadowBooks()
{
    using namespace shadow_state_parts;
    const ui::Generation::Ticket mount = m_mount.ticket();
    if (!mount)
        co_return;
    // The new ticket outdates that of an earlier load: if 7 days and then 30 are picked, a late
    // 7-day answer is dropped.
    const ui::Generation::Ticket ticket = m_requestCounter.next();
    setLoading(true);
    // The ticket is taken by now, so a load without a token still ends an earlier one and must
    // clear the flag in its place.
    if (m_session.token().isEmpty()) {
        setLoading(false);
        co_return;
    }

    std::exception_ptr failure;
    std::optional<json::Object> books;
    try {
        books = co_await m_api.fetchShadowBooks(m_view.bookFilter, m_session.timezone(), m_view.windowDays);
    } catch (...) {
        // The failure is only kept here and reported after the ticket check, so an outdated load
        // shows no error.
        failure = std::current_exception();
    }
    // A disposed state, or a newer load, owns everything from here.
    if (!mount || !ticket)
        co_return;

    std::optional<json::Object> liveBook;
    if (m_session.isAdmin()) {
        try {
            liveBook = co_await m_api.fetchLiveBook();
        } catch (...) {
            // A failure here does not fail the load: the books are still applied and the live book
            // becomes none.
            qDebug().noquote() << QStringLiteral("Error fetching live book: ") + ui::failureText(std::current_exception());
        }
        if (!mount || !ticket)
            co_return;
    }

    if (books) {
        setStateAndNotifyLiveBook([&] {
            m_reply = readShadowBooksReply(*books);
            ++m_replyRevision;
            m_liveBook = liveBook ? std::optional<LiveBookRecord>(readLiveBookReply(*liveBook)) : std::nullopt;
            m_pendingLiveBookChoice.reset();
            m_loadErrorText.reset();
        });
    } else {
        const QString text = ui::failureText(failure);
        qDebug().noquote() << QStringLiteral("Error fetching MACD shadow books: ") + text;
        m_loadErrorText = text;
        // The live-book record has not changed on this path, so the revision is not raised.
        notifyListeners();
    }
    setLoading(false);
}

const std::vector<ShadowBookRow> &MacdShadowBooksState::shadowBooks() const
{
    // A static empty list gives the returned reference something to refer to before the first
    // reply.
    static const std::vector<ShadowBookRow> none;
    return m_reply ? m_reply->books : none;
}

const std::vector<ShadowTradeRow> &MacdShadowBooksState::shadowTrades() const
{
    static const std::vector<ShadowTradeRow> none;
    return m_reply ? m_reply->trades : none;
}

void MacdShadowBooksState::setPendingLiveBookChoice(const std::optional<QString> &key)
{
    using namespace shadow_state_parts;
    setStateAndNotifyLiveBook([&] { m_pendingLiveBookChoice = key; });
}

QCoro::Task<MacdShadowBooksState::LiveBookSwitchResult> MacdShadowBooksState::switchLiveBook(std::optional<QString> bookKey)
{
    using namespace shadow_state_parts;
    LiveBookSwitchResult result;
    const ui::Generation::Ticket mount = m_mount.ticket();
    if (!mount || m_savingLiveBook || m_session.token().isEmpty())
        co_return result;
    // Set before the wait, so a second call meanwhile returns Dropped at the check above.
    setStateAndNotifyLiveBook([this] { m_savingLiveBook = true; });
    std::optional<json::Object> record;
    try {
        record = co_await m_api.putLiveBook(std::move(bookKey));
    } catch (...) {
        result.failure = std::current_exception();
    }
    // A fresh result leaves out any caught failure. Only the mount counts here, as a newer load
    // does not cancel a switch.
    if (!mount)
        co_return LiveBookSwitchResult{};
    if (record) {
        // Record, pick and flag change together, so no listener sees the new record while saving
        // still shows.
        setStateAndNotifyLiveBook([&] {
            m_liveBook = readLiveBookReply(*record);
            m_pendingLiveBookChoice.reset();
            m_savingLiveBook = false;
        });
        result.outcome = LiveBookSwitch::Switched;
        // The load runs detached, so the caller learns of the switch without waiting for the
        // books.
        ui::startDetached(this, loadShadowBooks(), "Error fetching MACD shadow books: ");
    } else {
        qDebug().noquote() << QStringLiteral("Error switching the live book: ") + ui::failureText(result.failure);
        setStateAndNotifyLiveBook([this] { m_savingLiveBook = false; });
        result.outcome = LiveBookSwitch::Failed;
    }
    co_return result;
}

std::vector<qint64> MacdShadowBooksState::windowChoices() const
{
    // Before the first reply the choices hold the default window of 14 days; afterwards the
    // reply's list is returned as read.
    return m_reply ? m_reply->windowChoices : std::vector<qint64>{7, 14, 30};
}

} // namespace sig
