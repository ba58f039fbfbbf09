/*
 * Turns the JSON reply about shadow books and their trades into typed rows, and those rows into
 * the texts, filter options and order that a table or chooser can show. The readers come first and
 * settle the search text, tie text and sort values of a row once; the rule label waits, because it
 * depends on the language, and is cached in the row on first use. Filtering and sorting then hand
 * out pointers into the caller's rows, shadowPage works out which slice of them to show, and the
 * cell builders format one row at a time. The live-book functions work in the same way on a record
 * of their own. Since pointers and label references lead back into the rows, the rows must stay
 * alive and unmoved while these are in use.
 */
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

// Folds an absent member and a JSON null into nullptr, so the readers need only one test for "no
// value".
const json::Value *field(const json::Object &row, const char *key)
{
    const json::Value *v = json::find(row, QString::fromLatin1(key));
    return v && !v->is_null() ? v : nullptr;
}

// A trade's time in the user's zone; "—" when absent.
QString zonedTextOr(const std::optional<QString> &t, const QString &timeZone)
{
    return t ? widget_kit::dateTimeText(*t, timeZone) : kDash;
}

// Only a real JSON true counts: a missing member, null, the number 1 or the text "true" all give
// false.
bool isTrue(const json::Object &row, const char *key)
{
    const json::Value *v = field(row, key);
    return v && v->is_bool() && v->get_bool();
}

ShadowCell plain(QString text) { return ShadowCell{std::move(text), RTone::Plain, {}}; }

ShadowCell signedR(const ShadowFigure &value) { return ShadowCell{formatSignedR(value), rValueTone(value), {}}; }

// The book columns 2 to 11 and their fields.
const char *const kBookNumericFields[] = {"trades", "open", "closed", "wins", "losses", "win_rate_pct",
                                          "net_r", "avg_r", "net_r_after_costs", "median_lateness_atr"};

// The trades columns and their fields.
const char *const kTradeFields[] = {"symbol", "timeframe", "direction", "book_key", "entry_time",
                                    "entry_price", "sl", "tp", "status", "exit_price",
                                    "exit_time", "exit_reason", "r_multiple", "lateness_atr"};

// Decides how readShadowTradeRow reads a sort value, so these columns compare as numbers. The
// numbers are positions in kTradeFields: 5 is entry_price, 12 is r_multiple, 13 is lateness_atr.
bool numericTradeColumn(int column)
{
    return column == 5 || column == 6 || column == 7 || column == 9 || column == 12 || column == 13;
}

