/*
 * Keeps one page of the user's coins, the ticked ids and the page number, and changes them through
 * coroutines that talk to the backend. A load, an add or a delete takes a ticket from m_mount
 * before it waits and checks it afterwards, so a reply that comes in after dispose() changes
 * nothing here. Successful adds and deletes lead back to loadMyCoins(), which replaces the listing
 * through apply() and then decides in armHistoryTimer() whether to load again later.
 */
#include "dashboard/my_coins_state.h"

#include "api/api_error.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "core/one_shot_timer.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace dashboard {

MyCoinsScreenState::MyCoinsScreenState(Setup setup, QObject *parent)
    : ui::Notifier(parent), m_setup(std::move(setup))
{
    // Until a reply says otherwise, the custom coin dialog is the way to add.
    m_listing.allowCustomCoin = true;
}

MyCoinsScreenState::~MyCoinsScreenState() { dispose(); }

// The destructor calls this as well, so it runs twice when an owner has already called it. The
// timer is null until a loaded page has held a coin whose history is filling.
void MyCoinsScreenState::dispose()
{
    m_mount.unmount();
    if (m_historyTimer)
        m_historyTimer->cancel();
}

bool MyCoinsScreenState::historyTimerActive() const { return m_historyTimer && m_historyTimer->isActive(); }

int MyCoinsScreenState::freeSlots() const
{
    // std::clamp needs a lower bound that is not above the upper one, so a negative limit is
    // raised to 0 first. With a limit of 10 and a total of 12, the difference of -2 comes out as
    // 0.
    const int limit = std::max(0, m_listing.coinLimit);
    return std::clamp(m_listing.coinLimit - m_listing.total, 0, limit);
}

const l10n::AppLocalizations &MyCoinsScreenState::texts() const
{
    return m_setup.texts ? m_setup.texts() : l10n::catalogueOf(this);
}

void MyCoinsScreenState::showError(const QString &prefix, const std::exception &error)
{
    if (!m_setup.showMessage)
        return;
    const QString message = api::localizedErrorMessage(texts(), error);
    m_setup.showMessage(prefix.isEmpty() ? message : prefix + QStringLiteral(": ") + message, kMyCoinsSnackMs);
}

// ---- Selection and paging -----------------------------------------------------------------------

void MyCoinsScreenState::setSelected(qint64 id, bool selected)
{
    // Leaving early when the tick already has the wanted state spares the listeners a notice
    // without a change.
    if (selected == m_selected.contains(id))
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    notifyListeners();
}

void MyCoinsScreenState::toggleSelectAll()
{
    // Coins without an id cannot be ticked and are left out. With ids 1, 2, 3 and only 1 ticked,
    // the call ticks all three, and a second call unticks them. On an empty page all_of is true
    // and subtracting nothing changes nothing.
    QSet<qint64> ids;
    for (const UserCoin &coin : m_listing.coins)
        if (coin.id)
            ids.insert(*coin.id);
    const bool allTicked = std::all_of(ids.begin(), ids.end(), [this](qint64 id) { return m_selected.contains(id); });
    if (allTicked)
        m_selected.subtract(ids);
    else
        m_selected.unite(ids);
    notifyListeners();
}

void MyCoinsScreenState::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    notifyListeners();
}

QCoro::Task<void> MyCoinsScreenState::goToPage(int page)
{
    m_selected.clear();
    // Values below 1 become 1, but there is no upper bound here: loadMyCoins() walks back from a
    // page that turns out empty.
    m_page = std::max(1, page);
    co_await loadMyCoins();
}

QCoro::Task<void> MyCoinsScreenState::searchFromFirstPage()
{
    m_page = 1;
    m_selected.clear();
    co_await loadMyCoins();
}

// ---- Loading ------------------------------------------------------------------------------------

QCoro::Task<void> MyCoinsScreenState::loadMyCoins()
{
    if (!m_mount.isMounted())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    // Taking a new ticket makes that of a load still waiting false, so its late reply neither
    // replaces the rows nor ends the loading state of this one.
    const ui::Generation::Ticket ticket = m_loads.next();
    m_loading = true;
    notifyListeners();
    // Without a token no request is sent and the rows stay as they are; listeners just see loading
    // go on and off.
    if (!m_setup.session.hasToken()) {
        m_loading = false;
        notifyListeners();
        co_return;
    }
    try {
        UserCoinListing listing = co_await fetchUserCoinListing(m_setup.client, m_page, m_searchText);
        if (!mounted || !ticket)
            co_return;
        // With m_page at 3, no rows and a total of 20, page 2 is loaded next. The step back
        // repeats at most down to page 1, because it requires m_page > 1.
        if (listing.coins.isEmpty() && listing.total > 0 && m_page > 1) {
            // The page emptied (its last coins were deleted): show the one before it. The rows
            // shown stay until that load applies its reply, and it ends the loading itself.
            --m_page;
            co_await loadMyCoins();
            co_return;
        }
        // The listing has to be in place before armHistoryTimer(), which reads it. apply()
        // notifies while m_loading is still true; the end of loading gets its own notice below.
        apply(std::move(listing));
        armHistoryTimer();
    } catch (const std::exception &e) {
        if (!mounted)
            co_return;
        // A failed load keeps the old rows and leaves a timer that is already running alone. The
        // failure of an overtaken load is not reported.
        if (ticket)
            showError(texts().myCoinsErrorFetching(), e);
    }
    if (mounted && ticket) {
        m_loading = false;
        notifyListeners();
    }
}

