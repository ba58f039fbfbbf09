/*
 * Keeps the linked coin, the linking switch and the recent picks in memory and writes changes to
 * the preference store. A coin passes through normalizeQuickPickSymbol before it is linked, so it
 * can be compared directly with a normalised screen symbol. Screens ask through
 * pendingLinkedCoinSwitch(), which waits for the single load and then checks linking and the
 * pause. A std::exception from the store is caught and printed, and the values in memory stay in
 * force.
 */
#include "dashboard/linked_coin_store.h"

#include "platform/preferences.h"
#include "platform/services.h"
#include "widget_kit/pair_symbols.h"

#include <QDateTime>
#include <QDebug>

#include <exception>

namespace dashboard {

namespace {

void printLinkedCoinFailure(const char *prefix, const std::exception &e)
{
    qDebug().noquote() << QString::fromLatin1(prefix) + QString::fromUtf8(e.what());
}

} // namespace

LinkedCoinStore::LinkedCoinStore(Clock now, QObject *parent) : ui::CoinLinkSource(parent), m_now(std::move(now)) {}

std::optional<QString> LinkedCoinStore::quickPickPair(const QString &value) const { return widget_kit::normalizeQuickPickSymbol(value); }

qint64 LinkedCoinStore::now() const { return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch(); }

ui::Future<ui::Done> LinkedCoinStore::ensureLinkedCoinLoaded()
{
    if (!m_loadFuture) {
        ui::Completer<ui::Done> completer;
        // The future is kept before load() runs, because load() notifies listeners: one that calls
        // back in here gets this future instead of starting a second load.
        m_loadFuture = completer.future();
        load();
        completer.complete(ui::Done{});
    }
    return *m_loadFuture;
}

void LinkedCoinStore::load()
{
    try {
        platform::PreferenceStore &prefs = platform::preferences();
        m_linkingEnabled = prefs.getBool(QString::fromLatin1(kLinkedCoinEnabledPref)).value_or(true);
        if (auto recent = prefs.getStringList(QString::fromLatin1(kRecentSymbolsPref)))
            m_recentSymbols = *recent;
        // A coin linked before the load ran is newer than the stored one and is not overwritten.
        if (!m_linkedSymbol)
            m_linkedSymbol = widget_kit::normalizeQuickPickSymbol(prefs.getString(QString::fromLatin1(kLinkedCoinSymbolPref)));
        notifyListeners();
    } catch (const std::exception &e) {
        printLinkedCoinFailure("Unable to restore the linked coin: ", e);
    }
}

void LinkedCoinStore::setLinkedCoin(const std::optional<QString> &symbol)
{
    const std::optional<QString> s = widget_kit::normalizeQuickPickSymbol(symbol);
    if (!s)
        return;
    if (m_recentSymbols.isEmpty() || m_recentSymbols.first() != *s) {
        QStringList recent{*s};
        // The picked coin moves to the front and the oldest drops off: with A B C D E, picking C
        // gives C A B D E, and picking F gives F A B C D.
        for (const QString &entry : std::as_const(m_recentSymbols))
            if (entry != *s && recent.size() < kMaxRecentSymbols)
                recent << entry;
        m_recentSymbols = recent;
        try {
            platform::preferences().setStringList(QString::fromLatin1(kRecentSymbolsPref), recent);
        } catch (const std::exception &e) {
            printLinkedCoinFailure("Unable to save recent coins: ", e);
        }
    }
    if (m_linkingEnabled) {
        if (*s == m_linkedSymbol)
            return;
        m_linkedSymbol = s;
        saveLinkedCoin(*s);
    }
    // Also reached with linking off, where the pick leaves the linked coin alone but may have
    // changed the recent list.
    notifyListeners();
}

void LinkedCoinStore::saveLinkedCoin(const QString &symbol)
{
    try {
        platform::preferences().setString(QString::fromLatin1(kLinkedCoinSymbolPref), symbol);
    } catch (const std::exception &e) {
        printLinkedCoinFailure("Unable to save the linked coin: ", e);
    }
}

void LinkedCoinStore::setLinkingEnabled(bool enabled, const std::optional<QString> &currentSymbol)
{
    if (enabled == m_linkingEnabled)
        return;
    m_linkingEnabled = enabled;
    if (enabled) {
        // Without a usable current coin the earlier linked coin stays, since switching linking off
        // does not clear it.
        if (const std::optional<QString> s = widget_kit::normalizeQuickPickSymbol(currentSymbol)) {
            m_linkedSymbol = s;
            saveLinkedCoin(*s);
        }
    }
    notifyListeners();
    try {
        platform::preferences().setBool(QString::fromLatin1(kLinkedCoinEnabledPref), enabled);
    } catch (const std::exception &e) {
        printLinkedCoinFailure("Unable to save the linked coin setting: ", e);
    }
}

// A pause set at 10000 ends at 15000: 14999 is still suspended, 15000 is not. Calling again during
// a pause restarts the five seconds.
void LinkedCoinStore::pauseLinkedCoinSwitch() { m_suspendUntil = now() + kLinkedCoinPause.count(); }

bool LinkedCoinStore::isLinkedCoinSuspended() const { return m_suspendUntil && now() < *m_suspendUntil; }

QCoro::Task<std::optional<QString>> LinkedCoinStore::pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                             std::optional<QString> screenSymbol)
{
    co_await ensureLinkedCoinLoaded();
    // Checked after the wait, so the stored switch and coin count even when this is the first call
    // of the run.
    if (!m_linkingEnabled || isLinkedCoinSuspended() || !m_linkedSymbol)
        co_return std::nullopt;
    if (*m_linkedSymbol == widget_kit::normalizeQuickPickSymbol(screenSymbol))
        co_return std::nullopt;
    request.pendingSymbol = m_linkedSymbol;
    // The screen's coin is kept in its own spelling, only trimmed, not in the pair form used for
    // the comparison above.
    request.previousSymbol = screenSymbol ? std::optional<QString>(screenSymbol->trimmed()) : std::nullopt;
    // A copy: GCC 12 moves a member named in co_return, which emptied the linked coin.
    const std::optional<QString> linked = m_linkedSymbol;
    co_return linked;
}

} // namespace dashboard
