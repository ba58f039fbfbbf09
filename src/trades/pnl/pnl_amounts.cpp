#include "trades/pnl/pnl_amounts.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <QMap>

#include <cmath>

namespace trades {

double readAmount(const json::Value *value) { return readShownAmount(value).value_or(0); }

std::optional<double> readShownAmount(const json::Value *value) { return widget_kit::pnlShownAmount(value); }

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

std::optional<QDate> parseDateKey(const QString &text) { return widget_kit::pnlDateKey(text); }

namespace {

PnlWindowSummary summaryOf(const QList<const widget_kit::PnlReportDay *> &entries)
{
    PnlWindowSummary s;
    double margin = 0;
    for (const widget_kit::PnlReportDay *day : entries) {
        s.pnl += day->pnl;
        margin += day->margin;
        s.trades += day->trades;
    }
    s.roiPercent = margin > 0 ? s.pnl / margin * 100.0 : 0;
    return s;
}

} // namespace

PnlWindowSummary summarizeRecentDays(const std::optional<widget_kit::PnlReport> &report, int days)
{
    if (!report || days <= 0)
        return {};
    QList<const widget_kit::PnlReportDay *> entries;
    for (const widget_kit::PnlReportDay &day : report->days)
        entries << &day;
    if (!report->anchor) {
        if (days < entries.size())
            entries = entries.mid(entries.size() - days);
        return summaryOf(entries);
    }
    const QDate first = report->anchor->addDays(-(days - 1));
    QMap<QDate, const widget_kit::PnlReportDay *> byDate;
    for (const widget_kit::PnlReportDay *day : entries) {
        if (day->date && *day->date >= first && *day->date <= *report->anchor)
            byDate.insert(*day->date, day);
    }
    return summaryOf(byDate.values());
}

} // namespace trades
