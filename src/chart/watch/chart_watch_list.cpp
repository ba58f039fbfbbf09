/*
 * Builds and runs the chart's watch list: a sortable list of coins with price and change, a header
 * for the selected coin, and its order book and latest trades below. Ticker changes reach
 * refreshTickers, which writes new texts and colours into the built rows, calls rebuildRows if a
 * price or change sort now gives another order, and updates the selected coin's header. Rows are
 * created lazily: scrolling, resizing and keyboard focus raise the built count, and a spacer
 * stands in for the rest. The feeds of the selected coin are taken from shared registries and must
 * be given back before others are acquired. The sort and the expanded state are read from the
 * preferences before the first build and stored on each change.
 */
#include "chart/watch/chart_watch_list.h"

#include "chart/watch/watch_depth_panels.h"

#include "chart/state/chart_feed_registry.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "market_data/binance_access.h"
#include "market_data/shared_ticker_store.h"
#include "platform/preferences.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "widget_kit/signed_value_color.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace chart {

namespace {

// Return and Enter press a focused row or column head as a click does.
bool clickedByEnter(QAbstractButton *button, const QKeyEvent *e)
{
    // A false result tells the caller to hand the key on to QAbstractButton, so Space keeps its
    // normal press and release handling.
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    button->click();
    return true;
}

// Shared by the painted rows and the Change title's minimum width, so the two columns line up;
// change it for both at once.
constexpr int kWatchChangeBoxWidth = 64;
// Rows built before the list knows its height, and rows built ahead of a focused one.
constexpr int kWatchFirstBuiltRows = 30;
constexpr int kWatchFocusLookahead = 10;
constexpr int kWatchSortIconSize = 14;
constexpr int kWatchRowPadding = 4;
constexpr int kWatchPanelGap = 12;
constexpr int kWatchExpandedOrderBookHeight = 300;
constexpr int kWatchExpandedTradesHeight = 240;
constexpr int kWatchHeaderIconSize = 16;
constexpr double kWatchCurrentRowOpacity = 0.12;

// Stands for a missing ticker or an undefined percentage, so an unknown value can't be read as
// zero.
const QString kWatchDash = QStringLiteral("—");

QFont watchTabularFont(double px, int weight = QFont::Normal)
{
    // The theme's fonts set every digit at one width by default, so columns of figures line up.
    return ui::theme().font(px, weight);
}

// The cast relies on the enum counting from 0 in the order Symbol, Price, Change, the order of the
// titles array in retranslate.
WatchListSortColumn watchColumnAt(int i) { return WatchListSortColumn(i); }

} // namespace

// Gives the short name that is shown and sorted by. A normalised key of BTCUSDT becomes BTC, a key
// without that ending is returned whole, and a key of just USDT becomes empty.
QString watchListBaseSymbol(const QString &symbol)
{
    QString key = market::normalizeStreamSymbol(symbol);
    if (key.endsWith(QLatin1String("USDT")))
        key.chop(4);
    return key;
}

std::optional<double> tickerPercentChange(const std::optional<market::MarketTicker> &ticker)
{
    // An open price of 0 would divide by zero, so it counts as unknown, like a missing ticker.
    if (!ticker || ticker->openPrice == 0)
        return std::nullopt;
    // With an open price of 200 and a last price of 210 this is 10 / 200 * 100 = 5.
    return (ticker->lastPrice - ticker->openPrice) / ticker->openPrice * 100.0;
}

QString formatPercentChange(std::optional<double> percent)
{
    if (!percent)
        return kWatchDash;
    // Only the plus is added here, and zero gets it too: 0 is written as +0.00%.
    return (*percent >= 0 ? QStringLiteral("+") : QString()) + numtext::fixed(*percent, 2) + QLatin1Char('%');
}

// Returns the symbols in display order without changing the input. Each sort value is looked up
// once before sorting, so the comparison works on fixed numbers, and an empty ticker function is
// allowed: every value is then missing.
QStringList sortedWatchListSymbols(const QStringList &symbols, const WatchListSort &sort, const TickerLookup &ticker)
{
    // Without a sort column the list keeps the order the caller gave it.
    if (!sort.column)
        return symbols;
    struct Entry {
        QString symbol;
        // The place in the input breaks ties. std::sort doesn't keep equal elements in order, so
        // without it equal rows could change places between two refreshes.
        qsizetype index;
        QString base;
        std::optional<double> value;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(symbols.size()));
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const QString &s = symbols.at(i);
        const std::optional<market::MarketTicker> t = ticker ? ticker(s) : std::nullopt;
        std::optional<double> value;
        // A symbol sort leaves the value empty, as it compares the base names instead.
        if (*sort.column == WatchListSortColumn::Price && t)
            value = t->lastPrice;
        else if (*sort.column == WatchListSortColumn::Change)
            value = tickerPercentChange(t);
        entries.push_back({s, i, watchListBaseSymbol(s), value});
    }
    const bool desc = sort.descending;
    const WatchListSortColumn column = *sort.column;
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (column == WatchListSortColumn::Symbol) {
            // Two symbols with the same base name compare equal here and fall back to their input
            // order, whichever way the sort runs.
            const int c = QString::compare(a.base, b.base, Qt::CaseSensitive);
            if (c != 0)
                return desc ? c > 0 : c < 0;
            return a.index < b.index;
        }
        // Symbols without a value go last in both directions. With A unknown, B at 5 and C at 9,
        // descending gives C, B, A and ascending gives B, C, A.
        if (a.value.has_value() != b.value.has_value())
            return a.value.has_value();
        if (!a.value)
            return a.index < b.index;
        if (*a.value != *b.value)
            return desc ? *a.value > *b.value : *a.value < *b.value;
        return a.index < b.index;
    });
    QStringList out;
    for (const Entry &e : entries)
        out.append(e.symbol);
    return out;
}