// Compares by character code, not by the rules of a locale, so "Z" comes before "a" and the order
// of equal texts does not shift with the user's system settings.
int compareTexts(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

// Gives a number the same text form that asIs gives to other values, so that compareShadowRows can
// order a column holding both. A missing value becomes an empty text.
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
// A search without a blank cannot span two parts, so the label and the values are looked at apart.
bool searchFinds(const ShadowRowTexts &row, const QString &label, const QString &search)
{
    // The row's values begin with a blank, so the joined text reads "label value value". A search
    // such as "rule 12" may start in the label and end in the values, and only the joined text
    // finds it; a search without a blank skips building that text.
    if (!search.contains(QLatin1Char(' ')))
        return label.contains(search) || row.searchValues.contains(search);
    return (label + row.searchValues).contains(search);
}

// Reads what a book row and a trade row share.
void readRowTexts(const json::Object &row, ShadowRowTexts &out)
{
    out.bookKey = json::memberText(row, "book_key");
    out.id = json::memberText(row, "id");
    // Settles the order of rows whose sort values are equal: by book key first, then by id.
    out.tieText = out.bookKey + QLatin1Char(' ') + out.id;
    QString values;
    // The values of all members go in, also of those without a column, but not the member names.
    // The result is in lower case, so a search text has to be in lower case too.
    for (const auto &entry : row) {
        values += QLatin1Char(' ');
        values += json::compactText(entry.value());
    }
    out.searchValues = values.toLower();
}

// The label in the language, read once per language.
// A trade's label reads its book key and the backend's label only.
QString tradeLabel(const ShadowTradeRow &trade, const L &l)
{
    return bookKeyRuleLabel(ShadowBookKey{trade.bookKey, trade.bookLabel}, l);
}

// The label in the language, read by `read` once per language.
template <class Read>
const ShadowRowLabel &labelIn(const ShadowRowTexts &row, const L &l, Read read)
{
    // The label is a cache that is written even through a const row, so one row must not be read
    // from two threads at once. A change of locale tag replaces the text in place, and references
    // returned earlier then show the new language.
    ShadowRowLabel &label = row.label;
    if (!label.read || label.localeTag != l.localeTag()) {
        label.text = read();
        label.lower = label.text.toLower();
        label.localeTag = l.localeTag();
        label.read = true;
    }
    return label;
}

// An absent number stays "no value" instead of becoming 0, so compareShadowRows can put it last
// and apart from a real zero.
ShadowSortValue number(const json::Value *v)
{
    if (!v)
        return std::monostate{};
    return json::parseDoubleLoose(*v);
}

// Keeps a JSON number as a number and turns anything else into text, so one column may hold both
// kinds; compareShadowRows copes with such pairs.
ShadowSortValue asIs(const json::Value *v)
{
    if (!v)
        return std::monostate{};
    if (v->is_number())
        return json::parseDoubleLoose(*v);
    return json::compactText(*v);
}

// Reads the sort value once for each row that passes the filters, rather than in each comparison.
// The result points into `rows`, so that vector must not be changed or destroyed while the
// pointers are in use.
template <class Row>
std::vector<const Row *> filterAndSort(const std::vector<Row> &rows, const ShadowBooksViewState &view, const L &l,
                                       int column, bool ascending)
{
    struct Entry {
        const Row *row;
        ShadowSortValue value;
    };
    std::vector<Entry> kept;
    kept.reserve(rows.size());
    for (const Row &row : rows)
        if (matchesShadowFilters(row, view, l))
            kept.push_back(Entry{&row, shadowSortValue(row, column, l)});
    // The direction goes into the comparison because reversing a finished ascending list would
    // also bring the rows without a value to the top. The stable sort leaves full ties in the
    // order of the input.
    std::stable_sort(kept.begin(), kept.end(), [ascending](const Entry &a, const Entry &b) {
        return compareShadowRows(*a.row, a.value, *b.row, b.value, ascending) < 0;
    });
    std::vector<const Row *> out;
    out.reserve(kept.size());
    for (const Entry &e : kept)
        out.push_back(e.row);
    return out;
}

// Holds a pointer to the label method, not its text, so the table can be static and the language
// is chosen at the call.
struct ExitReason {
    const char *code;
    QString (L::*label)() const;
};
// The codes must be in upper case, because shadowExitReasonLabel raises its input to upper case
// before comparing. Two spellings may share one label, as TP and TP_HIT do.
const ExitReason kExitReasons[] = {
    {"TP", &L::shadowExitTakeProfit},          {"TP_HIT", &L::shadowExitTakeProfit},
    {"SL", &L::shadowExitStopLoss},            {"SL_HIT", &L::shadowExitStopLoss},
    {"TRAIL", &L::shadowExitTrailing},         {"OPPOSITE_SIGNAL", &L::shadowExitOppositeSignal},
    {"TIME_LIMIT", &L::shadowExitTimeLimit},   {"FLIP", &L::shadowExitFlip},
};

} // namespace shadow_row_parts

// Each half gets its own dash, so a book with only a trend profile "slow" reads "— / slow".
QString shadowProfilesText(const ShadowBookRow &book)
{
    using namespace shadow_row_parts;
    return book.confirmProfile.value_or(kDash) + QStringLiteral(" / ") + book.trendProfile.value_or(kDash);
}

QString shadowTradesOpenText(const ShadowBookRow &book, const l10n::AppLocalizations &l)
{
    return l.shadowTradesOpen(int(book.trades), int(book.open));
}

