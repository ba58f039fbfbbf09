#pragma once
// The state of Scanner Intelligence: the last accepted reply, the section, coin, timeframe and
// window it asks for, the device-side filters, and the loads. Identical requests
// (symbol|timeframe|window|view) share one running load; each load takes a new generation of its
// widget_kit::SymbolState, so only the newest load applies its reply or its failure, even when an
// older reply arrives last. A failure keeps the data and sets errorText. The preference record is
// written whole after every accepted reply and every saved choice.
#include "core/one_shot_timer.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_row_shaping.h"
#include "ui/future.h"
#include "ui/notifier.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace auth { class SessionState; }
namespace settings { class AppActivityState; }
namespace ui { template<typename T> class SharedLoad; }
namespace widget_kit { class RefreshJitter; class RefreshTicker; class SharedSymbolSource; }

namespace sig {

class SignalsApi;

class ScannerIntelligenceState : public ui::Notifier {
    Q_OBJECT
public:
    // What the host hands in (and hands again when it changes); the full-screen page reports no
    // loading.
    using Host = widget_kit::SymbolStateHost;

    // What the life of the state stands on once it is shown: the refresh ticker's facilities and
    // the role gate of the internal sections.
    struct Lifecycle {
        settings::AppActivityState *activity = nullptr;
        widget_kit::RefreshJitter *jitter = nullptr;
        timing::TimerFactory timers;
        std::function<qint64()> clock;
        std::function<bool()> dashboardVisible;
        // The shown widget the ticks need (a hidden one skips them).
        QPointer<QWidget> widget;
        std::function<bool()> canSeeShadowBookSections;
    };
    // The refresh period before its jitter, and the wait after the application is active again.
    static constexpr int kRefreshPeriodMs = 73000;
    static constexpr int kResumeDelayMs = 900;

    ScannerIntelligenceState(SignalsApi &api, auth::SessionState &session, QObject *parent = nullptr);
    ~ScannerIntelligenceState() override;

    // A new shared coin moves the listener and is followed once (after the start).
    void setHost(Host host);
    // First insertion: follows the shared coin, then restores the stored choices once the shared
    // coin's own restore has ended, loads and (signed in) starts the jittered refresh.
    void start(Lifecycle lifecycle);
    bool preferencesRestored() const { return m_preferencesRestored; }
    // The periodic refresh; none before the first load has ended, signed out or disposed.
    widget_kit::RefreshTicker *refreshTicker() const { return m_ticker; }
    const Host &host() const { return m_host; }
    auth::SessionState &session() const { return m_session; }

