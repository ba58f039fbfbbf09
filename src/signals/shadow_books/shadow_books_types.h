#pragma once
// The settings of the MACD shadow books widget that its full-screen copy starts from, and the
// books reply as the state holds it.
#include "core/json.h"
#include "core/number_format.h"
#include "signal_vocabulary/shadow_book_label_types.h"
#include "signal_vocabulary/signal_keys.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace sig {

inline constexpr qint64 kDefaultShadowWindowDays = 14;

struct ShadowBooksViewState {
    qint64 windowDays = kDefaultShadowWindowDays;
    bool showTrades = false;        // false: book performance; true: recent shadow trades
    QString bookFilter;             // a book_key; empty: all books (also sent to the backend)
    QString triggerFilter;          // "", "cross", "slope_turn"
    QString scannerFilter;          // "", "agree", "not_opposed"
    QString activityFilter;         // "", "active", "inactive", "live"
    QString symbolFilter;
    QString timeframeFilter;
    QString directionFilter;        // "", "LONG", "SHORT"
    QString statusFilter;           // "", "open", "closed"
    QString searchText;             // trimmed, lower case
    qint64 booksSortColumn = 0;     // the book label
    bool booksSortAscending = true;
    qint64 tradesSortColumn = 4;    // the entry time
    bool tradesSortAscending = false;
    qint64 pageIndex = 0;
    qint64 pageSize = 10;

    bool operator==(const ShadowBooksViewState &) const = default;
};

inline constexpr int kShadowBookColumnCount = 13;
inline constexpr int kShadowTradeColumnCount = 14;

// A sort value: none, a number or a text.
using ShadowSortValue = std::variant<std::monostate, double, QString>;

// The row's label in one language, read the first time a build asks for it in that language.
struct ShadowRowLabel {
    QString localeTag;
    QString text;
    QString lower; // what the search reads
    bool read = false;
};

// A figure read loosely (a number or a number as text; anything else 0); none when missing or null.
using ShadowFigure = std::optional<double>;
ShadowFigure readShadowFigure(const json::Value *value);

// One side of a book's guard split: the trades the neutral guard would block or allow.
struct ShadowGuardSide {
    qint64 trades = 0; // read loosely, 0 when missing
    ShadowFigure avgR;
};
// "guard_split": its "would_block" and "would_allow" objects (a side that is no object reads empty).
struct ShadowGuardSplit {
    ShadowGuardSide wouldBlock;
    ShadowGuardSide wouldAllow;
};
// One entry blocker of the funnel: its code as text (empty when missing or null) and its count.
struct ShadowBlockerCount {
    QString code;
    qint64 count = 0;
};
// "funnel": the candidates, the entries opened and the blockers (the objects of its list).
struct ShadowEntryFunnel {
    qint64 opened = 0;
    qint64 candidates = 0;
    std::vector<ShadowBlockerCount> blockers;
};
// "versus_control": the moves shared with the live book and which entered first.
struct ShadowLeadLag {
    qint64 pairs = 0;
    qint64 enteredFirst = 0;
    ShadowFigure medianLeadMinutes;
};
// The readers of the sections: a value that is not an object (null included) reads empty.
ShadowGuardSplit readShadowGuardSplit(const json::Value *value);
ShadowEntryFunnel readShadowEntryFunnel(const json::Value *value);
ShadowLeadLag readShadowLeadLag(const json::Value *value);

// What a book row and a trade row share: the keys, the texts the ties and the search read, and
// the label.
struct ShadowRowTexts {
    QString bookKey; // "book_key" as text; empty when missing or null
    QString id;      // "id" as text; empty when missing or null
    QString tieText; // bookKey + " " + id: rows with the same sort value go in its order
    // A blank and the compact text of each value in the reply's order (a null as nothing), in
    // lower case: the search finds a text in the label followed by these.
    QString searchValues;
    mutable ShadowRowLabel label; // see shadowRowLabel
};

