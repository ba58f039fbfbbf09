#pragma once
// The market confirmation readings as the device reads them: the loose number readers, the symbol
// forms, the reply read once into records (readConfirmationReply), the device-side filters and
// orders, and the panel's number text. No widget, no request.
#include "core/json.h"
#include "settings/widgets/summary_top_limit.h"
#include "signal_vocabulary/signal_keys.h"
#include "widget_kit/market_confirmation_query.h"
#include "widget_kit/pair_symbols.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace analytics {

// A number as it is; anything else as its text read as a decimal number; 0 when it does not read.
double parseDoubleOrZero(const json::Value *value);
// A number's whole part (towards zero); a text read as an integer ("3.0" does not read); else 0.
int toIntOrZero(const json::Value *value);
// The text of a value for the orders: a string as it is, a number or flag as its text; "null" for
// an absent or null value.
QString confirmationSortText(const sig::SignalValue &value);

// Trimmed, upper case; empty and texts holding "/" unchanged; otherwise "<base>/USDT".
QString formatConfirmationPair(const QString &symbol);
QString formatConfirmationPair(const sig::SignalValue &value);

// "-" for 0 (also for a value that did not read); 2 decimals from a magnitude of 1, else 6.
QString formatConfirmationNumber(double value);

// ---- The reply as the state holds it ---------------------------------------------------------
// Codes and texts are kept as sig::SignalValue (absent and null read the same; a number or a flag
// keeps its kind for the label routines); numbers are read loosely when the reply is read.

// One object of a reading's `evidence` list.
struct ConfirmationEvidence {
    sig::SignalValue source;
    sig::SignalValue direction;
    double weight = 0;          // parseDoubleOrZero
};

struct ConfirmationRow {
    sig::SignalValue symbol;
    sig::SignalValue timeframe;
    sig::SignalValue direction;
    sig::SignalValue status;
    sig::SignalValue sourceLatestAt;
    // parseDoubleOrZero of each member.
    double confluenceScore = 0;
    double bullishScore = 0;
    double bearishScore = 0;
    double scannerConfidence = 0;
    double price = 0;
    double breakoutLevel = 0;
    double supportLevel = 0;
    double resistanceLevel = 0;
    // toIntOrZero of each member.
    int bullishConfirmations = 0;
    int bearishConfirmations = 0;
    int opposingConfirmations = 0;
    int higherTimeframeConfirmations = 0;
    int macdBullishProfiles = 0;
    int macdBearishProfiles = 0;
    int macdNeutralProfiles = 0;
    sig::SignalValue breakoutStatus;
    sig::SignalValue priceOiDirection;
    sig::SignalValue priceOiAction;
    sig::SignalValue tdContext;
    sig::SignalValue riskContext;
    sig::SignalValue macdAgreement;
    // The object elements of `evidence`, in order; none when it is absent or null.
    std::optional<QList<ConfirmationEvidence>> evidence;
    // `evidence` is present and neither a list nor null: the reading's card cannot be drawn.
    bool evidenceMalformed = false;
};

struct ConfirmationReply {
    std::vector<ConfirmationRow> rows;  // the object elements of `data`, in order (none when not a list)
    std::optional<QString> lastUpdated; // the text of `last_updated`; none when absent, null or empty
    int summaryTopLimit = settings::kDefaultSummaryTopLimit; // settings::summaryTopLimit of the reply
};

// Shared and never changed once read; null: no reply held.
using ConfirmationReplyHandle = std::shared_ptr<const ConfirmationReply>;

ConfirmationRow readConfirmationRow(const json::Object &row);
ConfirmationReply readConfirmationReply(const json::Object &reply);

// The device-side choices of the view.
struct ConfirmationFilters {
    QString direction = QStringLiteral("ALL");
    QString status = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
};

bool matchesConfirmationFilters(const ConfirmationRow &row, const ConfirmationFilters &filters);
// Whether `a` goes before `b` in the order.
bool compareConfirmationRows(const ConfirmationRow &a, const ConfirmationRow &b, widget_kit::MarketConfirmationSort sort);
// The rows that pass the filters, in the order (no reply: none). The rows point into `reply`.
std::vector<const ConfirmationRow *> filteredSortedRows(const ConfirmationReply *reply, const ConfirmationFilters &filters,
                                                        widget_kit::MarketConfirmationSort sort);

// The reply's rows whose symbol has the filter's match key (all of them for "ALL"), in the
// reply's order: what the status strip counts.
std::vector<const ConfirmationRow *> symbolFilteredRows(const ConfirmationReply *reply, const QString &symbolFilter);
// The distinct non-empty symbols of the rows as they come (first kept), ordered by display pair.
QStringList confirmationSymbolOptions(const ConfirmationReply *reply);
// The options of the filter bar: the symbol options, and the filter itself at the end when it is
// not "ALL" and no option has its match key.
QStringList confirmationBarSymbolOptions(const QStringList &options, const QString &symbolFilter);
// What the bar shows: "ALL" for "ALL", else the first option with the filter's match key ("ALL"
// when none has).
QString confirmationShownSymbol(const QStringList &options, const QString &symbolFilter);

// The minimums offered (0 reads "All"), and the statuses the sheet offers, in order.
inline constexpr int kConfirmationMinimumChoices[] = {0, 3, 4, 5, 6, 8};
inline constexpr const char *kConfirmationStatusChoices[] = {"ALL",   "CONFIRMED", "DEVELOPING", "WATCH",
                                                             "CONFLICTED", "MIXED", "STALE"};
inline constexpr int kConfirmationHomeMinimum = 3;

// The sheet's pending copy of the filters (it lives while the sheet is open).
struct PendingConfirmationFilters {
    QString status = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
    bool symbolTouched = false;
    int minimum = kConfirmationHomeMinimum;
    widget_kit::MarketConfirmationSort sort = widget_kit::MarketConfirmationSort::symbol;
    bool operator==(const PendingConfirmationFilters &) const = default;
};
// "Clear filters": every status, every symbol (touched), the home minimum, by symbol.
inline PendingConfirmationFilters clearedConfirmationFilters()
{
    PendingConfirmationFilters cleared;
    cleared.symbolTouched = true;
    return cleared;
}

// "market-confirmation:<symbol>:<timeframe>", an absent value reading "null": the card's identity.
QString confirmationRowIdentity(const ConfirmationRow &row);

} // namespace analytics
