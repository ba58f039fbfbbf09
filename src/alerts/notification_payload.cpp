/*
 * Pulls the coin symbol out of a tapped alert's payload, and keeps the latest payload with a tap
 * count.
 */
#include "alerts/notification_payload.h"

#include <QStringList>

namespace alerts {

std::optional<QString> parseNotificationPayload(const std::optional<QString> &payload)
{
    if (!payload)
        return std::nullopt;
    const QStringList fields = payload->split(QLatin1Char(':'));
    if (fields.size() != 4)
        return std::nullopt;
    if (fields.first() != QLatin1String("price-alert") && fields.first() != QLatin1String("rsi-divergence"))
        return std::nullopt;
    const QString symbol = fields.last().trimmed();
    return symbol.isEmpty() ? std::nullopt : std::optional<QString>(symbol);
}

void NotificationTaps::recordTap(const QString &payload)
{
    // Both fields change before listeners run, so a second tap on the same payload still shows as
    // a higher count.
    pendingNotificationPayload = payload;
    ++m_count;
    notifyListeners();
}

} // namespace alerts
