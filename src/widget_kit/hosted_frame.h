#pragma once
// The frame a hosted analysis widget composes, in small parts it takes as it needs them:
//  - HostedFrame: the host's values (setHostParams) handed to the widget's state through the
//    widget's handHost hook, first at the first show (which starts the state), then at every later
//    change; the language and theme followed (the widget's caches cleared, then its refresh); the
//    card or full-screen form (place).
//  - HostedHeader: the card's header row: the title (and a subtitle), the widget's own buttons,
//    Open full screen while the host offers it, and Refresh, which gives its place to a ring
//    while a load runs.
//  - LoadStack: the body's pages: the ring while the first load runs, "No data available" (or
//    the widget's empty text), the error with Retry, and the widget's content.
//  - addStatusHeader: the status header slot (the legend, the busy ring and the last update)
//    with the divider under it.
//
//   m_frame = new widget_kit::HostedFrame(this, params, {
//       .handHost = [this](const widget_kit::HostHandOver &h) { h.first ? m_state->start(host()) : m_state->updateHost(host()); },
//       .clearCaches = [this] { m_rowsKey.clear(); },
//       .refresh = [this] { refresh(); },
//       .headerTexts = [this] { return widget_kit::HostedHeaderTexts{l.title(), {}, l.openFullScreen(), l.refresh()}; }});
//   auto *header = new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of("price-oi"));
//   m_frame->place(this, header, body);
#include "ui/style.h"
#include "ui/widgets/quick_pick.h"
#include "widget_kit/hosted_widget.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace l10n { class AppLocalizations; }
namespace settings { class LegendToggleButton; class WidgetStatusHeader; }
namespace ui {
class BusyRing;
class CompactDropdown;
class FirstShow;
class FlowLayout;
class Notifier;
class PaintedText;
class QuickPickDropdown;
class SegmentedChoice;
}

namespace widget_kit {

// The busy ring that stands in Refresh's place, and the header's gap between its parts.
inline constexpr int kHostedHeaderRing = ui::kSmallIconSize;
// The error page's cloud.
inline constexpr int kLoadErrorIcon = 36;

// A flat icon button (a widget's header, a row's action): the icon in the muted colour (drawn again on a theme
// change while in a HostedHeader), the tip as its tooltip and accessible name, reached by Tab.
QToolButton *flatIconButton(const QString &key, const QString &icon, const QString &tip);

// What the frame hands the widget's state.
struct HostHandOver {
    // The first show: the state starts. Later: the host's values changed.
    bool first = false;
    // A refresh tick other than the one handed before (never on the first hand-over).
    bool newTick = false;
    // The host's legend flag changed.
    bool legendChanged = false;
};

// The header's texts, read again after every language change.
struct HostedHeaderTexts {
    QString title;
    // Empty: no subtitle line.
    QString subtitle;
    QString openFullScreen;
    QString refresh;
};

// The header's texts as entries of the catalogue (none: no such text).
struct HostedHeaderTextIds {
    using Text = QString (l10n::AppLocalizations::*)() const;
    Text title = nullptr;
    Text subtitle = nullptr;
    Text openFullScreen = nullptr;
    Text refresh = nullptr;
};

// What a widget gives its frame; every hook may be empty.
struct HostedFrameHooks {
    // Hands the host's values (HostedFrame::params) to the widget's state.
    std::function<void(const HostHandOver &)> handHost;
    // Drops what the widget built for the language and theme in force (the keys of what it built,
    // texts set once), before the refresh that follows a change of either.
    std::function<void()> clearCaches;
    // Shows the state again.
    std::function<void()> refresh;
    // The header's texts (a header placed by place()).
    std::function<HostedHeaderTexts()> headerTexts;
    // What Open full screen hands the host (the widget's filters, its tab); none: an empty value.
    std::function<QVariant()> viewState;
};

// The keys of a header's parts; an empty key leaves the part unnamed.
struct HostedHeaderKeys {
    QString header;
    QString title;
    QString subtitle;
    QString openFullScreen;
    QString refresh;
    QString ring;
    // "<prefix>-header", "<prefix>-title", "<prefix>-subtitle", "<prefix>-open-full-screen",
    // "<prefix>-refresh", "<prefix>-header-ring".
    static HostedHeaderKeys of(const QString &prefix);
};

// The card's header row: the titles (at most two lines each), the widget's own buttons, Open full
// screen and Refresh (or the ring while loading). The icons follow the theme; the texts come
// from setTexts.
class HostedHeader : public QWidget {
    Q_OBJECT
public:
    explicit HostedHeader(const HostedHeaderKeys &keys, QWidget *parent = nullptr);

