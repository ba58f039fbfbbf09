#pragma once
// "Where to look next": per side the coins on which at least two of the six widgets agree, most
// agreeing first, five at a time until the user asks for all; a tap on a coin opens it in Market
// Confirmation, a tap on a bar segment opens that widget on the coin.
#include "analytics/structure/market_brief_rules.h"
#include "widget_kit/brief_sources.h"

#include <QWidget>

#include <memory>
#include <vector>

class QBoxLayout;

namespace analytics {

namespace look_next_key {
inline constexpr char kCard[] = "market-brief-look-next";
inline constexpr char kStale[] = "market-brief-stale";
inline constexpr char kInfo[] = "market-brief-look-next-info";
inline constexpr char kSidePrefix[] = "market-brief-side-";      // + bullish | bearish
inline constexpr char kSeeAllPrefix[] = "market-brief-see-all-";  // + bullish | bearish
inline constexpr char kCoinPrefix[] = "market-brief-coin-";       // + bullish|bearish + "-" + symbol
} // namespace look_next_key

inline constexpr int kLookNextSideBySideWidth = 640;

struct MarketBriefSummaryInputs {
    std::vector<BriefRow> rows;
    bool stale = false;
    QString timeframe;
    int topLimit = 10;
    std::shared_ptr<const widget_kit::BriefCardLinks> links;
};

class MarketBriefSummary : public QWidget {
    Q_OBJECT
public:
    explicit MarketBriefSummary(MarketBriefSummaryInputs inputs, QWidget *parent = nullptr);
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildSide(const QString &side);
    void rebuildSides();
    bool expanded(const QString &side) const;
    void toggle(const QString &side);
    void open(const QString &source, const QString &symbol) const;

    MarketBriefSummaryInputs m_inputs;
    QSet<QString> m_ownExpanded;  // without a memory from the host
    QBoxLayout *m_columns = nullptr;
    QWidget *m_sides[2] = {nullptr, nullptr};
};

} // namespace analytics
