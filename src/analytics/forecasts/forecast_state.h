#pragma once
// The state of one market forecast view: the last accepted reply, its facets, the choices
// (sub-view, filters, page size, pages), the loading and hidden-after-error flags, the mode the
// session gives, the how-to-read and scroll positions, and the 60 s refresh. Each load takes a new
// generation of its widget_kit::SymbolState; a reply, a failure or the end of a load acts only while its generation is the latest
// and the state is not disposed. A failure hides the forecasts and is neither shown nor logged.
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_services.h"
#include "analytics/forecasts/forecast_types.h"
#include "analytics/forecasts/forecast_view_state.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace widget_kit { class LinkedCoinSource; class RefreshTicker; }

namespace analytics {

inline constexpr int kForecastRefreshSeconds = 60;

class MarketForecastState : public ui::Notifier {
    Q_OBJECT
public:
    explicit MarketForecastState(ForecastsServices services, QObject *parent = nullptr);
    ~MarketForecastState() override;

    // First show: the session read once (token, full mode), the choices restored from the stored
    // view state (the linked coin may replace the symbol), a load and the 60 s ticker, which skips
    // while the application is paused, while `dashboardVisible` says hidden and while `shown` is
    // not visible.
    void start(const QVariant &initialViewState, widget_kit::LinkedCoinSource *linkedCoin,
               std::function<bool()> dashboardVisible, QWidget *shown);
    // A load; a non-forced one while one runs is ignored, a forced one makes it stale.
    void loadMarketForecast(bool force = false);
    // A change of filters, page, page size or sub-view; the pages go back to 1 unless
    // `resetPages` is false. A server-paged reply (or none) is fetched again.
    void applyFilterChange(const std::function<void(ForecastViewState &)> &change, bool resetPages = true);
    // The host's visibility query (handed again with new host values).
    void setDashboardVisible(std::function<bool()> dashboardVisible) { m_dashboardVisible = std::move(dashboardVisible); }
    // Ends every load in flight and the ticker.
    void dispose();
    const widget_kit::RefreshTicker *refreshTicker() const { return m_ticker.get(); }

    const ForecastReply &reply() const { return m_reply; }
    const ForecastFacets &facets() const { return m_facets; }
    bool loading() const { return m_loading; }
    bool hiddenAfterError() const { return m_hiddenAfterError; }
    bool fullMode() const { return m_fullMode; }
    bool hasToken() const { return !m_sessionToken.isEmpty(); }
    const ForecastViewState &choices() const { return m_choices; }
    // A copy of the choices, for the full-screen copy.
    ForecastViewState captureViewState() const { return m_choices; }
    const QList<int> &availableHorizons() const { return m_horizons; }
    bool isServerPaginated() const;
    // The model of the page shown, built anew from the reply and the choices.
    ForecastPageModel pageModel() const;
    // Full mode: the books and trade timeframes the pickers offer.
    QList<QPair<QString, QString>> knownBooks() const;
    QStringList knownTimeframes() const;
    int loadCount() const { return int(m_life.loadGeneration()); }

    // Kept for the life of the view, across rebuilds and list switches.
    bool howToReadOpen() const { return m_howToReadOpen; }
    void setHowToReadOpen(bool open) { m_howToReadOpen = open; }
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int offset) { m_scrollOffset = offset; }
    // Whether a coin's "Details & evidence" is open (closed until opened).
    bool detailsOpen(const QString &symbol) const { return m_detailsOpen.value(symbol, false); }
    void setDetailsOpen(const QString &symbol, bool open) { m_detailsOpen.insert(symbol, open); }
    // Whether a card's collapsible section (a paper book, the research) is open, by its key.
    bool sectionOpen(const QString &key) const { return m_sectionsOpen.value(key, false); }
    void setSectionOpen(const QString &key, bool open) { m_sectionsOpen.insert(key, open); }

    // The apply step of a load: the record read from its reply (tests and the benchmark call it
    // without a network).
    void applyForecastRecord(ForecastReply reply);
    // Told the choices after every change (the host keeps them).
    std::function<void(const ForecastViewState &)> onChoicesChanged;
    // Told when a load starts and ends.
    std::function<void(bool)> onLoadingChanged;

Q_SIGNALS:
    // A change of filters asks the list to jump to the top.
    void scrollToTop();

private:
    QCoro::Task<void> load(ui::Generation::Ticket ticket);
    void onSessionChanged();
    void setLoading(bool loading);
    void reportChoices();

    ForecastsServices m_services;
    widget_kit::SymbolState m_life{this};
    std::unique_ptr<widget_kit::RefreshTicker> m_ticker;
    std::function<bool()> m_dashboardVisible;

    ForecastReply m_reply;
    ForecastFacets m_facets;
    ForecastViewState m_choices;
    QList<int> m_horizons = defaultForecastHorizons();
    QString m_sessionToken;
    bool m_fullMode = false;
    bool m_loading = false;
    bool m_hiddenAfterError = false;
    bool m_checkRestoredSymbol = false;
    bool m_reloadRequested = false;
    bool m_howToReadOpen = false;
    int m_scrollOffset = 0;
    QHash<QString, bool> m_detailsOpen;
    QHash<QString, bool> m_sectionsOpen;
};

} // namespace analytics