    // The title's text role (a section title by default).
    void setTitleRole(ui::TextRole role);
    // The subtitle's text role (a caption by default) and its gap under the title.
    void setSubtitleStyle(ui::TextRole role, int gap);
    // At most this many lines of subtitle, the last cut with an ellipsis (2 by default).
    void setSubtitleLines(int lines);
    // Open full screen's icon ("open_in_full" by default).
    void setOpenFullScreenIcon(const QString &icon);
    // How the buttons sit in a row taller than they are (centred by default).
    void setButtonAlignment(Qt::Alignment alignment);
    // A button of the widget's own (guide, layout, legend, alerts...), after those added before
    // it and before Open full screen.
    void addButton(QWidget *button);
    void setTexts(const HostedHeaderTexts &texts);
    // Shown while set.
    void setOnOpenFullScreen(std::function<void()> open);
    // Shown while set (and not loading).
    void setOnRefresh(std::function<void()> refresh);
    void setLoading(bool loading);

    QLabel *title() const { return m_title; }
    ui::PaintedText *subtitle() const { return m_subtitle; }
    QToolButton *openFullScreenButton() const { return m_openFull; }
    QToolButton *refreshButton() const { return m_refresh; }
    ui::BusyRing *ring() const { return m_ring; }

    // Draws the icons of the header's buttons made by flatIconButton in the theme in force (the
    // frame calls it on every theme change, before the widget's refresh).
    void restyle();

private:
    void showButtons();

    QHBoxLayout *m_row;
    QVBoxLayout *m_titles;
    QLabel *m_title;
    ui::PaintedText *m_subtitle;
    QToolButton *m_openFull;
    ui::BusyRing *m_ring;
    QToolButton *m_refresh;
    std::function<void()> m_onOpenFull;
    std::function<void()> m_onRefresh;
    Qt::Alignment m_buttonAlignment;
    bool m_loading = false;
};

// How a widget sits in its host.
struct HostedForm {
    // The card's key.
    QString cardKey;
    // Inside the card.
    QMargins cardPadding;
    // Around the body on the full-screen page.
    QMargins pagePadding;
    // The page keeps the card too (the header still hides there).
    bool cardOnPage = false;
    // The card takes the height it is offered (no room left under it).
    bool cardFills = false;
};

// The host's values, the first show, the language and theme followed and the card or page form
// of one hosted widget. A child of the widget.
class HostedFrame : public QObject {
    Q_OBJECT
public:
    HostedFrame(QWidget *widget, const HostedWidgetParams &params, HostedFrameHooks hooks);

    const HostedWidgetParams &params() const { return m_params; }
    bool fullScreen() const { return m_params.fullScreen; }
    // Whether the widget has been shown, and its state started.
    bool started() const;

    // Keeps the host's new values and hands them to the state while it is started (the first
    // hand-over waits for the first show).
    void setHostParams(const HostedWidgetParams &params);

    // Lays `host` (the widget, or a frame inside it) out: on the dashboard `header` over a card
    // holding `body`, with the room under the card left empty; on the full-screen page `body`
    // alone, filling it, and the header hidden. `header` may be null.
    void place(QWidget *host, HostedHeader *header, QWidget *body, const HostedForm &form = {});
    HostedHeader *header() const { return m_header.data(); }
    // A header the widget lays out itself: the frame gives it its texts and Open full screen.
    void adoptHeader(HostedHeader *header);
    // The card (on the page: the body, unless the page keeps the card).
    QWidget *card() const { return m_card; }
    // Sets the card's height on the dashboard; nothing on the page.
    void fitCard(int height);

private:
    void followLanguage();
    void followTheme();
    void showHeaderTexts();
    void offerFullScreen();

