/*
 * Keeps the chosen coin, sort, view and legend flag in step with stored preferences, the shared
 * and linked coins and the summary loaded from the backend. start() attaches the listener and
 * hands the restore and the first load to m_life; until the choices are restored, refresh ticks
 * and shared coin changes are ignored. After that, a coin change from the user or the shared
 * source clears the old rows, notifies, saves and loads again. Replies pass through applySummary,
 * which may also send the state back to an earlier coin.
 */
#include "signals/scanner/scanner_signals_state.h"

#include "auth/session_state.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "signals/scanner/scanner_widget_helpers.h"
#include "signals/signals_api.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/preference_scope.h"


namespace sig {

namespace scanner_signals_state_parts {

constexpr char kLoadFailure[] = "Error loading scanner signals summary: ";

} // namespace scanner_signals_state_parts

using namespace scanner_signals_state_parts;

ScannerSignalsState::ScannerSignalsState(SignalsApi &api, auth::SessionState &session, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_session(session)
{
}

ScannerSignalsState::~ScannerSignalsState()
{
    dispose();
}

void ScannerSignalsState::dispose()
{
    m_life.dispose();
}

void ScannerSignalsState::listenTo(widget_kit::SharedSymbolSource *shared)
{
    m_life.follow(shared, [this] { onScannerSymbolSelectionChanged(); });
}

void ScannerSignalsState::setHost(Host host)
{
    // Compared before m_host is overwritten, since afterwards the old source is gone. Before
    // start() there is nothing to move: start() attaches to whatever host is set by then.
    const bool newShared = host.sharedSymbol != m_host.sharedSymbol;
    m_host = std::move(host);
    if (!m_life.started() || !newShared || !m_life.isMounted())
        return;
    listenTo(m_host.sharedSymbol.data());
    onScannerSymbolSelectionChanged();
}

void ScannerSignalsState::start()
{
    if (!m_life.start())
        return;
    // Attached before the restore begins; changes that arrive in between are dropped by the
    // handler, and the restore reads the shared coin itself.
    listenTo(m_host.sharedSymbol.data());
    setScannerSignalsLoading(true);
    ui::startDetached(this, loadScannerSignalsPreferences(), "Error loading Scanner Signals preferences: ");
}

void ScannerSignalsState::refreshTick()
{
    if (m_preferencesLoaded)
        startLoad();
}

void ScannerSignalsState::startLoad()
{
    ui::startDetached(this, loadScannerSignalsSummary(), kLoadFailure);
}

void ScannerSignalsState::setScannerSignalsLoading(bool loading)
{
    if (!m_life.isMounted())
        return;
    if (m_loading != loading) {
        m_loading = loading;
        notifyListeners();
    }
    // The host is told on each call, even when m_loading did not change; only the listeners are
    // limited to real changes.
    if (!m_host.onLoadingChanged)
        return;
    m_life.reportLoading(m_host, loading);
}

QCoro::Task<void> ScannerSignalsState::loadScannerSignalsPreferences()
{
    // These steps are callbacks that m_life runs in its own order, so they read the state when
    // they are called, not as it is now.
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = m_host.sharedSymbol;
    steps.restore = [this] { restoreChoices(); };
    steps.restoreFailure = "Error loading Scanner Signals preferences: ";
    // After a failed restore the state works on with the choices it has, by default "ALL" and the
    // bar view. The flag must still be set, or refresh ticks and shared coin changes would stay
    // ignored for good.
    steps.restoreFailed = [this] {
        m_preferencesLoaded = true;
        notifyListeners();
        adoptSharedSymbol();
    };
    steps.linkedCoin = m_host.linkedCoin;
    steps.shownCoin = [this] { return std::optional<QString>(m_symbol); };
    steps.showLinkedCoin = [this](const QString &coin) {
        m_symbol = coin;
        notifyListeners();
    };
    steps.load = [this] { return loadScannerSignalsSummary(); };
    return m_life.runStartUp(std::move(steps));
}

void ScannerSignalsState::restoreChoices()
{
    const platform::PreferenceStore &prefs = platform::preferences();
    const auto key = [this](const char *name) { return widget_kit::userScopedPrefKey(m_session, QString::fromLatin1(name)); };
    // All the stored values are read into locals before a member is changed, so a failure while
    // reading leaves the earlier choices whole.
    const QString stored = readScannerSymbol(prefs.getString(key(scanner_signals_pref::kSymbol)));
    const QString sort = readScannerSort(prefs.getString(key(scanner_signals_pref::kSort)));
    const ScannerChartType chartType = readScannerChartType(prefs.getString(key(scanner_signals_pref::kChartType)));
    const bool showLegend = prefs.getBool(key(scanner_signals_pref::kShowLegend)).value_or(true);
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    // The shared source is offered the stored coin first, then its own coin wins: with BTC stored
    // and ETH reported by the source, ETH is shown. m_preferencesLoaded is still false here, so a
    // change notice set off by the seeding starts no load.
    seedSharedSymbol(shared, stored);
    m_symbol = shared && shared->symbol() ? *shared->symbol() : stored;
    m_sort = sort;
    m_chartType = chartType;
    m_showLegend = showLegend;
    m_preferencesLoaded = true;
    notifyListeners();
}

void ScannerSignalsState::adoptSharedSymbol()
{
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    if (shared && shared->symbol() && *shared->symbol() != m_symbol) {
        m_symbol = *shared->symbol();
        notifyListeners();
    }
}

QCoro::Task<void> ScannerSignalsState::loadScannerSignalsSummary()
{
    // The ticket and the coin are taken when the method is called. The coin has to be a copy,
    // because m_symbol may change before the reply arrives and the reply is judged against what
    // was asked.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    const QString requested = m_symbol;
    ui::BusyScope busy(ticket, [this](bool on) { setScannerSignalsLoading(on); });
    // Without a session token no request is made; the busy scope is handed over so that the
    // loading flag is still settled.
    if (m_session.token().isEmpty())
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    // A failure keeps the previous summary; the card shows nothing of it.
    return ui::runLoad(
        std::move(busy), ticket, kLoadFailure,
        [this, requested] { return m_api.fetchScannerSignalsSummary(requested, m_session.timezone()); },
        [this, requested](json::Object reply) { applySummary(readScannerSignalsReply(reply), requested); });
}

void ScannerSignalsState::applySummary(ScannerSignalsSummary reply, const QString &requested)
{
    const std::optional<QString> replySymbol = reply.symbol;
    // A weak pointer, since the callback must not reach a source that has been destroyed.
    QPointer<widget_kit::SharedSymbolSource> shared = m_host.sharedSymbol;
    const std::optional<QString> back = m_life.settleLinkedCoin(requested, replySymbol, [shared](const QString &applied) {
        if (shared)
            shared->selectSharedSymbol(applied);
    });
    if (back) {
        // The linked coin has no summary: back to the coin shown before. The new load owns the
        // loading flag.
        m_symbol = *back;
        startLoad();
        return;
    }
    // A reply without a symbol counts as a mismatch too. If ETH was asked for and the reply names
    // BTC, its rows are dropped.
    m_summary = replySymbol == requested ? std::move(reply) : clearedScannerSummary(std::move(reply));
    ++m_summaryRevision;
    notifyListeners();
}

void ScannerSignalsState::saveScannerSignalsPreferences()
{
    platform::PreferenceStore &prefs = platform::preferences();
    const auto key = [this](const char *name) { return widget_kit::userScopedPrefKey(m_session, QString::fromLatin1(name)); };
    prefs.setString(key(scanner_signals_pref::kSymbol), m_symbol);
    prefs.setString(key(scanner_signals_pref::kSort), m_sort);
    prefs.setString(key(scanner_signals_pref::kChartType), scannerChartTypeName(m_chartType));
    // With a host legend, m_showLegend is not what the user sees, so writing it would overwrite
    // the stored choice with a stale one.
    if (!hostLegend())
        prefs.setBool(key(scanner_signals_pref::kShowLegend), m_showLegend);
}

// Removes figures that belong to the previous coin while the new load runs. It does not notify;
// callers do so once the new coin is set too.
void ScannerSignalsState::clearRows()
{
    if (!m_summary)
        return;
    m_summary = clearedScannerSummary(std::move(*m_summary));
    ++m_summaryRevision;
}

void ScannerSignalsState::selectScannerSignalsSymbol(const std::optional<QString> &symbol)
{
    if (!symbol || *symbol == m_symbol)
        return;
    // Set before the shared source is told: its change notice then finds the same coin in
    // onScannerSymbolSelectionChanged and returns, instead of saving and loading a second time.
    m_symbol = *symbol;
    clearRows();
    notifyListeners();
    if (m_host.sharedSymbol)
        m_host.sharedSymbol->selectSharedSymbol(*symbol);
    // "ALL" stands for no single coin, so it is not passed on as the linked one.
    if (m_host.linkedCoin && *symbol != QLatin1String("ALL"))
        m_host.linkedCoin->setLinkedCoin(*symbol);
    saveScannerSignalsPreferences();
    startLoad();
}

void ScannerSignalsState::selectScannerSignalsSort(const std::optional<QString> &sort)
{
    if (!sort || *sort == m_sort)
        return;
    // The sort needs no request: the summary already held stays in place and listeners show it
    // anew.
    m_sort = *sort;
    notifyListeners();
    saveScannerSignalsPreferences();
}

void ScannerSignalsState::selectScannerSignalsView(ScannerChartType type)
{
    if (type == m_chartType)
        return;
    m_chartType = type;
    notifyListeners();
    saveScannerSignalsPreferences();
}

void ScannerSignalsState::toggleScannerSignalsLegend()
{
    // When the host owns the legend, the local flag is neither flipped nor stored.
    if (m_host.onToggleLegend) {
        m_host.onToggleLegend();
        return;
    }
    m_showLegend = !m_showLegend;
    notifyListeners();
    saveScannerSignalsPreferences();
}

void ScannerSignalsState::onScannerSymbolSelectionChanged()
{
    if (!m_life.isMounted() || !m_preferencesLoaded)
        return;
    widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    // A source with no coin leaves the current one in place. The equality test also ends the echo
    // of this state's own selection.
    if (!shared || !shared->symbol() || *shared->symbol() == m_symbol)
        return;
    m_symbol = *shared->symbol();
    clearRows();
    notifyListeners();
    saveScannerSignalsPreferences();
    startLoad();
}

void ScannerSignalsState::applySummaryForTest(ScannerSignalsSummary summary)
{
    m_summary = std::move(summary);
    ++m_summaryRevision;
    // Marks the choices as restored, so later refresh ticks and shared coin changes are acted on
    // as after a normal start.
    m_preferencesLoaded = true;
    m_loading = false;
    notifyListeners();
}

} // namespace sig
