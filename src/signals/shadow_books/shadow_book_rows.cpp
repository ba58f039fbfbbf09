#include "signals/shadow_books/shadow_book_rows.h"

#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "widget_kit/candle_times.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace sig {
namespace shadow_row_parts {

using L = l10n::AppLocalizations;

const QString kDash = QStringLiteral("—");

const json::Value *field(const json::Object &row, const char *key)
{
    const json::Value *v = json::find(row, QString::fromLatin1(key));
    return v && !v->is_null() ? v : nullptr;
}

// A trade's time in the user's zone; "—" when absent.
QString zonedTextOr(const json::Object &row, const char *key, const QString &timeZone)
{
    const std::optional<QString> t = json::textOf(field(row, key));
    return t ? widget_kit::dateTimeText(*t, timeZone) : kDash;
}

bool isTrue(const json::Object &row, const char *key)
{
    const json::Value *v = field(row, key);
    return v && v->is_bool() && v->get_bool();
}

ShadowCell plain(QString text) { return ShadowCell{std::move(text), RTone::Plain, {}}; }

ShadowCell signedR(const json::Value *value) { return ShadowCell{formatSignedR(value), rValueTone(value), {}}; }

ShadowCell count(const json::Object &row, const char *key)
{
    return plain(QString::number(json::parseIntLoose(field(row, key))));
}

// The book columns 2 to 11 and their fields.
const char *const kBookNumericFields[] = {"trades", "open", "closed", "wins", "losses", "win_rate_pct",
                                          "net_r", "avg_r", "net_r_after_costs", "median_lateness_atr"};

// The trades columns and their fields.
const char *const kTradeFields[] = {"symbol", "timeframe", "direction", "book_key", "entry_time",
                                    "entry_price", "sl", "tp", "status", "exit_price",
                                    "exit_time", "exit_reason", "r_multiple", "lateness_atr"};

bool numericTradeColumn(int column)
{
    return column == 5 || column == 6 || column == 7 || column == 9 || column == 12 || column == 13;
}

QString tieText(const json::Object &row)
{
    return json::memberText(row, "book_key") + QLatin1Char(' ') + json::memberText(row, "id");
}

int compareTexts(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

QString sortText(const ShadowSortValue &v)
{
    if (const double *d = std::get_if<double>(&v)) {
        json::Value n(*d);
        return json::compactText(n);
    }
    if (const QString *s = std::get_if<QString>(&v))
        return *s;
    return {};
}

// Whether the label, a blank and the row's values joined by blanks hold the search, in lower case.
// A search without a blank cannot span two parts, so each part is looked at alone, without
// building the joined text.
bool searchFinds(const json::Object &row, const QString &label, const QString &search)
{
    if (!search.contains(QLatin1Char(' '))) {
        if (label.toLower().contains(search))
            return true;
        for (const auto &entry : row) {
            const json::Value &v = entry.value();
            if (v.is_null())
                continue;
            if (v.is_string()) {
                const boost::json::string &s = v.get_string();
                if (QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().contains(search))
                    return true;
            } else if (json::compactText(v).toLower().contains(search)) {
                return true;
            }
        }
        return false;
    }
    QString haystack = label;
    for (const auto &entry : row) {
        haystack += QLatin1Char(' ');
        haystack += json::compactText(entry.value());
    }
    return haystack.toLower().contains(search);
}

struct ExitReason {
    const char *code;
    QString (L::*label)() const;
};
const ExitReason kExitReasons[] = {
    {"TP", &L::shadowExitTakeProfit},          {"TP_HIT", &L::shadowExitTakeProfit},
    {"SL", &L::shadowExitStopLoss},            {"SL_HIT", &L::shadowExitStopLoss},
    {"TRAIL", &L::shadowExitTrailing},         {"OPPOSITE_SIGNAL", &L::shadowExitOppositeSignal},
    {"TIME_LIMIT", &L::shadowExitTimeLimit},   {"FLIP", &L::shadowExitFlip},
};

} // namespace shadow_row_parts

QString shadowProfilesText(const json::Object &book)
{
    using namespace shadow_row_parts;
    return json::memberTextOr(book, "confirm_profile", kDash) + QStringLiteral(" / ") + json::memberTextOr(book, "trend_profile", kDash);
}

QString shadowTradesOpenText(const json::Object &book, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    return l.shadowTradesOpen(int(json::parseIntLoose(field(book, "trades"))), int(json::parseIntLoose(field(book, "open"))));
}

ShadowBookRow buildShadowBookRow(const json::Object &book, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    ShadowBookRow row;
    row.bookKey = json::memberText(book, "book_key");
    row.label = shadowBookRuleLabel(book, l);
    row.live = isTrue(book, "is_control");
    row.notRunning = !isTrue(book, "active");
    row.cells[0] = plain(row.label);
    row.cells[1] = plain(shadowProfilesText(book));
    row.cells[2] = count(book, "trades");
    row.cells[3] = count(book, "open");
    row.cells[4] = count(book, "closed");
    row.cells[5] = count(book, "wins");
    row.cells[6] = count(book, "losses");
    row.cells[7] = plain(formatNumberWithSuffix(field(book, "win_rate_pct"), 1, QStringLiteral("%")));
    row.cells[8] = signedR(field(book, "net_r"));
    row.cells[9] = signedR(field(book, "avg_r"));
    row.cells[10] = signedR(field(book, "net_r_after_costs"));
    row.cells[11] = plain(formatLateness(field(book, "median_lateness_atr"), field(book, "median_lateness_pct")));
    row.cells[12] = ShadowCell{QString(), RTone::Plain, l.shadowDetails()};
    return row;
}

bool isOpenShadowTrade(const json::Object &trade)
{
    using namespace shadow_row_parts;
    return json::memberText(trade, "status").toLower() == QLatin1String("open");
}

QString shadowExitReasonLabel(const json::Value *reason, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    const std::optional<QString> raw = reason && !reason->is_null() ? json::textOf(reason) : std::nullopt;
    const QString code = raw ? raw->trimmed().toUpper() : QString();
    if (code.isEmpty())
        return kDash;
    for (const ExitReason &r : kExitReasons)
        if (code == QLatin1String(r.code))
            return (l.*r.label)();
    return code;
}

ShadowTradeRow buildShadowTradeRow(const json::Object &trade, const l10n::AppLocalizations &l, const QString &timeZone)
{
    using namespace shadow_row_parts;
    ShadowTradeRow row;
    row.id = json::memberText(trade, "id");
    row.symbol = json::memberText(trade, "symbol");
    row.timeframe = json::textOf(field(trade, "timeframe"));
    row.open = isOpenShadowTrade(trade);
    row.cells[0] = plain(json::memberTextOr(trade, "symbol", kDash));
    row.cells[1] = plain(json::memberTextOr(trade, "timeframe", kDash));

    const std::optional<QString> direction = json::textOf(field(trade, "direction"));
    if (direction) {
        ShadowCell cell = plain(formatDirection(l, SignalValue(field(trade, "direction")), *direction));
        if (*direction == QLatin1String("LONG"))
            cell.tone = RTone::Rising;
        else if (*direction == QLatin1String("SHORT"))
            cell.tone = RTone::Falling;
        row.cells[2] = cell;
    } else {
        row.cells[2] = plain(kDash);
    }

    const QString book = bookKeyRuleLabel(trade, l);
    row.cells[3] = ShadowCell{book, RTone::Plain, book};
    row.cells[4] = plain(zonedTextOr(trade, "entry_time", timeZone));
    row.cells[5] = plain(formatColumnValue(QStringLiteral("entry_price"), SignalValue(field(trade, "entry_price"))));
    row.cells[6] = plain(numtext::formatPrice(numtext::LooseNumber::fromJson(field(trade, "sl"))));
    row.cells[7] = plain(numtext::formatPrice(numtext::LooseNumber::fromJson(field(trade, "tp"))));
    row.cells[8] = plain(row.open ? l.shadowOpen() : l.shadowClosed());
    if (row.open) {
        for (int c : {9, 10, 11, 12})
            row.cells[size_t(c)] = plain(kDash);
    } else {
        const json::Value *exitPrice = field(trade, "exit_price");
        row.cells[9] = plain(exitPrice ? formatColumnValue(QStringLiteral("exit_price"), SignalValue(exitPrice)) : kDash);
        row.cells[10] = plain(zonedTextOr(trade, "exit_time", timeZone));
        row.cells[11] = plain(shadowExitReasonLabel(field(trade, "exit_reason"), l));
        row.cells[12] = signedR(field(trade, "r_multiple"));
    }
    row.cells[13] = plain(formatLateness(field(trade, "lateness_atr"), field(trade, "lateness_pct")));
    return row;
}

ShadowOptions shadowFilterOptionList(const QString &current, const ShadowOptions &options, const QString &allLabel)
{
    ShadowOptions out;
    out.reserve(options.size() + 2);
    out.append({QString(), allLabel});
    bool held = current.isEmpty();
    for (const auto &option : options) {
        out.append(option);
        held = held || option.first == current;
    }
    if (!held)
        out.append({current, current});
    return out;
}

ShadowOptions shadowBookFilterOptions(const std::vector<const json::Object *> &books, const std::vector<QString> &bookLabels,
                                      const std::vector<const json::Object *> &trades,
                                      const std::vector<QString> &tradeLabels)
{
    using namespace shadow_row_parts;
    ShadowOptions out;
    QHash<QString, qsizetype> at;
    const auto add = [&](const QString &key, const QString &label) {
        const auto found = at.constFind(key);
        if (found != at.constEnd()) {
            out[*found].second = label;
            return;
        }
        at.insert(key, out.size());
        out.append({key, label});
    };
    for (size_t i = 0; i < books.size(); ++i)
        add(json::memberText(*books[i], "book_key"), bookLabels.at(i));
    for (size_t i = 0; i < trades.size(); ++i)
        add(json::memberText(*trades[i], "book_key"), tradeLabels.at(i));
    return out;
}

ShadowOptions shadowBookFilterOptions(const std::vector<const json::Object *> &books,
                                      const std::vector<const json::Object *> &trades, const l10n::AppLocalizations &l)
{
    return shadowBookFilterOptions(books, shadowRowLabels(books, false, l), trades, shadowRowLabels(trades, true, l));
}

ShadowOptions distinctTradeValues(const std::vector<const json::Object *> &trades, const QString &fieldName)
{
    QStringList values;
    for (const json::Object *trade : trades) {
        const json::Value *v = json::find(*trade, fieldName);
        const QString t = v ? json::compactText(*v) : QString();
        if (!t.isEmpty())
            values.append(t);
    }
    values.removeDuplicates();
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    ShadowOptions out;
    for (const QString &v : values)
        out.append({v, v});
    return out;
}

QString shadowRowLabel(const json::Object &row, bool trades, const l10n::AppLocalizations &l)
{
    return trades ? bookKeyRuleLabel(row, l) : shadowBookRuleLabel(row, l);
}

std::vector<QString> shadowRowLabels(const std::vector<const json::Object *> &rows, bool trades,
                                     const l10n::AppLocalizations &l)
{
    std::vector<QString> out;
    out.reserve(rows.size());
    for (const json::Object *row : rows)
        out.push_back(shadowRowLabel(*row, trades, l));
    return out;
}

bool matchesShadowFilters(const json::Object &row, const QString &label, const ShadowBooksViewState &view)
{
    using namespace shadow_row_parts;
    if (!view.bookFilter.isEmpty() && json::memberText(row, "book_key") != view.bookFilter)
        return false;
    if (!view.showTrades) {
        if (!view.triggerFilter.isEmpty() && json::memberText(row, "trigger") != view.triggerFilter)
            return false;
        if (!view.scannerFilter.isEmpty() && json::memberTextOr(row, "scanner_mode", QStringLiteral("agree")) != view.scannerFilter)
            return false;
        if (view.activityFilter == QLatin1String("active") && !isTrue(row, "active"))
            return false;
        if (view.activityFilter == QLatin1String("inactive") && isTrue(row, "active"))
            return false;
        if (view.activityFilter == QLatin1String("live") && !isTrue(row, "is_control"))
            return false;
    } else {
        if (!view.symbolFilter.isEmpty() && json::memberText(row, "symbol") != view.symbolFilter)
            return false;
        if (!view.timeframeFilter.isEmpty() && json::memberText(row, "timeframe") != view.timeframeFilter)
            return false;
        if (!view.directionFilter.isEmpty() && json::memberText(row, "direction") != view.directionFilter)
            return false;
        if (!view.statusFilter.isEmpty() && json::memberText(row, "status").toLower() != view.statusFilter)
            return false;
    }
    if (view.searchText.isEmpty())
        return true;
    return searchFinds(row, label, view.searchText);
}

bool matchesShadowFilters(const json::Object &row, const ShadowBooksViewState &view, const l10n::AppLocalizations &l)
{
    return matchesShadowFilters(row, view.searchText.isEmpty() ? QString() : shadowRowLabel(row, view.showTrades, l), view);
}

std::optional<double> shadowTimeframeMinutes(const QString &timeframe)
{
    if (timeframe.size() <= 1)
        return std::nullopt;
    bool ok = false;
    const double n = timeframe.left(timeframe.size() - 1).toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    const QChar unit = timeframe.back();
    if (unit == QLatin1Char('d'))
        return n * 1440;
    if (unit == QLatin1Char('h'))
        return n * 60;
    return n;
}

bool isSortableShadowColumn(bool trades, int column)
{
    return trades ? column >= 0 && column < kShadowTradeColumnCount : column >= 0 && column < kShadowBookDetailsColumn;
}

bool isNumericShadowColumn(bool trades, int column)
{
    using namespace shadow_row_parts;
    return trades ? numericTradeColumn(column) : column >= 2 && column <= 11;
}

ShadowSortValue shadowSortValue(const json::Object &row, bool trades, int column, const QString &label)
{
    using namespace shadow_row_parts;
    const auto asIs = [](const json::Value *v) -> ShadowSortValue {
        if (!v)
            return std::monostate{};
        if (v->is_number())
            return json::parseDoubleLoose(*v);
        return json::compactText(*v);
    };
    const auto number = [](const json::Value *v) -> ShadowSortValue {
        if (!v)
            return std::monostate{};
        return json::parseDoubleLoose(*v);
    };
    if (!trades) {
        if (column == 0)
            return label;
        if (column == 1)
            return json::memberText(row, "confirm_profile") + QStringLiteral(" / ") + json::memberText(row, "trend_profile");
        if (column >= 2 && column <= 11)
            return number(field(row, kBookNumericFields[column - 2]));
        return std::monostate{};
    }
    if (column < 0 || column >= kShadowTradeColumnCount)
        return std::monostate{};
    if (column == 1) {
        const std::optional<double> minutes = shadowTimeframeMinutes(json::memberText(row, "timeframe"));
        if (!minutes)
            return std::monostate{};
        return *minutes;
    }
    if (column == 3)
        return label;
    if (column == 12 && isOpenShadowTrade(row))
        return std::monostate{};
    const json::Value *v = field(row, kTradeFields[column]);
    return numericTradeColumn(column) ? number(v) : asIs(v);
}

int compareShadowRows(const json::Object &a, const ShadowSortValue &va, const json::Object &b, const ShadowSortValue &vb,
                      bool ascending)
{
    using namespace shadow_row_parts;
    const bool noneA = std::holds_alternative<std::monostate>(va);
    const bool noneB = std::holds_alternative<std::monostate>(vb);
    if (noneA || noneB) {
        if (noneA && noneB)
            return compareTexts(json::memberText(a, "book_key"), json::memberText(b, "book_key"));
        return noneA ? 1 : -1;
    }
    int result = 0;
    const double *da = std::get_if<double>(&va);
    const double *db = std::get_if<double>(&vb);
    if (da && db)
        result = *da < *db ? -1 : (*da > *db ? 1 : 0);
    else
        result = compareTexts(sortText(va), sortText(vb));
    if (result == 0)
        return compareTexts(tieText(a), tieText(b));
    return ascending ? result : -result;
}

std::vector<const json::Object *> filteredShadowRows(const std::vector<const json::Object *> &rows,
                                                     const std::vector<QString> &labels, const ShadowBooksViewState &view)
{
    const bool trades = view.showTrades;
    const int column = int(trades ? view.tradesSortColumn : view.booksSortColumn);
    const bool ascending = trades ? view.tradesSortAscending : view.booksSortAscending;
    struct Entry {
        const json::Object *row;
        ShadowSortValue value;
    };
    std::vector<Entry> kept;
    kept.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const json::Object *row = rows[i];
        const QString &label = labels.at(i);
        if (!matchesShadowFilters(*row, label, view))
            continue;
        kept.push_back(Entry{row, shadowSortValue(*row, trades, column, label)});
    }
    std::stable_sort(kept.begin(), kept.end(), [ascending](const Entry &a, const Entry &b) {
        return compareShadowRows(*a.row, a.value, *b.row, b.value, ascending) < 0;
    });
    std::vector<const json::Object *> out;
    out.reserve(kept.size());
    for (const Entry &e : kept)
        out.push_back(e.row);
    return out;
}

