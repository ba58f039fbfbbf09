#pragma once
// How the alert ticker bar opens the screens of other features. The composition root fills these
// slots for the run; an empty slot does nothing.
#include <QString>

#include <functional>

class QWidget;

namespace alerts {

struct AlertTickerHooks {
    // The coin (base symbol) in the dashboard's chart section.
    std::function<void(QWidget *from, const QString &symbol)> openCoinChart;
    // The market confirmation page of a pair ("BTC/USDT").
    std::function<void(QWidget *from, const QString &pair)> openMarketConfirmation;
    // The users administration screen with its search field preset.
    std::function<void(QWidget *from, const QString &searchEmail)> openUsersAdmin;
    // The browser of one backend table, as a page (not embedded); an empty filter column means none.
    std::function<void(QWidget *from, const QString &table, const QString &title, const QString &filterColumn,
                       const QString &filterValue)> openTable;
    // The localized label of a table key, else the fallback.
    std::function<QString(QWidget *from, const QString &key, const QString &fallback)> tableLabel;
};

} // namespace alerts
