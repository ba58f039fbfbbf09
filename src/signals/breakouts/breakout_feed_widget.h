#pragma once
// The Breakout Lifecycle feed of the Scanner Intelligence page: its filter bar (coin, minimum
// timeframe, direction, lifecycle status and window), a status line with the bullish and bearish
// counts and the last update, and the episodes as lazily built cards in a list or a grid. The
// first show loads; the page hands new descriptions through setView().
#include "signals/breakouts/breakout_feed_state.h"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QPushButton;

namespace auth { class SessionState; }
namespace settings { class CardCollection; class CardLayoutStore; class WidgetStatusHeader; }
namespace ui {
class CollapsibleFilterBar;
class CompactDropdown;
class FlowLayout;
class QuickPickDropdown;
class SegmentedChoice;
}

namespace widget_kit { class LoadStack; }

namespace sig {

inline constexpr char kBreakoutFeedLayoutId[] = "breakout_feed";
inline constexpr char kBreakoutFeedKey[] = "breakout-feed";
inline constexpr char kBreakoutControlsKey[] = "breakout-feed-controls";
inline constexpr char kBreakoutSymbolKeyPrefix[] = "breakout-symbol:";
inline constexpr char kBreakoutTimeframeKeyPrefix[] = "breakout-timeframe:";
inline constexpr char kBreakoutDirectionKeyPrefix[] = "breakout-direction:";
inline constexpr char kBreakoutStatusKeyPrefix[] = "breakout-lifecycle:";
inline constexpr char kBreakoutWindowKey[] = "breakout-window";
inline constexpr char kBreakoutCardsKey[] = "breakout-feed-cards";
inline constexpr char kBreakoutEmptyKey[] = "breakout-feed-empty";
inline constexpr char kBreakoutRetryKey[] = "breakout-feed-retry";
inline constexpr char kBreakoutSpinnerKey[] = "breakout-feed-spinner";
inline constexpr char kBreakoutLegendKey[] = "breakout-feed-legend";
inline constexpr char kBreakoutSymbolLinkKey[] = "breakout-symbol-link";

// The metric texts of an episode ("label value"), in the order the card shows them.
QList<QPair<QString, QString>> episodeMetrics(const l10n::AppLocalizations &l, const BreakoutEpisode &episode);

// One episode: a 3 px side in the direction colour, the arrow badge, the title row (symbol link,
// chart button, timeframe, direction and lifecycle chips), the metrics, the detected-at line and
// the confidence chip. The link and the chart button are its only child widgets; the rest is
// painted, and its accessible name says what the painted parts show.
class BreakoutEpisodeCard : public QWidget {
    Q_OBJECT
public:
    // `timeZone`: the user's, in which the detected-at time shows.
    BreakoutEpisodeCard(const BreakoutEpisode &episode, bool compact, const BreakoutFeedView &view, const QString &timeZone,
                        QWidget *parent = nullptr);
    ~BreakoutEpisodeCard() override;
    bool isLong() const { return m_long; }
    QColor directionColor() const { return m_color; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Parts;
    void relayoutParts();
    void placeChildren();

    bool m_long = false;
    QColor m_color;
    std::unique_ptr<Parts> m_parts;
};

class BreakoutFeedWidget : public QWidget {
    Q_OBJECT
public:
    BreakoutFeedWidget(SignalsApi &api, auth::SessionState &session, settings::CardLayoutStore &layouts,
                       BreakoutFeedView view, QWidget *parent = nullptr);
    ~BreakoutFeedWidget() override;

    BreakoutFeedState &state() { return *m_state; }
    void setView(BreakoutFeedView view);
    settings::CardCollection *cards() const { return m_cards; }
    ui::CollapsibleFilterBar *filterBar() const { return m_filterBar; }
    QWidget *currentBody() const;
    QString filterSummary() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshFilterBar();
    void chainFilterTabOrder();
    void refreshBody();
    bool compact() const;

    std::unique_ptr<BreakoutFeedState> m_state;
    const auth::SessionState &m_session;  // its time zone, in which the reply's times show
    settings::CardLayoutStore &m_layouts;
    bool m_compactCards = false;

    ui::CollapsibleFilterBar *m_filterBar = nullptr;
    QWidget *m_controls = nullptr;
    ui::FlowLayout *m_controlsFlow = nullptr;
    ui::QuickPickDropdown *m_symbolPick = nullptr;
    ui::CompactDropdown *m_timeframe = nullptr;
    ui::CompactDropdown *m_direction = nullptr;
    ui::CompactDropdown *m_status = nullptr;
    ui::SegmentedChoice *m_window = nullptr;
    QString m_choicesText;
    settings::WidgetStatusHeader *m_header = nullptr;
    QWidget *m_bullish = nullptr;
    QWidget *m_bearish = nullptr;
    QWidget *m_legend = nullptr;
    widget_kit::LoadStack *m_body = nullptr;
    settings::CardCollection *m_cards = nullptr;
    int m_cardsRevision = -1;
    // The episodes of the shown reply (the state keeps the reply while the widget shows it).
    const std::vector<BreakoutEpisode> *m_episodes = nullptr;
};

} // namespace sig
