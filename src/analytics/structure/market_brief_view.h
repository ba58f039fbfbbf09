#pragma once
// "Your coin": the linked coin (else the coin chosen here) against the six widgets, its live
// price, the nearest tested resistance and support read from its last 300 candles, its active
// price alerts and up to five other coins the user cares about. The card follows the linked coin
// by itself; the candle analyses are kept per "<symbol>|<timeframe>" in the page's memory until
// the page stores a new coin-status reply, and the boxes show the previous result meanwhile.
#include "analytics/structure/market_brief_rules.h"
#include "core/json.h"
#include "ui/generation.h"
#include "ui/notifier.h"
#include "widget_kit/brief_sources.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ui { class CoinLinkSource; }
namespace widget_kit { class LinkedCoinSource; }

namespace widget_kit {

// The candle analyses of "Your coin", kept across the card's rebuilds.
struct BriefLevelsMemo {
    struct Entry {
        bool done = false;
        std::optional<analytics::BriefLevels> levels;
    };
    // The coin-status reply the entries were read for (BriefCardMemory::rowsGeneration).
    quint64 rowsGeneration = 0;
    std::map<QString, Entry> entries;
    // The results from before the entries were last emptied, shown while a key loads again.
    std::map<QString, std::optional<analytics::BriefLevels>> previous;
    // Loads started under an earlier reply store nothing.
    ui::Generation loads;
    // Notifies when an entry is done.
    ui::Notifier finished;
    // Reads started (tests and the benchmark count them).
    int requests = 0;
};

} // namespace widget_kit

namespace analytics {

namespace your_coin_key {
inline constexpr char kCard[] = "market-brief-your-coin";
inline constexpr char kPrice[] = "market-brief-your-coin-price";
inline constexpr char kSummary[] = "market-brief-your-coin-summary";
inline constexpr char kResistance[] = "market-brief-your-coin-resistance";
inline constexpr char kSupport[] = "market-brief-your-coin-support";
inline constexpr char kSwingSuffix[] = "-swing";
inline constexpr char kAlerts[] = "market-brief-your-coin-alerts";
inline constexpr char kOtherPrefix[] = "market-brief-your-coin-other:";
inline constexpr char kCoinField[] = "market-brief-coin";
} // namespace your_coin_key

struct MarketBriefViewInputs {
    std::vector<BriefRow> rows;
    QString timeframe;
    std::shared_ptr<const widget_kit::BriefCardLinks> links;
    // The linked coin and the recent coins (read, and followed: a change redraws the card).
    ui::CoinLinkSource *coins = nullptr;
    // Where a chosen coin becomes the linked and most recent coin.
    widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
};

// What the zone box of one side shows.
struct BriefZoneBox {
    enum class Kind { Zone, Swing, None };
    Kind kind = Kind::None;
    double low = 0;
    double high = 0;  // the swing price for Kind::Swing
};
BriefZoneBox briefZoneBox(const std::optional<BriefLevels> &levels, bool resistance);

class MarketBriefView : public QWidget {
    Q_OBJECT
public:
    explicit MarketBriefView(MarketBriefViewInputs inputs, QWidget *parent = nullptr);

    std::optional<QString> currentCoin() const { return m_coin; }
    // Sets the coin chosen here and hands it to the linked coin (which also makes it recent).
    void selectCoin(const QString &symbol);

private:
    void rebuild();
    QWidget *buildCard();
    // The coin's levels: the memo's result once done; meanwhile the previous one; else nothing.
    std::optional<BriefLevels> levelsFor(const QString &coin);
    void startLoad(const QString &coin, const QString &key);
    widget_kit::BriefCardMemory &memory();
    widget_kit::BriefLevelsMemo &levelsMemo();

    MarketBriefViewInputs m_inputs;
    BriefRowIndex m_index;
    widget_kit::BriefCardMemory m_ownMemory;  // without a memory from the host
    std::optional<QString> m_coin;
    QVBoxLayout *m_outer = nullptr;
    QPointer<QWidget> m_card;
};

} // namespace analytics
