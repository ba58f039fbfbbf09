#pragma once
// The Trade Listing: the simulated trades of the current workspace by status and symbol, one
// row each. Loads when first shown, on the refresh button and F5, on Enter in the symbol field
// and on a status change; the latest load decides the rows, and a failed load keeps the rows on
// screen with "Error loading trades: " and the reason. A tapped row goes to `openTrade`; when that
// resolves true (the trade was saved or closed) the list loads again.
#include "trades/book/trade_record.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class VirtualList; }

namespace trades {

class TradeBookState;

inline constexpr int kTradeStatusFieldWidth = 200;
inline constexpr int kTradeListingErrorMs = 4000;

class TradeListingScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "trade-listing-screen";
    static constexpr char kTitle[] = "trade-listing-title";
    static constexpr char kRefresh[] = "trade-listing-refresh";
    static constexpr char kSymbol[] = "trade-listing-symbol";
    static constexpr char kStatus[] = "trade-listing-status";
    static constexpr char kLoading[] = "trade-listing-loading";
    static constexpr char kList[] = "trade-listing-list";
    static constexpr char kEmpty[] = "trade-listing-empty";

    // Opens one trade (the trade editor); resolves true when the trade changed.
    using OpenTrade = std::function<QCoro::Task<bool>(QWidget *context, StrategyTrade trade)>;

    TradeListingScreen(auth::SessionState &session, api::ApiClient &client, OpenTrade openTrade = {},
                       QWidget *parent = nullptr);

    bool isLoading() const;
    const StrategyTradeRows &trades() const;
    TradeBookState &state() const { return *m_state; }
    QString statusFilter() const { return m_status; }
    void setStatusFilter(const QString &status);
    // The trades' rows: only those in view are built.
    ui::VirtualList *rows() const { return m_rows; }

    QCoro::Task<void> loadTradeListing();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void reload();
    void rebuild();
    QCoro::Task<void> openRow(StrategyTrade trade);

    TradeBookState *m_state = nullptr;
    OpenTrade m_openTrade;
    QString m_status = QStringLiteral("all");
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QLineEdit *m_symbol = nullptr;
    QComboBox *m_statusBox = nullptr;
    QLabel *m_statusLabel = nullptr;
    QStackedWidget *m_body = nullptr;
    ui::VirtualList *m_rows = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace trades
