/*
 * Holds the shown coin, window, view, legend choice, current reply and each lane's zoom, and tells
 * listeners when they change. start() restores the stored choices and then loads; a new coin,
 * window or refresh tick loads again, and acceptReply() settles the coin before applyReply() swaps
 * the reply. Older pages are merged into a new payload when a drag, a tile scroll or a lane pan
 * reaches the oldest edge. A reply object is replaced, not edited, so comparing pointers shows
 * whether it changed. m_applyingZoom marks matrix changes made here, so they are not taken for the
 * user's panning.
 */
#include "signals/insights/scanner_insights_state.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "plot/view_transform.h"
#include "plot/view_transform_math.h"
#include "signals/scanner/scanner_widget_helpers.h"
#include "signals/signals_api.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/scale_compare.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/pair_symbols.h"
#include "widget_kit/preference_scope.h"

#include <QDateTime>
#include <QDebug>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace sig {

namespace scanner_insights_state_parts {

constexpr char kLoadFailure[] = "Error loading Scanner Signal Insights: ";
constexpr char kOlderFailure[] = "Error loading older Scanner Signal Insights: ";
constexpr char kTilesTarget[] = "tiles";
// In the same unit as the tile scroll offset: at 40 or less from the oldest end older history is
// asked for, at 41 it is not.
constexpr int kTileEdgeDistance = 40;
constexpr char kPreferencesFailure[] = "Error loading Scanner Signal Insights preferences: ";
constexpr char kLaneKeyPrefix[] = "scanner-insights-lane:";
// A lane whose horizontal translation is within this distance of zero counts as standing at its
// oldest edge.
constexpr double kEdgeTolerance = 1.0;

// Reading and saving both build their keys here, so a choice is found again under the same user.
// Without a session the bare key is used.
QString insightsScopedKey(const auth::SessionState *session, const char *key)
{
    const QString bare = QString::fromLatin1(key);
    return session ? widget_kit::userScopedPrefKey(*session, bare) : bare;
}

// An empty coin means "none chosen" to the linked-coin steps, which take an optional.
std::optional<QString> insightsNonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// One coin under its spellings ("SOL/USDT", "SOLUSDT", " sol "): the shared symbol key.
bool sameInsightsCoin(const QString &a, const QString &b)
{
    return widget_kit::symbolMatchKey(a.trimmed()) == widget_kit::symbolMatchKey(b.trimmed());
}

} // namespace scanner_insights_state_parts

using namespace scanner_insights_state_parts;

ScannerSignalAnalysisState::ScannerSignalAnalysisState(ScannerInsightsServices services, QObject *parent)
    : ui::Notifier(parent), m_services(services)
{
}

ScannerSignalAnalysisState::~ScannerSignalAnalysisState()
{
    dispose();
}

// Ends the lifetime before the maps are emptied, and does nothing more when m_life reports no
// change. The controllers belong to the map, so pointers given out by laneZoomController() are
// dead after this.
void ScannerSignalAnalysisState::dispose()
{
    if (!m_life.dispose())
        return;
    m_zoomControllers.clear();
    m_laneBoxes.clear();
}

// ---- Start and the host -----------------------------------------------------------------------

void ScannerSignalAnalysisState::start(Host host)
{
    // When m_life refuses the start, the host passed in is dropped; a later host comes in through
    // updateHost().
    if (!m_life.start())
        return;
    m_host = std::move(host);
    listenToShared();
    // Raised before the start-up task runs, so the widget shows loading while the preferences are
    // still being read.
    setScannerAnalysisLoading(true);
    ui::startDetached(this, startUp(), kPreferencesFailure);
}

// Fills in the steps and leaves their running to m_life. The focus coin is copied into the
// lambdas, so a later updateHost() does not alter a start already under way.
QCoro::Task<void> ScannerSignalAnalysisState::startUp()
{
    // The stored choices: the caller's coin wins over the stored one, the workspace's detail coin
    // over both; a caller's coin opens the Trend lanes; the linked coin only without one.
    const QString focus = m_host.initialSymbol.value_or(QString()).trimmed();
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = m_host.sharedSymbol;
    steps.restore = [this, focus] { restoreChoices(focus); };
    steps.restoreFailure = kPreferencesFailure;
    // A failed restore still counts as restored. Otherwise shared coin changes and refresh ticks,
    // which both wait for m_preferencesRestored, would stay ignored for good.
    steps.restoreFailed = [this] {
        m_preferencesRestored = true;
        notifyListeners();
        adoptSharedSymbol();
    };
    steps.linkedCoin = m_host.linkedCoin;
    steps.followLinkedCoin = [focus] { return focus.isEmpty(); };
    steps.shownCoin = [this] { return insightsNonEmpty(m_symbol); };
    steps.showLinkedCoin = [this](const QString &coin) {
        m_symbol = coin;
        notifyListeners();
    };
    steps.load = [this] { return loadScannerSignalAnalysis(); };
    return m_life.runStartUp(std::move(steps));
}