// ---- Rows and column titles ---------------------------------------------------------------------

class WatchListRow : public QAbstractButton {
public:
    // The row draws its three texts itself and has no child labels. The parent may be left out,
    // because the rows' layout adopts the widget when placeBuiltRows inserts it.
    WatchListRow(const QString &symbol, QWidget *parent = nullptr) : QAbstractButton(parent), m_symbol(symbol)
    {
        setObjectName(WatchListPanel::rowKey(symbol));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The fixed height keeps a row at its size hint, which the panel's spacer and scroll
        // arithmetic count on.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Called when the row takes the focus, so the list can build the rows after it.
    std::function<void()> onFocused;
    void setValues(bool current, QString price, QString change, QColor colour)
    {
        m_current = current;
        m_price = std::move(price);
        m_change = std::move(change);
        m_colour = colour;
        // The texts are only painted, so assistive tools can read them from this name alone; it
        // has to be renewed with the values.
        setAccessibleName(watchListBaseSymbol(m_symbol) + QLatin1Char(' ') + m_price + QLatin1Char(' ') + m_change);
        update();
    }
    const QString &price() const { return m_price; }
    const QString &change() const { return m_change; }
    QSize sizeHint() const override
    {
        // Has to agree with WatchListPanel::watchRowHeight, which uses the same font size and
        // padding to size the spacer and to turn a scroll position into a row number.
        const QFontMetrics fm(watchTabularFont(ui::scaledFontSize(this, 11)));
        return QSize(200, fm.height() + 2 * kWatchRowPadding);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!clickedByEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        // The base class handles the focus first, since the callback may insert more rows and
        // change the tab order.
        QAbstractButton::focusInEvent(e);
        if (onFocused)
            onFocused();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ui::ColorScheme &c = ui::theme().colors();
        if (m_current) {
            QColor bg = c.primary;
            bg.setAlphaF(kWatchCurrentRowOpacity);
            p.fillRect(rect(), bg);
        }
        if (hasFocus()) {
            p.setPen(c.primary);
            // A one-pixel pen draws the right and bottom edges one pixel outside the given
            // rectangle, hence the shrink by 1 to keep the frame visible.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        const double px = ui::scaledFontSize(this, 11);
        const QRect inner = rect().adjusted(kWatchRowPadding, kWatchRowPadding, -kWatchRowPadding, -kWatchRowPadding);
        // The boxes are laid out from the right. In a row 200 wide, inner covers 4 to 195 and the
        // change box 132 to 195; the + 1 is needed because QRect::right() is the last pixel
        // inside.
        const QRect changeBox(inner.right() - kWatchChangeBoxWidth + 1, inner.top(), kWatchChangeBoxWidth, inner.height());
        p.setFont(watchTabularFont(px));
        p.setPen(m_colour);
        p.drawText(changeBox, Qt::AlignRight | Qt::AlignVCenter, m_change);
        // Measured while the painter still holds the figures' font; the name's font is set further
        // down and would give another width.
        const QFontMetrics fm(p.font());
        const int priceWidth = fm.horizontalAdvance(m_price);
        // For a price 40 pixels wide beside a change box starting at 132, this box starts at 84
        // and is 44 wide. It ends at 127, which leaves a gap of 4 pixels.
        const QRect priceBox(changeBox.left() - priceWidth - kWatchRowPadding * 2, inner.top(), priceWidth + kWatchRowPadding, inner.height());
        p.drawText(priceBox, Qt::AlignRight | Qt::AlignVCenter, m_price);
        p.setFont(ui::theme().font(px, m_current ? QFont::Bold : QFont::Medium));
        p.setPen(c.onSurface);
        // The name gets what is left of the price and is cut with an ellipsis. In a very narrow
        // row the width stops at 0 instead of going negative.
        const QRect nameBox(inner.left(), inner.top(), std::max(0, priceBox.left() - inner.left() - kWatchRowPadding), inner.height());
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(watchListBaseSymbol(m_symbol), Qt::ElideRight, nameBox.width()));
    }

private:
    QString m_symbol;
    bool m_current = false;
    QString m_price, m_change;
    QColor m_colour;
};

class WatchListSortHeader : public QAbstractButton {
public:
    // A column title that works as a button, with its text painted and its arrow held in a child
    // label that placeIcon keeps right behind the text.
    WatchListSortHeader(WatchListSortColumn column, Qt::Alignment alignment, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_column(column), m_alignment(alignment)
    {
        setObjectName(WatchListPanel::sortKey(column));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(kWatchSortIconSize, kWatchSortIconSize);
    }
    // An empty `descending` means the list isn't sorted by this column and shows the neutral icon;
    // true gives the down arrow and false the up arrow. The title and colours are set again on
    // each call, so it also serves theme and language changes.
    void setState(const QString &title, std::optional<bool> descending)
    {
        setText(title);
        m_sorted = descending.has_value();
        const ui::ColorScheme &c = ui::theme().colors();
        const QString icon = !descending ? QStringLiteral("unfold_more") : *descending ? QStringLiteral("arrow_downward")
                                                                                       : QStringLiteral("arrow_upward");
        // Only the title being sorted by names its icon, so the direction can be found by object
        // name.
        m_icon->setObjectName(descending ? QStringLiteral("my-chart-watch-sort-") + (*descending ? QStringLiteral("desc") : QStringLiteral("asc"))
                                         : QString());
        m_icon->setPixmap(ui::materialIcon(icon, descending ? c.primary : c.outline, kWatchSortIconSize).pixmap(kWatchSortIconSize, kWatchSortIconSize));
        // The size hint depends on the text, so the layout has to ask for it again after a new
        // title.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // Measured in bold even when unsorted, so the column doesn't change width when its title
        // turns bold.
        const QFontMetrics fm(ui::theme().font(ui::scaledFontSize(this, 10), QFont::Bold));
        return QSize(fm.horizontalAdvance(text()) + kWatchSortIconSize + 2, std::max(fm.height(), kWatchSortIconSize) + 2);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!clickedByEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent *) override { placeIcon(); }
    void paintEvent(QPaintEvent *) override
    {
        // A new title or font scale can move the end of the text without a resize, so the icon is
        // placed again before painting.
        placeIcon();
        QPainter p(this);
        const ui::ColorScheme &c = ui::theme().colors();
        p.setFont(ui::theme().font(ui::scaledFontSize(this, 10), m_sorted ? QFont::Bold : QFont::Normal));
        p.setPen(m_sorted ? c.primary : c.onSurfaceVariant);
        p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus()) {
            p.setPen(c.primary);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    // The text's area without the icon, capped so that the icon still fits. With a width of 80 and
    // a 40-pixel title, a right-aligned title starts at 80 - 40 - 14 = 26 and the icon fills the
    // 14 pixels from 66.
    QRect textRect() const
    {
        const int w = std::min(width() - kWatchSortIconSize, sizeHint().width() - kWatchSortIconSize - 2);
        const int left = m_alignment & Qt::AlignRight ? width() - w - kWatchSortIconSize : 0;
        return QRect(left, 0, w, height());
    }
    void placeIcon()
    {
        const QRect t = textRect();
        m_icon->move(t.right() + 1, (height() - kWatchSortIconSize) / 2);
    }

    WatchListSortColumn m_column;
    Qt::Alignment m_alignment;
    QLabel *m_icon;
    bool m_sorted = false;
};

// ---- The panel ----------------------------------------------------------------------------------

QString WatchListPanel::rowKey(const QString &symbol) { return QStringLiteral("my-chart-watch:") + symbol; }

QString WatchListPanel::sortKey(WatchListSortColumn column)
{
    return QStringLiteral("my-chart-watch-sort:") + watchListColumnName(column);
}

// Either feed registry may be null; the panel then holds no feed of that kind and passes null to
// its view. The widgets are built first because the feed, row and text steps at the end write into
// them.
WatchListPanel::WatchListPanel(market::SharedTickerStore &tickers, platform::PreferenceStore &preferences,
                               LiquidityFeedRegistry *liquidityFeeds, LargeTradesFeedRegistry *largeTradesFeeds,
                               WatchListPanelParams params, QWidget *parent)
    : QFrame(parent), m_tickers(&tickers), m_preferences(preferences), m_liquidityFeeds(liquidityFeeds),
      m_largeTradesFeeds(largeTradesFeeds), m_params(std::move(params))
{
    setObjectName(QString::fromLatin1(kKey));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    outer->setSpacing(ui::kSpacingS);

    auto *header = new QHBoxLayout;
    m_title = ui::label(ui::TextRole::BodyStrong);
    header->addWidget(m_title, 1);
    m_expandButton = ui::keyed(new QToolButton, QString::fromLatin1(kExpand));
    m_hideButton = ui::keyed(new QToolButton, QString::fromLatin1(kHide));
    for (QToolButton *b : {m_expandButton, m_hideButton}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setIconSize(QSize(kWatchHeaderIconSize, kWatchHeaderIconSize));
        header->addWidget(b);
    }
    connect(m_expandButton, &QToolButton::clicked, this, &WatchListPanel::toggleWatchListExpanded);
    connect(m_hideButton, &QToolButton::clicked, this, [this] {
        // The callback is read at the click, so one replaced through updateParams takes effect
        // without a new connection.
        if (m_params.onHide)
            m_params.onHide();
    });
    outer->addLayout(header);

    m_outerScroll = ui::keyed(new QScrollArea, QString::fromLatin1(kScroll));
    m_outerScroll->setWidgetResizable(true);
    m_outerScroll->setFrameShape(QFrame::NoFrame);
    m_outerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(m_outerScroll, "role", QStringLiteral("plain"));
    auto *content = new QWidget;
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(kWatchPanelGap);

    m_listBody = new QWidget;
    auto *listLayout = new QVBoxLayout(m_listBody);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(ui::kSpacingXs);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(kWatchRowPadding, 0, kWatchRowPadding, 0);
    m_sortHeaders[WatchListSortColumn::Symbol] = new WatchListSortHeader(WatchListSortColumn::Symbol, Qt::AlignLeft);
    m_sortHeaders[WatchListSortColumn::Price] = new WatchListSortHeader(WatchListSortColumn::Price, Qt::AlignRight);
    m_sortHeaders[WatchListSortColumn::Change] = new WatchListSortHeader(WatchListSortColumn::Change, Qt::AlignRight);
    // As wide as the rows' change box, wider where its title and arrow need more (still right-aligned).
    m_sortHeaders[WatchListSortColumn::Change]->setMinimumWidth(kWatchChangeBoxWidth);
    m_sortHeaders[WatchListSortColumn::Change]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    columns->addWidget(m_sortHeaders[WatchListSortColumn::Symbol], 1);
    columns->addWidget(m_sortHeaders[WatchListSortColumn::Price]);
    columns->addWidget(m_sortHeaders[WatchListSortColumn::Change]);
    for (auto &[column, title] : m_sortHeaders) {
        // A plain copy, because a structured binding can't be captured by a lambda before C++20.
        const WatchListSortColumn c = column;
        connect(title, &QAbstractButton::clicked, this, [this, c] { onWatchListSortTap(c); });
    }
    listLayout->addLayout(columns);
    m_empty = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setWordWrap(true);
    listLayout->addWidget(m_empty);
    m_rowsScroll = ui::keyed(new QScrollArea, QString::fromLatin1(kList));
    m_rowsScroll->setWidgetResizable(true);
    m_rowsScroll->setFrameShape(QFrame::NoFrame);
    m_rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(m_rowsScroll, "role", QStringLiteral("plain"));
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The rows not built yet keep their height here, so the scroll bar shows the whole list.
    m_rowsSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_rowsLayout->addItem(m_rowsSpacer);
    m_rowsLayout->addStretch(1);
    m_rowsScroll->setWidget(m_rowsHost);
    // Either bar can bring unbuilt rows into view: the list's own bar when collapsed, the outer
    // one when expanded.
    for (QScrollArea *area : {m_rowsScroll, m_outerScroll})
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleRows(); });
    listLayout->addWidget(m_rowsScroll, 1);
    // Collapsed, the stretch factors 5, 3 and 2 share the height between the list, the order book
    // and the trades; expanded, fixed heights take over.
    m_contentLayout->addWidget(m_listBody, 5);

