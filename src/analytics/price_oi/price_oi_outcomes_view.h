#pragma once
// The Historical Outcomes view: how each market action played out over its horizons. With any
// entry in `outcomes.by_action`, one card per action with a table of horizons (the coin's current
// action framed stronger); otherwise one card per horizon of the single action the reply names;
// "No data available" when neither has anything. Reads and formats the reply only.
#include "analytics/price_oi/price_oi_types.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace l10n { class AppLocalizations; }

namespace analytics {

inline constexpr int kPriceOiDefaultLookbackDays = 14;
inline constexpr int kPriceOiOutcomeTileWidth = 132;
inline constexpr int kPriceOiOutcomeTileGap = 16;
inline constexpr int kPriceOiOutcomeTileRowGap = 6;
inline constexpr int kPriceOiOutcomeDot = 8;
inline constexpr double kPriceOiOutcomeFill = 0.06;
inline constexpr double kPriceOiOutcomeCurrentBorder = 0.85;
inline constexpr double kPriceOiOutcomeBorder = 0.45;
inline constexpr double kPriceOiOutcomeCurrentBorderWidth = 1.6;
inline constexpr double kPriceOiHorizonFill = 0.30;
inline constexpr int kPriceOiCellInsetX = 4;
inline constexpr int kPriceOiCellInsetY = 3;
// The table's columns: After, then five figures.
inline constexpr double kPriceOiOutcomeColumnShares[6] = {0.8, 1, 1, 1, 1, 1};

// "-" for an absent or null value; signed: "▲2.00%", "▼1.23%", "0.00%"; else "12.50%".
QString formatOutcomePercent(std::optional<double> value, bool signedValue);
// 1440 -> "1d", 240 -> "4h", 1500 -> "25h", 90 -> "90m".
QString formatHorizonLabel(qint64 minutes);
// The one-line reading of an action code; none for any other code.
std::optional<QString> marketActionConditionText(const l10n::AppLocalizations &l, const QString &code);

// The six cells of one horizon: label, samples, win rate, average return, favourable, adverse.
QStringList outcomeRowTexts(const PriceOiHorizonOutcome &horizon);

class PriceOiOutcomesView : public QWidget {
    Q_OBJECT
public:
    enum class Layout { NoData, ByAction, SingleAction };
    static constexpr char kKey[] = "price-oi-outcomes";
    static constexpr char kCardPrefix[] = "price-oi-outcome-";
    static constexpr char kConditionPrefix[] = "price-oi-condition-";
    static constexpr char kHorizonPrefix[] = "price-oi-outcome-horizon-";
    static constexpr char kNote[] = "price-oi-outcome-note";
    static constexpr char kIntro[] = "price-oi-outcome-intro";
    static constexpr char kCurrentState[] = "price-oi-outcome-current-state";

    // `timeZone`: the user's, in which the reference time shows.
    PriceOiOutcomesView(const PriceOiAnalysisRecord &analysis, const QString &timeZone, QWidget *parent = nullptr);
    Layout layout() const { return m_layout; }

private:
    void buildByAction(const l10n::AppLocalizations &l, const PriceOiOutcomes &outcomes);
    void buildSingle(const l10n::AppLocalizations &l, const PriceOiOutcomes &outcomes, const QString &timeZone);
    Layout m_layout = Layout::NoData;
    QVBoxLayout *m_column = nullptr;
};

} // namespace analytics