// Settles all stored choices before one notification, so listeners do not see a half-restored
// state.
void ScannerSignalAnalysisState::restoreChoices(const QString &focus)
{
    const platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    const std::optional<qint64> window = prefs.getInt(insightsScopedKey(session, scanner_analysis_pref::kWindow));
    const std::optional<QString> view = prefs.getString(insightsScopedKey(session, scanner_analysis_pref::kView));
    const bool legend = prefs.getBool(insightsScopedKey(session, scanner_analysis_pref::kShowLegend)).value_or(true);
    // The stored coin is not even read when the caller brought one.
    const QString saved = focus.isEmpty() ? prefs.getString(insightsScopedKey(session, scanner_analysis_pref::kSymbol)).value_or(QString())
                                          : QString();
    m_symbol = !focus.isEmpty() ? focus : saved;
    if (widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol) {
        // The shared source is offered our coin first and then asked for its last concrete one,
        // which wins. If it already held another coin, m_symbol follows it here, before the first
        // load.
        seedSharedSymbol(shared, m_symbol);
        shared->rememberSharedSymbol(m_symbol);
        if (shared->lastConcreteSymbol())
            m_symbol = *shared->lastConcreteSymbol();
    }
    // A stored window that is missing or not among the known ones falls back to the default rather
    // than reaching the query.
    m_windowHours = window && isScannerAnalysisWindow(*window) ? int(*window) : kScannerAnalysisDefaultWindow;
    // A requested focus opens the lanes whatever view was stored; an unknown or missing view name
    // gives the tiles.
    m_view = m_host.focusRequested ? ScannerAnalysisView::Line
                                   : scannerAnalysisViewNamed(view.value_or(QString())).value_or(ScannerAnalysisView::Tiles);
    m_showLegend = legend;
    m_preferencesRestored = true;
    notifyListeners();
}

// The fallback after a failed restore: restoreChoices() may have thrown before it reached the
// shared coin.
void ScannerSignalAnalysisState::adoptSharedSymbol()
{
    if (m_host.sharedSymbol && m_host.sharedSymbol->lastConcreteSymbol() && *m_host.sharedSymbol->lastConcreteSymbol() != m_symbol) {
        m_symbol = *m_host.sharedSymbol->lastConcreteSymbol();
        notifyListeners();
    }
}

void ScannerSignalAnalysisState::listenToShared()
{
    m_life.follow(m_host.sharedSymbol, [this] { onScannerAnalysisSymbolShared(); });
}

void ScannerSignalAnalysisState::onScannerAnalysisSymbolShared()
{
    // Changes that come before the restore can be skipped, because the restore, or
    // adoptSharedSymbol() after its failure, reads the shared coin itself.
    if (!m_life.isMounted() || !m_preferencesRestored || !m_host.sharedSymbol)
        return;
    const std::optional<QString> &concrete = m_host.sharedSymbol->lastConcreteSymbol();
    // Another spelling of the shown coin causes no reload: with "SOL/USDT" shown, a shared
    // "SOLUSDT" stops here and m_symbol keeps its spelling.
    if (!concrete || sameInsightsCoin(*concrete, m_symbol))
        return;
    m_symbol = *concrete;
    clearShownReadings();
    saveScannerAnalysisPreferences();
    requestLoad();
}

// Run when the coin changes, so the old coin's readings are not shown under the new name while the
// load runs. The payload's other fields are carried into a new object; holders of the old one keep
// it intact. The hover goes too, since its reading came from the old rows.
void ScannerSignalAnalysisState::clearShownReadings()
{
    if (m_reply)
        m_reply = std::make_shared<const ScannerAnalysisPayload>(clearedAnalysisPayload(m_reply->fields()));
    m_hasMoreHistory = false;
    m_hoverRow.reset();
    m_hoverPosition.reset();
    notifyListeners();
    Q_EMIT hoverChanged();
}

