#pragma once
// What the root hands the MACD shadow books widget.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace auth { class SessionState; }
namespace platform { class PreferenceStore; }

namespace sig {

class SignalsApi;

struct ShadowBooksServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    // Null: the platform's store.
    platform::PreferenceStore *preferences = nullptr;
    // The chart button of a trade (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
};

} // namespace sig
