#pragma once
// "BTC Leverage Flush": has the leveraged BTC crowd given up? The verdict of the three signs, the
// figures behind them and the recent funding settlements; a progress ring until the first reply,
// the error text when a load failed without earlier data.
#include "analytics/structure/leverage_flush_state.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace analytics {

namespace flush_key {
inline constexpr char kCard[] = "leverage-flush";
inline constexpr char kRefresh[] = "leverage-flush-refresh";
inline constexpr char kStatus[] = "leverage-flush-status";
inline constexpr char kRowPrefix[] = "leverage-flush-row-";  // + crowd | top-accounts | top-positions | oi | funding
inline constexpr char kNext[] = "leverage-flush-next";
inline constexpr char kSettlementPrefix[] = "leverage-flush-settlement-";  // + time_ms
inline constexpr char kProgress[] = "leverage-flush-progress";
inline constexpr char kError[] = "leverage-flush-error";
inline constexpr char kTable[] = "leverage-flush-table";
inline constexpr char kFooter[] = "leverage-flush-footer";
} // namespace flush_key

class LeverageFlushPanel : public QWidget {
    Q_OBJECT
public:
    LeverageFlushPanel(LeverageFlushServices services, int refreshTick, int availableHeight, QWidget *parent = nullptr);

    LeverageFlushState &state() { return *m_state; }
    void setRefreshTick(int tick) { m_state->setRefreshTick(tick); }
    void setAvailableHeight(int height);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildContent();

    LeverageFlushState *m_state;
    QVBoxLayout *m_body = nullptr;
    QPointer<QWidget> m_content;
    int m_availableHeight = 0;
};

} // namespace analytics