void ScannerSignalAnalysisState::selectScannerAnalysisSymbol(const QString &symbol)
{
    if (symbol.isEmpty())
        return;
    // The linked coin is set even when the same coin is picked again.
    if (m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(symbol);
    // Picking the shown coin again still passes it to the shared source, which may stand on "ALL",
    // but needs no new load.
    if (symbol == m_symbol) {
        if (m_host.sharedSymbol)
            m_host.sharedSymbol->selectSharedSymbol(symbol);
        return;
    }
    // m_symbol must change before the shared source is told: its change notice runs
    // onScannerAnalysisSymbolShared(), which then finds the same coin and stops. In the other
    // order one pick could load twice.
    m_symbol = symbol;
    clearShownReadings();
    if (m_host.sharedSymbol)
        m_host.sharedSymbol->selectSharedSymbol(symbol);
    saveScannerAnalysisPreferences();
    requestLoad();
}

void ScannerSignalAnalysisState::updateHost(Host host)
{
    // The old tick, focus and source have to be read before m_host is overwritten, as the
    // comparisons below need both sides.
    const int previousTick = m_host.refreshTick;
    const QString previousFocus = m_host.initialSymbol.value_or(QString()).trimmed();
    const bool sharedMoved = m_host.sharedSymbol != host.sharedSymbol;
    m_host = std::move(host);
    if (!m_life.started() || !m_life.isMounted())
        return;
    // A new source may already hold another coin without sending any notice of it, so after
    // following it the handler is called once by hand.
    if (sharedMoved) {
        listenToShared();
        onScannerAnalysisSymbolShared();
    }
    const QString focus = m_host.initialSymbol.value_or(QString()).trimmed();
    // The host passes its focus coin on each update, so only a different, non-empty one counts;
    // otherwise each update would undo the user's own choice of view.
    if (!focus.isEmpty() && focus != previousFocus) {
        if (m_host.focusRequested && m_view != ScannerAnalysisView::Line) {
            m_view = ScannerAnalysisView::Line;
            notifyListeners();
            scheduleViewportSync(true);
        }
        saveScannerAnalysisPreferences();
    }
    // Any difference in the tick asks for a reload, not just a higher value. Before the restore it
    // is skipped, since the start-up ends in a load of its own.
    if (m_preferencesRestored && m_host.refreshTick != previousTick)
        requestLoad();
}

QString ScannerSignalAnalysisState::timeZone() const { return m_services.session ? m_services.session->timezone() : QString(); }

bool ScannerSignalAnalysisState::sharedHoldsSymbol() const
{
    // "ALL" (the scanner list's every-coin filter) is no coin: the backend's choice is shown then.
    return m_host.sharedSymbol && widget_kit::isConcreteSymbol(m_host.sharedSymbol->symbol());
}

// ---- Loading ----------------------------------------------------------------------------------

void ScannerSignalAnalysisState::setScannerAnalysisLoading(bool loading)
{
    if (m_life.setWhileMounted(m_loading, loading))
        notifyListeners();
    m_life.reportLoading(m_host, loading);
}

void ScannerSignalAnalysisState::requestLoad()
{
    ui::startDetached(this, loadScannerSignalAnalysis(), kLoadFailure);
}

// Takes the load ticket and the coin at the start: m_symbol may move while the request runs, and
// the reply must be judged against the coin that was asked for.
QCoro::Task<void> ScannerSignalAnalysisState::loadScannerSignalAnalysis()
{
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    const QString asked = m_symbol;
    ui::BusyScope busy(ticket, [this](bool on) { setScannerAnalysisLoading(on); });
    const QString token = m_services.session ? m_services.session->token() : QString();
    if (token.isEmpty() || !m_services.api)
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    ScannerSignalAnalysisQuery query;
    query.windowHours = m_windowHours;
    query.symbol = asked;
    // A non-empty token can only have come from a session, so the pointer needs no further check
    // here.
    query.timezone = m_services.session->timezone();
    return ui::runLoad(
        std::move(busy), ticket, kLoadFailure, [this, query] { return m_services.api->fetchScannerSignalAnalysis(query); },
        [this, asked](json::Object reply) { acceptReply(readScannerAnalysisReply(std::move(reply)), asked); });
}

// Decides first whether the linked coin stands. If settleLinkedCoin() hands back a coin to return
// to, this reply is dropped and that coin loaded; otherwise the reply is applied, the viewport
// synced and the choices saved.
void ScannerSignalAnalysisState::acceptReply(ScannerAnalysisLoad reply, const QString &asked)
{
    // Held weakly because the callback may outlive the source it would report to.
    QPointer<widget_kit::SharedSymbolSource> shared = m_host.sharedSymbol;
    const std::optional<QString> back = m_life.settleLinkedCoin(
        insightsNonEmpty(asked), reply.symbol, [shared](const QString &confirmed) {
            if (shared)
                shared->selectSharedSymbol(confirmed);
        });
    if (back) {
        // The new load owns the loading flag.
        m_symbol = *back;
        requestLoad();
        return;
    }
    applyReply(std::move(reply), asked);
    // With the shared source on "ALL" or empty, applyReply() has just taken the backend's coin, so
    // that coin is offered to the source in trimmed upper case.
    if (m_host.sharedSymbol && !sharedHoldsSymbol()) {
        const QString adopted = m_symbol.trimmed().toUpper();
        if (widget_kit::isConcreteSymbol(adopted))
            seedSharedSymbol(m_host.sharedSymbol, adopted);
    }
    // A drag begun over the old rows must not count towards a request for rows older than the new
    // ones.
    resetOlderHistoryDrag();
    scheduleViewportSync(true);
    saveScannerAnalysisPreferences();
}

void ScannerSignalAnalysisState::applyReply(ScannerAnalysisLoad reply, const QString &asked)
{
    const QString replySymbol = reply.symbol.value_or(QString());
    // With a shared coin in force, a reply for another coin is not shown: asked for "SOLUSDT" and
    // answered with "BTCUSDT", the widget gets a cleared payload and no older history. The test
    // uses the asked coin, not m_symbol.
    const bool foreign = sharedHoldsSymbol() && !sameInsightsCoin(replySymbol, asked);
    const std::optional<int> replyWindow = reply.windowHours;
    const bool more = !foreign && reply.hasMoreHistory;
    m_reply = foreign ? std::make_shared<const ScannerAnalysisPayload>(clearedAnalysisPayload(reply.payload->fields()))
                      : std::move(reply.payload);
    // Without a shared coin the backend chooses, and its coin replaces ours even when the reply
    // names none.
    if (!sharedHoldsSymbol())
        m_symbol = replySymbol;
    m_hasMoreHistory = more;
    // Must run while the base zooms still belong to the old reply, and before listeners rebuild
    // their lanes for the new one.
    rememberLaneZooms();
    m_hoverRow.reset();
    m_hoverPosition.reset();
    // The window the backend really used wins over the one asked for, and acceptReply() then saves
    // it.
    if (replyWindow)
        m_windowHours = *replyWindow;
    notifyListeners();
    Q_EMIT hoverChanged();
}

void ScannerSignalAnalysisState::saveScannerAnalysisPreferences()
{
    // Only a choice that differs from the stored one is written: every reply saves the choices,
    // and each write costs the preference file written again on this thread.
    platform::PreferenceStore &prefs = platform::preferences();
    const auth::SessionState *session = m_services.session;
    const QString symbolKey = insightsScopedKey(session, scanner_analysis_pref::kSymbol);
    // A key never stored reads as no value, which differs from any choice, so the first save
    // writes the defaults as well.
    if (prefs.getString(symbolKey) != m_symbol)
        prefs.setString(symbolKey, m_symbol);
    const QString windowKey = insightsScopedKey(session, scanner_analysis_pref::kWindow);
    if (prefs.getInt(windowKey) != qint64(m_windowHours))
        prefs.setInt(windowKey, m_windowHours);
    const QString viewKey = insightsScopedKey(session, scanner_analysis_pref::kView);
    const QString view = scannerAnalysisViewName(m_view);
    if (prefs.getString(viewKey) != view)
        prefs.setString(viewKey, view);
    const QString legendKey = insightsScopedKey(session, scanner_analysis_pref::kShowLegend);
    if (prefs.getBool(legendKey) != m_showLegend)
        prefs.setBool(legendKey, m_showLegend);
}

void ScannerSignalAnalysisState::resetOlderHistoryDrag()
{
    m_dragPointer.reset();
    m_dragLane.reset();
    m_dragDistance = 0;
    m_dragFired = false;
}

// ---- Older history ----------------------------------------------------------------------------

void ScannerSignalAnalysisState::requestOlderHistory()
{
    ui::startDetached(this, loadOlderScannerAnalysis(), kOlderFailure);
}

// Fetches the page before the oldest held time, merges it in front of the held rows, then rescales
// the lanes for the longer time axis. Callers may ask freely, since the checks at the top turn
// away requests that are too early, doubled or pointless.
QCoro::Task<void> ScannerSignalAnalysisState::loadOlderScannerAnalysis()
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    if (!mount || m_loadingOlder || !m_hasMoreHistory || !m_reply)
        co_return;
    const qint64 now = m_services.clock ? m_services.clock() : QDateTime::currentMSecsSinceEpoch();
    // The time is stored just before a request goes out, so a call turned away by the other checks
    // does not use up the throttle.
    if (m_lastOlderRequestAt && now - *m_lastOlderRequestAt < plot::kOlderLoadThrottleMs)
        co_return;
    // This copy keeps the payload alive across the wait; `current` and the row pointers in it
    // point into it.
    const ScannerAnalysisReply held = m_reply;
    const std::vector<const json::Object *> &current = held->rows();
    const std::optional<qint64> before = oldestHistoryTime(current);
    if (!before)
        co_return;
    const QString token = m_services.session ? m_services.session->token() : QString();
    if (token.isEmpty() || !m_services.api)
        co_return;
    m_lastOlderRequestAt = now;
    m_loadingOlder = true;
    notifyListeners();
    try {
        ScannerSignalAnalysisQuery query;
        query.windowHours = m_windowHours;
        query.symbol = m_symbol;
        query.timezone = m_services.session->timezone();
        query.beforeTimeMs = *before;
        json::Object reply = co_await m_services.api->fetchScannerSignalAnalysis(query);
        // The ticket has to be checked before any member is touched, as the state may have been
        // disposed of during the wait.
        if (!mount)
            co_return;
        // A new reply or a cleared one took over during the wait, so this page may belong to
        // another coin or window and is thrown away.
        if (m_reply != held) {
            m_loadingOlder = false;
            notifyListeners();
            co_return;
        }
        // The page's rows stay where the decoder put them: the merged payload keeps the page and
        // shares the held payload's rows.
        json::Value *olderData = reply.if_contains("data");
        const ScannerAnalysisPayload::Block page =
            olderData && olderData->is_array() ? std::make_shared<const json::Array>(std::move(olderData->get_array())) : nullptr;
        const std::vector<const json::Object *> older = page ? scannerAnalysisRows(*page) : std::vector<const json::Object *>();
        // An empty page means the history is exhausted; with the flag down no further request goes
        // out until a new load raises it.
        if (older.empty()) {
            m_hasMoreHistory = false;
            notifyListeners();
            m_loadingOlder = false;
            notifyListeners();
            co_return;
        }
        ScannerHistoryMerge merged = mergeScannerHistoryRows(older, current);
        const int oldCount = merged.currentTimes;
        const int newCount = merged.mergedTimes;
        std::map<QString, double> newZooms;
        if (const json::Value *available = held->if_contains("available_timeframes"); available && available->is_array())
            for (const json::Value &v : available->get_array()) {
                const QString timeframe = json::textOf(&v).value_or(QString());
                // A timeframe listed twice is computed once, and an empty or non-text entry is
                // passed over.
                if (timeframe.isEmpty() || newZooms.count(timeframe))
                    continue;
                // A lane already built starts from its current scale, one not yet shown from its
                // base zoom or 1.
                const auto controller = m_zoomControllers.find(timeframe);
                const double zoom = controller != m_zoomControllers.end() ? controller->second->matrix().scaleOf()
                                                                          : baseZoom(timeframe).value_or(1.0);
                // Scales the zoom by the number of time slots before and after the merge, as kept
                // in range by the helper.
                newZooms[timeframe] = plot::clampedZoomScale(oldCount, newCount, zoom);
            }

        m_reply = std::make_shared<const ScannerAnalysisPayload>(*held, page, std::move(merged.rows));
        m_hasMoreHistory = isTrueValue(reply.if_contains("has_more_history"));
        for (const auto &[timeframe, zoom] : newZooms) {
            m_baseZoom[timeframe] = zoom;
            // The limit may not fall below the zoom just set: a zoom of 3 leaves it at 8, a zoom
            // of 12 raises it to 12.
            m_zoomLimit[timeframe] = std::max(8.0, zoom);
        }
        m_hoverRow.reset();
        m_hoverPosition.reset();
        notifyListeners();
        Q_EMIT hoverChanged();

        // Lowers the flag on every way out, including an exception. A flag left up would silence
        // tile scrolls and lane pans from then on.
        struct Applying {
            bool &flag;
            explicit Applying(bool &f) : flag(f) { flag = true; }
            ~Applying() { flag = false; }
        };
        {
            const Applying applying(m_applyingZoom);
            for (const auto &[timeframe, zoom] : newZooms) {
                const auto controller = m_zoomControllers.find(timeframe);
                if (controller == m_zoomControllers.end())
                    continue;
                const plot::Matrix4 &m = controller->second->matrix();
                const double current = m.scaleOf();
                if (ui::differsBeyondEpsilon(zoom, current)) {
                    plot::Matrix4 next = m;
                    const double ratio = zoom / current;
                    // The first twelve entries carry the scale, so the translation column is left
                    // out of the multiplication. From scale 2 to 3 the ratio is 1.5; entry 12, the
                    // horizontal translation, is then zeroed to put the lane at its oldest edge.
                    for (int i = 0; i < 12; ++i)
                        next[i] *= ratio;
                    next[12] = 0;
                    if (next != m)
                        controller->second->setMatrix(next);
                }
                // The lane has to be panned away and back before it asks for another page.
                m_awayFromEdge[timeframe] = false;
            }
        }
        m_loadingOlder = false;
        notifyListeners();
    } catch (...) {
        // A failure is logged and not shown. The request time stays set, so the throttle also
        // spaces out retries.
        qDebug().noquote() << QString::fromLatin1(kOlderFailure) + ui::failureText(std::current_exception());
        if (mount) {
            m_loadingOlder = false;
            notifyListeners();
        }
    }
}

