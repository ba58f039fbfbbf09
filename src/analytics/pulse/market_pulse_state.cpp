/*
 * Holds what Market Pulse shows, the user's choices and the latest reply, and tells listeners when
 * a choice or a load changes it. Starting restores the saved choices and then loads; a changed
 * refresh tick loads again. Choices take effect in memory at once and reach the preference store
 * later through one delayed save. The coin also travels both ways between this state and the
 * host's shared symbol. Most entry points first ask m_life whether the state is still mounted and
 * do nothing once it is disposed.
 */
#include "analytics/pulse/market_pulse_state.h"

#include "api/api_client.h"
#include "api/market_pulse_calls.h"
#include "auth/session_state.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/future.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/widget_preference_keys.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace analytics {

namespace pulse_state_parts {

constexpr char kPulseLoadFailure[] = "Error fetching market pulse: ";
constexpr char kPulsePreferencesFailure[] = "Error loading Market Pulse preferences: ";
// A chip tap repaints first; the preference file (written and synced on this thread) follows.
constexpr int kPulseSaveDelayMs = 120;

// With a session the key is scoped to its user, without one the bare key is used. Reads and writes
// both go through here so that they meet at the same entry.
QString pulseScoped(const auth::SessionState *session, const char *key)
{
    const QString bare = QString::fromLatin1(key);
    return session ? widget_kit::userScopedPrefKey(*session, bare) : bare;
}

} // namespace pulse_state_parts

using namespace pulse_state_parts;

QString MarketPulseState::timeZone() const { return m_services.session ? m_services.session->timezone() : QString(); }

MarketPulseState::MarketPulseState(MarketPulseServices services, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services)), m_saveTimer(new QTimer(this))
{
    // Each save restarts this single-shot timer, so quick taps fold into one write: taps at 0, 50
    // and 100 ms write once, at about 220 ms.
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kPulseSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &MarketPulseState::flushMarketPulsePrefs);
}

MarketPulseState::~MarketPulseState() { dispose(); }

void MarketPulseState::dispose()
{
    // The destructor calls this again after an explicit dispose(), and the second call must do
    // nothing.
    if (!m_life.isMounted())
        return;
    // A choice made within the last 120 ms is still waiting for the timer, so it is written now or
    // it would be lost.
    flushMarketPulsePrefs();
    m_life.dispose();
}

void MarketPulseState::start(Host host)
{
    if (!m_life.start())
        return;
    // The host must be in place before the next two calls, which both read its shared symbol.
    m_host = std::move(host);
    listenTo(m_host.sharedSymbol.data());
    ui::startDetached(this, restoreMarketPulsePrefs(), kPulsePreferencesFailure);
}

void MarketPulseState::updateHost(Host host)
{
    // Both comparisons need the old host, so they come before the move that replaces it.
    const int previousTick = m_host.refreshTick;
    const bool otherSource = host.sharedSymbol.data() != m_host.sharedSymbol.data();
    m_host = std::move(host);
    if (!m_life.started() || !m_life.isMounted())
        return;
    if (otherSource)
        listenTo(m_host.sharedSymbol.data());
    // Any difference counts, not just an increase: a tick going from 3 to 2 also loads.
    if (m_host.refreshTick != previousTick)
        requestLoad();
}

void MarketPulseState::listenTo(widget_kit::SharedSymbolSource *source)
{
    m_life.follow(source, [this] { onMarketPulseSymbolChanged(); });
}

// Empty when there is no source or it holds no coin, which tells callers to keep their own choice.
// The "all" key passes unchanged; other symbols are normalized so they can be compared with
// m_selectedSymbol.
std::optional<QString> MarketPulseState::linkedPulseSymbol() const
{
    if (!m_host.sharedSymbol)
        return std::nullopt;
    const std::optional<QString> &symbol = m_host.sharedSymbol->symbol();
    if (!symbol)
        return std::nullopt;
    if (*symbol == QLatin1String(kPulseAll))
        return QString::fromLatin1(kPulseAll);
    return normalizePulseSymbol(*symbol);
}