    QWidget *m_widget;
    HostedWidgetParams m_params;
    HostedFrameHooks m_hooks;
    ui::FirstShow *m_firstShow;
    QPointer<HostedHeader> m_header;
    QWidget *m_card = nullptr;
};

// The page shown by a body that loads.
enum class LoadPage { Loading, NoData, Error, Content };

// The ring while a load runs with nothing held, the error while nothing is held after a failure,
// "no data" while nothing is held, else the content.
LoadPage loadPageFor(bool loading, bool held, bool failed);

// The keys of a load stack's pages; an empty key leaves the page unnamed.
struct LoadStackKeys {
    QString loading;
    QString noData;
    QString error;
    QString errorText;
    QString retry;
};

// The body's pages: the loading ring, "No data available" (its text may be the widget's own),
// the error (an optional cloud, an optional message and Retry) and the widget's content pages.
class LoadStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit LoadStack(const LoadStackKeys &keys, QWidget *parent = nullptr);

    QWidget *loadingPage() const { return m_loading; }
    QLabel *noDataPage() const { return m_noData; }
    QWidget *errorPage() const { return m_error; }
    QLabel *errorText() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }

    // Retry's action; the error page shows the cloud when `withIcon`.
    void setOnRetry(std::function<void()> retry, bool withIcon = true);
    // The error page's texts (an empty message hides its line).
    void setTexts(const QString &retry, const QString &errorMessage);
    // The "no data" page's text; none: "No data available", in the language in force.
    void setNoDataText(const std::optional<QString> &text);
    // A page of the widget's own (its content).
    void addPage(QWidget *page);
    // Shows a page; Content shows `content` (or the first page the widget added).
    void showPage(LoadPage page, QWidget *content = nullptr);

private:
    QWidget *m_loading;
    QLabel *m_noData;
    QWidget *m_error;
    QLabel *m_errorIcon;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QWidget *m_firstContent = nullptr;
    std::optional<QString> m_noDataText;
    std::function<void()> m_onRetry;
};

// The status header slot: the status line keyed `key` with `padding`, and the divider under it,
// added to `column`.
settings::WidgetStatusHeader *addStatusHeader(QBoxLayout *column, const QString &key, const QMargins &padding,
                                              bool scrollLeading);

// Hands `host` to `state`: its start at the first hand-over, its updateHost at every later one.
template <class State, class Host>
void handHostTo(State &state, Host host, bool first)
{
    if (first)
        state.start(std::move(host));
    else
        state.updateHost(std::move(host));
}

// The last of a header's own buttons, the legend toggle keyed `legendKey` (showing `legendsShown`), which
// runs `toggleLegend`; and Refresh, which runs `refresh`. Returns the toggle.
settings::LegendToggleButton *addLegendAndRefresh(HostedHeader *header, const QString &legendKey,
                                                  std::function<void()> toggleLegend, std::function<void()> refresh,
                                                  bool legendsShown = true);

// A segmented row never narrower than its segments; `iconsOnly` measures them without labels (a
// row that shows its labels only when wide enough must still be able to shrink to its icons).
void fitSegments(ui::SegmentedChoice *choice, bool iconsOnly = false);

// The view switch on a row of its own, added to `column` with the card's padding around it and
// keyed `key`; its segments show their labels from `labelsFrom` px wide and sit by `alignment` in
// the row (none: across its whole width). `picked` runs with a valid view.
ui::SegmentedChoice *addViewSwitch(QBoxLayout *column, const QString &key, int labelsFrom, Qt::Alignment alignment,
                                   std::function<void(const QString &)> picked);

