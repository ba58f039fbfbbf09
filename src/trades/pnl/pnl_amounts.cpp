/*
 * Reads the figures of a PnL reply into typed values, writes amounts and dates as text, and sums
 * the last days of a report. Amounts, date keys and the report's days come through the widget_kit
 * readers, while the totals and the trades are taken apart here. Optional fields are set only when
 * the reply has a value for them. For the window sums, summarizeRecentDays picks the entries and
 * summaryOf adds them up.
 */
#include "trades/pnl/pnl_amounts.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <QMap>

#include <cmath>

namespace trades {

// A value that is no finite number also ends as 0 here, so a caller that must tell it from a real
// 0 needs readShownAmount.
double readAmount(const json::Value *value) { return readShownAmount(value).value_or(0); }

std::optional<double> readShownAmount(const json::Value *value) { return widget_kit::pnlShownAmount(value); }

QString formatSignedAmount(double value)
{
    // Tested first, because positive infinity would pass the value > 0 test below and get a plus
    // sign.
    if (!std::isfinite(value))
        return numtext::notFiniteText();
    QString text = numtext::fixed(value, 2);
    // A small loss such as -0.004 rounds to zero and would otherwise keep its minus sign.
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    // The rounded text counts as well as the value: 1.5 gives +1.50, but 0.004 gives 0.00 without
    // a sign.
    return value > 0 && text != QLatin1String("0.00") ? QLatin1Char('+') + text : text;
}

QString formatDateKey(const QDate &date)
{
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, zero).arg(date.month(), 2, 10, zero).arg(date.day(), 2, 10, zero);
}

std::optional<QDate> parseDateKey(const QString &text) { return widget_kit::pnlDateKey(text); }

namespace {

// The ROI comes from the summed amounts and is no average of daily ROIs: 10 on a margin of 100 and
// 10 on 300 give 20 / 400, so 5 percent. A day without a readable PnL adds 0 but still counts with
// its margin and trades.
PnlWindowSummary summaryOf(const QList<const widget_kit::PnlReportDay *> &entries)
{
    PnlWindowSummary s;
    double margin = 0;
    for (const widget_kit::PnlReportDay *day : entries) {
        s.pnl += day->pnl.value_or(0);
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
        // The tail of the list, in the reply's order: with 10 entries and 7 days, mid(3) drops the
        // first three.
        if (days < entries.size())
            entries = entries.mid(entries.size() - days);
        return summaryOf(entries);
    }
    // One less than `days`, because the anchor itself counts: 7 days up to the 10th start on the
    // 4th.
    const QDate first = report->anchor->addDays(-(days - 1));
    QMap<QDate, const widget_kit::PnlReportDay *> byDate;
    for (const widget_kit::PnlReportDay *day : entries) {
        // Entries without a date are left out, and insert() overwrites, so a repeated date is not
        // summed twice.
        if (day->date && *day->date >= first && *day->date <= *report->anchor)
            byDate.insert(*day->date, day);
    }
    return summaryOf(byDate.values());
}

ClosedTrade readClosedTrade(const json::Object &trade)
{
    ClosedTrade t;
    t.symbol = json::memberText(trade, "symbol");
    t.isShort = json::memberText(trade, "direction") == QLatin1String("SHORT");
    if (json::hasValue(trade, "leverage"))
        t.leverage = json::memberText(trade, "leverage");
    t.isolated = json::memberText(trade, "margin_mode") == QLatin1String("ISOLATED");
    t.entryPrice = numtext::LooseNumber::fromJson(trade.if_contains("entry_price"));
    t.exitPrice = numtext::LooseNumber::fromJson(trade.if_contains("exit_price"));
    if (json::hasValue(trade, "points"))
        t.points = numtext::LooseNumber::fromJson(trade.if_contains("points"));
    t.exitTime = json::memberText(trade, "exit_time");
    t.exitReason = json::memberText(trade, "exit_reason");
    t.pnl = readAmount(trade.if_contains("pnl"));
    // A value that is present but unreadable becomes 0 here; only a missing or null one leaves the
    // ROI empty.
    if (json::hasValue(trade, "roi_percent"))
        t.roi = readAmount(trade.if_contains("roi_percent"));
    return t;
}

DailyPnlReport readDailyPnlReportReply(const json::Object &reply)
{
    DailyPnlReport report;
    report.start = json::memberText(reply, "start");
    report.end = json::memberText(reply, "end");
    report.today = json::memberText(reply, "today");
    report.days = widget_kit::readPnlReportReply(reply).days;
    if (const json::Value *v = reply.if_contains("totals"); v && v->is_object()) {
        const json::Object &totals = v->as_object();
        report.totals.pnl = readAmount(totals.if_contains("pnl"));
        report.totals.roiPercent = readAmount(totals.if_contains("roi_percent"));
        report.totals.winRate = readAmount(totals.if_contains("win_rate"));
        report.totals.margin = readAmount(totals.if_contains("margin"));
        if (json::hasValue(totals, "profit_factor"))
            report.totals.profitFactor = readAmount(totals.if_contains("profit_factor"));
        const QString zero = QStringLiteral("0");
        report.totals.trades = json::memberTextOr(totals, "trades", zero);
        report.totals.wins = json::memberTextOr(totals, "wins", zero);
        report.totals.losses = json::memberTextOr(totals, "losses", zero);
    }
    const std::vector<const json::Object *> trades = json::rowList(reply.if_contains("trades"));
    report.trades.reserve(qsizetype(trades.size()));
    for (const json::Object *trade : trades)
        report.trades << readClosedTrade(*trade);
    return report;
}

} // namespace trades
