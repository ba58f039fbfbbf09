// Any bytes as the MACD shadow books reply (and as the live-book record): decoded, read into the
// records the state holds (readShadowBooksReply, readLiveBookReply), then read as the view's
// filters, sort, pages and rows and the book details card read them (the pure readers; the widgets
// are left out), over both views, every sort column in both directions and
// filters taken from the reply's own values. Nothing may fault.
// Seeds: tests/fixtures/signals/shadow_*.json.
#include "core/json.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "signals/shadow_books/shadow_book_rows.h"
#include "signals/shadow_books/shadow_books_types.h"
#include "signals/shadow_books/shadow_statistic_texts.h"

#include <cstdint>
#include <cstdlib>

using namespace sig;

namespace {

// The rows as the view hands them to the row rules: pointers into the held reply.
std::vector<const json::Object *> pointersTo(const std::vector<json::Object> &rows)
{
    std::vector<const json::Object *> out;
    out.reserve(rows.size());
    for (const json::Object &row : rows)
        out.push_back(&row);
    return out;
}

const QString kTimeZone = QStringLiteral("Asia/Kuala_Lumpur");

// The book details card.
void readBookDetails(const json::Object &book, const l10n::AppLocalizations &l)
{
    (void)shadowBookRuleLabel(book, l);
    (void)bookKeyRuleLabel(book, l);
    (void)describeShadowBookKey(book, l);
    (void)shadowProfilesText(book);
    (void)shadowTradesOpenText(book, l);
    for (const char *key : {"wins", "losses"})
        (void)QString::number(json::parseIntLoose(book.if_contains(key)));
    (void)formatNumberWithSuffix(book.if_contains("win_rate_pct"), 1, QStringLiteral("%"));
    for (const char *key : {"net_r", "avg_r", "net_r_after_costs"}) {
        (void)formatSignedR(book.if_contains(key));
        (void)rValueTone(book.if_contains(key));
    }
    (void)formatLateness(book.if_contains("median_lateness_atr"), book.if_contains("median_lateness_pct"));
    if (const json::Value *guard = book.if_contains("guard_split"); guard && guard->is_object())
        (void)describeGuardSplit(guard, l);
    if (const json::Value *funnel = book.if_contains("funnel"); funnel && funnel->is_object())
        (void)describeEntryFunnel(funnel, l);
    if (const json::Value *versus = book.if_contains("versus_control"); versus && versus->is_object())
        (void)describeLeadLag(versus, l);
}

void readView(const std::vector<const json::Object *> &books, const std::vector<const json::Object *> &trades,
              const ShadowBooksViewState &v, const l10n::AppLocalizations &l)
{
    const std::vector<const json::Object *> &list = v.showTrades ? trades : books;
    const std::vector<QString> bookLabels = shadowRowLabels(books, false, l);
    const std::vector<QString> tradeLabels = shadowRowLabels(trades, true, l);
    const std::vector<const json::Object *> rows = filteredShadowRows(list, v.showTrades ? tradeLabels : bookLabels, v);
    if (rows.size() > list.size())
        std::abort();
    const ShadowOptions bookOptions = shadowBookFilterOptions(books, bookLabels, trades, tradeLabels);
    (void)shadowFilterOptionList(v.bookFilter, bookOptions, l.shadowAll());
    for (const char *field : {"symbol", "timeframe"})
        (void)shadowFilterOptionList(v.symbolFilter, distinctTradeValues(trades, QString::fromLatin1(field)), l.shadowAll());
    (void)shadowFilterSummary(v.windowDays, int(rows.size()), l);
    const ShadowPage page = shadowPage(int(rows.size()), v.pageIndex, v.pageSize);
    if (page.begin < 0 || page.end > int(rows.size()) || page.begin > page.end)
        std::abort();
    for (int i = page.begin; i < page.end; ++i) {
        const json::Object &row = *rows[size_t(i)];
        if (v.showTrades) {
            (void)buildShadowTradeRow(row, l, kTimeZone);
            (void)isOpenShadowTrade(row);
            (void)shadowExitReasonLabel(row.if_contains("exit_reason"), l);
        } else {
            (void)buildShadowBookRow(row, l);
            readBookDetails(row, l);
        }
    }
}

void readLiveBook(const json::Object &object, const l10n::AppLocalizations &l)
{
    const LiveBookRecord record = readLiveBookReply(object);
    const std::optional<QString> key = liveBookKey(record);
    (void)liveBookChoiceLabel(record, key, l);
    (void)liveBookChoiceLabel(record, record.defaultBookKey, l);
    (void)liveBookChangeLine(record, l, kTimeZone);
    (void)liveBookChangeLine(record, l, QString());
    (void)liveBookSetByAdmin(record);
    const ShadowOptions choices = liveBookChoices(record, l);
    if (choices.size() > qsizetype(record.choices.size()))
        std::abort();
    (void)liveBookSelection(record, std::nullopt);
    (void)liveBookSelection(record, choices.isEmpty() ? std::optional<QString>(QStringLiteral("x")) : choices.last().first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded || !decoded->is_object())
        return 0;
    const l10n::AppLocalizations &l = *english;
    const json::Object object = std::move(decoded->as_object());
    const ShadowBooksReply reply = readShadowBooksReply(object);
    for (const qint64 days : reply.windowChoices)
        (void)shadowFilterSummary(days, 0, l);
    const std::vector<const json::Object *> books = pointersTo(reply.books);
    const std::vector<const json::Object *> trades = pointersTo(reply.trades);

    ShadowBooksViewState v;
    for (const bool showTrades : {false, true}) {
        v.showTrades = showTrades;
        const int columns = showTrades ? kShadowTradeColumnCount : kShadowBookColumnCount;
        for (int column = 0; column < columns; ++column) {
            if (!isSortableShadowColumn(showTrades, column))
                continue;
            (void)isNumericShadowColumn(showTrades, column);
            for (const bool ascending : {true, false}) {
                (showTrades ? v.tradesSortColumn : v.booksSortColumn) = column;
                (showTrades ? v.tradesSortAscending : v.booksSortAscending) = ascending;
                readView(books, trades, v, l);
            }
        }
    }
    // Filters and a search from the reply's own values, and a page past the end.
    ShadowBooksViewState filtered;
    const json::Object *trade = trades.empty() ? nullptr : trades.front();
    const auto text = [trade](const char *key) { return trade ? json::textOf(trade->if_contains(key)).value_or(QString()) : QString(); };
    filtered.bookFilter = books.empty() ? text("book_key") : json::textOf(books.front()->if_contains("book_key")).value_or(QString());
    filtered.triggerFilter = QStringLiteral("cross");
    filtered.scannerFilter = QStringLiteral("not_opposed");
    filtered.activityFilter = QStringLiteral("live");
    filtered.symbolFilter = text("symbol");
    filtered.timeframeFilter = text("timeframe");
    filtered.directionFilter = QStringLiteral("LONG");
    filtered.statusFilter = QStringLiteral("open");
    filtered.searchText = text("symbol").left(3).toLower();
    filtered.pageIndex = 1000000;
    filtered.pageSize = 1;
    for (const bool showTrades : {false, true}) {
        filtered.showTrades = showTrades;
        readView(books, trades, filtered, l);
    }
    readLiveBook(object, l);
    return 0;
}