    m_tickerHeader = ui::keyed(new QWidget, QString::fromLatin1(kSelectedCoin));
    auto *th = new QVBoxLayout(m_tickerHeader);
    th->setContentsMargins(kWatchRowPadding, 0, kWatchRowPadding, 0);
    th->setSpacing(0);
    m_selectedSymbol = new QLabel;
    m_selectedPrice = ui::keyed(new QLabel, QString::fromLatin1(kSelectedPrice));
    m_selectedChange = new QLabel;
    for (QLabel *l : {m_selectedSymbol, m_selectedPrice, m_selectedChange}) {
        // Plain text keeps Qt from reading a symbol or figure as rich text.
        l->setTextFormat(Qt::PlainText);
        th->addWidget(l);
    }
    th->addSpacing(ui::kSpacingXs);
    auto *stats = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto *col = new QVBoxLayout;
        m_statLabels[i] = new QLabel;
        m_statValues[i] = new QLabel;
        m_statLabels[i]->setTextFormat(Qt::PlainText);
        m_statValues[i]->setTextFormat(Qt::PlainText);
        col->addWidget(m_statLabels[i]);
        col->addWidget(m_statValues[i]);
        stats->addLayout(col, 1);
    }
    th->addLayout(stats);
    m_contentLayout->addWidget(m_tickerHeader);

