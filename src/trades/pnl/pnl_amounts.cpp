#include "trades/pnl/pnl_amounts.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <QMap>

#include <cmath>

namespace trades {

double readAmount(const json::Value *value) { return readShownAmount(value).value_or(0); }

std::optional<double> readShownAmount(const json::Value *value)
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

QString formatSignedAmount(double value)
{
    if (!std::isfinite(value))
        return numtext::notFiniteText();
    QString text = numtext::fixed(value, 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return value > 0 && text != QLatin1String("0.00") ? QLatin1Char('+') + text : text;
}

QString formatDateKey(const QDate &date)
{
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, zero).arg(date.month(), 2, 10, zero).arg(date.day(), 2, 10, zero);
}

std::optional<QDate> parseDateKey(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

namespace {

int tradeCountOf(const json::Object &day)
{
    const json::Value *v = day.if_contains("trades");
    if (!v || v->is_null())
        return 0;
    return int(std::trunc(readAmount(v)));
}

PnlWindowSummary summaryOf(const QList<const json::Object *> &entries)
{
    PnlWindowSummary s;
    double margin = 0;
    for (const json::Object *day : entries) {
        s.pnl += readAmount(day->if_contains("pnl"));
        margin += readAmount(day->if_contains("margin"));
        s.trades += tradeCountOf(*day);
    }
    s.roiPercent = margin > 0 ? s.pnl / margin * 100.0 : 0;
    return s;
}

} // namespace

PnlWindowSummary summarizeRecentDays(const std::optional<json::Object> &report, int days)
{
    if (!report || days <= 0)
        return {};
    const json::Value *list = report->if_contains("days");
    if (!list || !list->is_array())
        return {};
    QList<const json::Object *> entries;
    for (const json::Value &v : list->as_array()) {
        if (v.is_object())
            entries << &v.as_object();
    }
    std::optional<QDate> anchor = parseDateKey(json::memberText(*report, "today"));
    if (!anchor)
        anchor = parseDateKey(json::memberText(*report, "end"));
    if (!anchor) {
        if (days < entries.size())
            entries = entries.mid(entries.size() - days);
        return summaryOf(entries);
    }
    const QDate first = anchor->addDays(-(days - 1));
    QMap<QDate, const json::Object *> byDate;
    for (const json::Object *day : entries) {
        const std::optional<QDate> date = parseDateKey(json::memberText(*day, "date"));
        if (date && *date >= first && *date <= *anchor)
            byDate.insert(*date, day);
    }
    return summaryOf(byDate.values());
}

} // namespace trades