std::vector<const json::Object *> filteredShadowRows(const std::vector<const json::Object *> &rows,
                                                     const ShadowBooksViewState &view, const l10n::AppLocalizations &l)
{
    return filteredShadowRows(rows, shadowRowLabels(rows, view.showTrades, l), view);
}

ShadowPage shadowPage(int total, qint64 pageIndex, qint64 pageSize)
{
    ShadowPage p;
    const qint64 size = std::max<qint64>(1, pageSize);
    p.total = total;
    p.lastPage = total > 0 ? int((total - 1) / size) : 0;
    p.page = int(std::clamp<qint64>(pageIndex, 0, p.lastPage));
    p.begin = int(std::min<qint64>(qint64(p.page) * size, total));
    p.end = int(std::min<qint64>(qint64(p.page + 1) * size, total));
    return p;
}

QString shadowFilterSummary(qint64 windowDays, int rowCount, const l10n::AppLocalizations &l)
{
    return l.shadowDays(int(windowDays)) + QStringLiteral(" · ") + QString::number(rowCount);
}

std::optional<QString> liveBookKey(const LiveBookRecord &liveBook) { return liveBook.liveBookKey; }

bool liveBookSetByAdmin(const LiveBookRecord &liveBook) { return liveBook.source == QLatin1String("admin"); }