    // The order book and the latest trades of the selected coin.
    m_bookPanel = new OrderBookPanel;
    m_tradesPanel = new LatestTradesPanel;
    m_orderBook = m_bookPanel;
    m_latestTrades = m_tradesPanel;
    m_contentLayout->addWidget(m_orderBook, 3);
    m_contentLayout->addWidget(m_latestTrades, 2);
    m_outerScroll->setWidget(content);
    outer->addWidget(m_outerScroll, 1);

    connect(&tickers, &market::SharedTickerStore::tickersChanged, this, &WatchListPanel::refreshTickers);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });

    // Created: the saved preferences, the ticker subscription, the feeds, the repaint timer.
    applyWatchListPreferences();
    subscribeWatchListTickers();
    // Needs both view panels to exist, since the feeds are handed to them at once.
    acquireWatchFeeds(m_params.currentSymbol);
    m_refreshTimer.setInterval(kWatchPanelRepaint);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // No feed signal is connected here, so this timer repaints the two views at a steady pace.
        // With neither feed held there is nothing new to draw.
        if (!m_liquidityFeed && !m_largeTradesFeed)
            return;
        ++m_repaints;
        m_orderBook->update();
        m_latestTrades->update();
    });
    m_refreshTimer.start();
    // Runs after the preferences and the subscription, as the first order depends on the stored
    // sort. applyExpanded follows because it reads the height of the rows just built.
    rebuildRows();
    applyExpanded();
    retranslate();
    restyle();
}

