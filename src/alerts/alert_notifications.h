#pragma once
// Silent desktop notifications of fired alerts: their texts in the four languages, keys, payloads
// and the one notifier that shows them.
#include "alerts/notification_id.h"

#include <QString>

#include <optional>

namespace l10n { class AppLocalizations; }

namespace alerts {

struct PriceAlert;
struct RsiDivergenceAlert;
class RsiDivergenceMonitor;

enum class AlertTextLanguage { English, Malay, SimplifiedChinese, TraditionalChinese };

// The language of a catalogue, by its class (Traditional Chinese before Simplified).
AlertTextLanguage alertTextLanguageOf(const l10n::AppLocalizations &catalogue);

struct NotificationText {
    QString title;
    QString body;
};

NotificationText priceAlertNotificationText(AlertTextLanguage language, const PriceAlert &alert, double price);

NotificationText rsiDivergenceNotificationText(AlertTextLanguage language, const RsiDivergenceAlert &alert, bool isUp,
                                               bool early);
// "rsi-divergence:<id>:<signal ms>:<symbol>".
QString rsiDivergencePayload(qint64 alertId, qint64 signalMs, const QString &symbol);

// "price-alert:<id>:<trigger count>:<symbol>".
QString priceAlertPayload(qint64 alertId, qint64 triggerCount, const QString &symbol);

// The notification id of a key: a stable hash of its UTF-8 bytes (FNV-1a), lowest 31 bits.

// Shows notifications through the platform's facility, set up on first use; a failed set-up is
// printed and tried again at the next notification.
class DesktopNotifier {
public:
    void showDesktopNotification(const QString &title, const QString &body, const QString &key, const QString &payload);
    bool isSetUp() const { return m_setUp; }

private:
    bool m_setUp = false;
};

// What the root installs as the price engine's fired-alert handler: records the firing in the
// engine's recent list and, with a catalogue, shows the notification in its language.
class PriceAlertMonitor;
void notifyPriceAlertFired(PriceAlertMonitor &monitor, DesktopNotifier &notifier,
                           const l10n::AppLocalizations *catalogue, const PriceAlert &alert, double price,
                           qint64 triggerCount);

// The divergence engine's announcer: the recent list first, then the notification with a catalogue.
void notifyRsiDivergence(RsiDivergenceMonitor &monitor, DesktopNotifier &notifier,
                         const l10n::AppLocalizations *catalogue, const RsiDivergenceAlert &alert, bool isUp,
                         qint64 signalMs, bool early);

} // namespace alerts
