#pragma once
// What the root hands the strategy signals widget.
#include <QString>

#include <functional>

class QWidget;

namespace auth { class SessionState; }
namespace dashboard { class DashboardRouter; }
namespace settings { class CardLayoutStore; }

namespace sig {

class SignalsApi;

struct StrategySignalsServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    settings::CardLayoutStore *cardLayouts = nullptr;
    // The chart buttons of the cards; none without a router.
    dashboard::DashboardRouter *router = nullptr;
    // The browser of one backend table as a full page, searched by a column.
    std::function<void(QWidget *from, const QString &table, const QString &title, const QString &filterColumn,
                       const QString &filterValue)>
        openTable;
    // The coin the user chose, for the linked coin ("ALL" never reaches it).
    std::function<void(const QString &symbol)> setLinkedCoin;
};

} // namespace sig
