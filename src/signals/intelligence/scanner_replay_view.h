#pragma once
// Signal Replay: one coin's readings on the replay chart (the breakout replay painter through the
// plot engine, the readings' time positions as its x fractions), the card of the picked reading
// (floating over the chart, or inline above it on a narrow window), the reading's indicator chips
// with a link to its full record, and the measured follow-through of its breakout episode.
//
// The base of the chart is drawn without a selection; the hover line, the ring and the floating
// card are the plot's overlay, so a pick repaints only the overlay and a pick of the same reading
// at the same point repaints nothing. Short (below 520 px of height): the chart is 240 px high
// and the whole column scrolls.
#include "signals/intelligence/scanner_intelligence_types.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace l10n { class AppLocalizations; }
namespace plot { class PlotView; }
namespace ui { class InfoChip; }

namespace sig {

class FollowThroughPanel;
class ScannerIntelligenceState;
struct SignalsHooks;

// The card of one reading: the four lines of its floating form, or the one line of its inline
// form (the reason is left out there).
// The reading's time shows in the user's time zone `timeZone`.
QStringList replayPointCardLines(const l10n::AppLocalizations &l, const ScannerReplayReading &reading, const QString &timeZone);
QString replayPointCardInlineText(const l10n::AppLocalizations &l, const ScannerReplayReading &reading, const QString &timeZone);

// The view state of the record page a reading's record button opens.
QVariantMap replayRecordViewState(const l10n::AppLocalizations &l, const ScannerReplayReading &reading);

class ScannerReplayView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kChart[] = "scanner-replay-chart";
    static constexpr char kPlot[] = "scanner-replay-plot";
    static constexpr char kInlineCard[] = "scanner-replay-inline-card";
    static constexpr char kIndicators[] = "scanner-replay-indicators";
    static constexpr char kRecordButton[] = "scanner-replay-record";
    static constexpr char kChartButtonHolder[] = "scanner-replay-chart-button";

    using ChartButtonFactory = std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)>;

    ScannerReplayView(ScannerIntelligenceState &state, ChartButtonFactory chartButton, SignalsHooks *hooks,
                      QWidget *parent = nullptr);

    // Takes the state's reply, pick and capture flag; builds again only what they changed.
    void show(const ScannerIntelligenceState &state);

    // A pointer at `at` in the chart box (padding included): picks the nearest reading.
    void pickAt(const QPointF &at);

    plot::PlotView *plot() const { return m_plot; }
    QWidget *chartBox() const { return m_chartBox; }
    int selectedIndex() const { return m_selected; }
    bool isShort() const { return m_short; }
    bool isCompact() const;
    // The lines of the floating card as painted now; empty when none floats.
    const QStringList &floatingCardLines() const { return m_cardLines; }
    // Where the floating card's top left lies in the inner area.
    QPointF floatingCardPosition() const { return m_cardAt; }
    FollowThroughPanel *followThrough() const { return m_followThrough; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildBase();
    void updateOverlay();
    void updateReadingParts();
    void applyShortLayout();
    void openRecord();

    ScannerIntelligenceState &m_state;
    ChartButtonFactory m_chartButtonFactory;
    SignalsHooks *m_hooks = nullptr;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QWidget *m_chartButtonHolder = nullptr;
    QPointer<QWidget> m_chartButton;
    QScrollArea *m_inlineScroll = nullptr;
    QLabel *m_inlineCard = nullptr;
    QWidget *m_chartBox = nullptr;
    plot::PlotView *m_plot = nullptr;
    QWidget *m_indicatorHolder = nullptr;
    QVBoxLayout *m_indicatorLayout = nullptr;
    QWidget *m_followHolder = nullptr;
    QVBoxLayout *m_followLayout = nullptr;
    FollowThroughPanel *m_followThrough = nullptr;
    int m_episode = -1;  // the shown follow-through's episode
    std::vector<ui::InfoChip *> m_chips;
    QWidget *m_chipLine = nullptr;
    QToolButton *m_recordButton = nullptr;

    // The readings as records for the texts, rules and the record page, and as the chart draws
    // them, in the same order.
    std::vector<ScannerReplayReading> m_records;
    widget_kit::ReplayChartPoints m_points;
    std::vector<double> m_positions;
    int m_selected = 0;
    bool m_short = false;
    QString m_key;
    QString m_partsKey;
    QString m_baseKey;
    QStringList m_cardLines;
    QPointF m_cardAt;
};

} // namespace sig
