#pragma once
// What the root hands Market Pulse.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class CardLayoutStore; }

namespace analytics {

struct MarketPulseServices {
    api::ApiClient *client = nullptr;  // the session-bound backend client
    auth::SessionState *session = nullptr;
    // The list-or-grid choice of the combined heat map; null: a store of the widget's own.
    settings::CardLayoutStore *cardLayouts = nullptr;
    // The "open in my chart" button of a coin (and a timeframe); empty: none.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
};

} // namespace analytics
