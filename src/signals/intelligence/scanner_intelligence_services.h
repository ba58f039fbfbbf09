#pragma once
// What the root hands Scanner Intelligence.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

struct ScannerIntelligenceServices {
    SignalsApi *api = nullptr;
    auth::SessionState *session = nullptr;
    // The Open-in-My-Chart button of a card (symbol, timeframe, icon size); no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
};

} // namespace sig
