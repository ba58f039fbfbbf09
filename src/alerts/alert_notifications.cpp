/*
 * Turns a fired price alert or RSI divergence into a desktop notification in the language of the
 * current catalogue. The two notify functions drive it: they record the event with its monitor,
 * pick the language, build title and body, and hand these to DesktopNotifier with a key and a
 * payload. The text and payload builders keep no state, so they can be called on their own. Texts
 * are held here per language instead of being read from the catalogue, which serves just to choose
 * among them.
 */
#include "alerts/alert_notifications.h"

#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "core/number_format.h"
#include "l10n/app_localizations.h"
#include "platform/services.h"
#include "ui/async.h"

#include <QDebug>

namespace alerts {

// Finds the language from the catalogue's class. Traditional Chinese is tested before plain
// Chinese, because a ZhHant class derived from the Zh one would pass both tests. A catalogue that
// matches none of the three gets English.
AlertTextLanguage alertTextLanguageOf(const l10n::AppLocalizations &catalogue)
{
    if (dynamic_cast<const l10n::AppLocalizationsZhHant *>(&catalogue))
        return AlertTextLanguage::TraditionalChinese;
    if (dynamic_cast<const l10n::AppLocalizationsZh *>(&catalogue))
        return AlertTextLanguage::SimplifiedChinese;
    if (dynamic_cast<const l10n::AppLocalizationsMs *>(&catalogue))
        return AlertTextLanguage::Malay;
    return AlertTextLanguage::English;
}

NotificationText priceAlertNotificationText(AlertTextLanguage language, const PriceAlert &alert, double price)
{
    const QString pair = alert.symbol + QLatin1String("/USDT");
    // An alert without a target value is shown with 0 as its target.
    const QString target = numtext::formatPrice(alert.targetValue().value_or(0));
    const QString now = numtext::formatPrice(price);
    // The wording follows the alert's own direction and not a comparison of price and target: for
    // symbol BTC with isUp set, the English body begins "BTC/USDT has risen to".
    const bool up = alert.isUp;
    switch (language) {
    case AlertTextLanguage::Malay:
        // Passing the strings to one arg() call fills the places in a single pass, so a "%1"
        // inside an inserted text would not be replaced again.
        return {QStringLiteral("Makluman harga %1").arg(pair),
                QStringLiteral("%1 telah %2 ke %3 (kini %4)").arg(pair, up ? QStringLiteral("naik") : QStringLiteral("turun"), target, now)};
    case AlertTextLanguage::SimplifiedChinese:
        return {QStringLiteral("%1 价格提醒").arg(pair),
                QStringLiteral("%1 %2 %3（现价 %4）").arg(pair, up ? QStringLiteral("已涨到") : QStringLiteral("已跌到"), target, now)};
    case AlertTextLanguage::TraditionalChinese:
        return {QStringLiteral("%1 價格提醒").arg(pair),
                QStringLiteral("%1 %2 %3（現價 %4）").arg(pair, up ? QStringLiteral("已漲到") : QStringLiteral("已跌到"), target, now)};
    // English leaves the switch for the return below, which also gives the function a result for a
    // value outside the enum.
    case AlertTextLanguage::English:
        break;
    }
    return {QStringLiteral("%1 price alert").arg(pair),
            QStringLiteral("%1 has %2 to %3 (now %4)").arg(pair, up ? QStringLiteral("risen") : QStringLiteral("fallen"), target, now)};
}

NotificationText rsiDivergenceNotificationText(AlertTextLanguage language, const RsiDivergenceAlert &alert, bool isUp,
                                               bool early)
{
    const QString pair = alert.symbol + QLatin1String("/USDT");
    const QString &tf = alert.timeframe;
    // Filled by the case that matches. A new language has to set all three, or its notification
    // has an empty part; earlyText is used just for an early signal.
    QString title;
    QString body;
    QString earlyText;
    switch (language) {
    case AlertTextLanguage::Malay:
        title = QStringLiteral("%1 %2: divergens RSI").arg(pair, tf);
        body = isUp ? QStringLiteral("Divergens RSI jenis naik pada %1 %2: harga membuat paras rendah lebih rendah, RSI paras rendah lebih tinggi. Satu corak, bukan ramalan.").arg(pair, tf)
                    : QStringLiteral("Divergens RSI jenis turun pada %1 %2: harga membuat paras tinggi lebih tinggi, RSI paras tinggi lebih rendah. Satu corak, bukan ramalan.").arg(pair, tf);
        earlyText = QStringLiteral("Disahkan awal: lilin %1 masih terbuka.").arg(tf);
        break;
    case AlertTextLanguage::SimplifiedChinese:
        title = QStringLiteral("%1 %2：RSI 背离").arg(pair, tf);
        body = isUp ? QStringLiteral("%1 %2 出现向上型 RSI 背离：价格创更低低点，RSI 低点抬高。这是形态，不是预测。").arg(pair, tf)
                    : QStringLiteral("%1 %2 出现向下型 RSI 背离：价格创更高高点，RSI 高点降低。这是形态，不是预测。").arg(pair, tf);
        earlyText = QStringLiteral("提前确认：%1 K线尚未收盘。").arg(tf);
        break;
    case AlertTextLanguage::TraditionalChinese:
        title = QStringLiteral("%1 %2：RSI 背離").arg(pair, tf);
        body = isUp ? QStringLiteral("%1 %2 出現向上型 RSI 背離：價格創更低低點，RSI 低點抬高。這是形態，不是預測。").arg(pair, tf)
                    : QStringLiteral("%1 %2 出現向下型 RSI 背離：價格創更高高點，RSI 高點降低。這是形態，不是預測。").arg(pair, tf);
        earlyText = QStringLiteral("提前確認：%1 K線尚未收盤。").arg(tf);
        break;
    case AlertTextLanguage::English:
        title = QStringLiteral("%1 %2: RSI divergence").arg(pair, tf);
        body = isUp ? QStringLiteral("Up-type RSI divergence on %1 %2: price made a lower low, RSI a higher low. A pattern, not a forecast.").arg(pair, tf)
                    : QStringLiteral("Down-type RSI divergence on %1 %2: price made a higher high, RSI a lower high. A pattern, not a forecast.").arg(pair, tf);
        earlyText = QStringLiteral("Confirmed early: the %1 candle is still open.").arg(tf);
        break;
    }
    // Adds the warning about the open candle as a last sentence, after a space in each language.
    if (early)
        body += QLatin1Char(' ') + earlyText;
    return {title, body};
}

QString rsiDivergencePayload(qint64 alertId, qint64 signalMs, const QString &symbol)
{
    // Alert 7 with signal time 1700000000000 on BTC gives "rsi-divergence:7:1700000000000:BTC".
    // The symbol goes in last, so nothing in it can be taken for a place still to be filled.
    return QStringLiteral("rsi-divergence:%1:%2:%3").arg(alertId).arg(signalMs).arg(symbol);
}

QString priceAlertPayload(qint64 alertId, qint64 triggerCount, const QString &symbol)
{
    // The trigger count stands where the divergence payload has its signal time, so two firings of
    // one alert differ: "price-alert:7:1:BTC", then "price-alert:7:2:BTC".
    return QStringLiteral("price-alert:%1:%2:%3").arg(alertId).arg(triggerCount).arg(symbol);
}

void DesktopNotifier::showDesktopNotification(const QString &title, const QString &body, const QString &key,
                                              const QString &payload)
{
    platform::Notifications *facility = nullptr;
    try {
        // Asked for again on each call, so m_setUp tells how the latest attempt went, and a
        // failure does not stop later notifications from trying.
        facility = &platform::notifications();
        m_setUp = true;
    } catch (const std::exception &e) {
        m_setUp = false;
        qWarning().noquote() << QStringLiteral("Desktop notifications not set up: ") + QString::fromUtf8(e.what());
        return;
    }
    // Runs outside the try block: an error while showing is reported under its own prefix and
    // leaves m_setUp true. The id comes from the key alone; title, body and payload do not affect
    // it.
    ui::startDetached(facility, facility->show(notificationIdOf(key), title, body, payload),
                      "Desktop notification not shown: ");
}

void notifyPriceAlertFired(PriceAlertMonitor &monitor, DesktopNotifier &notifier,
                           const l10n::AppLocalizations *catalogue, const PriceAlert &alert, double price,
                           qint64 triggerCount)
{
    // Recorded before the catalogue is checked, so a firing without a catalogue still reaches the
    // monitor's list, though no notification is shown.
    monitor.pushRecentFiredAlert(alert, triggerCount, true, price);
    if (!catalogue)
        return;
    const NotificationText text = priceAlertNotificationText(alertTextLanguageOf(*catalogue), alert, price);
    notifier.showDesktopNotification(text.title, text.body, priceAlertKey(alert.id, triggerCount),
                                     priceAlertPayload(alert.id, triggerCount, alert.symbol));
}

void notifyRsiDivergence(RsiDivergenceMonitor &monitor, DesktopNotifier &notifier,
                         const l10n::AppLocalizations *catalogue, const RsiDivergenceAlert &alert, bool isUp,
                         qint64 signalMs, bool early)
{
    monitor.addFiredRsiDivergence(alert, isUp, signalMs, early, true);
    if (!catalogue)
        return;
    const NotificationText text = rsiDivergenceNotificationText(alertTextLanguageOf(*catalogue), alert, isUp, early);
    // Key and payload are built from the same alert id and signal time, so they name the same
    // divergence. Both need the signalMs that was recorded with the monitor above.
    notifier.showDesktopNotification(text.title, text.body, rsiDivergenceKey(alert.id, signalMs),
                                     rsiDivergencePayload(alert.id, signalMs, alert.symbol));
}

} // namespace alerts