void ScannerSignalAnalysisState::onTileScrollChanged(int offset)
{
    if (m_applyingZoom || offset > kTileEdgeDistance)
        return;
    // When a drag on the tiles caused this scroll, it is marked as spent, so
    // onHistoryPointerMove() does not ask again for the same gesture.
    if (m_dragPointer && m_dragLane == QLatin1String(kTilesTarget))
        m_dragFired = true;
    requestOlderHistory();
}

// Starts tracking one pointer over either the tiles or the lane whose timeframe is given as
// target; a drag still tracked is replaced.
void ScannerSignalAnalysisState::beginHistoryDrag(int pointer, plot::PointerEvent::Device device, Qt::MouseButtons buttons,
                                                  const QString &target)
{
    if (!plot::isDragPointerKind(device, buttons))
        return;
    m_dragPointer = pointer;
    m_dragLane = target;
    m_dragDistance = 0;
    m_dragFired = false;
}

void ScannerSignalAnalysisState::onHistoryPointerMove(int pointer, plot::PointerEvent::Device device, Qt::MouseButtons buttons,
                                                      double dx, double offset)
{
    if (!m_dragPointer || *m_dragPointer != pointer)
        return;
    // The button was let go without an end event reaching us, so the drag is dropped instead of
    // counting plain hovering.
    if (!plot::isDragPointerKind(device, buttons)) {
        resetOlderHistoryDrag();
        return;
    }
    // The distance is signed, so moving back takes away what was gathered.
    m_dragDistance += dx;
    const bool tiles = m_dragLane == QLatin1String(kTilesTarget);
    if (m_dragFired || !plot::shouldTriggerOlderLoad(m_dragDistance, offset, tiles ? kTileEdgeDistance : kEdgeTolerance))
        return;
    // Marked before the request, so a drag asks at most once, even if the throttle turns that
    // request away.
    m_dragFired = true;
    // Keeps the lane's own return to the edge from asking a second time in onLaneZoomChanged().
    if (!tiles && m_dragLane)
        m_awayFromEdge[*m_dragLane] = false;
    requestOlderHistory();
}

