#pragma once
// The six analysis widgets whose sides the Market Brief counts: their fixed order, a coin row's
// side per widget, their names, and the two pieces every brief view draws them with: one coin's
// readings as coloured bars (a tap opens that widget) and the short names above a list of them.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace widget_kit {

class AlertWatchTarget;

// What the Market Brief's cards keep across their rebuilds (the overview makes them again on every
// change of its state and every notice of the price alert engine): one per dashboard page, owned by
// the page's brief actions.
struct BriefLevelsMemo;  // the candle analyses of "Your coin", defined beside that view
struct BriefCardMemory {
    std::optional<QString> selectedCoin;
    QSet<QString> expandedSides;
    std::shared_ptr<BriefLevelsMemo> levels;
    // Raised whenever the page stores a new coin-status reply: the candle analyses are then redone.
    quint64 rowsGeneration = 0;
};

// One of the user's price alerts as the brief's cards read it.
struct BriefAlert {
    QString symbol;
    bool enabled = false;
    friend bool operator==(const BriefAlert &, const BriefAlert &) = default;
};

// What the brief's cards are handed beyond their view state.
struct BriefCardLinks {
    BriefCardMemory *memory = nullptr;
    // Opens that widget on the coin (the source "market_confirmation" for a tap on a coin row).
    std::function<void(const QString &source, const QString &symbol)> onOpenSource;
    // The card's read of a coin's last 300 candles on a timeframe (an empty object without a
    // session); identical reads within a few seconds share one request.
    std::function<QCoro::Task<json::Object>(QString symbol, QString timeframe)> loadCandles;
    // All of the user's price alerts, enabled or not, in the engine's order.
    QList<BriefAlert> priceAlerts;
    // The price alert engine: it keeps checking the price of a watched coin, and knows its last one.
    AlertWatchTarget *monitor = nullptr;
    std::function<std::optional<double>(const QString &coin)> lastPriceOf;
};

// The brief's sources in their fixed order.
const QStringList &briefSourceKeys();
// "LONG" or "SHORT" exactly as the row's `sides` holds it for the source; nothing otherwise.
std::optional<QString> longShortSide(const json::Value &row, const QString &sourceKey);
// longShortSide of every source, in the order of briefSourceKeys().
QList<std::optional<QString>> briefSourceSides(const json::Value &row);
QString sourceFullName(const l10n::AppLocalizations &texts, const QString &key);
QString sourceShortName(const l10n::AppLocalizations &texts, const QString &key);

// One coin's six source readings as coloured bars.
class SourceAgreementStrip : public QWidget {
    Q_OBJECT
public:
    // `sides` as briefSourceSides reads them.
    SourceAgreementStrip(QString keyPrefix, const QList<std::optional<QString>> &sides, std::function<void(const QString &)> onTap,
                         QWidget *parent = nullptr);
};

// The sources' short names, one column per bar of the strip.
class SourceColumnHeader : public QWidget {
    Q_OBJECT
public:
    explicit SourceColumnHeader(QString keyPrefix, QWidget *parent = nullptr);
};

} // namespace widget_kit
