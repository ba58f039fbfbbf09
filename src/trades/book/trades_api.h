#pragma once
// The backend's simulated trades list, over the session-bound API client.
#include "core/json.h"
#include "trades/book/new_trade_form.h"
#include "trades/book/trade_update.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace api { class ApiClient; struct Call; }
namespace auth { class SessionState; }

namespace trades {

inline constexpr int kTradeListLimit = 50;

// symbol, direction, entry_price, entry_time, timezone, sl, tp, tp2 and tp3 (when not blank),
// description (when not blank), status, confidence_score, leverage, margin_mode. Prices are the
// trimmed texts; leverage and confidence are integers.
json::Object newTradeBody(const NewTradeValues &values);
// sl, tp, tp2 and tp3 (when not blank), description (when not blank), confidence_score; closing adds
// status "closed", exit_price, timezone and exit_reason (when not blank).
json::Object tradeUpdateBody(const TradeEditorValues &values, bool closing, const QString &timezone);

struct TradeListQuery {
    bool companyScope = false;   // "/company" before the trading path
    QString symbol;              // trimmed, case kept; left out when blank
    QString status = QStringLiteral("all");  // "all", "open" or "closed"
    int limit = kTradeListLimit;
};

// The company scope of the session's trade requests: a company workspace whose role is OWNER or ADMIN.
bool tradesCompanyScope(const auth::SessionState &session);
// "/trading/strategy-trades", or "/company/trading/strategy-trades" in the company scope.
QString strategyTradesPath(bool companyScope);

// GET with trade_status, limit, offset=0 and then symbol, in that order.
api::Call strategyTradesListCall(const TradeListQuery &query);

class TradesApi {
public:
    explicit TradesApi(api::ApiClient &client) : m_client(client) {}

    // The decoded reply object (its trades read by readStrategyTradesReply); throws the API error.
    QCoro::Task<json::Object> fetchStrategyTrades(TradeListQuery query);
    // PUT .../trading/strategy-trades/<id> with the draft's tradeUpdateBody; the decoded reply.
    // Without an id (the trade's was not an integer) it fails with api::FormatError and sends
    // nothing.
    QCoro::Task<json::Object> updateStrategyTrade(std::optional<qint64> id, bool companyScope, TradeUpdateDraft draft);
    // POST .../trading/strategy-trades with the new trade's newTradeBody; the decoded reply.
    QCoro::Task<json::Object> createSimulatedTrade(bool companyScope, NewTradeValues values);

private:
    api::ApiClient &m_client;
};

} // namespace trades
