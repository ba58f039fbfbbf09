#pragma once
// A tape of aggregate trades that the fake exchange serves on /fapi/v1/aggTrades the way the
// exchange pages them: the newest trades without fromId, else up to `limit` from fromId on.
// Items are the documented REST item with its id, price, quantity, time and side replaced.
#include "support/fake_exchange.h"

#include "core/json.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace testsupport {

struct TapeTrade {
    qint64 id = 0;
    qint64 timeMs = 0;
    double price = 30000;
    double quantity = 0.002;
    bool buyerMaker = false;
};

class AggTradeTape {
public:
    QList<TapeTrade> trades;      // ascending ids
    QSet<qint64> failingFromIds;  // pages answered with 500
    int delayMs = 0;              // every answer waits this long

    // Trades firstId..lastId, the first at firstTimeMs and each next one stepMs later.
    void addRange(qint64 firstId, qint64 lastId, qint64 firstTimeMs, qint64 stepMs)
    {
        for (qint64 id = firstId; id <= lastId; ++id)
            trades << TapeTrade{id, firstTimeMs + (id - firstId) * stepMs};
    }

    void serve(FakeExchange &exchange)
    {
        exchange.onHandler("GET", "/fapi/v1/aggTrades", [this](const RecordedRequest &r) { return answer(r); });
    }

    // The item text of one trade, in the documented REST shape.
    static json::Value item(const TapeTrade &t)
    {
        static const json::Value sample = json::decode(FakeExchange::sharedFixture("binance_fapi_v1_aggTrades.json")).as_array().at(0);
        json::Value v = sample;
        json::Object &o = v.as_object();
        o["a"] = t.id;
        o["f"] = t.id * 2;
        o["l"] = t.id * 2 + 1;
        o["p"] = json::str(QString::number(t.price, 'g', 17));
        o["q"] = json::str(QString::number(t.quantity, 'g', 17));
        o["T"] = t.timeMs;
        o["m"] = t.buyerMaker;
        return v;
    }

    static QByteArray body(const QList<TapeTrade> &list)
    {
        json::Array out;
        for (const TapeTrade &t : list)
            out.push_back(item(t));
        return json::encode(out);
    }

    FakeResponse answer(const RecordedRequest &r) const
    {
        const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
        const QString fromText = r.query.queryItemValue(QStringLiteral("fromId"));
        QList<TapeTrade> page;
        if (fromText.isEmpty()) {
            page = trades.mid(std::max<qsizetype>(0, trades.size() - limit));
        } else {
            const qint64 fromId = fromText.toLongLong();
            if (failingFromIds.contains(fromId))
                return FakeResponse::json(500, "{}");
            for (const TapeTrade &t : trades)
                if (t.id >= fromId && page.size() < limit)
                    page << t;
        }
        FakeResponse response = FakeResponse::json(200, body(page));
        response.delayMs = delayMs;
        return response;
    }
};

// The fromId of every aggregate-trade request so far, "-" for a request without one.
inline QStringList requestedFromIds(const FakeExchange &exchange)
{
    QStringList out;
    for (const RecordedRequest &r : exchange.requestsTo(QStringLiteral("/fapi/v1/aggTrades"))) {
        const QString fromId = r.query.queryItemValue(QStringLiteral("fromId"));
        out << (fromId.isEmpty() ? QStringLiteral("-") : fromId);
    }
    return out;
}

} // namespace testsupport