void ScannerSignalAnalysisState::onHistoryPointerEnd(int pointer)
{
    if (m_dragPointer && *m_dragPointer == pointer)
        resetOlderHistoryDrag();
}

// ---- Choices ----------------------------------------------------------------------------------

void ScannerSignalAnalysisState::toggleLegend()
{
    m_showLegend = !m_showLegend;
    notifyListeners();
    saveScannerAnalysisPreferences();
}

void ScannerSignalAnalysisState::selectView(ScannerAnalysisView view)
{
    if (view == m_view)
        return;
    m_view = view;
    notifyListeners();
    // Only the lanes have zooms to restore, so a switch to the tiles schedules a sync that changes
    // no matrix.
    scheduleViewportSync(view == ScannerAnalysisView::Line);
    saveScannerAnalysisPreferences();
}

void ScannerSignalAnalysisState::selectWindow(int hours)
{
    // Hours outside the known windows are ignored. Unlike a change of coin, the old readings stay
    // up until the new reply arrives.
    if (hours == m_windowHours || !isScannerAnalysisWindow(hours))
        return;
    m_windowHours = hours;
    notifyListeners();
    saveScannerAnalysisPreferences();
    requestLoad();
}

// ---- Lane zoom --------------------------------------------------------------------------------

QString ScannerSignalAnalysisState::laneKey(const QString &timeframe)
{
    // Built once per timeframe and then reused; "1h" gives "scanner-insights-lane:1h".
    auto it = m_laneKeys.find(timeframe);
    if (it == m_laneKeys.end())
        it = m_laneKeys.emplace(timeframe, QString::fromLatin1(kLaneKeyPrefix) + timeframe).first;
    return it->second;
}

