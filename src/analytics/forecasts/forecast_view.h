#pragma once
// The market forecast widget and its full-screen copy: a header row (title, guide, full screen,
// refresh), the experimental note, the "How to read" section, the sub-view selector (full mode),
// the filter row, the status lines, one card per coin of the page shown and the pagination bar,
// over a MarketForecastState. Members see the summary; administrators and sub-administrators the
// forecast, trade-risk and validation sub-views.
#include "analytics/forecasts/forecast_services.h"
#include "analytics/forecasts/forecast_state.h"
#include "widget_kit/hosted_frame.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace settings { class PaginationBar; }
namespace ui { class Card; class LinkedCoinScope; }


namespace analytics {

class ForecastCardSlot;

inline constexpr char kForecastViewKey[] = "market-forecast";
inline constexpr char kForecastScrollKey[] = "market-forecast:vertical-scroll";
inline constexpr char kForecastLazyListKey[] = "forecast-scroll";
inline constexpr char kForecastPaginationKey[] = "forecast-pagination";
inline constexpr char kForecastPageSizeKey[] = "forecast-page-size";
inline constexpr char kForecastPageSummaryKey[] = "forecast-page-summary";
inline constexpr char kForecastPreviousPageKey[] = "forecast-previous-page";
inline constexpr char kForecastNextPageKey[] = "forecast-next-page";
inline constexpr char kForecastHowToReadKey[] = "forecast-how-to-read";
inline constexpr char kForecastFilterKeyPrefix[] = "forecast-filter-";
inline constexpr char kForecastBookFilterKey[] = "forecast-filter-book";
inline constexpr char kForecastSubViewsKey[] = "forecast-sub-views";
inline constexpr char kForecastRefreshKey[] = "forecast-refresh";
inline constexpr char kForecastFullScreenKey[] = "forecast-open-full-screen";
inline constexpr char kForecastProgressKey[] = "forecast-loading";
inline constexpr char kForecastErrorKey[] = "forecast-error";
inline constexpr char kForecastEmptyKey[] = "forecast-no-matches";
inline constexpr char kForecastStatusKey[] = "forecast-status";
inline constexpr char kForecastRecordKeyPrefix[] = "forecast-record:";
inline constexpr char kForecastGuideId[] = "market-forecast";
inline constexpr char kForecastSummaryGuideId[] = "market-forecast-summary";
// The top inset of the full-screen copy in landscape (room for the page's close control).
inline constexpr int kForecastFullScreenLandscapeTop = 52;

// The guide section of a sub-view: "forecast", "tradeRisk", "validation".
QString forecastGuideSection(int viewIndex);

class MarketForecastView : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    MarketForecastView(ForecastsServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent = nullptr);
    ~MarketForecastView() override;

    // Takes the host's height, then hands the values on (the content is not built again for them).
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    MarketForecastState &state() { return *m_state; }
    // The symbols of the cards shown, in order.
    QStringList shownSymbols() const;
    // How many of their cards are built: a card is built when it first comes near the view.
    int builtCardCount() const;
    bool isFullScreenCopy() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The content is built again (in the new language or theme too) once it is built at all.
    void refresh() override;
    void handHost(const widget_kit::HostHandOver &handOver) override;
    QVariant viewState() const override;

private:
    void rebuild();
    void replaceContent(QWidget *content);
    QWidget *buildHeaderRow();
    QWidget *buildNote(const QString &text, bool warning);
    QWidget *buildHowToRead();
    QWidget *buildSubViews();
    QWidget *buildFilters(const ForecastPageModel &model);
    void applyInsets();
    // Builds the cards in view and a little beyond, their heights taken before the next paint.
    void buildCardsInView();
    void cardBuilt(QWidget *card);

    ForecastsServices m_services;
    std::unique_ptr<MarketForecastState> m_state;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    settings::PaginationBar *m_pagination = nullptr;
    ui::LinkedCoinScope *m_linkScope = nullptr;
    QStringList m_shownSymbols;
    QList<QPointer<ForecastCardSlot>> m_slots;
    // The sideways positions of the tables, by key, carried to the next cards of the same key.
    QHash<QString, int> m_tableOffsets;
    int m_cardEstimate = 0;
    bool m_filling = false;
    bool m_rebuilding = false;
};

} // namespace analytics