WatchListPanel::~WatchListPanel()
{
    m_refreshTimer.stop();
    // Must run in this destructor: it still uses the two view panels, which the base class deletes
    // afterwards as children.
    releaseWatchFeeds();
    if (m_tickers)
        m_tickers->removeTickerSubscription(this);
}

void WatchListPanel::updateParams(WatchListPanelParams params)
{
    // The old symbol and the comparison of the lists are taken before the move overwrites
    // m_params.
    const std::optional<QString> oldSymbol = m_params.currentSymbol;
    const bool symbolsChanged = params.symbols != m_params.symbols;
    m_params = std::move(params);
    subscribeWatchListTickers();
    if (m_params.currentSymbol != oldSymbol) {
        // Release comes before acquire, because acquiring overwrites the feed pointers and a feed
        // still held could no longer be given back.
        releaseWatchFeeds();
        acquireWatchFeeds(m_params.currentSymbol);
    }
    // A rebuild refreshes the values itself, so one call is enough in either case. A mere change
    // of the current coin keeps the rows and moves the highlight.
    if (symbolsChanged)
        rebuildRows();
    else
        refreshTickers();
}

QStringList WatchListPanel::displayedSymbols() const { return m_rowOrder; }

// Asks for the listed coins, the coin tabs and the current coin together. The current coin may be
// absent from the list, yet the header below needs its ticker.
void WatchListPanel::subscribeWatchListTickers()
{
    QStringList all = m_params.symbols;
    all += m_params.coinTabs;
    if (m_params.currentSymbol && !m_params.currentSymbol->isEmpty())
        all.append(*m_params.currentSymbol);
    if (m_tickers)
        m_tickers->setTickerSubscription(this, all);
}

// Expects that no feed is held, as after releaseWatchFeeds. Without a symbol it returns early and
// leaves the views as they are, which is why releasing has already set them to null.
void WatchListPanel::acquireWatchFeeds(const std::optional<QString> &symbol)
{
    if (!symbol || symbol->isEmpty())
        return;
    if (m_liquidityFeeds)
        m_liquidityFeed = m_liquidityFeeds->acquireLiquidityFeed(*symbol, false);
    if (m_largeTradesFeeds)
        m_largeTradesFeed = m_largeTradesFeeds->acquireLargeTradesFeed(*symbol);
    m_bookPanel->setFeed(m_liquidityFeed);
    m_tradesPanel->setFeed(m_largeTradesFeed);
}

void WatchListPanel::releaseWatchFeeds()
{
    if (m_liquidityFeed && m_liquidityFeeds)
        m_liquidityFeeds->releaseLiquidityFeed(m_liquidityFeed);
    if (m_largeTradesFeed && m_largeTradesFeeds)
        m_largeTradesFeeds->releaseLargeTradesFeed(m_largeTradesFeed);
    // Clearing the pointers makes a second call release nothing, and the views drop their feed in
    // the same step, before another repaint can use it.
    m_liquidityFeed = nullptr;
    m_largeTradesFeed = nullptr;
    m_bookPanel->setFeed(nullptr);
    m_tradesPanel->setFeed(nullptr);
}

