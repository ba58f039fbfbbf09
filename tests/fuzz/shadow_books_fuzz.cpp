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

// Handed to the trade cells and the live-book change line, so an input replays with the same zone
// on each run; the change line is also read with an empty zone name.
const QString kTimeZone = QStringLiteral("Asia/Kuala_Lumpur");

// The book details card.
void readBookDetails(const ShadowBookRow &record, const l10n::AppLocalizations &l)
{
    (void)shadowBookRuleLabel(record.rule, l);
    (void)bookKeyRuleLabel(record.rule.book, l);
    (void)describeShadowBookKey(record.rule.book, l);
    (void)shadowProfilesText(record);
    (void)shadowTradesOpenText(record, l);
    for (const qint64 count : {record.wins, record.losses})
        (void)QString::number(count);
    (void)formatNumberWithSuffix(record.winRatePct, 1, QStringLiteral("%"));
    // The braced list copies the three figures into a temporary array that lives until the loop
    // ends, so the references stay valid.
    for (const ShadowFigure &figure : {record.netR, record.avgR, record.netRAfterCosts}) {
        (void)formatSignedR(figure);
        (void)rValueTone(figure);
    }
    (void)formatLateness(record.medianLatenessAtr, record.medianLatenessPct);
    // The guard split, the funnel and the comparison with the control may each be absent from a
    // record, and dereferencing an empty one is undefined, so each is tested first.
    if (record.guardSplit)
        (void)describeGuardSplit(*record.guardSplit, l);
    if (record.funnel)
        (void)describeEntryFunnel(*record.funnel, l);
    if (record.versusControl)
        (void)describeLeadLag(*record.versusControl, l);
}

// Goes through one state of the view: both lists are filtered whichever table is shown, and
// v.showTrades picks only the list that is counted and paged.
void readView(const std::vector<ShadowBookRow> &books, const std::vector<ShadowTradeRow> &trades,
              const ShadowBooksViewState &v, const l10n::AppLocalizations &l)
{
    // The filtered lists hold pointers instead of copies, so the rows behind them must stay in
    // place until the page has been read.
    const std::vector<const ShadowBookRow *> bookRows = filteredShadowRows(books, v, l);
    const std::vector<const ShadowTradeRow *> tradeRows = filteredShadowRows(trades, v, l);
    // A filtered list longer than its source would mean invented or repeated rows. That need not
    // be a memory error, so abort turns it into a crash the fuzzer reports.
    if (bookRows.size() > books.size() || tradeRows.size() > trades.size())
        std::abort();
    const int rowCount = int(v.showTrades ? tradeRows.size() : bookRows.size());
    const ShadowOptions bookOptions = shadowBookFilterOptions(books, trades, l);
    (void)shadowFilterOptionList(v.bookFilter, bookOptions, l.shadowAll());
    for (QString ShadowTradeRow::*field : {&ShadowTradeRow::symbolOption, &ShadowTradeRow::timeframeOption})
        (void)shadowFilterOptionList(v.symbolFilter, distinctTradeValues(trades, field), l.shadowAll());
    (void)shadowFilterSummary(v.windowDays, rowCount, l);
    // The page is a half-open range of rows in the filtered list. With a rowCount of 0 the check
    // below lets through only begin 0 and end 0, whatever page was asked for.
    const ShadowPage page = shadowPage(rowCount, v.pageIndex, v.pageSize);
    if (page.begin < 0 || page.end > rowCount || page.begin > page.end)
        std::abort();
    // operator[] has no bounds check of its own; the range test above is what keeps these indexes
    // inside the chosen list.
    for (int i = page.begin; i < page.end; ++i) {
        if (v.showTrades) {
            const ShadowTradeRow &row = *tradeRows[size_t(i)];
            (void)buildShadowTradeCells(row, l, kTimeZone);
            (void)shadowExitReasonLabel(row.exitReason, l);
        } else {
            const ShadowBookRow &row = *bookRows[size_t(i)];
            (void)buildShadowBookCells(row, l);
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
    // There may be fewer options than choices in the record but not more: three choices allow at
    // most three options. The selection is then tried with nothing picked and with the last
    // option's value, or x when there is no option.
    const ShadowOptions choices = liveBookChoices(record, l);
    if (choices.size() > qsizetype(record.choices.size()))
        std::abort();
    (void)liveBookSelection(record, std::nullopt);
    (void)liveBookSelection(record, choices.isEmpty() ? std::optional<QString>(QStringLiteral("x")) : choices.last().first);
}

} // namespace

// Called over and over in one process, so everything but the catalogue is local and each input
// starts from fresh state. Input that does not decode to a JSON object ends early, as both readers
// take an object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<json::Value> decoded = json::tryDecode(bytes);
    if (!decoded || !decoded->is_object())
        return 0;
    const l10n::AppLocalizations &l = *english;
    // Takes the object out of decoded, which must not be read after this. The object is used
    // twice, here and for the live-book record at the end.
    const json::Object object = std::move(decoded->as_object());
    const ShadowBooksReply reply = readShadowBooksReply(object);
    for (const qint64 days : reply.windowChoices)
        (void)shadowFilterSummary(days, 0, l);
    const std::vector<ShadowBookRow> &books = reply.books;
    const std::vector<ShadowTradeRow> &trades = reply.trades;

    // One state serves all the rounds: each overwrites the sort column and direction of the table
    // shown, while filters, page and window keep their defaults.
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
    const ShadowTradeRow *trade = trades.empty() ? nullptr : &trades.front();
    const auto text = [trade](QString ShadowTradeRow::*member) { return trade ? trade->*member : QString(); };
    // Without books the first trade's key is used, and without trades either the filter is an
    // empty string.
    filtered.bookFilter = books.empty() ? text(&ShadowTradeRow::bookKey) : books.front().bookKey;
    // This and the activity, direction and status filters are fixed words; the book, symbol,
    // timeframe and search values come from the reply.
    filtered.triggerFilter = QStringLiteral("cross");
    filtered.scannerFilter = QStringLiteral("not_opposed");
    filtered.activityFilter = QStringLiteral("live");
    filtered.symbolFilter = text(&ShadowTradeRow::symbol);
    filtered.timeframeFilter = text(&ShadowTradeRow::timeframe);
    filtered.directionFilter = QStringLiteral("LONG");
    filtered.statusFilter = QStringLiteral("open");
    // A lower-case fragment instead of the whole symbol: BTCUSDT gives btc, and a symbol shorter
    // than three characters is taken whole.
    filtered.searchText = text(&ShadowTradeRow::symbol).left(3).toLower();
    filtered.pageIndex = 1000000;
    filtered.pageSize = 1;
    for (const bool showTrades : {false, true}) {
        filtered.showTrades = showTrades;
        readView(books, trades, filtered, l);
    }
    readLiveBook(object, l);
    return 0;
}