// The positions in `cells` are the column numbers that sorting uses as well: 2 to 11 must stay in
// step with kBookNumericFields. The texts are fixed in the language given, so a change of language
// needs new cells.
ShadowBookCells buildShadowBookCells(const ShadowBookRow &record, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    ShadowBookCells row;
    row.bookKey = record.bookKey;
    row.label = shadowRowLabel(record, l);
    row.live = record.isControl;
    row.notRunning = !record.active;
    row.cells[0] = plain(row.label);
    row.cells[1] = plain(shadowProfilesText(record));
    row.cells[2] = plain(QString::number(record.trades));
    row.cells[3] = plain(QString::number(record.open));
    row.cells[4] = plain(QString::number(record.closed));
    row.cells[5] = plain(QString::number(record.wins));
    row.cells[6] = plain(QString::number(record.losses));
    row.cells[7] = plain(formatNumberWithSuffix(record.winRatePct, 1, QStringLiteral("%")));
    row.cells[8] = signedR(record.netR);
    row.cells[9] = signedR(record.avgR);
    row.cells[10] = signedR(record.netRAfterCosts);
    // The cell is built from both the ATR and the percent figure, while the sort value of this
    // column comes from the ATR figure alone.
    row.cells[11] = plain(formatLateness(record.medianLatenessAtr, record.medianLatenessPct));
    row.cells[12] = ShadowCell{QString(), RTone::Plain, l.shadowDetails()};
    return row;
}

// Trims and upper-cases before the lookup, so " tp_hit " gets the take-profit label. A code that
// is not in the table is shown in its cleaned form, "manual" as "MANUAL", and an absent or blank
// one gives a dash.
QString shadowExitReasonLabel(const std::optional<QString> &raw, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    const QString code = raw ? raw->trimmed().toUpper() : QString();
    if (code.isEmpty())
        return kDash;
    for (const ExitReason &r : kExitReasons)
        if (code == QLatin1String(r.code))
            return (l.*r.label)();
    return code;
}

// The cell positions match kTradeFields. `timeZone` affects only the two time cells, 4 and 10, so
// a change of zone needs new cells but no new reading of the reply.
ShadowTradeCells buildShadowTradeCells(const ShadowTradeRow &record, const l10n::AppLocalizations &l,
                                       const QString &timeZone)
{
    using namespace shadow_row_parts;
    ShadowTradeCells row;
    row.id = record.id;
    row.symbol = record.symbol;
    row.timeframe = record.timeframeText;
    row.open = record.open;
    row.cells[0] = plain(record.symbolText.value_or(kDash));
    row.cells[1] = plain(record.timeframeText.value_or(kDash));

    if (const std::optional<QString> &direction = record.directionText) {
        // The colour is chosen from the raw text, not from the translated label, so it does not
        // depend on the language. Only the exact texts LONG and SHORT are coloured; another
        // direction keeps the plain tone.
        ShadowCell cell = plain(formatDirection(l, record.directionValue, *direction));
        if (*direction == QLatin1String("LONG"))
            cell.tone = RTone::Rising;
        else if (*direction == QLatin1String("SHORT"))
            cell.tone = RTone::Falling;
        row.cells[2] = cell;
    } else {
        row.cells[2] = plain(kDash);
    }

    const QString &book = shadowRowLabel(record, l);
    row.cells[3] = ShadowCell{book, RTone::Plain, book};
    row.cells[4] = plain(zonedTextOr(record.entryTime, timeZone));
    row.cells[5] = plain(formatColumnValue(QStringLiteral("entry_price"), record.entryPrice));
    row.cells[6] = plain(numtext::formatPrice(record.stopLoss));
    row.cells[7] = plain(numtext::formatPrice(record.takeProfit));
    row.cells[8] = plain(row.open ? l.shadowOpen() : l.shadowClosed());
    // The exit columns of an open trade show dashes whatever the record holds there, so leftover
    // exit values cannot make it look closed.
    if (row.open) {
        for (int c : {9, 10, 11, 12})
            row.cells[size_t(c)] = plain(kDash);
    } else {
        row.cells[9] = plain(record.exitPrice ? formatColumnValue(QStringLiteral("exit_price"), *record.exitPrice) : kDash);
        row.cells[10] = plain(zonedTextOr(record.exitTime, timeZone));
        row.cells[11] = plain(shadowExitReasonLabel(record.exitReason, l));
        row.cells[12] = signedR(record.rMultiple);
    }
    row.cells[13] = plain(formatLateness(record.latenessAtr, record.latenessPct));
    return row;
}