// Creates the lane's controller on first use and hands out a pointer the map owns, so a rebuilt
// lane gets its old zoom back. The starting matrix is set before the connection, so it is not
// reported as a change by the user.
plot::ViewTransform *ScannerSignalAnalysisState::laneZoomController(const QString &timeframe)
{
    auto it = m_zoomControllers.find(timeframe);
    if (it != m_zoomControllers.end())
        return it->second.get();
    auto controller = std::make_unique<plot::ViewTransform>();
    const double base = baseZoom(timeframe).value_or(1.0);
    if (base > 1)
        controller->setMatrix(plot::Matrix4::scaleTranslate(base, 0));
    m_lastSeenZoom[timeframe] = base;
    plot::ViewTransform *raw = controller.get();
    connect(raw, &ui::Notifier::changed, this, [this, timeframe] { onLaneZoomChanged(timeframe); });
    m_zoomControllers.emplace(timeframe, std::move(controller));
    return raw;
}

double ScannerSignalAnalysisState::zoomLimit(const QString &timeframe) const
{
    const auto it = m_zoomLimit.find(timeframe);
    return it == m_zoomLimit.end() ? kLaneDefaultZoomLimit : it->second;
}

std::optional<double> ScannerSignalAnalysisState::baseZoom(const QString &timeframe) const
{
    const auto it = m_baseZoom.find(timeframe);
    return it == m_baseZoom.end() ? std::nullopt : std::optional<double>(it->second);
}

