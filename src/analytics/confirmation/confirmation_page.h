#pragma once
// The market confirmation readings of one coin as a page of their own: a bar with back, the
// title and Refresh (a 20 px ring for 400 ms after a press), over the embedded view on the
// Candidates of that coin. The page loads nothing itself; Refresh raises the view's tick.
#include "analytics/confirmation/confirmation_services.h"
#include "widget_kit/hosted_widget.h"

#include <QWidget>

#include <memory>

class QToolButton;

namespace timing { class OneShotTimer; }
namespace ui { class BusyRing; class PageBar; }

namespace analytics {

class MarketConfirmationWidget;

inline constexpr char kConfirmationPageKey[] = "market-confirmation-page";
inline constexpr char kConfirmationPageRefreshKey[] = "market-confirmation-page-refresh";
inline constexpr char kConfirmationPageRingKey[] = "market-confirmation-page-refreshing";
inline constexpr int kConfirmationPageRefreshMs = 400;
inline constexpr int kConfirmationPageRingSize = 20;

class MarketConfirmationPage : public QWidget, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    MarketConfirmationPage(ConfirmationServices services, const widget_kit::HostedWidgetParams &params,
                           QWidget *parent = nullptr);
    ~MarketConfirmationPage() override;

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    const QString &symbol() const { return m_symbol; }
    int refreshTick() const { return m_refreshTick; }
    bool refreshing() const { return m_refreshing; }
    MarketConfirmationWidget *view() const { return m_view; }
    // The refresh action: once per 400 ms.
    void refreshMarketConfirmationPage();

private:
    void showAction();

    QString m_symbol;
    int m_refreshTick = 0;
    bool m_refreshing = false;
    widget_kit::HostedWidgetParams m_viewParams;
    std::unique_ptr<timing::OneShotTimer> m_wait;
    ui::PageBar *m_bar = nullptr;
    QToolButton *m_refresh = nullptr;
    ui::BusyRing *m_ring = nullptr;
    MarketConfirmationWidget *m_view = nullptr;
};

} // namespace analytics
