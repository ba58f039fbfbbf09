#pragma once
// The SMC alert rule dialog's records: the server's settings document as the dialog edits it, one
// row of the last week's alert history as the dialog shows it, and the readers of both replies
// (the one place their JSON is read).
#include "core/json.h"
#include "core/json_coercion.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace sig {

// One sent alert. The message and the four parameters are the texts of their members (a number
// in its shortest form); an absent or null parameter is nothing, so the notification text treats
// it as not sent. The price and the time are the members' compact texts ("" when absent).
struct SmcAlertRow {
    std::optional<QString> message;
    std::optional<QString> symbol;
    std::optional<QString> timeframe;
    std::optional<QString> direction;
    std::optional<QString> event;
    QString price;
    QString eventTimestamp;
};

// The history reply's rows: the objects of its data list, in order; anything else in the list is
// left out, and a reply without a list reads as no alerts.
inline std::vector<SmcAlertRow> readSmcAlertHistoryReply(const json::Object &reply)
{
    const auto textAt = [](const json::Object &row, std::string_view key) -> std::optional<QString> {
        return json::textOf(row.if_contains(key));
    };
    std::vector<SmcAlertRow> rows;
    for (const json::Object *row : json::rowList(reply.if_contains("data"))) {
        SmcAlertRow out;
        out.message = textAt(*row, "message");
        out.symbol = textAt(*row, "symbol");
        out.timeframe = textAt(*row, "timeframe");
        out.direction = textAt(*row, "direction");
        out.event = textAt(*row, "event");
        out.price = json::memberCompactText(*row, "price");
        out.eventTimestamp = json::memberCompactText(*row, "event_timestamp");
        rows.push_back(std::move(out));
    }
    return rows;
}

// A backtest's figures as the banner shows them: the members' compact texts ("" when absent) and
// the average result (0 when it is not a number).
struct SmcBacktestFigures {
    QString coins;
    QString from;
    QString to;
    QString trades;
    QString winRatePct;
    double avgR = 0;
};

// One entry of timeframe_profiles: whether it was lost ("status" exactly "lost"), its result and the
// rule values a first visit of its timeframe starts from (when "settings" is an object).
struct SmcTimeframeProfile {
    bool lost = false;
    SmcBacktestFigures result;
    std::optional<json::Object> settings;
};

// The settings document. `members` is the document as the server sent it, every member in order,
// the ones the dialog does not know included: edits change it and a save sends its saved keys back
// as they are (a 5.0 stays 5.0, a "5" stays a text), so the rule values stay JSON values. The other
// fields are what the dialog reads, worked out from `members` by readSmcSettingsReply after every
// edit.
struct SmcSettings {
    json::Object members;
    // "enabled" is exactly true.
    bool enabled = false;
    // "timeframe" as text ("" when absent or not a text).
    QString timeframe;
    // False only for a "custom_settings" that is exactly false.
    bool customSettingsAllowed = true;
    // The "last_checked_at" compact text, and whether both the age and the limit are numbers with
    // the age strictly above the limit.
    QString lastCheckedAt;
    bool checkStale = false;
    // "tested_settings" when it is an object, and "tested_result"'s figures.
    std::optional<json::Object> testedSettings;
    SmcBacktestFigures testedResult;
    // The object entries of "timeframe_profiles", by timeframe.
    std::map<QString, SmcTimeframeProfile> profiles;

    // The value of a member; null for an absent one.
    const json::Value *value(const QString &key) const { return json::find(members, key); }
    // A list member's items as texts (strings as they are, anything else as its JSON text); empty
    // when the member is not a list.
    QStringList list(const QString &key) const;
    // The profile of a timeframe, when timeframe_profiles has an object for it.
    const SmcTimeframeProfile *profile(const QString &timeframe) const;
    // The saved keys with their values, in the order given; an absent key is sent as null.
    json::Object body(const QStringList &keys) const;
};

namespace smc_types_parts {

inline SmcBacktestFigures readSmcBacktestFigures(const json::Object *result)
{
    SmcBacktestFigures figures;
    if (!result)
        return figures;
    const auto figure = [result](const char *key) { return json::compactText(json::find(*result, QString::fromLatin1(key))); };
    figures.coins = figure("coins");
    figures.from = figure("from");
    figures.to = figure("to");
    figures.trades = figure("trades");
    figures.winRatePct = figure("win_rate_pct");
    const json::Value *avg = json::find(*result, QStringLiteral("avg_r"));
    figures.avgR = avg && avg->is_number() ? avg->to_number<double>() : 0.0;
    return figures;
}

} // namespace smc_types_parts

// Reads the settings document; never fails (a member of the wrong type reads as absent).
inline SmcSettings readSmcSettingsReply(json::Object reply)
{
    using smc_types_parts::readSmcBacktestFigures;
    SmcSettings read;
    read.members = std::move(reply);
    const json::Object &doc = read.members;
    const json::Value *enabled = json::find(doc, QStringLiteral("enabled"));
    read.enabled = enabled && enabled->is_bool() && enabled->get_bool();
    read.timeframe = json::string(json::find(doc, QStringLiteral("timeframe"))).value_or(QString());
    const json::Value *custom = json::find(doc, QStringLiteral("custom_settings"));
    read.customSettingsAllowed = !(custom && custom->is_bool() && !custom->get_bool());
    read.lastCheckedAt = json::compactText(json::find(doc, QStringLiteral("last_checked_at")));
    const json::Value *age = json::find(doc, QStringLiteral("last_checked_age_seconds"));
    const json::Value *limit = json::find(doc, QStringLiteral("check_stale_seconds"));
    read.checkStale = age && limit && age->is_number() && limit->is_number()
                      && age->to_number<double>() > limit->to_number<double>();
    if (const json::Object *tested = json::object(json::find(doc, QStringLiteral("tested_settings"))))
        read.testedSettings = *tested;
    read.testedResult = readSmcBacktestFigures(json::object(json::find(doc, QStringLiteral("tested_result"))));
    if (const json::Object *profiles = json::object(json::find(doc, QStringLiteral("timeframe_profiles")))) {
        for (const auto &entry : *profiles) {
            const json::Object *profile = json::object(&entry.value());
            if (!profile)
                continue;
            SmcTimeframeProfile out;
            const json::Value *status = json::find(*profile, QStringLiteral("status"));
            out.lost = status && status->is_string() && status->get_string() == "lost";
            out.result = readSmcBacktestFigures(json::object(json::find(*profile, QStringLiteral("result"))));
            if (const json::Object *settings = json::object(json::find(*profile, QStringLiteral("settings"))))
                out.settings = *settings;
            read.profiles.emplace(json::toQString(entry.key()), std::move(out));
        }
    }
    return read;
}

inline QStringList SmcSettings::list(const QString &key) const
{
    QStringList out;
    if (const json::Array *items = json::array(value(key))) {
        for (const json::Value &item : *items)
            out << (item.is_string() ? json::toQString(item.get_string()) : QString::fromUtf8(json::encode(item)));
    }
    return out;
}

inline const SmcTimeframeProfile *SmcSettings::profile(const QString &timeframe) const
{
    const auto it = profiles.find(timeframe);
    return it == profiles.end() ? nullptr : &it->second;
}

inline json::Object SmcSettings::body(const QStringList &keys) const
{
    json::Object out;
    for (const QString &key : keys) {
        const json::Value *v = value(key);
        const QByteArray bytes = key.toUtf8();
        out[boost::json::string_view(bytes.constData(), size_t(bytes.size()))] = v ? *v : json::Value(nullptr);
    }
    return out;
}

} // namespace sig
