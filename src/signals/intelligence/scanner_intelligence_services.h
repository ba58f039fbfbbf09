#pragma once
// What the root hands Scanner Intelligence.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace auth { class SessionState; }
namespace settings { class CardLayoutStore; }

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
};

} // namespace sig
