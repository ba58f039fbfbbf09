#pragma once
// What the root hands Scanner Intelligence.
#include "core/one_shot_timer.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace auth { class SessionState; }
namespace settings { class AppActivityState; class CardLayoutStore; }
namespace widget_kit { class RefreshJitter; }

namespace sig {

class SignalsApi;
struct SignalsHooks;

struct ScannerIntelligenceServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    // The Open-in-My-Chart button of a card (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    // Whether the signed-in user may see the internal sections (the Breakout Lifecycle tab).
    std::function<bool()> canSeeShadowBookSections;
    // The remembered list-or-grid choices of card collections (Scanner Confluence's cards); the
    // page keeps its own over the preference store without it.
    settings::CardLayoutStore *cardLayouts = nullptr;
    // Opens registry pages (a reading's full record from Signal Replay); nothing opens without it.
    SignalsHooks *hooks = nullptr;
    // The 73 s refresh: paused with the application, spread by the jitter; timers and clock are
    // the ticker's (empty: Qt timers and the system clock).
    settings::AppActivityState *activity = nullptr;
    widget_kit::RefreshJitter *refreshJitter = nullptr;
    timing::TimerFactory timers;
    std::function<qint64()> clock;
};

} // namespace sig
