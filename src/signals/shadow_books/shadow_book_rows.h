#pragma once
// The rules of the MACD shadow books tables, free of widgets: the cells of a book row and of a
// trade row, the exit reason vocabulary, the filters and their options, the sort values and the
// row order, the page arithmetic, and the texts of the live-book chooser. They read the rows the
// reply was read into (shadow_books_types.h): a build reads no JSON but the cells of the page shown.
#include "signals/shadow_books/shadow_books_types.h"
#include "signals/shadow_books/shadow_statistic_texts.h"

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

inline constexpr int kShadowBookDetailsColumn = 12;
inline constexpr int kShadowTradeSymbolColumn = 0;
inline constexpr int kShadowTradeBookColumn = 3;

// One cell: its text, the market tone it is written in, and a tooltip (empty: none).
struct ShadowCell {
    QString text;
    RTone tone = RTone::Plain;
    QString tooltip;
};

// The cells of a book row as the table shows them.
struct ShadowBookCells {
    QString bookKey;
    QString label;         // the book's rule label: the link's text
    bool live = false;     // is_control: the "Live" badge
    bool notRunning = false; // active not true: the "Not running" badge
    std::array<ShadowCell, kShadowBookColumnCount> cells; // cell 0 holds the label, cell 12 is the details button
};
ShadowBookCells buildShadowBookCells(const ShadowBookRow &book, const l10n::AppLocalizations &l);

// ‹confirm_profile› " / " ‹trend_profile›, each absent profile "—".
QString shadowProfilesText(const ShadowBookRow &book);
// "12 (2 open)".
QString shadowTradesOpenText(const ShadowBookRow &book, const l10n::AppLocalizations &l);

// The cells of a trade row as the table shows them.
struct ShadowTradeCells {
    QString id;
    QString symbol;                   // empty when absent: no chart button
    std::optional<QString> timeframe; // for the chart button
    bool open = false;
    std::array<ShadowCell, kShadowTradeColumnCount> cells;
};
// The entry and exit times show in the user's time zone `timeZone`.
ShadowTradeCells buildShadowTradeCells(const ShadowTradeRow &trade, const l10n::AppLocalizations &l,
                                       const QString &timeZone);

// The whole reason trimmed and upper-cased, looked up; another reason as its normalised text;
// an empty one "—".
QString shadowExitReasonLabel(const std::optional<QString> &reason, const l10n::AppLocalizations &l);

// Options of a drop-down: value and label, in order.
using ShadowOptions = QList<QPair<QString, QString>>;

// "All" first, then the options; a current value they do not hold at the end under itself.
ShadowOptions shadowFilterOptionList(const QString &current, const ShadowOptions &options, const QString &allLabel);
// The book keys of the books, then of the trades, each at its first place with its last label.
ShadowOptions shadowBookFilterOptions(const std::vector<ShadowBookRow> &books, const std::vector<ShadowTradeRow> &trades,
                                      const l10n::AppLocalizations &l);
// The distinct non-empty texts of a trade field (symbolOption, timeframeOption) in code-unit
// order, each its own label.
ShadowOptions distinctTradeValues(const std::vector<ShadowTradeRow> &trades, QString ShadowTradeRow::*field);

// The label a row shows and is searched by: shadowBookRuleLabel (books) or bookKeyRuleLabel
// (trades), read once per row and language.
const QString &shadowRowLabel(const ShadowBookRow &book, const l10n::AppLocalizations &l);
const QString &shadowRowLabel(const ShadowTradeRow &trade, const l10n::AppLocalizations &l);
// Every set filter of the row's own view passes and the search (if any) is found in the label
// and the row's values.
bool matchesShadowFilters(const ShadowBookRow &book, const ShadowBooksViewState &view, const l10n::AppLocalizations &l);
bool matchesShadowFilters(const ShadowTradeRow &trade, const ShadowBooksViewState &view, const l10n::AppLocalizations &l);

// The value a row sorts by in a column: the label in the books' column 0 and the trades' column 3.
ShadowSortValue shadowSortValue(const ShadowBookRow &book, int column, const l10n::AppLocalizations &l);
ShadowSortValue shadowSortValue(const ShadowTradeRow &trade, int column, const l10n::AppLocalizations &l);
// Whether a column sorts (every column but the books' details).
bool isSortableShadowColumn(bool trades, int column);
// Whether a column holds numbers (right-aligned).
bool isNumericShadowColumn(bool trades, int column);
// Minutes of a timeframe ("15m" 15, "4h" 240, "1d" 1440); none with one character or none, or
// when the rest is not a number.
std::optional<double> shadowTimeframeMinutes(const QString &timeframe);

// <0 when a goes first, >0 when b does, 0 only for rows with the same tie-break text. Rows
// without a value go last in both directions (among them by book key); numbers compare as
// numbers, anything else by the code units of its text; ties by book key + " " + id ascending.
int compareShadowRows(const ShadowRowTexts &a, const ShadowSortValue &va, const ShadowRowTexts &b,
                      const ShadowSortValue &vb, bool ascending);

// The rows that pass the filters of the view's books or trades, in the view's sort order for them.
std::vector<const ShadowBookRow *> filteredShadowRows(const std::vector<ShadowBookRow> &books,
                                                      const ShadowBooksViewState &view, const l10n::AppLocalizations &l);
std::vector<const ShadowTradeRow *> filteredShadowRows(const std::vector<ShadowTradeRow> &trades,
                                                       const ShadowBooksViewState &view, const l10n::AppLocalizations &l);

// The page shown for a row count: pageIndex clamped to 0 and the last page.
struct ShadowPage {
    int total = 0;
    int lastPage = 0;
    int page = 0;  // zero-based
    int begin = 0; // first row index shown
    int end = 0;   // one past the last row shown
};
ShadowPage shadowPage(int total, qint64 pageIndex, qint64 pageSize);

// "14d · 12".
QString shadowFilterSummary(qint64 windowDays, int rowCount, const l10n::AppLocalizations &l);

// Live-book chooser texts.
QString liveBookChoiceLabel(const LiveBookRecord &liveBook, const std::optional<QString> &key,
                            const l10n::AppLocalizations &l);
// "Changed by … · 2025-03-04 13:06:07" (the time in the user's time zone `timeZone`) when the
// source is "admin" and both fields are present.
std::optional<QString> liveBookChangeLine(const LiveBookRecord &liveBook, const l10n::AppLocalizations &l,
                                          const QString &timeZone);
bool liveBookSetByAdmin(const LiveBookRecord &liveBook);
// The available choices in order: key and label.
ShadowOptions liveBookChoices(const LiveBookRecord &liveBook, const l10n::AppLocalizations &l);
// The pick when an available choice has it, else the live book when one has it, else none.
std::optional<QString> liveBookSelection(const LiveBookRecord &liveBook, const std::optional<QString> &pending);
std::optional<QString> liveBookKey(const LiveBookRecord &liveBook);

} // namespace sig