void MyCoinsScreenState::apply(UserCoinListing listing)
{
    m_listing = std::move(listing);
    QSet<qint64> onPage;
    for (const UserCoin &coin : m_listing.coins)
        if (coin.id)
            onPage.insert(*coin.id);
    // Ticks on coins that are not on the new page are dropped: with 4 and 7 ticked and a page
    // holding 7 and 9, only 7 stays ticked.
    m_selected.intersect(onPage);
    notifyListeners();
}

void MyCoinsScreenState::armHistoryTimer()
{
    // Cancelling first keeps at most one reload pending, and ends the cycle when the new page has
    // no coin left to fill.
    if (m_historyTimer)
        m_historyTimer->cancel();
    const bool filling =
        std::any_of(m_listing.coins.begin(), m_listing.coins.end(), [](const UserCoin &coin) { return coin.historyFilling; });
    if (!filling || !m_mount.isMounted())
        return;
    if (!m_historyTimer)
        m_historyTimer = m_setup.timers ? m_setup.timers() : timing::makeQtOneShotTimer();
    // The callback holds a QPointer instead of a bare `this`, so it does nothing once the state
    // has been destroyed.
    QPointer<MyCoinsScreenState> self(this);
    m_historyTimer->start(kHistoryFillingReloadDelay, [self] {
        if (self)
            ui::startDetached(self.data(), self->loadMyCoins(), "Unable to reload My Coins: ");
    });
}

// ---- Adding and deleting ------------------------------------------------------------------------

void MyCoinsScreenState::showHistoryFillingNotice(const UserCoin &added)
{
    if (!added.historyFilling || !m_setup.showMessage)
        return;
    m_setup.showMessage(texts().myCoinsHistoryFillingAdded(added.symbol), kMyCoinsSnackMs);
}

QCoro::Task<void> MyCoinsScreenState::addSelectedCatalogCoins(QSet<QString> symbols, std::function<void()> closePicker,
                                                               AddRefused refused)
{
    // `self` tells whether the object still exists, `mounted` whether the screen is still in use.
    // The loop needs the first, because its next round reads m_setup.
    QPointer<MyCoinsScreenState> self(this);
    const ui::Generation::Ticket mounted = m_mount.ticket();
    // A QSet has no fixed order, so sorting makes the stopping point predictable. For BTC, ETH and
    // SOL with a failure at ETH, `added` holds BTC and SOL is not tried.
    QStringList ordered(symbols.begin(), symbols.end());
    std::sort(ordered.begin(), ordered.end());
    QList<UserCoin> replies;
    std::exception_ptr failure;
    QStringList added;
    for (const QString &symbol : ordered) {
        try {
            replies.append(readUserCoin(co_await addUserCoin(m_setup.client, symbol)));
            added << symbol;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (!self)
            break;
    }
    // A refusal stays in the picker with what is still ticked.
    if (closePicker && (!failure || !refused))
        closePicker();
    if (!mounted)
        co_return;
    if (!failure) {
        for (const UserCoin &reply : replies)
            showHistoryFillingNotice(reply);
    } else if (refused) {
        refused(api::localizedErrorMessage(texts(), failure), added);
    } else if (m_setup.showMessage) {
        m_setup.showMessage(api::localizedErrorMessage(texts(), failure), kMyCoinsSnackMs);
    }
    m_page = 1;
    co_await loadMyCoins();
}

QCoro::Task<bool> MyCoinsScreenState::saveCustomCoin(QString typed, AddRefused refused)
{
    QString symbol = typed.trimmed().toUpper();
    if (symbol.isEmpty() || !m_setup.session.hasToken())
        co_return false;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    json::Object reply;
    try {
        // The listing's flag decides whether the symbol is validated first; without it the typed
        // symbol goes straight to the add.
        if (m_listing.allowCustomCoin) {
            const json::Object result = co_await validateUserCoin(m_setup.client, symbol);
            const json::Value *valid = json::find(result, QStringLiteral("valid"));
            // Only a JSON boolean true passes. A missing field or the string "true" throws, and
            // the catch below turns that into the refusal text.
            if (!(valid && valid->is_bool() && valid->get_bool()))
                throw api::ApiPlainFailure(validationFailureMessage(result));
            if (const json::Value *normalized = json::find(result, QStringLiteral("symbol")))
                if (const std::optional<QString> text = json::textOf(normalized))
                    symbol = *text;
        }
        reply = co_await addUserCoin(m_setup.client, symbol);
    } catch (const std::exception &e) {
        if (mounted && refused)
            refused(api::localizedErrorMessage(texts(), e), {});
        else if (mounted)
            showError(QString(), e);
        co_return false;
    }
    if (!mounted)
        co_return false;
    showHistoryFillingNotice(readUserCoin(reply));
    m_page = 1;
    // The reload is detached so that the caller gets its true, and can close the dialog, without
    // waiting for the list.
    ui::startDetached(this, loadMyCoins(), "Unable to load My Coins: ");
    co_return true;
}

QCoro::Task<void> MyCoinsScreenState::deleteCoins(QSet<qint64> ids)
{
    if (!m_setup.session.hasToken() || ids.isEmpty())
        co_return;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    try {
        co_await deleteUserCoins(m_setup.client, ids);
    } catch (const std::exception &e) {
        if (mounted)
            showError(texts().myCoinsErrorDeleting(), e);
        // After a failure the ticks and rows stay, so the user can try the same deletion again.
        co_return;
    }
    if (!mounted)
        co_return;
    m_selected.clear();
    co_await loadMyCoins();
}

} // namespace dashboard