void ScannerSignalAnalysisState::setBaseZoom(const QString &timeframe, double zoom)
{
    m_baseZoom[timeframe] = zoom;
    // Keeps the limit at or above the base zoom, which the clamp in syncScannerAnalysisViewport()
    // relies on.
    m_zoomLimit[timeframe] = std::max(zoom, kLaneDefaultZoomLimit);
}

std::optional<double> ScannerSignalAnalysisState::lastSeenZoom(const QString &timeframe) const
{
    const auto it = m_lastSeenZoom.find(timeframe);
    return it == m_lastSeenZoom.end() ? std::nullopt : std::optional<double>(it->second);
}

std::optional<double> ScannerSignalAnalysisState::savedRelativeZoom(const QString &timeframe) const
{
    const auto it = m_savedRelativeZoom.find(timeframe);
    return it == m_savedRelativeZoom.end() ? std::nullopt : std::optional<double>(it->second);
}

bool ScannerSignalAnalysisState::awayFromEdge(const QString &timeframe) const
{
    const auto it = m_awayFromEdge.find(timeframe);
    return it != m_awayFromEdge.end() && it->second;
}

void ScannerSignalAnalysisState::setLaneBox(const QString &timeframe, QWidget *box)
{
    m_laneBoxes[timeframe] = box;
}

// Saves each zoom relative to its base, so it can be carried over to a reply with another base:
// scale 6 over base 4 is kept as 1.5, and a new base of 2 later makes it 3. The quotients have to
// be taken before the base zooms are cleared.
void ScannerSignalAnalysisState::rememberLaneZooms()
{
    std::map<QString, double> saved;
    for (const auto &[timeframe, controller] : m_zoomControllers)
        saved[timeframe] = controller->matrix().scaleOf() / baseZoom(timeframe).value_or(1.0);
    m_savedRelativeZoom = std::move(saved);
    m_baseZoom.clear();
    m_zoomLimit.clear();
    m_lastSeenZoom.clear();
    m_awayFromEdge.clear();
}

void ScannerSignalAnalysisState::scheduleViewportSync(bool restoreZoom)
{
    // Waits for the frame so that the lanes built for the new reply have a width to zoom around;
    // the state may be gone by then.
    QPointer<ScannerSignalAnalysisState> self(this);
    ui::afterFrame(this, [self, restoreZoom] {
        if (self)
            self->syncScannerAnalysisViewport(restoreZoom);
    });
}

