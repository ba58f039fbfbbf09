#pragma once
// The six analysis widgets whose sides the Market Brief counts: their fixed order, a coin row's
// side per widget, their names, and the two pieces every brief view draws them with: one coin's
// readings as coloured bars (a tap opens that widget) and the short names above a list of them.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace l10n { class AppLocalizations; }

namespace widget_kit {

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

// What the brief's cards are handed beyond their view state.
struct BriefCardLinks {
    BriefCardMemory *memory = nullptr;
    // Opens that widget on the coin (the source "market_confirmation" for a tap on a coin row).
    std::function<void(const QString &source, const QString &symbol)> onOpenSource;
};

// The brief's sources in their fixed order.
const QStringList &briefSourceKeys();
// "LONG" or "SHORT" exactly as the row's `sides` holds it for the source; nothing otherwise.
std::optional<QString> longShortSide(const json::Value &row, const QString &sourceKey);
QString sourceFullName(const l10n::AppLocalizations &texts, const QString &key);
QString sourceShortName(const l10n::AppLocalizations &texts, const QString &key);

// One coin's six source readings as coloured bars.
class SourceAgreementStrip : public QWidget {
    Q_OBJECT
public:
    SourceAgreementStrip(QString keyPrefix, const json::Value &row, std::function<void(const QString &)> onTap,
                         QWidget *parent = nullptr);
};

// The sources' short names, one column per bar of the strip.
class SourceColumnHeader : public QWidget {
    Q_OBJECT
public:
    explicit SourceColumnHeader(QString keyPrefix, QWidget *parent = nullptr);
};

} // namespace widget_kit
