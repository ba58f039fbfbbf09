#pragma once
// One strategy signal as a card: direction badge, symbol link, chart button and tags, the meta
// line, the strength ring, the five-step confirmation pipeline and, while expanded, the
// confluence evidence. The card holds no state: its expansion is a key in the widget's state.
#include "signals/strategy/strategy_signals_types.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QSpacerItem;
class QPainter;
class QPropertyAnimation;
class QToolButton;

namespace l10n { class AppLocalizations; }

namespace sig {

inline constexpr char kStrategySymbolLinkKey[] = "strategy-signal-symbol";
inline constexpr char kStrategyStretchedKey[] = "strategy-signal-stretched";
inline constexpr char kStrategyEvidenceKey[] = "strategy-signal-evidence";

// The texts and rules of a card, apart from its widgets.
// category:symbol:timeframe:timestamp, "null" for absent parts.
QString signalExpansionKey(StrategySignalCategory category, const StrategySignal &signal);
// The signal's time as month-day and hour:minute in the user's zone `timeZone`
// (widget_kit::shortDateTimeText); a text that is no time as it came.
QString shortSignalTime(const QString &text, const QString &timeZone);
QString stretchedTooltip(const l10n::AppLocalizations &l, const QStringList &timeframes);
QString rsiEvidenceText(const l10n::AppLocalizations &l, const StrategySignal &signal);
// Early Signal, Scanner, MACD, HTF, Confirmed.
std::array<bool, 5> confirmationSteps(StrategySignalCategory category, const StrategySignal &signal);
QStringList confirmationStepLabels(const l10n::AppLocalizations &l);
struct EvidenceRow {
    QString label;
    bool passed = false;
    QString value;
};
// HTF, RSI, EMA, MACD, KDJ / BBI.
std::array<EvidenceRow, 5> confluenceEvidence(const l10n::AppLocalizations &l, StrategySignalCategory category,
                                              const StrategySignal &signal);
QString categoryLabel(const l10n::AppLocalizations &l, StrategySignalCategory category);

// Colours of the widget.
QColor directionColor(const QString &normalizedDirection);
QColor categoryTagColor(StrategySignalCategory category);
// The rising colour with the #009688 / #F44336 shades ("Confirmed setup").
QColor confirmedSetupColor();

// The card's surface: the fill, its border and, while expanded, the shadow 2 px below, in a
// rounded rectangle 1 px inside the card's box.
struct StrategyCardSurface {
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    QColor shadow; // invalid: no shadow
};
// Paints `surface` over a card of `size` with the antialiased path itself.
void paintStrategyCardSurfaceDirect(QPainter &p, QSize size, const StrategyCardSurface &surface);
// The same from pieces drawn once per look and pixel ratio (corners and edge strips blitted, the
// inside a plain fill): a list of cards repaints without stroking or filling a path per card.
// Falls back to the direct painter for a card too small for the pieces, a fractional ratio or a
// fill that is not opaque. The rounded edges may differ by two colour steps from the direct path.
void paintStrategyCardSurface(QPainter &p, QSize size, qreal ratio, const StrategyCardSurface &surface);

// The strength ring: a 4 px track of the accent at 14 %, the arc of strength / 100 from the top
// clockwise, the number in the centre.
struct StrategyRingLook {
    int strength = 0;
    QColor accent;
    QColor text;
    QFont font;
};
void paintStrategyRing(QPainter &p, int side, const StrategyRingLook &look);
// The ring painted once per look, side and pixel ratio (kept in the pixmap cache). Its
// antialiased pixels may differ by two colour steps from the ring painted over the card.
QPixmap keptStrategyRing(int side, qreal ratio, const StrategyRingLook &look);

// The confirmation pipeline: five circles over their labels, in equal shares of the width.
struct StrategyPipelineLook {
    std::array<bool, 5> passed{};
    QStringList labels;
    QColor accent;
    QColor outline;
    QColor surface;
    QColor muted;
    QFont font;
    int circleSide = 0;
};
void paintStrategyPipeline(QPainter &p, QSize size, const StrategyPipelineLook &look);
// The pipeline painted once per look, size and pixel ratio, as the ring is.
QPixmap keptStrategyPipeline(QSize size, qreal ratio, const StrategyPipelineLook &look);

struct StrategySignalCardActions {
    std::function<void(const QString &key)> toggleExpanded;
    // The chart button; no button without it.
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)> makeChartButton;
    // The symbol link: the scanner signals table searched by the symbol label.
    std::function<void(QWidget *from, const QString &symbolLabel)> openSymbol;
};

class StrategySignalCard : public QWidget {
    Q_OBJECT
public:
    // `timeZone`: the user's, in which the signal's time shows.
    StrategySignalCard(const StrategySignal &signal, StrategySignalCategory category, bool expanded,
                       StrategySignalCardActions actions, const QString &timeZone, QWidget *parent = nullptr);

    const QString &expansionKey() const { return m_key; }
    bool isExpanded() const { return m_expanded; }
    // Shows the evidence opened or closed (animated over 180 ms).
    void setExpanded(bool expanded);
    QWidget *evidencePanel() const { return m_evidence; }
    QToolButton *symbolLink() const { return m_link; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_key;
    QColor m_accent;
    bool m_expanded = false;
    StrategySignalCardActions m_actions;
    QToolButton *m_link = nullptr;
    QWidget *m_evidence = nullptr;
    QSpacerItem *m_badgeRoom = nullptr;
    QPixmap m_badgeIcon;
    QSpacerItem *m_chevronRoom = nullptr;
    QPixmap m_chevronIcon;
    QPropertyAnimation *m_animation = nullptr;
};

} // namespace sig