void MarketPulseState::onMarketPulseSymbolChanged()
{
    if (!m_life.isMounted())
        return;
    const std::optional<QString> linked = linkedPulseSymbol();
    // Also ends the echo of our own pick: selectPulseSymbol() sets m_selectedSymbol before it
    // changes the shared symbol.
    if (!linked || *linked == m_selectedSymbol)
        return;
    m_selectedSymbol = *linked;
    notifyListeners();
    saveMarketPulsePrefs();
}

// ---- Preferences ------------------------------------------------------------------------------

QCoro::Task<void> MarketPulseState::restoreMarketPulsePrefs()
{
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = m_host.sharedSymbol;
    steps.restore = [this] { restoreChoices(); };
    steps.restoreFailure = kPulsePreferencesFailure;
    // A failed read still counts as read, so the widget does not wait for choices that will not
    // come.
    steps.restoreFailed = [this] { markPreferencesRead(); };
    steps.load = [this] { return loadMarketPulse(); };
    return m_life.runStartUp(std::move(steps));
}

void MarketPulseState::restoreChoices()
{
    platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    // All stored values are read before a field is assigned, so a read that throws leaves the
    // choices as they were.
    const auto symbol = prefs.getString(pulseScoped(session, kMarketPulseSymbolPref));
    const auto alignment = prefs.getString(pulseScoped(session, kMarketPulseAlignmentPref));
    const auto legend = prefs.getBool(pulseScoped(session, kMarketPulseShowLegendPref));
    const auto view = prefs.getString(pulseScoped(session, widget_kit::pref::kMarketPulseViewPref));
    const QString all = QString::fromLatin1(kPulseAll);
    // A linked coin outranks the stored one: with BTC stored and ETH linked, the widget starts on
    // ETH.
    if (const std::optional<QString> linked = linkedPulseSymbol())
        m_selectedSymbol = *linked;
    else
        m_selectedSymbol = symbol.value_or(all);
    m_alignmentFilter = alignment.value_or(all);
    m_showLegend = legend.value_or(true);
    m_viewMode = restoredPulseView(view);
    // Set before the shared symbol is touched, so code reacting to that change already finds the
    // choices restored.
    m_preferencesRead = true;
    if (m_host.sharedSymbol)
        m_host.sharedSymbol->setSharedSymbolIfUnset(m_selectedSymbol);
    markPreferencesRead();
}

void MarketPulseState::markPreferencesRead()
{
    m_preferencesRead = true;
    // The restored choices show with the load's progress ring (the load's start notifies), so a
    // restored coin is not dropped for want of a reply that is on its way.
    if (m_loading || !m_services.session || m_services.session->token().isEmpty())
        notifyListeners();
}

void MarketPulseState::saveMarketPulsePrefs()
{
    // The snapshot replaces one still waiting, so the last choice wins, and the write uses these
    // values even if the fields change meanwhile.
    m_pendingSave = SavedChoices{m_selectedSymbol, m_alignmentFilter, m_viewMode, m_showLegend};
    m_saveTimer->start();
}

void MarketPulseState::flushMarketPulsePrefs()
{
    m_saveTimer->stop();
    if (!m_pendingSave)
        return;
    // Moving out leaves the optional filled, hence the reset. It comes before the write, so a
    // failed write is logged and not tried again.
    const SavedChoices choices = std::move(*m_pendingSave);
    m_pendingSave.reset();
    // Also runs from the destructor, possibly after the platform services are gone.
    try {
        platform::PreferenceStore &prefs = platform::preferences();
        const auth::SessionState *session = m_services.session;
        prefs.setString(pulseScoped(session, kMarketPulseSymbolPref), choices.symbol);
        prefs.setString(pulseScoped(session, kMarketPulseAlignmentPref), choices.alignment);
        prefs.setBool(pulseScoped(session, kMarketPulseShowLegendPref), choices.legend);
        prefs.setString(pulseScoped(session, widget_kit::pref::kMarketPulseViewPref), choices.view);
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Market Pulse choices not saved: ") + QString::fromUtf8(error.what());
    }
}

// ---- Loading ----------------------------------------------------------------------------------

