#pragma once
// What the root hands the market confirmation widget and its page.
#include "core/one_shot_timer.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace platform { class PreferenceStore; }
namespace settings { class AppActivityState; class CardLayoutStore; }
namespace widget_kit { class RefreshJitter; }

namespace analytics {

struct ConfirmationServices {
    // The backend client bound to the session.
    api::ApiClient *client = nullptr;
    auth::SessionState *session = nullptr;
    // The refresh stops while it is paused; null: never paused.
    settings::AppActivityState *activity = nullptr;
    settings::CardLayoutStore *cardLayouts = nullptr;
    // The legend flag and the saved presentation; null: the platform's store.
    platform::PreferenceStore *preferences = nullptr;
    // The draws of the refresh period; null: a generator of the ticker's own.
    widget_kit::RefreshJitter *jitter = nullptr;
    // The chart button of a card (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    timing::TimerFactory timers;    // empty: Qt timers
    std::function<qint64()> clock;  // epoch milliseconds; empty: the system clock
};

} // namespace analytics
