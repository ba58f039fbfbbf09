#pragma once
// The SMC alert rule dialog's records: one row of the last week's alert history as the dialog
// shows it, and the reader of the history reply (the one place that reply's JSON is read).
#include "core/json.h"
#include "core/json_coercion.h"

#include <QString>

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

} // namespace sig
