#pragma once
// The MACD overlay flags (price, events, trades) that every copy of VIRE Dozazo Rizevazo follows,
// so that the dashboard card and an open full-screen page show the same overlays. One per run
// (the application context's); nothing until a toggle publishes.
#include "signals/history/signal_history_types.h"
#include "ui/notifier.h"

#include <optional>

namespace sig {

class SignalHistoryVisibility : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    const std::optional<HistoryOverlayFlags> &flags() const { return m_flags; }
    void publish(const HistoryOverlayFlags &flags)
    {
        if (m_flags == flags)
            return;
        m_flags = flags;
        notifyListeners();
    }

private:
    std::optional<HistoryOverlayFlags> m_flags;
};

} // namespace sig
