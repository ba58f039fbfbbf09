#pragma once
// The state of one Source Agreement widget: the last reply, the time window, the sort and the
// legend flag (kept under the user's keys), the symbol filter shared with the market confirmation
// view, the busy flag and the last failure. Its life is a widget_kit::SymbolState: every load takes
// a generation ticket, and the latest load stores its reply or its failure and clears the busy flag;
// none after dispose(). The symbol filter works on the rows already loaded; the window and the sort
// reload.
#include "analytics/agreement/agreement_services.h"
#include "analytics/agreement/agreement_types.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace widget_kit { class LinkedCoinSource; class SharedSymbolSource; }

namespace analytics {

inline constexpr char kAgreementWindowPref[] = "dashboard_multi_source_window";
inline constexpr char kAgreementSortPref[] = "dashboard_multi_source_sort";
inline constexpr char kAgreementLegendPref[] = "dashboard_multi_source_show_legend";
inline constexpr char kAgreementSymbolPref[] = "dashboard_multi_source_symbol";
inline constexpr int kAgreementDefaultWindow = 6;
inline constexpr char kAgreementDefaultSort[] = "conflicts";
inline constexpr char kAgreementVoteLong[] = "LONG";
inline constexpr char kAgreementVoteShort[] = "SHORT";
inline constexpr char kAgreementVoteNeutral[] = "NEUTRAL";
inline constexpr char kAgreementNoData[] = "NO_DATA";
inline constexpr char kAgreementSplit[] = "SPLIT";

class SourceAgreementState : public ui::Notifier {
    Q_OBJECT
public:
    struct Host {
        QPointer<widget_kit::SharedSymbolSource> sharedSymbol;
        std::function<void(bool)> onLoadingChanged;
        // The coin linked across the dashboard's widgets; null: never set from here.
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    };

    explicit SourceAgreementState(SourceAgreementServices services, QObject *parent = nullptr);
    ~SourceAgreementState() override;

    // First show: the shared symbol as the filter, its listener, then the restore of the stored
    // choices (not awaited), which ends with the first load.
    void start(Host host);
    // New host values: another shared symbol source is followed and the choices restored again.
    void setHost(Host host);
    // Starts a load for the current window and sort; never fails.
    void load();
    // Drops every load and restore in flight, and the listener.
    void dispose();

    bool started() const { return m_life.started(); }
    const SourceAgreementReply *reply() const { return m_reply.get(); }
    SourceAgreementReplyHandle replyHandle() const { return m_reply; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    int windowHours() const { return m_windowHours; }
    const QString &sort() const { return m_sort; }
    const QString &symbol() const { return m_symbol; }
    bool showLegend() const { return m_showLegend; }
    quint64 loadGeneration() const { return m_life.loadGeneration(); }

    // The reply's rows, in its order.
    std::vector<const SourceAgreementRow *> allRows() const;
    // The rows of the selected symbol (all of them for "ALL"), in the reply's order.
    std::vector<const SourceAgreementRow *> shownRows() const;
    // The distinct non-empty display pairs of the rows, ascending.
    QStringList symbols() const;
    // The symbol pick's values: the rows' symbols, then the selected one when no row has it.
    QStringList symbolOptions() const;
    QList<int> windowChoices() const { return sourceAgreementWindowChoices(m_reply.get()); }
    QStringList sortChoices() const { return sourceAgreementSortChoices(m_reply.get()); }
    // The window the control marks: the chosen one when offered, else the first choice.
    int selectedWindow() const;
    QString selectedSort() const;

    void selectSymbol(const QString &symbol);
    void selectSort(const QString &sort);
    void selectWindow(int hours);
    void toggleLegend();

    // Takes a read reply as the latest load does (the benchmark, without a network).
    void applyReplyForTest(SourceAgreementReply reply);

private:
    QCoro::Task<void> restorePreferences();
    void restoreChoices(widget_kit::SharedSymbolSource *source);
    QCoro::Task<void> loadAgreement();
    void savePreferences();
    void setLoading(bool loading);
    void listenTo(widget_kit::SharedSymbolSource *source);
    void onSharedSymbolChanged();
    platform::PreferenceStore &store() const;
    QString key(const char *name) const;

    SourceAgreementServices m_services;
    Host m_host;
    widget_kit::SymbolState m_life{this};

    SourceAgreementReplyHandle m_reply;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    int m_windowHours = kAgreementDefaultWindow;
    QString m_sort = QString::fromLatin1(kAgreementDefaultSort);
    QString m_symbol = QStringLiteral("ALL");
    bool m_showLegend = true;
};

} // namespace analytics
