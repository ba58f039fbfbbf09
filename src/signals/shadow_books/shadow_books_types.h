#pragma once
// The settings of the MACD shadow books widget that its full-screen copy starts from, and the
// books reply as the state holds it.
#include "core/json.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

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

// The reply of the shadow books, read once when it lands: the row lists keep the objects only,
// in the reply's order (each row's cells are read by the row builders).
struct ShadowBooksReply {
    std::vector<json::Object> books;  // under "books"
    std::vector<json::Object> trades; // under "recent_trades"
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