// An empty value stands for "all" and comes first. With options A and B and current X the list is
// all, A, B, X.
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
    // Keeps a chosen value that the present rows no longer contain. Without this entry the filter
    // would still be in force while the list had nothing to show as selected.
    if (!held)
        out.append({current, current});
    return out;
}

// Books come first, in their order, followed by the keys that only trades mention, so a trade
// whose book is not in the list can still be filtered.
ShadowOptions shadowBookFilterOptions(const std::vector<ShadowBookRow> &books, const std::vector<ShadowTradeRow> &trades,
                                      const l10n::AppLocalizations &l)
{
    ShadowOptions out;
    QHash<QString, qsizetype> at;
    // `at` maps a key to its position in `out`. A repeated key keeps its first position but takes
    // the latest label, so a trade's label replaces the one from its book.
    const auto add = [&](const QString &key, const QString &label) {
        const auto found = at.constFind(key);
        if (found != at.constEnd()) {
            out[*found].second = label;
            return;
        }
        at.insert(key, out.size());
        out.append({key, label});
    };
    for (const ShadowBookRow &book : books)
        add(book.bookKey, shadowRowLabel(book, l));
    for (const ShadowTradeRow &trade : trades)
        add(trade.bookKey, shadowRowLabel(trade, l));
    return out;
}

