#pragma once
// The state of Market Pulse: the last reply, the selected coin (a symbol key or "ALL"), the
// alignment filter, the view, the legend flag and the summary's side, the stored choices and the
// loads.
// - The first start registers on the shared coin, waits for its restore, reads the four stored
//   choices (the shared coin wins over the stored one), offers the coin to the shared selection
//   and loads. Disposed meanwhile: nothing more, no request.
// - No timer: a new refresh tick, Refresh or the restore loads; the shared coin changing does not.
// - A change of choice is saved a moment later (kPulseSaveDelayMs), never on the tap's own frame;
//   disposal hands a waiting save to the store at once.
// - Every load takes a ticket: the last one started is the one shown and the one whose end clears
//   `loading`. A failure is printed ("Error fetching market pulse: ") and the reply stays.
#include "analytics/pulse/market_pulse_services.h"
#include "analytics/pulse/market_pulse_types.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QTimer;

#include <functional>
#include <optional>

namespace widget_kit { class LinkedCoinSource; class SharedSymbolSource; }

namespace analytics {

class MarketPulseState : public ui::Notifier {
    Q_OBJECT
public:
    struct Host {
        int refreshTick = 0;
        std::function<void(bool)> onLoadingChanged;
        QPointer<widget_kit::SharedSymbolSource> sharedSymbol;
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    };

    explicit MarketPulseState(MarketPulseServices services, QObject *parent = nullptr);
    // The user's time zone, in which the reply's times show.
    QString timeZone() const;
    ~MarketPulseState() override;

    void start(Host host);
    // A new refresh tick loads once more; nothing else of the host is compared.
    void updateHost(Host host);
    void dispose();
    bool isMounted() const { return m_life.isMounted(); }
    bool preferencesRead() const { return m_preferencesRead; }

    const PulseReply &reply() const { return m_reply; }
    bool loading() const { return m_loading; }
    const QString &selectedSymbol() const { return m_selectedSymbol; }
    const QString &alignmentFilter() const { return m_alignmentFilter; }
    const QString &viewMode() const { return m_viewMode; }
    const QString &summarySide() const { return m_summarySide; }
    bool showLegend() const { return m_showLegend; }

    QCoro::Task<void> loadMarketPulse();
    // Shows a reply obtained elsewhere (the benchmarks feed the views this way).
    void setReply(PulseReply reply);
    void requestLoad();
    // Takes the four choices as they are now; the store gets them shortly after, off the frame
    // that shows the change (a write reaches the disk before the next turn of the event loop).
    void saveMarketPulsePrefs();
    // Hands a save still waiting to the store now (done by dispose()).
    void flushMarketPulsePrefs();

    // The one way the views change the selected coin: also hands it to the shared coin and (not
    // "ALL") to the linked coin, in the reply's own spelling, and saves.
    void selectPulseSymbol(const QString &key);
    void selectPulseAlignment(const QString &value);
    void selectView(const QString &view);
    void toggleLegend();
    void selectSummarySide(const QString &side);  // never saved
    // A summary card: the heat map of that coin under the filter "ALL".
    void openCoinHeatmap(const QString &symbol);
    // A selected coin that the reply lacks falls back to "ALL" in memory only (no notice, no save).
    void fallBackToAll();

    // The host's coin as a symbol key: none, "ALL" or its text without "/".
    std::optional<QString> linkedPulseSymbol() const;

private:
    QCoro::Task<void> restoreMarketPulsePrefs();
    void restoreChoices();
    void markPreferencesRead();
    void setMarketPulseLoading(bool loading);
    void onMarketPulseSymbolChanged();
    void listenTo(widget_kit::SharedSymbolSource *source);
    struct SavedChoices {
        QString symbol;
        QString alignment;
        QString view;
        bool legend = true;
    };

    MarketPulseServices m_services;
    Host m_host;
    widget_kit::SymbolState m_life{this};
    bool m_preferencesRead = false;
    std::optional<SavedChoices> m_pendingSave;
    QTimer *m_saveTimer = nullptr;

    PulseReply m_reply;
    bool m_loading = false;
    QString m_selectedSymbol = QString::fromLatin1(kPulseAll);
    QString m_alignmentFilter = QString::fromLatin1(kPulseAll);
    QString m_viewMode = QString::fromLatin1(kPulseViewSummary);
    QString m_summarySide = QString::fromLatin1(kPulseSideBullish);
    bool m_showLegend = true;
};

} // namespace analytics