void WatchListPanel::applyWatchListPreferences()
{
    // Collapsed when nothing has been stored yet.
    m_expanded = m_preferences.getBool(QString::fromLatin1(prefkey::kWatchListExpanded)).value_or(false);
    m_sort = parseWatchListSort(m_preferences.getString(QString::fromLatin1(prefkey::kWatchListSort)).value_or(QString()));
}

void WatchListPanel::onWatchListSortTap(WatchListSortColumn column)
{
    m_sort = cycleWatchListSort(m_sort, column);
    storeWatchListSort(m_preferences, m_sort);
    rebuildRows();
    // The arrows on the titles are set in retranslate, so it has to follow a change of sort.
    retranslate();
}

void WatchListPanel::toggleWatchListExpanded()
{
    m_expanded = !m_expanded;
    m_preferences.setBool(QString::fromLatin1(prefkey::kWatchListExpanded), m_expanded);
    applyExpanded();
    // The expand button's tooltip and its icon both depend on the new state; retranslate sets the
    // first and restyle the second.
    retranslate();
    restyle();
}

void WatchListPanel::applyExpanded()
{
    // Expanded, the panel scrolls as a whole and the rows take their full height.
    m_rowsScroll->setVerticalScrollBarPolicy(m_expanded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (m_expanded) {
        // The host's size hint counts the spacer too, so the height covers the rows that aren't
        // built yet. It must be set again when the list changes.
        m_rowsScroll->setFixedHeight(std::max(0, m_rowsHost->sizeHint().height()));
        m_orderBook->setFixedHeight(kWatchExpandedOrderBookHeight);
        m_latestTrades->setFixedHeight(kWatchExpandedTradesHeight);
        m_outerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // setFixedHeight set both the minimum and the maximum, so both have to be undone before
        // the stretch factors work again.
        m_rowsScroll->setMinimumHeight(0);
        m_rowsScroll->setMaximumHeight(QWIDGETSIZE_MAX);
        for (QWidget *w : {m_orderBook, m_latestTrades}) {
            w->setMinimumHeight(0);
            w->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        m_outerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// Applies a new symbol list or order. It calls refreshTickers, which can call back here when the
// order differs, but m_rowOrder has just been sorted from the same tickers, so the second
// comparison finds no change and the calls end.
void WatchListPanel::rebuildRows()
{
    const TickerLookup lookup = [this](const QString &s) {
        return m_tickers ? m_tickers->ticker(s) : std::nullopt;
    };
    const QStringList order = sortedWatchListSymbols(m_params.symbols, m_sort, lookup);
    // Rows are built lazily, in display order, as far as the list is scrolled (and a page more);
    // built rows are kept across sorts (a focused row keeps its focus) and only put in the new
    // order.
    m_rowOrder = order;
    // At least 30 rows and no fewer than before, capped by the list: 12 symbols give 12, and 200
    // symbols with 50 rows built keep 50.
    m_builtRows = std::clamp(std::max(m_builtRows, kWatchFirstBuiltRows), 0, int(order.size()));
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const qsizetype at = order.indexOf(it->first);
        // Drops rows whose symbol has left the list or now sits beyond the built part; their place
        // is covered by the spacer.
        if (at < 0 || at >= m_builtRows) {
            delete it->second;
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    placeBuiltRows();
    m_empty->setVisible(order.isEmpty());
    m_rowsScroll->setVisible(!order.isEmpty());
    for (QWidget *w : {static_cast<QWidget *>(m_sortHeaders[WatchListSortColumn::Symbol]),
                       static_cast<QWidget *>(m_sortHeaders[WatchListSortColumn::Price]),
                       static_cast<QWidget *>(m_sortHeaders[WatchListSortColumn::Change])})
        w->setVisible(!order.isEmpty());
    refreshTickers();
    // The fixed height of the expanded list was taken from the former rows.
    if (m_expanded)
        applyExpanded();
    buildVisibleRows();
}

// The height of one row for the spacer and the scroll arithmetic, worked out without needing a
// built row. With a font height of 14 it is 14 + 2 * 4 = 22.
int WatchListPanel::watchRowHeight() const
{
    const QFontMetrics fm(watchTabularFont(ui::scaledFontSize(this, 11)));
    return fm.height() + 2 * kWatchRowPadding;
}

// Puts the first m_builtRows symbols into the layout in display order, creating the rows that
// don't exist yet. New rows are blank until refreshTickers fills them, so callers run it next.
void WatchListPanel::placeBuiltRows()
{
    for (int i = 0; i < m_builtRows; ++i) {
        const QString symbol = m_rowOrder.at(i);
        WatchListRow *&row = m_rows[symbol];
        if (!row) {
            row = new WatchListRow(symbol);
            connect(row, &QAbstractButton::clicked, this, [this, symbol] {
                if (m_params.onSelect)
                    m_params.onSelect(symbol);
            });
            // Tabbing onto the last rows builds the next ones, so the keyboard reaches them all.
            row->onFocused = [this, symbol] {
                // Looked up at the moment of focus, since a sort may have moved the row. With 30
                // rows built, focus on index 19 does nothing, while index 20 builds up to 31.
                const int at = int(m_rowOrder.indexOf(symbol));
                if (at >= 0 && at + kWatchFocusLookahead >= m_builtRows)
                    buildRowsUpTo(at + 1 + kWatchFocusLookahead);
            };
        }
        // Taking the row out and inserting it at i leaves the rows before i in place, so after the
        // loop the order is right and the spacer and stretch stay behind the rows.
        m_rowsLayout->removeWidget(row);
        m_rowsLayout->insertWidget(i, row);
        // Shown at once (a layout shows a new child only later), so Tab can move onto it.
        row->show();
    }
    // For 200 symbols with 40 rows built and a row height of 22, the spacer takes 160 * 22 = 3520
    // pixels.
    m_rowsSpacer->changeSize(0, (int(m_rowOrder.size()) - m_builtRows) * watchRowHeight(), QSizePolicy::Minimum,
                             QSizePolicy::Fixed);
    // Qt takes up a spacer's changed size only after its layout is invalidated.
    m_rowsLayout->invalidate();
    // Keyboard order follows the display order.
    QWidget *previous = m_sortHeaders[WatchListSortColumn::Change];
    for (int i = 0; i < m_builtRows; ++i) {
        WatchListRow *row = m_rows[m_rowOrder.at(i)];
        setTabOrder(previous, row);
        previous = row;
    }
}

// Only ever raises the built count: a smaller or equal count returns at once, so scrolling back
// costs nothing and repeated scroll signals end here.
void WatchListPanel::buildRowsUpTo(int count)
{
    count = std::min(count, int(m_rowOrder.size()));
    if (count <= m_builtRows)
        return;
    m_builtRows = count;
    placeBuiltRows();
    refreshTickers();
    if (m_expanded)
        applyExpanded();
}

void WatchListPanel::buildVisibleRows()
{
    if (m_builtRows >= m_rowOrder.size())
        return;
    // The bottom of what shows, in the rows' own coordinates, and one page more.
    QWidget *viewport = m_expanded ? m_outerScroll->viewport() : m_rowsScroll->viewport();
    // With a viewport 400 high scrolled down by 600, bottom is 1000. At a row height of 20 the
    // next call asks for (1000 + 400) / 20 + 1 = 71 rows.
    const int bottom = m_rowsHost->mapFrom(viewport, QPoint(0, viewport->height())).y();
    const int rowHeight = std::max(1, watchRowHeight());
    buildRowsUpTo((bottom + viewport->height()) / rowHeight + 1);
}

int WatchListPanel::builtRowCount() const { return m_builtRows; }

void WatchListPanel::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // Put off to the next turn of the event loop, when the child layouts have taken their new
    // sizes. With this panel as context, the call is dropped if the panel is deleted first.
    QTimer::singleShot(0, this, [this] { buildVisibleRows(); });
}

// Writes prices, changes and colours into the built rows and then the header. It serves ticker
// changes as well as new rows, themes and languages, because the rows keep finished texts and
// colours.
void WatchListPanel::refreshTickers()
{
    if (!m_tickers)
        return;
    const QColor text = ui::theme().colors().onSurface;
    for (auto &[symbol, row] : m_rows) {
        const std::optional<market::MarketTicker> t = m_tickers->ticker(symbol);
        const std::optional<double> change = tickerPercentChange(t);
        QString price;
        // Checked before the ticker, so the translated notice takes the place of any price the
        // store may still hold.
        if (m_tickers->isMissingFromFallbackTickers(symbol))
            price = l10n::catalogueOf(this).unavailable();
        else
            price = t ? numtext::formatPrice(t->lastPrice) : kWatchDash;
        row->setValues(m_params.currentSymbol == symbol, price, formatPercentChange(change),
                       widget_kit::signedValueColor(change, text));
    }
    // A sort by price or change follows the live values.
    if (m_sort.column && *m_sort.column != WatchListSortColumn::Symbol) {
        const QStringList order =
            sortedWatchListSymbols(m_params.symbols, m_sort, [this](const QString &s) { return m_tickers->ticker(s); });
        if (order != m_rowOrder)
            rebuildRows();
    }
    refreshTickerHeader();
}

void WatchListPanel::refreshTickerHeader()
{
    if (!m_tickers)
        return;
    const ui::ColorScheme &c = ui::theme().colors();
    const std::optional<QString> &symbol = m_params.currentSymbol;
    const std::optional<market::MarketTicker> t = symbol ? m_tickers->ticker(*symbol) : std::nullopt;
    const std::optional<double> change = tickerPercentChange(t);
    const QColor colour = widget_kit::signedValueColor(change, c.onSurface);
    // The order book view gets the price and change from here, as its feed is separate from the
    // tickers; without a ticker both are empty.
    m_bookPanel->setLastPrice(t ? std::optional<double>(t->lastPrice) : std::nullopt, change);
    m_selectedSymbol->setText(symbol && !symbol->isEmpty() ? *symbol : kWatchDash);
    m_selectedSymbol->setFont(ui::theme().font(ui::scaledFontSize(this, 11), QFont::Bold));
    m_selectedPrice->setText(t ? numtext::formatPrice(t->lastPrice) : kWatchDash);
    m_selectedPrice->setFont(watchTabularFont(ui::scaledFontSize(this, 18), QFont::Bold));
    m_selectedChange->setVisible(t.has_value());
    if (t) {
        const double diff = t->lastPrice - t->openPrice;
        // From 100 to 105 the difference is 5 and the percentage +5.00%. With an open price of 0
        // the difference is still shown, followed by a dash.
        m_selectedChange->setText((diff >= 0 ? QStringLiteral("+") : QString()) + numtext::formatPrice(diff) +
                                  QStringLiteral("  ") + formatPercentChange(change));
    }
    m_selectedChange->setFont(watchTabularFont(ui::scaledFontSize(this, 10)));
    for (QLabel *l : {m_selectedPrice, m_selectedChange}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
    const QString values[3] = {t ? numtext::formatPrice(t->highPrice) : kWatchDash, t ? numtext::formatPrice(t->lowPrice) : kWatchDash,
                               t ? numtext::formatCompactNumber(t->quoteVolume) + QStringLiteral(" USDT") : kWatchDash};
    for (int i = 0; i < 3; ++i) {
        m_statValues[i]->setText(values[i]);
        m_statValues[i]->setFont(watchTabularFont(ui::scaledFontSize(this, 10)));
        m_statLabels[i]->setFont(ui::theme().font(ui::scaledFontSize(this, 10)));
    }
}

void WatchListPanel::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.watchListTitle());
    m_expandButton->setToolTip(m_expanded ? l.watchListShowLess() : l.watchListShowWhole());
    m_expandButton->setAccessibleName(m_expandButton->toolTip());
    m_hideButton->setToolTip(l.watchListHide());
    m_hideButton->setAccessibleName(l.watchListHide());
    m_empty->setText(l.watchListEmpty());
    const QString titles[3] = {l.watchListSymbol(), l.watchListLastPrice(), l.watchListChange()};
    for (int i = 0; i < 3; ++i) {
        WatchListSortHeader *h = m_sortHeaders[watchColumnAt(i)];
        h->setToolTip(l.watchListSortBy(titles[i]));
        // An empty state for every column but the one sorted by, so at most one title carries an
        // arrow.
        h->setState(titles[i], m_sort.column == watchColumnAt(i) ? std::optional<bool>(m_sort.descending) : std::nullopt);
    }
    m_statLabels[0]->setText(l.watchList24hHigh());
    m_statLabels[1]->setText(l.watchList24hLow());
    m_statLabels[2]->setText(l.watchList24hVolume());
    m_bookPanel->retranslate(l.watchListOrderBook(), l.watchListPrice(), l.watchListAmount());
    m_tradesPanel->retranslate(l.watchListLatestTrades(), l.watchListPrice(), l.watchListAmount());
    // The notice for unavailable prices is translated text stored in the rows, so it has to be
    // written again.
    refreshTickers();
}

void WatchListPanel::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_expandButton->setIcon(ui::materialIcon(m_expanded ? QStringLiteral("unfold_less") : QStringLiteral("unfold_more"),
                                             c.onSurfaceVariant, kWatchHeaderIconSize));
    m_hideButton->setIcon(ui::materialIcon(QStringLiteral("keyboard_double_arrow_right"), c.onSurfaceVariant, kWatchHeaderIconSize));
    for (QLabel *l : m_statLabels) {
        QPalette p = l->palette();
        // The palettes hold fixed colours and don't follow the theme by themselves, so they are
        // set again on each change.
        p.setColor(QPalette::WindowText, c.onSurfaceVariant);
        l->setPalette(p);
    }
    for (int i = 0; i < 3; ++i) {
        WatchListSortHeader *h = m_sortHeaders[watchColumnAt(i)];
        // Reuses the title already set by retranslate, which is why the constructor calls that
        // first.
        h->setState(h->text(), m_sort.column == watchColumnAt(i) ? std::optional<bool>(m_sort.descending) : std::nullopt);
    }
    // The colours of the rows and of the selected coin's figures are derived from the theme there.
    refreshTickers();
}

} // namespace chart
