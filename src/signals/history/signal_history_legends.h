#pragma once
// The legends of VIRE Dozazo Rizevazo and the three mappings the MACD chart shares with them: the
// colour of each MACD profile (the user's first four profile roles, then the palette, then a
// generated hue), the symbol and colour of a signal event (by the first fragment its upper-cased
// code contains), and the entries of the bias legend (Market Breadth, Signal Timeline) and the
// MACD legend (profiles, chart marks, event symbols and, while trades show, the trade shading).
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace l10n { class AppLocalizations; }

namespace sig {

inline constexpr QRgb kProfileNoColor = 0xFF9E9E9E;
inline constexpr QRgb kCautionAmber = 0xFFFFC107;
inline constexpr QRgb kAccelerationGrey = 0xFF607D8B;
inline constexpr char kMacdEventLegendPrefix[] = "macd-event-legend:";
inline constexpr char kMacdEventSymbolPrefix[] = "macd-event-legend-symbol:";
inline constexpr char kMacdTradeLegend[] = "macd-trade-legend";
inline constexpr char kMacdLegendKey[] = "signal-history-macd-legend";
inline constexpr char kBiasLegendKey[] = "signal-history-bias-legend";

// The colour with its alpha times `opacity`.
QColor historyWithOpacity(QColor c, double opacity);

// The eight palette colours, in order.
QColor profilePaletteColor(int position);
// The colour of the profile placed at position i (0-based) among the distinct keys.
QColor profileColorAt(int i);
// Profile key -> colour, in the order of `profiles` (trimmed keys; blanks and repeats skipped).
using ProfileColors = std::vector<std::pair<QString, QColor>>;
ProfileColors profileColors(const QStringList &profiles);
// A key the map does not hold is grey.
QColor profileColor(const ProfileColors &colors, const QString &key);

enum class SignalEventKind { bullishDivergence, bearishDivergence, exit, confirmLong, confirmShort, pullback, earlyWatch };
SignalEventKind signalEventKind(const QString &code);
QString signalEventSymbol(const QString &code);
QString signalEventKindSymbol(SignalEventKind kind);
QColor signalEventColor(const QString &code);
QColor signalEventKindColor(SignalEventKind kind);
QString signalEventLegendCode(SignalEventKind kind);
QString signalEventLabel(const l10n::AppLocalizations &l, SignalEventKind kind);

// Trade shading roles: profit, loss, open.
QColor tradeProfitColor();
QColor tradeLossColor();
QColor tradeOpenColor();

// One legend entry: a swatch painted into its box, 4 px, then the label (at most two lines).
struct HistoryLegendEntry {
    QString key;
    QString label;
    QString toolTip;
    QSizeF swatch{8, 8};
    std::function<void(QPainter &, const QRectF &)> paint;
    QString symbolKey;  // the event symbol's own key
};

std::vector<HistoryLegendEntry> biasLegendEntries(const l10n::AppLocalizations &l);
std::vector<HistoryLegendEntry> macdLegendEntries(const l10n::AppLocalizations &l, const QStringList &profiles,
                                                  bool showTrades);

class HistoryLegendEntryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryLegendEntryView(HistoryLegendEntry entry, QWidget *parent = nullptr);
    const HistoryLegendEntry &entry() const { return m_entry; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    HistoryLegendEntry m_entry;
};

// The bias legend: a flowing row, 10 px apart, 4 px between lines.
QWidget *buildBiasLegend(const l10n::AppLocalizations &l);
// The MACD legend: one scrolling row in landscape, else flowing like the bias legend.
QWidget *buildMacdLegend(const l10n::AppLocalizations &l, const QStringList &profiles, bool landscape,
                         bool showTrades);

} // namespace sig
