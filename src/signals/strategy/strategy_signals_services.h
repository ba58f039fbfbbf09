#pragma once
// What the root hands the strategy signals widget.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace auth { class SessionState; }
namespace settings { class CardLayoutStore; }

namespace sig {

class SignalsApi;

struct StrategySignalsServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    settings::CardLayoutStore *cardLayouts = nullptr;
    // The chart button of a card (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    // The browser of one backend table as a full page, searched by a column.
    std::function<void(QWidget *from, const QString &table, const QString &title, const QString &filterColumn,
                       const QString &filterValue)>
        openTable;
    // The coin the user chose, for the linked coin ("ALL" never reaches it).
    std::function<void(const QString &symbol)> setLinkedCoin;
};

} // namespace sig
