#pragma once
// The backend calls of the signal screens, through a client bound to the session.
#include "api/generic_table_calls.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace api { class ApiClient; }

namespace sig {

// The query of GET /dashboard/scanner-intelligence; empty texts are left out.
struct ScannerIntelligenceQuery {
    int windowHours = 24;
    QString symbol;
    QString timeframe;
    QString view;
    QString timezone;
};

// The query of GET /dashboard/scanner-signal-history, sent in this order: mode, window_hours,
// symbol, timeframe, before_time_ms (older pages only), timezone; empty texts are left out.
struct SignalHistoryQuery {
    QString mode;
    int windowHours = 24;
    QString symbol;
    QString timeframe;
    std::optional<qint64> beforeTimeMs;
    QString timezone;
};

// The query of GET /dashboard/scanner-breakouts, sent in this order: window_hours, symbol,
// direction, min_timeframe, lifecycle_status, timezone (left out when empty); each text value is
// percent-encoded as a URI component.
struct ScannerBreakoutsQuery {
    int windowHours = 24;
    QString symbol;
    QString direction;
    QString minTimeframe;
    QString lifecycleStatus;
    QString timezone;
};

// The query of GET /dashboard/scanner-signal-analysis, sent in this order: window_hours, symbol,
// before_time_ms (older pages only), timezone; empty texts are left out.
struct ScannerSignalAnalysisQuery {
    int windowHours = 4;
    QString symbol;
    std::optional<qint64> beforeTimeMs;
    QString timezone;
};

class SignalsApi {
public:
    // The session's public key token, read when a call is built ("" when there is none).
    using PublicKeySource = std::function<QString()>;

    SignalsApi(api::ApiClient &client, PublicKeySource publicKey) : m_client(client), m_publicKey(std::move(publicKey)) {}

    bool hasPublicKey() const { return m_publicKey && !m_publicKey().isEmpty(); }

    // GET /generic/data/<table> with the page, sort, search and filters, the session's token; 200 only.
    QCoro::Task<json::Object> signalTablePage(api::GenericTableQuery query);
    // GET /api/trend_summary?token=<public key>, the key percent-encoded and the only credential
    // (no Authorization header); 200 only, the body is not read. Without a key it fails
    // (api::StateError) and sends nothing.
    QCoro::Task<void> triggerTrendSummarySync();
    // GET /dashboard/strategy-signals with the session's token; 200 only, a JSON object.
    QCoro::Task<json::Object> strategySignals();
    // GET /dashboard/scanner-intelligence?window_hours=&symbol=&timeframe=&view=&timezone= (in that
    // order) with the session's token; 200 only, a JSON object decoded off the UI thread.
    QCoro::Task<json::Object> fetchScannerIntelligence(ScannerIntelligenceQuery query);
    // GET /dashboard/scanner-signal-history with the session's token; 200 only, a JSON object
    // decoded off the UI thread.
    QCoro::Task<json::Object> fetchSignalHistory(SignalHistoryQuery query);
    // GET /dashboard/scanner-breakouts with the session's token; 200 only, a JSON object.
    QCoro::Task<json::Object> fetchScannerBreakouts(ScannerBreakoutsQuery query);
    // GET /dashboard/scanner-signal-analysis with the session's token; 200 only, a JSON object
    // decoded off the UI thread.
    QCoro::Task<json::Object> fetchScannerSignalAnalysis(ScannerSignalAnalysisQuery query);

    // The SMC alert rule of the signed-in user. Each carries the session's bearer token and
    // accepts 200 only; the time-zone name is left out of the query when it is empty.
    // GET /dashboard/smc/settings[?timezone=<name>]: the settings document.
    QCoro::Task<json::Object> fetchSmcSettings(QString timezone);
    // GET /dashboard/smc/alert-history?window_days=7[&timezone=<name>]: the last week's alerts.
    QCoro::Task<json::Object> fetchSmcAlertHistory(QString timezone);
    // PUT /dashboard/smc/settings with the body as JSON; the reply is not read.
    QCoro::Task<void> putSmcSettings(json::Object body);
    // GET /dashboard/smc/setups?window_days=<days>[&timezone=<name>]: the recorded setups.
    QCoro::Task<json::Object> fetchSmcSetups(QString timezone, int days);
    // GET /dashboard/macd-shadow-books?window_days=<days>[&timezone=<name>][&book=<key>] with the
    // session's token; 200 only, a JSON object.
    QCoro::Task<json::Object> fetchShadowBooks(QString book, QString timezone, qint64 windowDays);
    // GET /admin/strategy/live-book with the session's token; any status below 400, a JSON object.
    QCoro::Task<json::Object> fetchLiveBook();
    // PUT /admin/strategy/live-book with {"book_key": key}, null for the default; any status
    // below 400; the new live-book record, a JSON object.
    QCoro::Task<json::Object> putLiveBook(std::optional<QString> bookKey);

    // The Scanner Intelligence alert rules of the signed-in user, under
    // /dashboard/scanner-intelligence/alert-rules. Each carries the session's token and accepts 200 only.
    // GET [?timezone=<name>]: the reply's `data` entries that are objects (none when absent).
    QCoro::Task<QList<json::Object>> fetchAlertRules(QString timezone);
    // POST with the rule as JSON (its members in the order given); the reply object.
    QCoro::Task<json::Object> createAlertRule(json::Object rule);
    // DELETE /<id>; the body is not read.
    QCoro::Task<void> deleteAlertRule(qint64 id);

    // GET /dashboard/scanner-signals-summary[?symbol=<coin>][&timezone=<name>] with the session's
    // token: no symbol for "ALL" or an empty one; 200 only, a JSON object.
    QCoro::Task<json::Object> fetchScannerSignalsSummary(QString symbol, QString timezone);
    // GET /generic/tables with the session's token; 200 only, the JSON list of tables.
    QCoro::Task<json::Array> fetchSignalTableList();

    // The token the calls carry ("" when signed out).
    QString bearerToken() const;

private:
    api::ApiClient &m_client;
    PublicKeySource m_publicKey;
};

} // namespace sig
