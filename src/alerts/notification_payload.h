#pragma once
// Payloads of tapped alert notifications ("price-alert:<id>:<price>:<symbol>").
#include "ui/notifier.h"

#include <QString>

#include <optional>

namespace alerts {

// The symbol of a "price-alert" or "rsi-divergence" payload of four fields; nothing otherwise.
std::optional<QString> parseNotificationPayload(const std::optional<QString> &payload);

// The payload of the last tapped notification and a counter the notification layer raises per tap.
class NotificationTaps : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    std::optional<QString> pendingNotificationPayload;
    int notificationTapCount() const { return m_count; }
    // Stores the payload and raises the counter.
    void recordTap(const QString &payload);

private:
    int m_count = 0;
};

} // namespace alerts