void MarketPulseState::setMarketPulseLoading(bool loading)
{
    if (!m_life.setWhileMounted(m_loading, loading))
        return;
    notifyListeners();
    m_life.reportLoading(m_host, loading);
}

// Takes no load ticket, so a load already under way can still replace this reply.
void MarketPulseState::setReply(PulseReply reply)
{
    m_reply = std::move(reply);
    notifyListeners();
}

void MarketPulseState::requestLoad()
{
    ui::startDetached(this, loadMarketPulse(), kPulseLoadFailure);
}

QCoro::Task<void> MarketPulseState::loadMarketPulse()
{
    // Taken before the token check, so even a call that finds nothing to load counts as the newest
    // one.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    // The scope is moved into whichever path follows, so the loading flag lasts as long as that
    // path holds it.
    ui::BusyScope busy(ticket, [this](bool on) { setMarketPulseLoading(on); });
    api::ApiClient *client = m_services.client;
    const QString token = m_services.session ? m_services.session->token() : QString();
    if (token.isEmpty() || !client)
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    return ui::runLoad(
        std::move(busy), ticket, kPulseLoadFailure,
        [client, timezone = m_services.session->timezone()] { return api::fetchMarketPulse(*client, timezone); },
        [this](json::Object reply) {
            // The record is replaced whole and never edited, so a holder of the previous pointer
            // keeps a consistent reply.
            m_reply = std::make_shared<const PulseReplyRecord>(readMarketPulseReply(reply));
            notifyListeners();
        });
}

// ---- Choices ----------------------------------------------------------------------------------

void MarketPulseState::selectPulseSymbol(const QString &key)
{
    if (!m_life.isMounted() || key == m_selectedSymbol)
        return;
    m_selectedSymbol = key;
    notifyListeners();
    const bool all = key == QLatin1String(kPulseAll);
    const QString raw = all ? key : rawPulseSymbol(m_reply.get(), key);
    if (m_host.sharedSymbol)
        m_host.sharedSymbol->applyLinkedSymbol(raw);
    // "All" goes to the shared symbol but not here, since the linked coin takes one actual coin.
    if (!all && m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(raw);
    saveMarketPulsePrefs();
}

void MarketPulseState::selectPulseAlignment(const QString &value)
{
    if (!m_life.isMounted())
        return;
    if (value != m_alignmentFilter) {
        m_alignmentFilter = value;
        notifyListeners();
    }
    // Runs even when the value is unchanged, which only restarts the save delay.
    saveMarketPulsePrefs();
}

void MarketPulseState::selectView(const QString &view)
{
    if (!m_life.isMounted() || view == m_viewMode)
        return;
    m_viewMode = view;
    notifyListeners();
    saveMarketPulsePrefs();
}

void MarketPulseState::toggleLegend()
{
    if (!m_life.isMounted())
        return;
    m_showLegend = !m_showLegend;
    notifyListeners();
    saveMarketPulsePrefs();
}

void MarketPulseState::selectSummarySide(const QString &side)
{
    if (!m_life.isMounted() || side == m_summarySide)
        return;
    // Kept in memory only: the side is not among the saved choices.
    m_summarySide = side;
    notifyListeners();
}

void MarketPulseState::openCoinHeatmap(const QString &symbol)
{
    if (!m_life.isMounted())
        return;
    m_viewMode = QString::fromLatin1(kPulseViewHeatmap);
    m_alignmentFilter = QString::fromLatin1(kPulseAll);
    // selectPulseSymbol() returns early when the coin is already selected, so the view and filter
    // changes need their own notice and save here. With another coin listeners hear twice, but the
    // two saves still end in one write.
    notifyListeners();
    selectPulseSymbol(normalizePulseSymbol(symbol));
    saveMarketPulsePrefs();
}

// Neither notifies nor saves, so the caller must refresh what it shows. The stored coin stays
// until another choice triggers a save, which then stores "all".
void MarketPulseState::fallBackToAll()
{
    m_selectedSymbol = QString::fromLatin1(kPulseAll);
}

} // namespace analytics