QString liveBookChoiceLabel(const LiveBookRecord &liveBook, const std::optional<QString> &key, const l10n::AppLocalizations &l)
{
    std::optional<QString> label;
    if (key) {
        for (const LiveBookChoice &choice : liveBook.choices) {
            if (choice.bookKey == *key) {
                label = choice.label;
                break;
            }
        }
    }
    if (!label)
        label = key ? *key : shadow_row_parts::kDash;
    json::Object record;
    record["book_key"] = json::str(key ? *key : QString());
    record["book_label"] = json::str(*label);
    return bookKeyRuleLabel(record, l);
}

std::optional<QString> liveBookChangeLine(const LiveBookRecord &liveBook, const l10n::AppLocalizations &l,
                                          const QString &timeZone)
{
    if (!liveBookSetByAdmin(liveBook) || !liveBook.updatedBy || !liveBook.updatedAt)
        return std::nullopt;
    return l.shadowChangedBy(*liveBook.updatedBy, widget_kit::dateTimeSecondsText(*liveBook.updatedAt, timeZone));
}

ShadowOptions liveBookChoices(const LiveBookRecord &liveBook, const l10n::AppLocalizations &l)
{
    ShadowOptions out;
    for (const LiveBookChoice &choice : liveBook.choices)
        if (choice.available)
            out.append({choice.bookKey, liveBookChoiceLabel(liveBook, choice.bookKey, l)});
    return out;
}