// One book of the reply, read once when the reply lands.
struct ShadowBookRow : ShadowRowTexts {
    QString trigger;     // "trigger" as text
    QString scannerMode; // "scanner_mode" as text; "agree" when missing or null
    bool active = false;    // "active" exactly true
    bool isControl = false; // "is_control" exactly true: the live book
    // The value each column sorts by; none at the label (0) and the details (12).
    std::array<ShadowSortValue, kShadowBookColumnCount> sortValues;
    // The figures of the cells and the details.
    std::optional<QString> confirmProfile; // none when missing or null
    std::optional<QString> trendProfile;
    qint64 trades = 0; // the counts read loosely, 0 when missing
    qint64 open = 0;
    qint64 closed = 0;
    qint64 wins = 0;
    qint64 losses = 0;
    ShadowFigure winRatePct;
    ShadowFigure netR;
    ShadowFigure avgR;
    ShadowFigure netRAfterCosts;
    ShadowFigure medianLatenessAtr;
    ShadowFigure medianLatenessPct;
    // The sections of the details, each only when the book holds it as an object.
    std::optional<ShadowGuardSplit> guardSplit;
    std::optional<ShadowEntryFunnel> funnel;
    std::optional<ShadowLeadLag> versusControl;
    ShadowBookRule rule; // what its rule label reads
};
ShadowBookRow readShadowBookRow(const json::Object &book);

// One trade of the reply, read once when the reply lands.
struct ShadowTradeRow : ShadowRowTexts {
    QString symbol;    // "symbol" as text
    QString timeframe; // "timeframe" as text
    QString direction; // "direction" as text
    QString status;    // "status" as text in lower case
    bool open = false; // status "open"
    // The compact texts of "symbol" and "timeframe": the drop-downs' options.
    QString symbolOption;
    QString timeframeOption;
    // The value each column sorts by; none at the book (3, its label) and at the result of an open trade.
    std::array<ShadowSortValue, kShadowTradeColumnCount> sortValues;
    // What the cells show; the texts none when missing or null.
    std::optional<QString> bookLabel; // "book_label": the label of a book key it cannot describe
    std::optional<QString> symbolText;
    std::optional<QString> timeframeText;
    std::optional<QString> directionText;
    SignalValue directionValue;
    std::optional<QString> entryTime;
    SignalValue entryPrice;
    numtext::LooseNumber stopLoss;
    numtext::LooseNumber takeProfit;
    std::optional<SignalValue> exitPrice; // none when missing or null
    std::optional<QString> exitTime;
    std::optional<QString> exitReason;
    ShadowFigure rMultiple;
    ShadowFigure latenessAtr;
    ShadowFigure latenessPct;
};
ShadowTradeRow readShadowTradeRow(const json::Object &trade);

// The reply of the shadow books, read once when it lands: the rows in the reply's order (an
// element that is not an object is left out).
struct ShadowBooksReply {
    std::vector<ShadowBookRow> books;   // under "books"
    std::vector<ShadowTradeRow> trades; // under "recent_trades"
    // The window lengths in days, a non-number as 0; 7, 14 and 30 when "window_choices" is not a list.
    std::vector<qint64> windowChoices;
    // "last_updated" as compact text; none when missing or null.
    std::optional<QString> lastUpdated;
};
ShadowBooksReply readShadowBooksReply(const json::Object &reply);

// One book of the live-book chooser.
struct LiveBookChoice {
    QString bookKey; // its text; empty when missing or null
    QString label;
    bool available = false; // exactly true
};
// The live-book record (GET or PUT of the live book), read once when it lands.
struct LiveBookRecord {
    std::optional<QString> liveBookKey;    // none when missing or null
    std::optional<QString> defaultBookKey; // none when missing or null
    QString source;                        // "admin" when an administrator set the book
    std::optional<QString> updatedBy;
    std::optional<QString> updatedAt;
    std::vector<LiveBookChoice> choices; // the objects under "choices", in order
};
LiveBookRecord readLiveBookReply(const json::Object &record);

} // namespace sig

Q_DECLARE_METATYPE(sig::ShadowBooksViewState)
