#pragma once
// The company coins replies as records: the company's coins with their member visibility and
// member counts, and the owner's default coins with the catalogue they are chosen from.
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

} // namespace company
