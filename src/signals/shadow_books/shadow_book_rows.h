#pragma once
// The rules of the MACD shadow books tables, free of widgets: the cells of a book row and of a
// trade row, the exit reason vocabulary, the filters and their options, the sort values and the
// row order, the page arithmetic, and the texts of the live-book chooser. Everything is computed
// from the reply on every build; nothing here keeps a value between calls.
#include "core/json.h"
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

inline constexpr int kShadowBookColumnCount = 13;
inline constexpr int kShadowTradeColumnCount = 14;
inline constexpr int kShadowBookDetailsColumn = 12;
inline constexpr int kShadowTradeSymbolColumn = 0;
inline constexpr int kShadowTradeBookColumn = 3;

// One cell: its text, the market tone it is written in, and a tooltip (empty: none).
struct ShadowCell {
    QString text;
    RTone tone = RTone::Plain;
    QString tooltip;
};

struct ShadowBookRow {
    QString bookKey;
    QString label;         // the book's rule label: the link's text
    bool live = false;     // is_control: the "Live" badge
    bool notRunning = false; // active not true: the "Not running" badge
    std::array<ShadowCell, kShadowBookColumnCount> cells; // cell 0 holds the label, cell 12 is the details button
};
ShadowBookRow buildShadowBookRow(const json::Object &book, const l10n::AppLocalizations &l);

// ‹confirm_profile› " / " ‹trend_profile›, each absent profile "—".
QString shadowProfilesText(const json::Object &book);
// "12 (2 open)".
QString shadowTradesOpenText(const json::Object &book, const l10n::AppLocalizations &l);

struct ShadowTradeRow {
    QString id;
    QString symbol;                   // empty when absent: no chart button
    std::optional<QString> timeframe; // for the chart button
    bool open = false;
    std::array<ShadowCell, kShadowTradeColumnCount> cells;
};
// The entry and exit times show in the user's time zone `timeZone`.
ShadowTradeRow buildShadowTradeRow(const json::Object &trade, const l10n::AppLocalizations &l, const QString &timeZone);

// An open trade: its status as lower-case text is "open".
bool isOpenShadowTrade(const json::Object &trade);
// The whole reason trimmed and upper-cased, looked up; another reason as its normalised text;
// an empty one "—".
QString shadowExitReasonLabel(const json::Value *reason, const l10n::AppLocalizations &l);

// Options of a drop-down: value and label, in order.
using ShadowOptions = QList<QPair<QString, QString>>;

// "All" first, then the options; a current value they do not hold at the end under itself.
ShadowOptions shadowFilterOptionList(const QString &current, const ShadowOptions &options, const QString &allLabel);
// The book keys of the books, then of the trades, each at its first place with its last label.
ShadowOptions shadowBookFilterOptions(const std::vector<const json::Object *> &books,
                                      const std::vector<const json::Object *> &trades, const l10n::AppLocalizations &l);
// The same with the rows' labels already read (shadowRowLabels), one per row.
ShadowOptions shadowBookFilterOptions(const std::vector<const json::Object *> &books, const std::vector<QString> &bookLabels,
                                      const std::vector<const json::Object *> &trades,
                                      const std::vector<QString> &tradeLabels);
// The distinct non-empty texts of a trade field in code-unit order, each its own label.
ShadowOptions distinctTradeValues(const std::vector<const json::Object *> &trades, const QString &field);

// The label a row is searched by: shadowBookRuleLabel (books) or bookKeyRuleLabel (trades).
QString shadowRowLabel(const json::Object &row, bool trades, const l10n::AppLocalizations &l);
// The label of every row, in order: a build reads each label once and hands it around.
std::vector<QString> shadowRowLabels(const std::vector<const json::Object *> &rows, bool trades,
                                     const l10n::AppLocalizations &l);
// Every set filter passes and the search (if any) is found in the label and the row's values.
bool matchesShadowFilters(const json::Object &row, const ShadowBooksViewState &view, const l10n::AppLocalizations &l);
bool matchesShadowFilters(const json::Object &row, const QString &label, const ShadowBooksViewState &view);

// A sort value: none, a number or a text.
using ShadowSortValue = std::variant<std::monostate, double, QString>;
// `label` is the row's label when it is at hand (the books' column 0, the trades' column 3).
ShadowSortValue shadowSortValue(const json::Object &row, bool trades, int column, const QString &label);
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
int compareShadowRows(const json::Object &a, const ShadowSortValue &va, const json::Object &b,
                      const ShadowSortValue &vb, bool ascending);

// The rows of the current view that pass the filters, in the view's sort order.
std::vector<const json::Object *> filteredShadowRows(const std::vector<const json::Object *> &rows,
                                                     const ShadowBooksViewState &view, const l10n::AppLocalizations &l);
// The same with the rows' labels already read, one per row.
std::vector<const json::Object *> filteredShadowRows(const std::vector<const json::Object *> &rows,
                                                     const std::vector<QString> &labels, const ShadowBooksViewState &view);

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
