#pragma once
// The strategy signals widget: the summary tiles, the category segments, the filter bar, the
// status line with the legend, the MEGA banner and the cards of the shown signals, over a
// StrategySignalsState. On the dashboard the section's header card carries the guide, legend and
// refresh; standing alone (no legend toggle from the host) the widget shows its own guide, layout
// and legend buttons.
#include "signals/strategy/strategy_signals_services.h"
#include "signals/strategy/strategy_signals_state.h"
#include "widget_kit/hosted_frame.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPixmap>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace settings { class CardCollection; class WidgetStatusHeader; }
namespace ui {
class BusyRing;
class CollapsibleFilterBar;
class CompactDropdown;
class QuickPickDropdown;
class SegmentedChoice;
class TappableRow;
class FlowLayout;
class FullScreenHeaderInset;
}
class QScrollArea;

namespace widget_kit { class LoadStack; }

namespace sig {

inline constexpr char kStrategyTileKeyPrefix[] = "strategy-filter-";
inline constexpr char kStrategySymbolFilterKey[] = "strategy-symbol-filter";
inline constexpr char kStrategySortFilterKey[] = "strategy-sort-filter";
inline constexpr char kStrategyStrengthFilterKey[] = "strategy-strength-filter";
inline constexpr char kStrategyBannerKey[] = "strategy-mega-banner";
inline constexpr char kStrategyErrorKey[] = "strategy-signals-error";
inline constexpr char kStrategyRefreshKey[] = "strategy-signals-refresh";
inline constexpr char kStrategyEmptyKey[] = "strategy-signals-empty";
inline constexpr char kStrategyLoadingKey[] = "strategy-signals-loading";
inline constexpr char kStrategySegmentsKey[] = "strategy-category";
inline constexpr char kStrategyLegendKey[] = "strategy-legend";
inline constexpr char kStrategyListKey[] = "strategy-signals-list";
inline constexpr int kStrategyTileAnimationMs = 140;

// A summary tile's box: the rounded rectangle with its border and fill in the accent at `look`
// (0 not selected, 1 selected; between the two while the change of look animates).
void paintStrategyTileBox(QPainter &p, QSize size, const QColor &accent, double look);
// The box at rest painted once per accent, look, size and pixel ratio (kept in the pixmap cache);
// its antialiased pixels may differ by two colour steps from the box painted over the tile's parent.
QPixmap keptStrategyTileBox(QSize size, qreal ratio, const QColor &accent, bool selected);

// A summary tile: icon, count and label; for assistive technology a button "label: count".
class StrategySummaryTile : public QAbstractButton {
    Q_OBJECT
public:
    StrategySummaryTile(QString key, QString icon, QWidget *parent = nullptr);
    void setTile(const QString &label, int count, const QColor &accent, bool selected);
    const QString &key() const { return m_key; }
    int count() const { return m_count; }
    // 0 looks unselected, 1 selected; in between while the look changes.
    double look() const { return m_look; }
    QSize sizeHint() const override;
    // The label in at most two lines of `width`, the second cut with an ellipsis.
    static QStringList labelLines(const QString &label, const QFontMetrics &metrics, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont countFont() const;
    QFont labelFont() const;

    QString m_key;
    QString m_icon;
    QString m_label;
    int m_count = 0;
    QColor m_accent;
    double m_look = 0;
    QVariantAnimation *m_lookAnimation;
};

class StrategySignalsWidget : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    StrategySignalsWidget(StrategySignalsServices services, const widget_kit::HostedWidgetParams &params,
                          QWidget *parent = nullptr);
    ~StrategySignalsWidget() override;

    StrategySignalsState &state() { return *m_state; }
    bool standsAlone() const { return m_standsAlone; }
    // The filter bar's summary text.
    QString filterSummary() const;
    settings::CardCollection *cards() const { return m_cards; }
    // The sticky header around the summary tiles.
    ui::FullScreenHeaderInset *tilesHeader() const { return m_tilesHeader; }

protected:
    void refresh() override;
    // The list loads at once, before the first show; a refresh tick that came before the first
    // show loads it again then.
    void handHost(const widget_kit::HostHandOver &handOver) override;

private:
    void buildBody();
    void refreshCards(const StrategySignalsFigures &figures);
    void installCardBuilder();
    void publishSection();
    void startLoad();
    bool legendShown() const;
    // The user's time zone, in which the reply's times show.
    QString timeZone() const;

    StrategySignalsServices m_services;
    bool m_standsAlone = false;
    // The host's refresh tick when the widget was made.
    int m_firstTick = 0;
    std::unique_ptr<StrategySignalsState> m_state;
    QPointer<widget_kit::GuideSectionHolder> m_guideSection;
    StrategySignalsFigures m_figures;
    QString m_segmentsText;
    QString m_specText;
    std::shared_ptr<std::vector<int>> m_cardIndices = std::make_shared<std::vector<int>>();
    std::shared_ptr<QString> m_cardPrefix = std::make_shared<QString>();

    widget_kit::LoadStack *m_stack = nullptr;
    QWidget *m_body = nullptr;
    ui::FullScreenHeaderInset *m_tilesHeader = nullptr;
    QList<StrategySummaryTile *> m_tiles;
    ui::SegmentedChoice *m_segments = nullptr;
    QWidget *m_guideButton = nullptr;
    QWidget *m_legendButton = nullptr;
    ui::CollapsibleFilterBar *m_filterBar = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    ui::CompactDropdown *m_sort = nullptr;
    ui::CompactDropdown *m_strength = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    ui::TappableRow *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    settings::CardCollection *m_cards = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
};

} // namespace sig
