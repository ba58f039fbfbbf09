#pragma once
// The live order book of one symbol: the diff-depth stream and a REST snapshot kept in step,
// resynchronised after any missing update, and sampled every 5 s into liquidity snapshots.
#include "core/json.h"
#include "market_data/liquidity_snapshots.h"
#include "market_data/market_clock.h"
#include "market_data/order_book_levels.h"
#include "market_data/reconnect_backoff.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWebSocket;

namespace market {

// The REST snapshot and the diff-depth stream of one symbol.
class OrderBookDepthClient {
public:
    // Makes a socket (a child of `parent`) and starts opening it at `url`.
    using Connector = std::function<QWebSocket *(const QUrl &url, QObject *parent)>;

    static constexpr std::chrono::milliseconds kSnapshotTimeout{15000};
    // A reply of 1,000 levels a side is about 50 KB; a larger one is refused before it is decoded.
    static constexpr qint64 kMaxSnapshotBytes = qint64(1) << 20;

    explicit OrderBookDepthClient(Connector connector = {});

    // "<futures REST base>/fapi/v1/depth?symbol=BTCUSDT&limit=1000"
    static QUrl depthSnapshotUrl(const QString &symbol);
    // "<order-book stream base>/btcusdt@depth@100ms", or "@500ms" without fast updates.
    static QUrl depthStreamUrl(const QString &symbol, bool fastUpdates);

    // The snapshot object. Throws MarketStateError ("Binance depth <status>"),
    // MarketFormatError ("Binance depth") or net::TransportError (TooLarge above kMaxSnapshotBytes).
    QCoro::Task<json::Object> fetchDepthSnapshot(QString symbol) const;
    // A new socket to the diff-depth stream; the caller owns it.
    QWebSocket *openDepthStream(const QString &symbol, bool fastUpdates, QObject *parent) const;

private:
    Connector m_connector;
};

enum class LiquidityFeedState { idle, connecting, live, error };

struct LiquidityFeedOptions {
    std::chrono::milliseconds sampleInterval{5000};
    ReconnectBackoff backoff{};
    Clock clock{};  // the system clock when empty
};

class OrderBookLiquidityFeed : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxPendingUpdates = 2000;
    // Malformed messages in a row after which the book is loaded again.
    static constexpr int kMalformedResyncRun = 3;
    // Levels within the sample band above which a sample is built on the background pool.
    static constexpr qsizetype kInlineSampleLevels = 2048;

    using Options = LiquidityFeedOptions;

    explicit OrderBookLiquidityFeed(QString symbol, OrderBookDepthClient client = OrderBookDepthClient(),
                                    Options options = Options(), QObject *parent = nullptr);
    ~OrderBookLiquidityFeed() override;

    // Called by the feed registry, never by a chart directly.
    void startLiquidityFeed(bool fastUpdates);
    // Back to idle without notifying; samples, events, summary and bucket size stay.
    void stopLiquidityFeed();

    // One diff-depth event of the current connection.
    void onDepthUpdate(DepthUpdate update);
    // Run by the sample timer.
    void takeLiquiditySample();
    // Stored samples from before the feed started: those of the feed's bucket size (the last
    // given sample's when the feed has none yet, within 1e-9 of it) that are older than every held
    // sample go in front, in time order; the oldest beyond the cap are dropped. Notifies.
    void prependLiquidityHistory(const QList<LiquiditySnapshot> &history);

    const QString &symbol() const { return m_symbol; }
    LiquidityFeedState state() const { return m_state; }
    const std::optional<OrderBookSummary> &summary() const { return m_summary; }
    // A snapshot came back older than the stream (or its replay did not reach a sound book): the
    // next one is asked for after the back-off delay, and the readers say the book is catching up.
    bool catchingUp() const { return m_catchingUp; }
    // Stream messages refused for a bad level, since the feed was made.
    int malformedMessageCount() const { return m_malformedCount; }
    // Oldest first; the lists are shared, never changed in place by readers.
    const QList<LiquiditySnapshot> &samples() const { return m_samples; }
    QList<LiquidityEventPoint> liquidityEventPoints() const { return m_events; }
    int revision() const { return m_revision; }
    std::optional<double> bucketSize() const { return m_bucketSize; }
    const OrderBookLevels &book() const { return m_book; }
    bool fastUpdates() const { return m_fastUpdates; }
    quint64 generation() const { return m_streams.value(); }