void ScannerSignalAnalysisState::syncScannerAnalysisViewport(bool restoreZoom)
{
    if (!m_life.isMounted())
        return;
    struct Applying {
        bool &flag;
        explicit Applying(bool &f) : flag(f) { flag = true; }
        ~Applying() { flag = false; }
    } applying(m_applyingZoom);
    if (!restoreZoom)
        return;
    for (const auto &[timeframe, controller] : m_zoomControllers) {
        const double base = baseZoom(timeframe).value_or(1.0);
        // Without a saved value the lane's present zoom over its base is used, which keeps the
        // scale as it is, within the limits.
        const double relative = savedRelativeZoom(timeframe).value_or(controller->matrix().scaleOf() / base);
        // A relative 1.5 over base 4 gives 6, while 0.5 over base 1 is raised to 1. std::clamp
        // needs a limit of at least 1 here.
        const double zoom = std::clamp(relative * base, 1.0, zoomLimit(timeframe));
        const auto box = m_laneBoxes.find(timeframe);
        const std::optional<double> width = box == m_laneBoxes.end() ? std::nullopt : plot::renderedWidthOf(box->second);
        controller->setMatrix(plot::zoomMatrixAround(width, zoom, 1.0));
        m_lastSeenZoom[timeframe] = controller->matrix().scaleOf();
        m_awayFromEdge[timeframe] = false;
    }
}

// Tells zooming from panning by comparing the scale with the last one seen. A pan away from the
// oldest edge arms the lane, and the pan back asks for older history.
void ScannerSignalAnalysisState::onLaneZoomChanged(const QString &timeframe)
{
    const auto it = m_zoomControllers.find(timeframe);
    if (it == m_zoomControllers.end())
        return;
    const plot::Matrix4 &m = it->second->matrix();
    const double scale = m.scaleOf();
    const double previous = lastSeenZoom(timeframe).value_or(baseZoom(timeframe).value_or(1.0));
    // Recorded even for changes made by this class, so that the user's next pan is not mistaken
    // for a zoom.
    m_lastSeenZoom[timeframe] = scale;
    if (m_applyingZoom)
        return;
    if (ui::differsBeyondEpsilon(scale, previous)) {
        m_awayFromEdge[timeframe] = false;
        return;
    }
    // With the tolerance of 1, a translation of -30 is away from the edge and one of -0.5 is back
    // at it.
    if (std::fabs(m.translateX()) > kEdgeTolerance) {
        m_awayFromEdge[timeframe] = true;
    } else if (awayFromEdge(timeframe)) {
        // Back at the oldest edge: ask for older history, once per return.
        m_awayFromEdge[timeframe] = false;
        if (m_dragPointer && m_dragLane == timeframe)
            m_dragFired = true;
        requestOlderHistory();
    }
}

// ---- Hover ------------------------------------------------------------------------------------

void ScannerSignalAnalysisState::setLaneHover(std::optional<LaneHoverReading> row, QPointF position)
{
    // Readings are matched by timeframe and timestamp. The has_value() test comes first, so
    // m_hoverRow is read only when both sides hold a reading.
    const bool same = row.has_value() == m_hoverRow.has_value()
                      && (!row || (row->timeframe == m_hoverRow->timeframe && row->timestamp == m_hoverRow->timestamp));
    // The same reading at a new position still goes through, because the hover card follows the
    // pointer.
    if (same && m_hoverPosition == position)
        return;
    m_hoverRow = std::move(row);
    m_hoverPosition = position;
    Q_EMIT hoverChanged();
}

void ScannerSignalAnalysisState::clearLaneHover()
{
    if (!m_hoverRow && !m_hoverPosition)
        return;
    m_hoverRow.reset();
    m_hoverPosition.reset();
    Q_EMIT hoverChanged();
}

// Callers share one set of tile readings while any of them holds it; the state itself keeps just a
// weak pointer. Another reply object, or the last holder letting go, makes the next call read them
// again.
std::shared_ptr<const ScannerTileReadings> ScannerSignalAnalysisState::tileReadings()
{
    std::shared_ptr<const ScannerTileReadings> tiles = m_tiles.lock();
    if (!tiles || tiles->source != m_reply) {
        tiles = readScannerTileReadings(m_reply);
        m_tiles = tiles;
    }
    return tiles;
}

} // namespace sig