// The coin filters of a filter bar: the coin's quick pick, the timeframe drop-down, a holder for
// the chart button and the window's segments (hours, labelled by `windowLabel`).
struct CoinFilterSpec {
    QString symbolKey;
    QString windowKey;
    int timeframeMin = 0;
    int timeframeMax = 0;
    QList<int> windowHours;
    std::function<QString(int)> windowLabel;
    // A timeframe picked (never an empty choice); a window picked.
    std::function<void(const QString &)> timeframePicked;
    std::function<void(int)> windowPicked;
};

struct CoinFilters {
    using MakeChartButton = std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int size)>;

    ui::QuickPickDropdown *symbol = nullptr;
    ui::CompactDropdown *timeframe = nullptr;
    QWidget *chartButtonHolder = nullptr;
    ui::SegmentedChoice *window = nullptr;
    // The chart button in the holder, and the coin and timeframe it was made for.
    QWidget *chartButton = nullptr;
    QString chartButtonKey;

    // The timeframe drop-down's entries (`options`), `shown` selected when `listed` holds it (else
    // none), the drop-down keyed `keyPrefix` followed by the selected timeframe.
    void showTimeframes(const QList<ui::QuickPickOption> &options, const QStringList &listed, const QString &shown,
                        const QString &keyPrefix) const;
    // The chart button of `coin` and `shownTimeframe` (made anew, through `make`, only for another pair), shown
    // while there is one and `shown`.
    void showChartButton(const QString &coin, const QString &shownTimeframe, int size, const MakeChartButton &make,
                         bool shown = true);
};

// The filter bar's quick picks of a coin (among `coins`), a timeframe (its options given) and a window
// (among `hours`), `picked` running with a valid choice.
ui::QuickPickSpec coinQuickPick(const QString &label, const QString &coin, const QStringList &coins,
                                std::function<void(const QString &)> picked);
ui::QuickPickSpec timeframeQuickPick(const QString &label, const QString &timeframe, QList<ui::QuickPickOption> options,
                                     std::function<void(const QString &)> picked);
ui::QuickPickSpec windowQuickPick(const QString &label, int windowHours, const QList<int> &hours, std::function<void(int)> picked);

// Adds the coin filters to `flow`, in that order.
CoinFilters addCoinFilters(ui::FlowLayout *flow, const CoinFilterSpec &spec);

// A hosted widget standing on a HostedFrame: the frame made from the widget's hooks (the virtual
// functions below, each optional), the hosting contract answered (widget(), setHostParams).
class HostedFrameWidget : public QWidget, public HostedWidget {
    Q_OBJECT
public:
    QWidget *widget() override { return this; }
    // Keeps the host's new values (handed to the state while it is started), then refreshes.
    void setHostParams(const HostedWidgetParams &params) override;
    HostedFrame *frame() const { return m_frame; }

protected:
    // The widget keyed `key`, with its frame for `params`.
    HostedFrameWidget(const char *key, const HostedWidgetParams &params, QWidget *parent);

    // Shows the state again (after its changes, the host's, and a language or theme change).
    virtual void refresh() {}
    // Hands the host's values (frame()->params()) to the state.
    virtual void handHost(const HostHandOver &handOver) { Q_UNUSED(handOver) }
    // Drops what was built for the language and theme in force: by default the keys given to
    // clearOnLanguageOrTheme.
    virtual void clearCaches();
    // The header's texts (a header placed or adopted by the frame): by default those of
    // setHeaderTextIds in the language in force.
    virtual HostedHeaderTexts headerTexts() const;
    // What Open full screen hands the host; none: an empty value.
    virtual QVariant viewState() const { return {}; }

    // Refreshes after every change of `state`, and once now.
    void showState(ui::Notifier *state);
    // The header's texts, before the header is placed.
    void setHeaderTextIds(const HostedHeaderTextIds &ids) { m_textIds = ids; }
    // The keys of what the widget built (members of its own), emptied on a new language or theme.
    void clearOnLanguageOrTheme(std::initializer_list<QString *> keys) { m_builtKeys.assign(keys); }

    HostedFrame *m_frame = nullptr;

private:
    HostedHeaderTextIds m_textIds;
    std::vector<QString *> m_builtKeys;
};

} // namespace widget_kit
