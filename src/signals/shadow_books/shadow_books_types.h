#pragma once
// The settings of the MACD shadow books widget that its full-screen copy starts from.
#include <QMetaType>
#include <QString>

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

} // namespace sig

Q_DECLARE_METATYPE(sig::ShadowBooksViewState)