    // The last accepted reply.
    const std::optional<ScannerIntelligenceReply> &data() const { return m_data; }
    // Counts the changes of data (views rebuild what they drew from it only when it moves).
    int dataRevision() const { return m_dataRevision; }
    bool loading() const { return m_loading; }
    bool refreshing() const { return m_refreshing; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const std::optional<QDateTime> &lastLoadedAt() const { return m_lastLoadedAt; }
    IntelligenceView view() const { return m_prefs.view; }
    const std::optional<QString> &symbol() const { return m_prefs.symbol; }
    const std::optional<QString> &timeframe() const { return m_prefs.timeframe; }
    int windowHours() const { return m_prefs.windowHours; }
    bool showLegend() const { return m_prefs.showLegend; }
    const QString &rotationSymbolFilter() const { return m_prefs.rotationSymbolFilter; }
    const QString &leaderSide() const { return m_leaderSide; }
    int breakoutFeedRefreshCount() const { return m_breakoutFeedRefreshCount; }
    bool breakoutFeedOpened() const { return m_breakoutFeedOpened; }
    int loadGeneration() const { return int(m_life.loadGeneration()); }
    // The saved choices as they stand.
    const ScannerIntelligencePreferences &preferences() const { return m_prefs; }
    ScannerRowFilters rowFilters() const;

    // Loads the current section (the breakout feed's section only raises its refresh count). A
    // load whose request key equals the running one's joins it; the background flag is no part of
    // the key. Never fails.
    ui::Future<bool> load(bool background = false);
    // Writes the preference record; failures are not reported.
    void savePreferences();
    // Takes restored choices (no load, no save).
    void applyPreferences(const ScannerIntelligencePreferences &prefs);
    // Replaces a timeframe the window does not admit by the largest admitted one of `available`;
    // whether it changed the timeframe.
    bool ensureTimeframeFitsWindow(const QStringList &available);

    // The user's choices.
    void selectView(IntelligenceView view);
    void selectWindowHours(int hours);
    void selectTimeframe(const std::optional<QString> &timeframe);
    void setLeaderSide(const QString &side);
    void toggleLegend();
    // A coin chosen in the filter bar: a market-wide section only redraws (its rows are filtered
    // here); the coin section clears the old coin's replay and loads; the coin already shown is
    // only published again. Nothing (or "ALL") stands for all coins where the filter is meant.
    void selectCoin(const std::optional<QString> &coin);
    // The five leaderboard settings of the filters sheet: saved, redrawn, nothing sent.
    void applyLeaderboardSettings(const ScannerLeaderboardSettings &settings);
    ScannerLeaderboardSettings leaderboardSettings() const;
    // Any of the direction, event and confidence filters narrows the rows (sort and size do not count).
    bool rowFiltersActive() const;
    // A funnel stage opens the Summary of every coin that reached it (any direction, no minimum,
    // no length), loads and saves.
    void openFunnelStage(const QString &event);
    // Opens a coin in Signal Replay (an event narrows the leaderboard too).
    void openInReplay(const QString &symbol, const std::optional<QString> &event = std::nullopt);
    // A confluence tile: its timeframe (none when the row has none) and then its coin in Signal
    // Replay, so the new timeframe is saved and requested.
    void openTimeframeInReplay(const QString &symbol, const std::optional<QString> &timeframe);

    // The confluence section's direction chip ("ALL", "BULLISH", "BEARISH", "NEUTRAL"; not saved).
    const QString &confluenceDirectionFilter() const { return m_confluenceDirectionFilter; }
    void setConfluenceDirectionFilter(const QString &direction);

    // The rotation map's horizontal scroll: the shown map hands its bar in; the offset stays here.
    void attachRotationScroll(QScrollBar *bar);
    int rotationScrollOffset() const { return m_rotationOffset; }
    // No map attached, or the scroll at most 44 px before its end.
    bool isRotationNearEnd() const;
    // After the next frame, the attached map's scroll jumps to its end (the newest column).
    void scrollRotationToEnd();

    // Signal Replay's pick: the reading under the pointer and the point in the chart's inner area.
    // Not saved; kept across sections and when the pointer leaves; every accepted reply clears it.
    const std::optional<int> &replayHoverIndex() const { return m_replayHoverIndex; }
    const std::optional<QPointF> &replayHoverPoint() const { return m_replayHoverPoint; }
    // Stores a pick without telling the listeners (the replay view repaints its own overlay);
    // whether it differs from the stored one.
    bool setReplayPick(int index, const QPointF &point);
    // Whether the page is being captured as an image (chips wrap, no buttons).
    bool capturingImage() const { return m_capturingImage; }
    void setCapturingImage(bool capturing);

    // Ends every load in flight without effect.
    void dispose();

    // Takes a reply as an accepted load does, without a request (the benchmark's rig).
    void applyReplyForTest(ScannerIntelligenceReply reply);

private:
    // What one load asked for, for its reply.
    struct SectionRequest {
        std::optional<QString> symbol;
        IntelligenceView view = IntelligenceView::rotation;
        bool background = false;
        bool rotationNearEnd = true;
    };

    QCoro::Task<void> restoreScannerIntelligencePreferences();
    void restoreChoices();
    QCoro::Task<void> firstLoad();
    void syncScannerIntelligenceSymbol();
    void startRefreshTicker();
    void listenTo(widget_kit::SharedSymbolSource *shared);
    QCoro::Task<bool> loadSection(bool background);
    bool acceptReply(ScannerIntelligenceReply reply, const SectionRequest &asked);
    void setLoadingReport(bool loading);

    SignalsApi &m_api;
    auth::SessionState &m_session;
    Host m_host;
    Lifecycle m_lifecycle;
    bool m_preferencesRestored = false;
    widget_kit::RefreshTicker *m_ticker = nullptr;
    widget_kit::SymbolState m_life{this};
    QString m_inFlightKey;
    std::unique_ptr<ui::SharedLoad<bool>> m_inFlight;

    ScannerIntelligencePreferences m_prefs;
    std::optional<ScannerIntelligenceReply> m_data;
    int m_dataRevision = 0;
    bool m_loading = true;
    bool m_refreshing = false;
    std::optional<QString> m_errorText;
    std::optional<QDateTime> m_lastLoadedAt;
    QString m_leaderSide = QStringLiteral("BULLISH");
    int m_breakoutFeedRefreshCount = 0;
    bool m_breakoutFeedOpened = false;
    QString m_confluenceDirectionFilter = QStringLiteral("ALL");
    QPointer<QScrollBar> m_rotationScroll;
    int m_rotationOffset = 0;
    std::optional<int> m_replayHoverIndex;
    std::optional<QPointF> m_replayHoverPoint;
    bool m_capturingImage = false;
};

// How near its end the rotation map's scroll must be for a background refresh to keep it there.
inline constexpr int kRotationNearEndPx = 44;

} // namespace sig