    double pulledMultiple() const { return m_pulledMultiple; }
    void setPulledMultiple(double multiple) { m_pulledMultiple = multiple; }
    int subscriberCount() const { return m_subscriberCount; }
    void setSubscriberCount(int count) { m_subscriberCount = count; }
    bool historyRequested() const { return m_historyRequested; }
    void setHistoryRequested(bool requested) { m_historyRequested = requested; }

    // Connection details, for diagnostics and tests.
    qsizetype pendingUpdateCount() const { return qsizetype(m_pendingUpdates.size()); }
    bool snapshotLoadRunning() const { return m_snapshotLoad.has_value(); }
    bool hasStream() const { return m_socket != nullptr; }
    // The delay the pending reconnect was armed with.
    std::optional<std::chrono::milliseconds> pendingReconnectDelay() const;
    // The delay the pending snapshot retry of a catching-up book was armed with.
    std::optional<std::chrono::milliseconds> pendingResyncDelay() const;
    bool sampleBuildRunning() const { return m_sampleBuildRunning; }
    ReconnectBackoff &backoff() { return m_backoff; }

Q_SIGNALS:
    // Each delay as it is armed, before the timer can fire: a reader polling the pending delays
    // misses one that has already run out.
    void reconnectArmed(std::chrono::milliseconds delay);
    void snapshotRetryArmed(std::chrono::milliseconds delay);

private:
    using Ticket = ui::Generation::Ticket;
    void connectDepthStream(Ticket stream);
    void onDepthMessage(const Ticket &stream, const QString &text);
    enum class LiveApply { applied, resync, ignored };
    LiveApply applyLiveDepthUpdate(DepthUpdate update);
    void resynchronise();
    void scheduleSnapshotLoad(Ticket stream);
    void retrySnapshotLater(Ticket stream);
    void setCatchingUp(bool catchingUp);
    void acceptSample(LiquiditySnapshot sample, std::optional<double> spread, int snapshotCount);
    QCoro::Task<> loadDepthSnapshot(Ticket stream);
    void scheduleDepthReconnect(Ticket stream);
    void onSocketLost(const Ticket &stream, QWebSocket *socket);
    void dropSocket();
    void setState(LiquidityFeedState state);

    QString m_symbol;
    OrderBookDepthClient m_client;
    Clock m_clock;
    OrderBookLevels m_book;
    LiquidityFeedState m_state = LiquidityFeedState::idle;
    // A start or a stop begins a new generation: every callback and reply of the earlier
    // connection goes stale.
    ui::Generation m_streams;
    bool m_fastUpdates = false;
    std::vector<DepthUpdate> m_pendingUpdates;
    std::optional<Ticket> m_snapshotLoad;  // the running snapshot load, one per connection
    QWebSocket *m_socket = nullptr;
    QTimer m_sampleTimer;
    QTimer m_reconnectTimer;
    Ticket m_reconnectStream;
    QTimer m_resyncTimer;
    Ticket m_resyncStream;
    ReconnectBackoff m_backoff;
    bool m_catchingUp = false;
    int m_malformedInRow = 0;
    int m_malformedCount = 0;
    bool m_sampleBuildRunning = false;

    QList<LiquiditySnapshot> m_samples;
    QList<LiquidityEventPoint> m_events;
    std::optional<double> m_bucketSize;
    std::optional<int> m_lastSampledSnapshotCount;
    std::optional<OrderBookSummary> m_summary;
    double m_pulledMultiple = kDefaultPulledMultiple;
    int m_subscriberCount = 0;
    int m_revision = 0;
    bool m_historyRequested = false;
};

// The application-lifecycle states the order-book feeds react to.
enum class LiquidityLifecycleState { resumed, inactive, hidden, paused, detached };

// A feed of the registry with the update speed its last acquisition asked for.
struct LiquidityFeedChoice {
    OrderBookLiquidityFeed *feed = nullptr;
    std::optional<bool> fastUpdates;
};

// The registry's reaction to the application lifecycle: feeds with subscribers stop while the
// application is in the background and start again, at their stored speed, when it returns.
class LiquidityFeedLifecycle {
public:
    bool isPaused() const { return m_paused; }
    void onLiquidityLifecycle(LiquidityLifecycleState state, const QList<LiquidityFeedChoice> &feeds);

private:
    bool m_paused = false;
};

} // namespace market
