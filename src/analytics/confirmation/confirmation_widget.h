#pragma once
// The Market Confirmation Insights view: on the dashboard's section its own header (title,
// description, guide, card layout, full screen, refresh); embedded (full screen, the page of one
// coin) no header. Below, the status header with the time of the last update and the busy ring,
// the Candidates (one expandable card per reading, built as it comes into view, or the loading,
// error and empty states) and the disclaimer line, over a MarketConfirmationInsightsState.
#include "analytics/confirmation/confirmation_services.h"
#include "analytics/confirmation/confirmation_state.h"
#include "widget_kit/hosted_frame.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace settings { class BullBearSummaryView; class CardCollection; class LegendToggleButton; class WidgetStatusHeader; }
namespace ui { class BusyRing; class PaintedText; }

namespace widget_kit { class LoadStack; }

namespace analytics {

class ConfirmationControls;

inline constexpr char kConfirmationViewKey[] = "market-confirmation";
inline constexpr char kConfirmationRefreshKey[] = "market-confirmation-refresh";
inline constexpr char kConfirmationFullScreenKey[] = "market-confirmation-open-full-screen";
inline constexpr char kConfirmationLoadingKey[] = "market-confirmation-loading";
inline constexpr char kConfirmationErrorKey[] = "market-confirmation-error";
inline constexpr char kConfirmationErrorTextKey[] = "market-confirmation-error-text";
inline constexpr char kConfirmationRetryKey[] = "market-confirmation-retry";
inline constexpr char kConfirmationEmptyKey[] = "market-confirmation-empty";
inline constexpr char kConfirmationDisclaimerKey[] = "market-confirmation-disclaimer";
inline constexpr char kConfirmationHeaderKey[] = "market-confirmation-header";
inline constexpr char kConfirmationLegendToggleKey[] = "market-confirmation-legend-toggle";
inline constexpr char kConfirmationLegendKey[] = "market-confirmation-legend";
inline constexpr char kConfirmationSummaryKey[] = "market-confirmation-summary";
inline constexpr char kConfirmationLayoutId[] = "market_confirmation";
inline constexpr char kConfirmationGuideId[] = "market-confirmation-insights";
inline constexpr int kConfirmationNarrowWidth = 600;

class MarketConfirmationWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    MarketConfirmationWidget(ConfirmationServices services, const widget_kit::HostedWidgetParams &params,
                             QWidget *parent = nullptr);
    ~MarketConfirmationWidget() override;

    MarketConfirmationInsightsState &state() { return *m_state; }
    bool embedded() const;
    settings::CardCollection *cards() const { return m_cards; }
    // Null until the Summary is first shown.
    settings::BullBearSummaryView *summary() const { return m_summary; }
    ConfirmationControls *controls() const { return m_controls; }
    // The identities of the rows drawn, in order.
    QStringList shownIdentities() const;

protected:
    // Before the first show the body keeps its ring.
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void clearCaches() override;
    QVariant viewState() const override;

private:
    MarketConfirmationInsightsState::Host host() const;
    void buildLayout();
    widget_kit::HostedHeader *buildHeader();
    QWidget *buildLegend();
    void refreshTexts();
    // The description's lines and the compact buttons of a narrow window.
    void applyNarrow();
    void draw();
    void refreshCards();
    void refreshSummary();

    ConfirmationServices m_services;
    std::unique_ptr<MarketConfirmationInsightsState> m_state;
    widget_kit::MarketConfirmationQuery m_query;

    // What the cards draw from: the reply they point into and the rows in order.
    ConfirmationReplyHandle m_drawnReply;
    std::shared_ptr<std::vector<const ConfirmationRow *>> m_rows = std::make_shared<std::vector<const ConfirmationRow *>>();
    std::shared_ptr<QStringList> m_keys = std::make_shared<QStringList>();
    int m_replyRevision = 0;
    ConfirmationFilters m_drawnFilters;
    widget_kit::MarketConfirmationSort m_drawnSort = widget_kit::MarketConfirmationSort::symbol;

    widget_kit::HostedHeader *m_header = nullptr;
    settings::LegendToggleButton *m_legendButton = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    widget_kit::LoadStack *m_body = nullptr;
    QLabel *m_disclaimer = nullptr;
    QLabel *m_disclaimerIcon = nullptr;
    settings::CardCollection *m_cards = nullptr;
    settings::BullBearSummaryView *m_summary = nullptr;
    QString m_summaryText;
    ConfirmationControls *m_controls = nullptr;
};

} // namespace analytics
