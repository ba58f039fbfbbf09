#pragma once
// The state of Scanner Signals: the last applied summary, the coin, the sort and the view the user
// chose (stored per user), and the loads. It waits for the shared coin's restore before it reads
// its stored choices, follows the shared coin from then on and moves to the linked coin once
// (widget_kit::SymbolState). Every load takes a new generation: only the newest applies its reply and
// clears the loading flag. A reply made for another coin than the one asked for shows no rows but
// keeps its symbol list.
#include "signals/scanner/scanner_signals_types.h"
#include "ui/notifier.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace auth { class SessionState; }
namespace widget_kit { class SharedSymbolSource; }

namespace sig {

class SignalsApi;

class ScannerSignalsState : public ui::Notifier {
    Q_OBJECT
public:
    // What the host hands in (and hands again when it changes); no loading report off the dashboard.
    struct Host : widget_kit::SymbolStateHost {
        // The host's legend toggle; when given the host shows and stores the legend flag.
        std::function<void()> onToggleLegend;
    };

    ScannerSignalsState(SignalsApi &api, auth::SessionState &session, QObject *parent = nullptr);
    ~ScannerSignalsState() override;

    // Takes the host's values; a new shared coin moves the listener and is followed once.
    void setHost(Host host);
    const Host &host() const { return m_host; }

    // First insertion: listens on the shared coin, shows loading and restores the stored choices,
    // which ends with the first load.
    void start();
    // A new refresh tick: reloads once the choices are restored.
    void refreshTick();

    const std::optional<ScannerSignalsSummary> &summary() const { return m_summary; }
    // Counts the changes of the summary.
    int summaryRevision() const { return m_summaryRevision; }
    bool loading() const { return m_loading; }
    bool preferencesLoaded() const { return m_preferencesLoaded; }
    const QString &symbol() const { return m_symbol; }
    const QString &sort() const { return m_sort; }
    ScannerChartType chartType() const { return m_chartType; }
    bool showLegend() const { return m_showLegend; }
    bool hostLegend() const { return bool(m_host.onToggleLegend); }
    int loadGeneration() const { return int(m_life.loadGeneration()); }

    // Restores the stored choices and loads; never fails outward.
    QCoro::Task<void> loadScannerSignalsPreferences();
    // Loads the summary of the current coin; never fails outward.
    QCoro::Task<void> loadScannerSignalsSummary();
    // Writes the coin, the sort, the view and (without a host legend) the legend flag.
    void saveScannerSignalsPreferences();

    // The user's choices.
    void selectScannerSignalsSymbol(const std::optional<QString> &symbol);
    void selectScannerSignalsSort(const std::optional<QString> &sort);
    void selectScannerSignalsView(ScannerChartType type);
    void toggleScannerSignalsLegend();

    // Ends every load in flight without effect and stops following the shared coin.
    void dispose();

    // Takes a read reply as an applied load does, without a request (the benchmark's rig).
    void applySummaryForTest(ScannerSignalsSummary summary);

private:
    void onScannerSymbolSelectionChanged();
    void setScannerSignalsLoading(bool loading);
    void listenTo(widget_kit::SharedSymbolSource *shared);
    void startLoad();
    void clearRows();
    void restoreChoices();
    void adoptSharedSymbol();
    void applySummary(ScannerSignalsSummary reply, const QString &requested);

    SignalsApi &m_api;
    auth::SessionState &m_session;
    Host m_host;
    widget_kit::SymbolState m_life{this};

    std::optional<ScannerSignalsSummary> m_summary;
    int m_summaryRevision = 0;
    bool m_loading = false;
    bool m_preferencesLoaded = false;
    QString m_symbol = QStringLiteral("ALL");
    QString m_sort = QStringLiteral("ALL");
    ScannerChartType m_chartType = ScannerChartType::bar;
    bool m_showLegend = true;
};

} // namespace sig