// `fieldText` picks the row member to list. The order is that of the characters, not of durations:
// "15m", "1h", "5m".
ShadowOptions distinctTradeValues(const std::vector<ShadowTradeRow> &trades, QString ShadowTradeRow::*fieldText)
{
    QStringList values;
    for (const ShadowTradeRow &trade : trades) {
        const QString &t = trade.*fieldText;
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

// The reference points into the row's own cache: copy the text if it has to outlive the row or a
// change of language.
const QString &shadowRowLabel(const ShadowBookRow &book, const l10n::AppLocalizations &l)
{
    return shadow_row_parts::labelIn(book, l, [&] { return shadowBookRuleLabel(book.rule, l); }).text;
}

const QString &shadowRowLabel(const ShadowTradeRow &trade, const l10n::AppLocalizations &l)
{
    return shadow_row_parts::labelIn(trade, l, [&] { return shadow_row_parts::tradeLabel(trade, l); }).text;
}

// An empty filter lets all rows pass, and so does an activity filter other than the three tested
// here. The conditions add up, so a row must meet each filter that is set.
bool matchesShadowFilters(const ShadowBookRow &book, const ShadowBooksViewState &view, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    if (!view.bookFilter.isEmpty() && book.bookKey != view.bookFilter)
        return false;
    if (!view.triggerFilter.isEmpty() && book.trigger != view.triggerFilter)
        return false;
    if (!view.scannerFilter.isEmpty() && book.scannerMode != view.scannerFilter)
        return false;
    if (view.activityFilter == QLatin1String("active") && !book.active)
        return false;
    if (view.activityFilter == QLatin1String("inactive") && book.active)
        return false;
    if (view.activityFilter == QLatin1String("live") && !book.isControl)
        return false;
    // The search comes last, so the label is not built for rows already refused, or when nothing
    // is searched.
    if (view.searchText.isEmpty())
        return true;
    return searchFinds(book, labelIn(book, l, [&] { return shadowBookRuleLabel(book.rule, l); }).lower, view.searchText);
}

// As for books, filters that are set must all match and exactly so. The row's status was put in
// lower case when read, which means the status filter must be in lower case as well.
bool matchesShadowFilters(const ShadowTradeRow &trade, const ShadowBooksViewState &view, const l10n::AppLocalizations &l)
{
    using namespace shadow_row_parts;
    if (!view.bookFilter.isEmpty() && trade.bookKey != view.bookFilter)
        return false;
    if (!view.symbolFilter.isEmpty() && trade.symbol != view.symbolFilter)
        return false;
    if (!view.timeframeFilter.isEmpty() && trade.timeframe != view.timeframeFilter)
        return false;
    if (!view.directionFilter.isEmpty() && trade.direction != view.directionFilter)
        return false;
    if (!view.statusFilter.isEmpty() && trade.status != view.statusFilter)
        return false;
    if (view.searchText.isEmpty())
        return true;
    return searchFinds(trade, labelIn(trade, l, [&] { return shadow_row_parts::tradeLabel(trade, l); }).lower, view.searchText);
}

// Makes timeframes comparable by length: "15m" gives 15, "4h" gives 240 and "1d" gives 1440. A
// text of one character or without a leading number gives no value.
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

// In the books table the details column and anything beyond it are refused, as it holds a button
// text and no value to sort by.
bool isSortableShadowColumn(bool trades, int column)
{
    return trades ? column >= 0 && column < kShadowTradeColumnCount : column >= 0 && column < kShadowBookDetailsColumn;
}

bool isNumericShadowColumn(bool trades, int column)
{
    using namespace shadow_row_parts;
    return trades ? numericTradeColumn(column) : column >= 2 && column <= 11;
}

// Column 0 comes from the label cache because it depends on the language; the others were settled
// at reading. A column out of range gives "no value" for all rows, which leaves them ordered by
// book key.
ShadowSortValue shadowSortValue(const ShadowBookRow &book, int column, const l10n::AppLocalizations &l)
{
    if (column == 0)
        return shadowRowLabel(book, l);
    if (column < 0 || column >= kShadowBookColumnCount)
        return std::monostate{};
    return book.sortValues[size_t(column)];
}

// Column 3 is the book's label in the current language, so readShadowTradeRow leaves its stored
// sort value empty.
ShadowSortValue shadowSortValue(const ShadowTradeRow &trade, int column, const l10n::AppLocalizations &l)
{
    if (column == 3)
        return shadowRowLabel(trade, l);
    if (column < 0 || column >= kShadowTradeColumnCount)
        return std::monostate{};
    return trade.sortValues[size_t(column)];
}

// Returns a negative number when `a` goes before `b`. `ascending` turns only the comparison of two
// present values: 5 against 3 gives 1 ascending and -1 descending, while missing values and ties
// ignore it.
int compareShadowRows(const ShadowRowTexts &a, const ShadowSortValue &va, const ShadowRowTexts &b, const ShadowSortValue &vb,
                      bool ascending)
{
    using namespace shadow_row_parts;
    const bool noneA = std::holds_alternative<std::monostate>(va);
    const bool noneB = std::holds_alternative<std::monostate>(vb);
    // A row without a value goes last in both directions. Two such rows are ordered by book key
    // alone, and the stable sort then keeps their input order within a book.
    if (noneA || noneB) {
        if (noneA && noneB)
            return compareTexts(a.bookKey, b.bookKey);
        return noneA ? 1 : -1;
    }
    int result = 0;
    const double *da = std::get_if<double>(&va);
    const double *db = std::get_if<double>(&vb);
    if (da && db) {
        result = *da < *db ? -1 : (*da > *db ? 1 : 0);
    } else {
        const QString *ta = std::get_if<QString>(&va);
        const QString *tb = std::get_if<QString>(&vb);
        // Two texts compare directly; a number against a text is compared as text, since the two
        // have no common order otherwise.
        result = ta && tb ? compareTexts(*ta, *tb) : compareTexts(sortText(va), sortText(vb));
    }
    // Returns before the direction is applied, so equal rows keep the same order among themselves
    // when the user flips the sort.
    if (result == 0)
        return compareTexts(a.tieText, b.tieText);
    return ascending ? result : -result;
}

std::vector<const ShadowBookRow *> filteredShadowRows(const std::vector<ShadowBookRow> &books,
                                                      const ShadowBooksViewState &view, const l10n::AppLocalizations &l)
{
    return shadow_row_parts::filterAndSort(books, view, l, int(view.booksSortColumn), view.booksSortAscending);
}

std::vector<const ShadowTradeRow *> filteredShadowRows(const std::vector<ShadowTradeRow> &trades,
                                                       const ShadowBooksViewState &view, const l10n::AppLocalizations &l)
{
    return shadow_row_parts::filterAndSort(trades, view, l, int(view.tradesSortColumn), view.tradesSortAscending);
}

// Gives a half-open range, `begin` included and `end` not. With 45 rows, page size 20 and page
// index 5, the last page is 44 / 20 = 2, so page 2 is shown with rows 40 to 45.
ShadowPage shadowPage(int total, qint64 pageIndex, qint64 pageSize)
{
    ShadowPage p;
    // A page size below 1 would divide by zero or turn the range round, so it counts as 1.
    const qint64 size = std::max<qint64>(1, pageSize);
    p.total = total;
    // An empty list still has one page, number 0, with `begin` and `end` both 0; this also keeps
    // the upper limit of the clamp below from being negative.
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

// Looks through all choices, including those not available, so a live book that can no longer be
// picked still gets its proper label. A key without a choice serves as its own label, and no key
// at all gives a dash.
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
    return bookKeyRuleLabel(ShadowBookKey{key ? *key : QString(), *label}, l);
}

// Gives a line only when an admin made the setting and both the name and the time are known; a
// partial line is never built.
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

// Prefers the user's pending pick, then the live book, and takes either only while it is
// available. If pending B has become unavailable and live A is available, the result is A; if
// neither is, nothing is selected.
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

// A record without a list of choices gives an empty list, and elements that are not objects are
// skipped. A choice counts as available only when the record says true.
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

// Sort value 0 is left alone because shadowSortValue takes the label for that column instead.
ShadowBookRow readShadowBookRow(const json::Object &book)
{
    using namespace shadow_row_parts;
    ShadowBookRow out;
    readRowTexts(book, out);
    out.trigger = json::memberText(book, "trigger");
    // A record that gives no scanner mode counts as "agree", so the scanner filter finds it under
    // that value.
    out.scannerMode = json::memberTextOr(book, "scanner_mode", QStringLiteral("agree"));
    out.active = isTrue(book, "active");
    out.isControl = isTrue(book, "is_control");
    out.sortValues[1] = json::memberText(book, "confirm_profile") + QStringLiteral(" / ") + json::memberText(book, "trend_profile");
    // The field table starts at column 2, hence the offset: column 2 reads "trades" and column 11
    // reads "median_lateness_atr".
    for (int column = 2; column <= 11; ++column)
        out.sortValues[size_t(column)] = number(field(book, kBookNumericFields[column - 2]));
    out.confirmProfile = json::textOf(field(book, "confirm_profile"));
    out.trendProfile = json::textOf(field(book, "trend_profile"));
    const auto count = [&](const char *key) { return json::parseIntLoose(field(book, key)); };
    out.trades = count("trades");
    out.open = count("open");
    out.closed = count("closed");
    out.wins = count("wins");
    out.losses = count("losses");
    const auto figure = [&](const char *key) { return readShadowFigure(field(book, key)); };
    out.winRatePct = figure("win_rate_pct");
    out.netR = figure("net_r");
    out.avgR = figure("avg_r");
    out.netRAfterCosts = figure("net_r_after_costs");
    out.medianLatenessAtr = figure("median_lateness_atr");
    out.medianLatenessPct = figure("median_lateness_pct");
    // Lets only a JSON object through, so a section that is absent, null or of another type leaves
    // its member as it was.
    const auto section = [&](const char *key) -> const json::Value * {
        const json::Value *v = field(book, key);
        return v && v->is_object() ? v : nullptr;
    };
    if (const json::Value *v = section("guard_split"))
        out.guardSplit = readShadowGuardSplit(v);
    if (const json::Value *v = section("funnel"))
        out.funnel = readShadowEntryFunnel(v);
    if (const json::Value *v = section("versus_control"))
        out.versusControl = readShadowLeadLag(v);
    out.rule = readShadowBookRule(book);
    return out;
}

// Status and timeframe are read before the sort values, because the loop below uses both `open`
// and `timeframe`.
ShadowTradeRow readShadowTradeRow(const json::Object &trade)
{
    using namespace shadow_row_parts;
    ShadowTradeRow out;
    readRowTexts(trade, out);
    out.symbol = json::memberText(trade, "symbol");
    out.timeframe = json::memberText(trade, "timeframe");
    out.direction = json::memberText(trade, "direction");
    out.status = json::memberText(trade, "status").toLower();
    out.open = out.status == QLatin1String("open");
    // Uses the plain lookup, not field(), so a JSON null is turned into text by compactText. An
    // absent member gives an empty text, which distinctTradeValues leaves out.
    const auto optionText = [&](const char *key) {
        const json::Value *v = json::find(trade, QString::fromLatin1(key));
        return v ? json::compactText(*v) : QString();
    };
    out.symbolOption = optionText("symbol");
    out.timeframeOption = optionText("timeframe");
    for (int column = 0; column < kShadowTradeColumnCount; ++column) {
        ShadowSortValue &value = out.sortValues[size_t(column)];
        // Sorts by length in minutes, so "5m" comes before "15m", which an order by text would
        // turn round.
        if (column == 1) {
            if (const std::optional<double> minutes = shadowTimeframeMinutes(out.timeframe))
                value = *minutes;
        } else if (column == 3 || (column == 12 && out.open)) {
            value = std::monostate{};
        } else {
            const json::Value *v = field(trade, kTradeFields[column]);
            value = numericTradeColumn(column) ? number(v) : asIs(v);
        }
    }
    const auto text = [&](const char *key) { return json::textOf(field(trade, key)); };
    out.bookLabel = json::textOf(json::find(trade, QStringLiteral("book_label")));
    out.symbolText = text("symbol");
    out.timeframeText = text("timeframe");
    out.directionText = text("direction");
    out.directionValue = SignalValue(field(trade, "direction"));
    out.entryTime = text("entry_time");
    out.entryPrice = SignalValue(field(trade, "entry_price"));
    out.stopLoss = numtext::LooseNumber::fromJson(field(trade, "sl"));
    out.takeProfit = numtext::LooseNumber::fromJson(field(trade, "tp"));
    // Set only when there is a price, so buildShadowTradeCells can tell a missing price from a
    // present one and show a dash.
    if (const json::Value *v = field(trade, "exit_price"))
        out.exitPrice = SignalValue(v);
    out.exitTime = text("exit_time");
    out.exitReason = text("exit_reason");
    out.rMultiple = readShadowFigure(field(trade, "r_multiple"));
    out.latenessAtr = readShadowFigure(field(trade, "lateness_atr"));
    out.latenessPct = readShadowFigure(field(trade, "lateness_pct"));
    return out;
}

// A missing list leaves its rows empty and elements that are not objects are dropped, so one bad
// element does not cost the rest. The rows keep the order of the reply, which the stable sort
// falls back on.
ShadowBooksReply readShadowBooksReply(const json::Object &reply)
{
    ShadowBooksReply out;
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("books")))) {
        out.books.reserve(list->size());
        for (const json::Value &element : *list)
            if (element.is_object())
                out.books.push_back(readShadowBookRow(element.as_object()));
    }
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("recent_trades")))) {
        out.trades.reserve(list->size());
        for (const json::Value &element : *list)
            if (element.is_object())
                out.trades.push_back(readShadowTradeRow(element.as_object()));
    }
    if (const json::Array *list = json::array(json::find(reply, QStringLiteral("window_choices")))) {
        for (const json::Value &element : *list)
            out.windowChoices.push_back(json::parseIntLoose(element));
    } else {
        // These defaults apply only when the reply has no array of choices; an empty array is
        // taken as it is and leaves no choices.
        out.windowChoices = {7, 14, 30};
    }
    if (const json::Value *v = json::find(reply, QStringLiteral("last_updated")); v && !v->is_null())
        out.lastUpdated = json::compactText(*v);
    return out;
}

} // namespace sig
