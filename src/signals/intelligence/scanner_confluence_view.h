#pragma once
// The Scanner Confluence section: coin by coin, one small tile per timeframe with the scanner's
// direction, confidence, early warnings and breakouts there, so that agreeing timeframes stand
// out. Chips narrow the tiles by direction (a redraw only); the cards sit in the page's card
// collection (list or grid); a tile opens its coin on its timeframe in Signal Replay.
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_row_shaping.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QStackedWidget;
class QVariantAnimation;

namespace l10n { class AppLocalizations; }
namespace settings { class CardCollection; class CardLayoutStore; }
namespace ui { class PaintedText; }

namespace sig {

class ScannerIntelligenceState;

inline constexpr char kConfluenceLayoutId[] = "scanner_intelligence";

// A row's direction upper-cased, NEUTRAL when it has none.
QString confluenceDirection(const ScannerConfluenceRow &row);
// The confidence rounded to a whole number (0 when missing).
QString confluenceConfidenceText(const ScannerConfluenceRow &row);

struct ConfluenceGroup {
    QString symbol;
    std::vector<const ScannerConfluenceRow *> rows;  // in reply order
};
// The rows of the coin filter that pass the direction chip, grouped by coin in the order of each
// coin's first row; a row without a coin joins the state's coin (or the empty one).
std::vector<ConfluenceGroup> confluenceGroups(const ScannerConfluenceSection &section QV_LIFETIMEBOUND, const ScannerRowFilters &filters,
                                              const QString &directionFilter, const QString &stateSymbol);

// One timeframe: tinted with its direction colour, its three lines scaled down as a whole to fit.
class ConfluenceTile : public QAbstractButton {
    Q_OBJECT
public:
    static QString keyFor(const QString &symbol, const QString &timeframe);

    ConfluenceTile(const l10n::AppLocalizations &l, const ScannerConfluenceRow &row, const QString &symbol, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QColor tint() const { return m_color; }
    QString timeframeText() const { return m_timeframe; }
    QString directionText() const { return m_direction; }
    QString confidenceText() const { return m_confidence; }
    QString countsText() const { return m_counts; }
    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_icon;
    QString m_timeframe;
    QString m_direction;
    QString m_confidence;
    QString m_counts;
};

// A direction chip: its colour at 18 % behind the icon (and label) while selected; the look
// changes over 120 ms.
class ConfluenceChip : public QAbstractButton {
    Q_OBJECT
public:
    static QString keyFor(const QString &value) { return QStringLiteral("scanner-confluence-filter:") + value; }

    ConfluenceChip(const QString &value, const QString &icon, const QColor &color, const QString &label,
                   const QString &toolTip, QWidget *parent = nullptr);
    void setLook(const QColor &color, const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    QString m_label;
    bool m_selected = false;
    double m_selection = 0;  // 0 unselected look, 1 selected look
    QVariantAnimation *m_fade;
};

class ScannerConfluenceView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "scanner-confluence";
    static constexpr char kTitle[] = "scanner-confluence-title";
    static constexpr char kChips[] = "scanner-confluence-chips";
    static constexpr char kCards[] = "scanner-confluence-cards";
    static constexpr char kEmpty[] = "scanner-confluence-empty";
    static QString rowKey(const QString &symbol) { return QStringLiteral("scanner-confluence-row:") + symbol; }

    ScannerConfluenceView(ScannerIntelligenceState &state, settings::CardLayoutStore &layouts, QWidget *parent = nullptr);
    void show(const ScannerIntelligenceState &state);
    const std::vector<ConfluenceGroup> &groups() const { return m_groups; }
    settings::CardCollection *cards() const { return m_cards; }

private:
    QWidget *buildCard(int index);

    ScannerIntelligenceState &m_state;
    QStackedWidget *m_stack;
    QLabel *m_noRows;
    QWidget *m_content;
    ui::PaintedText *m_title;
    std::vector<ConfluenceChip *> m_chips;
    QStackedWidget *m_area;
    QLabel *m_noGroups;
    settings::CardCollection *m_cards;
    std::vector<ConfluenceGroup> m_groups;
    bool m_allCoins = true;
    QString m_key;
};

} // namespace sig
