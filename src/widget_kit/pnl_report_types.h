#pragma once
// The PnL report as a record: the day it ends on and its days' figures, read once from the reply
// by readPnlReportReply. The dashboard loads it, the trade views sum its last days, and the daily
// report screen reads its days through it too (trades/pnl/pnl_types.h).
#include "core/json.h"
#include "core/json_coercion.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>

namespace widget_kit {

// A JSON number as it is, any other value through its text read as a decimal number (trimmed);
// missing and null read as 0; nothing for a value that is there and is no finite number (a "NaN"
// or "1e400" text, a word).
inline std::optional<double> pnlShownAmount(const json::Value *value)
{
    if (!value || value->is_null())
        return 0.0;
    if (value->is_int64())
        return double(value->as_int64());
    if (value->is_uint64())
        return double(value->as_uint64());
    if (value->is_double())
        return std::isfinite(value->as_double()) ? std::optional<double>(value->as_double()) : std::nullopt;
    const std::optional<QString> text = json::textOf(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double n = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

// A YYYY-MM-DD text as a date; nothing for anything else.
inline std::optional<QDate> pnlDateKey(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

struct PnlReportDay {
    QString key;                // the entry's `date` text
    std::optional<QDate> date;  // none when that is not a YYYY-MM-DD text
    std::optional<double> pnl;  // pnlShownAmount: none for a pnl that is no number (shown as "—", summed as 0)
    double margin = 0;
    int trades = 0;             // the count truncated toward zero; 0 when missing, null or not a number
};

struct PnlReport {
    std::optional<QDate> anchor;  // the report's `today`, else its `end`; none when neither reads as a date
    QList<PnlReportDay> days;     // the object entries of `days`, in order
};

inline PnlReport readPnlReportReply(const json::Object &reply)
{
    PnlReport report;
    report.anchor = pnlDateKey(json::memberText(reply, "today"));
    if (!report.anchor)
        report.anchor = pnlDateKey(json::memberText(reply, "end"));
    const json::Value *list = reply.if_contains("days");
    if (!list || !list->is_array())
        return report;
    for (const json::Value &entry : list->as_array()) {
        const json::Object *day = entry.if_object();
        if (!day)
            continue;
        PnlReportDay d;
        d.key = json::memberText(*day, "date");
        d.date = pnlDateKey(d.key);
        d.pnl = pnlShownAmount(day->if_contains("pnl"));
        d.margin = pnlShownAmount(day->if_contains("margin")).value_or(0);
        const json::Value *trades = day->if_contains("trades");
        d.trades = trades && !trades->is_null() ? int(std::trunc(pnlShownAmount(trades).value_or(0))) : 0;
        report.days.append(d);
    }
    return report;
}

} // namespace widget_kit
