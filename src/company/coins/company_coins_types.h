#pragma once
// The company coins replies as records: the company's coins with their member visibility and
// member counts, the owner's default coins with the catalogue they are chosen from, and a member's
// coin requests with the reply to a new one.
#include "core/json.h"
#include "core/json_coercion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace company {

struct CompanyCoin {
    QString symbol;             // the text in upper case; "" when missing or null
    bool memberEnabled = true;  // false only for a JSON false
    qint64 members = 0;         // a JSON number (whole part); 0 otherwise
};

struct CompanyCoins {
    QList<CompanyCoin> coins;  // the object entries of `coins`, in order; none when it is no list
    qint64 notified = 0;       // the members told of a removal: a JSON number (whole part); 0 otherwise
};

inline qint64 companyCoinCount(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && v->is_number() ? json::parseIntLoose(v) : 0;
}

inline CompanyCoins readCompanyCoinsReply(const json::Object &reply)
{
    CompanyCoins read;
    QList<CompanyCoin> &coins = read.coins;
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("coins")))) {
        for (const json::Value &item : *list) {
            if (!item.is_object())
                continue;
            const json::Object &o = item.as_object();
            CompanyCoin coin;
            coin.symbol = json::textOf(json::find(o, QStringLiteral("symbol"))).value_or(QString()).toUpper();
            const json::Value *enabled = json::find(o, QStringLiteral("member_enabled"));
            coin.memberEnabled = !(enabled && enabled->is_bool() && !enabled->get_bool());
            coin.members = companyCoinCount(o, "members");
            coins << coin;
        }
    }
    read.notified = companyCoinCount(reply, "notified");
    return read;
}

struct DefaultCoins {
    QStringList catalog;            // each entry's text, "null" for a null entry
    QStringList symbols;
    std::optional<int> maxCoins;    // a JSON number (whole part); none otherwise
};

inline DefaultCoins readDefaultCoinsReply(const json::Object &reply)
{
    const auto texts = [&reply](const char *key) {
        QStringList list;
        if (const json::Array *items = json::array(json::find(reply, QString::fromLatin1(key)))) {
            for (const json::Value &item : *items)
                list << json::textOf(&item).value_or(QStringLiteral("null"));
        }
        return list;
    };
    DefaultCoins read;
    read.catalog = texts("catalog");
    read.symbols = texts("symbols");
    const json::Value *max = json::find(reply, QStringLiteral("max_coins"));
    if (max && max->is_number())
        read.maxCoins = int(json::parseIntLoose(max));
    return read;
}

struct CoinRequest {
    QString id, symbol, createdAt;  // each text as textOf reads it; "" when missing or null
    std::optional<QString> status;  // only a string
    bool autoApproved = false;      // only a JSON true
    QString declineReason;          // trimmed
};

inline CoinRequest readCoinRequest(const json::Object &row)
{
    const auto text = [&row](const char *key) { return json::textOf(json::find(row, QString::fromLatin1(key))).value_or(QString()); };
    CoinRequest read;
    read.id = text("id");
    read.symbol = text("symbol");
    read.createdAt = text("created_at");
    read.status = json::string(json::find(row, QStringLiteral("status")));
    const json::Value *automatic = json::find(row, QStringLiteral("auto_approved"));
    read.autoApproved = automatic && automatic->is_bool() && automatic->get_bool();
    read.declineReason = text("decline_reason").trimmed();
    return read;
}

inline QList<CoinRequest> readCoinRequests(const QList<json::Object> &rows)
{
    QList<CoinRequest> read;
    read.reserve(rows.size());
    for (const json::Object &row : rows)
        read << readCoinRequest(row);
    return read;
}

struct CoinRequestSent {
    QString symbol;                 // textOf; "" when missing or null
    bool alreadyRequested = false;  // `created` is a JSON false
    bool approved = false;          // `status` is the string APPROVED
};

inline CoinRequestSent readCoinRequestReply(const json::Object &reply)
{
    CoinRequestSent read;
    read.symbol = json::textOf(json::find(reply, QStringLiteral("symbol"))).value_or(QString());
    const json::Value *created = json::find(reply, QStringLiteral("created"));
    read.alreadyRequested = created && created->is_bool() && !created->get_bool();
    read.approved = json::string(json::find(reply, QStringLiteral("status"))) == QStringLiteral("APPROVED");
    return read;
}

} // namespace company
