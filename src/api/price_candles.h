#pragma once
// The backend's stored candles of one symbol (`/dashboard/price-candles`), read through a client
// bound to the session. Identical requests (same token, same address) made within 10 s of the first
// share its reply, whether it is still running or already answered; a failed request is forgotten at
// once, so the next caller asks again. Each caller decodes the shared reply for itself, off the UI
// thread. The application keeps one of these for the whole run.
#include "core/http.h"
#include "core/json.h"
#include "ui/future.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace api {

class ApiClient;
struct Call;

struct PriceCandleQuery {
    QString symbol;     // left out when empty
    QString timezone;   // left out when empty
    std::optional<int> limit = 120;  // left out when nothing (the backend's own page size)
    QString timeframe;  // left out when empty
    std::optional<qint64> beforeTimeMs;

    friend bool operator==(const PriceCandleQuery &, const PriceCandleQuery &) = default;
};

class PriceCandlesApi {
public:
    static constexpr qint64 kShareWindowMs = 10000;
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit PriceCandlesApi(ApiClient &client);
    ~PriceCandlesApi();
    PriceCandlesApi(const PriceCandlesApi &) = delete;
    PriceCandlesApi &operator=(const PriceCandlesApi &) = delete;

    // The accepted reply (status 200 only; any other status raises its API error), shared as
    // described above.
    ui::Future<net::HttpReply> fetchPriceCandlesReply(const PriceCandleQuery &query);
    // The reply decoded as one JSON object on the background pool.
    QCoro::Task<json::Object> fetchPriceCandles(PriceCandleQuery query);

    // The address of a query: limit, symbol, timeframe, before_time_ms, timezone, in that order.
    static QUrl addressOf(const PriceCandleQuery &query);

    void setClock(Clock clock);
    // Requests remembered now (for tests).
    int rememberedRequestCount() const;

private:
    struct Entry {
        qint64 started = 0;
        quint64 id = 0;
        ui::Future<net::HttpReply> reply;
    };
    struct Shared {
        std::map<QString, Entry> entries;
        quint64 nextId = 0;
    };
    static QCoro::Task<void> run(ApiClient &client, Call call, std::weak_ptr<Shared> shared, QString key,
                                 quint64 id, ui::Completer<net::HttpReply> completer);

    ApiClient &m_client;
    Clock m_clock;
    std::shared_ptr<Shared> m_shared;
};

// The body of a reply as UTF-8 text in the reply's character set, decoded and parsed as one JSON
// object on the background pool (FormatError when it is something else).
QCoro::Task<json::Object> decodeReplyObjectInBackground(net::HttpReply reply);

} // namespace api