std::optional<QString> liveBookSelection(const LiveBookRecord &liveBook, const std::optional<QString> &pending)
{
    const auto available = [&](const QString &key) {
        return std::any_of(liveBook.choices.begin(), liveBook.choices.end(),
                           [&](const LiveBookChoice &choice) { return choice.available && choice.bookKey == key; });
    };
    if (pending && available(*pending))
        return pending;
    if (const std::optional<QString> &live = liveBook.liveBookKey; live && available(*live))
        return live;
    return std::nullopt;
}

LiveBookRecord readLiveBookReply(const json::Object &record)
{
    using namespace shadow_row_parts;
    LiveBookRecord out;
    out.liveBookKey = json::textOf(field(record, "live_book_key"));
    out.defaultBookKey = json::textOf(field(record, "default_book_key"));
    out.source = json::memberText(record, "source");
    out.updatedBy = json::textOf(field(record, "updated_by"));
    out.updatedAt = json::textOf(field(record, "updated_at"));
    if (const json::Array *choices = json::array(json::find(record, QStringLiteral("choices")))) {
        for (const json::Value &choice : *choices) {
            const json::Object *o = json::object(&choice);
            if (!o)
                continue;
            out.choices.push_back(LiveBookChoice{json::memberText(*o, "book_key"), json::memberText(*o, "label"),
                                                 isTrue(*o, "available")});
        }
    }
    return out;
}

ShadowBooksReply readShadowBooksReply(const json::Object &reply)
{
    ShadowBooksReply out;
    const auto objects = [&](const char *key, std::vector<json::Object> &rows) {
        if (const json::Array *list = json::array(json::find(reply, QString::fromLatin1(key)))) {
            rows.reserve(list->size());
            for (const json::Value &element : *list)
                if (element.is_object())
                    rows.push_back(element.as_object());
        }
    };
    objects("books", out.books);
    objects("recent_trades", out.trades);
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("window_choices")))) {
        for (const json::Value &element : *list)
            out.windowChoices.push_back(json::parseIntLoose(element));
    } else {
        out.windowChoices = {7, 14, 30};
    }
    if (const json::Value *v = json::find(reply, QStringLiteral("last_updated")); v && !v->is_null())
        out.lastUpdated = json::compactText(*v);
    return out;
}

} // namespace sig
