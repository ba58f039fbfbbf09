/*
 * Shows a scrolling row of coin tabs, each painted by hand with a symbol, live price, change arrow
 * and close button. setTabs takes the symbols and the current one, reuses or builds the tabs, and
 * renews the ticker subscription when the symbols differ. Ticker notifications are gathered into
 * one refreshTickers pass that hands each tab its figures. A tab whose width may have changed asks
 * for a new layout, and the host's LayoutRequest leads back to placeHost, which resets the scroll
 * range. Clicks and close requests only go out through onSelect and onRemove; the tab list itself
 * changes in setTabs alone.
 */
#include "chart/watch/coin_tab_strip.h"

#include "chart/watch/chart_watch_list.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "market_data/shared_ticker_store.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "widget_kit/signed_value_color.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace chart {

namespace {

// sizeHint and paintEvent both add up these paddings and gaps, so a piece added to one must be
// added to the other or the figures run under the close button.
constexpr int kTabPadLeft = 10;
constexpr int kTabPadRight = 2;
constexpr int kTabSymbolGap = 6;
constexpr int kTabNoArrowGap = 4;
// Added to the scaled price font size, so the arrow stays this much larger at any scale.
constexpr int kTabArrowGrowth = 6;
constexpr int kTabCloseIcon = 16;
constexpr int kTabCloseWidth = 24;
constexpr int kTabCloseHeight = 22;
constexpr int kTabRadius = 6;
constexpr int kTabVerticalPad = 4;
constexpr double kTabSelectedFill = 0.14;
constexpr double kTabOutlineOpacity = 0.60;
constexpr double kTabSurfaceOpacity = 0.40;

const QString kTabDash = QStringLiteral("—");

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 with alpha
// 0.4 ends at 0.2.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Linear blend of all four channels: t = 0 gives a, t = 1 gives b. Callers keep t within 0 to 1,
// the range QColor::fromRgbF accepts.
QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

struct TabFonts {
    QFont symbol, price, arrow, change;
};

// Measuring and painting both take their fonts from here, which keeps the reserved width equal to
// the drawn one. A selected tab is bold and therefore usually wider.
TabFonts tabFonts(const QWidget *w, bool selected)
{
    const double px = ui::scaledFontSize(w, 11);
    // The theme's fonts set every digit at one width, so the live figures do not jiggle.
    return {ui::theme().font(px, selected ? QFont::Bold : QFont::Medium), ui::theme().font(px),
            ui::theme().font(px + kTabArrowGrowth), ui::theme().font(ui::scaledFontSize(w, 10))};
}

} // namespace

// ---- One tab ----------------------------------------------------------------------------------

CoinTab::CoinTab(const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_close(new QToolButton(this)), m_fill(new QVariantAnimation(this))
{
    setObjectName(CoinTabStrip::tabKey(symbol));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_close->setObjectName(CoinTabStrip::closeKey(symbol));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setIconSize(QSize(kTabCloseIcon, kTabCloseIcon));
    m_close->setFixedSize(kTabCloseWidth, kTabCloseHeight);
    connect(m_close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(m_symbol); });
    m_fill->setDuration(CoinTabStrip::kFillAnimationMs);
    m_fill->setEasingCurve(QEasingCurve::InOutQuad);
    // The animated value is the blend position between the unselected (0) and selected (1) colours
    // that paintEvent reads.
    connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    m_colour = ui::theme().colors().onSurface;
    m_price = kTabDash;
    restyle();
}

// The font switches at once with m_selected, while the colours fade with m_progress. A hidden tab,
// or a call without animation, jumps straight to the end state.
void CoinTab::setSelected(bool selected, bool animate)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fill->stop();
    const double target = selected ? 1.0 : 0.0;
    if (animate && isVisible()) {
        // Starts from the present blend, not from 0 or 1, so a tab deselected at 0.3 of its fade
        // goes back from 0.3 without a jump.
        m_fill->setStartValue(m_progress);
        m_fill->setEndValue(target);
        m_fill->start();
    } else {
        m_progress = target;
    }
    // The bold and medium symbol differ in width, so the layout has to measure the tab again.
    updateGeometry();
    update();
}

void CoinTab::setValues(QString price, QString change, Arrow arrow, QColor colour)
{
    // Has to be worked out before the members are overwritten. Since digits share one width, going
    // from "1.23" to "4.56" only repaints, while "9.99" to "10.01" also asks for a new layout.
    const bool resized = price.size() != m_price.size() || change.size() != m_change.size() || arrow != m_arrow;
    m_price = std::move(price);
    m_change = std::move(change);
    m_arrow = arrow;
    m_colour = colour;
    setAccessibleName(m_symbol + QLatin1Char(' ') + m_price + (m_change.isEmpty() ? QString() : QLatin1Char(' ') + m_change));
    if (resized)
        updateGeometry();
    update();
}

void CoinTab::retranslate(const QString &closeText)
{
    m_close->setToolTip(closeText);
    m_close->setAccessibleName(closeText);
}

void CoinTab::restyle()
{
    m_close->setIcon(ui::materialIcon(QStringLiteral("close"), ui::theme().colors().onSurfaceVariant, kTabCloseIcon));
    update();
}

// Adds the same pieces in the same order as paintEvent. With a 60 px symbol, a 40 px price, no
// arrow and no change text the width is 10 + 60 + 6 + 40 + 4 + 24 + 2 = 146.
QSize CoinTab::sizeHint() const
{
    const TabFonts f = tabFonts(this, m_selected);
    int w = kTabPadLeft + QFontMetrics(f.symbol).horizontalAdvance(m_symbol);
    w += kTabSymbolGap + QFontMetrics(f.price).horizontalAdvance(m_price);
    if (m_arrow == Arrow::None)
        w += kTabNoArrowGap;
    else
        w += QFontMetrics(f.arrow).horizontalAdvance(QStringLiteral("▲"));
    if (!m_change.isEmpty())
        w += QFontMetrics(f.change).horizontalAdvance(m_change);
    w += kTabCloseWidth + kTabPadRight;
    // The close button sets the least height: an arrow font 20 px high still gives 22 + 2 × 4 =
    // 30.
    const int h = std::max(kTabCloseHeight, QFontMetrics(f.arrow).height()) + 2 * kTabVerticalPad;
    return QSize(w, h);
}

void CoinTab::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    // The arrows are handled here and not passed on, so the strip's wrapping focusStep decides the
    // next tab instead of the base class's own focus movement.
    case Qt::Key_Left:
        Q_EMIT stepRequested(-1);
        return;
    case Qt::Key_Right:
        Q_EMIT stepRequested(1);
        return;
    default:
        QAbstractButton::keyPressEvent(e);
    }
}

void CoinTab::resizeEvent(QResizeEvent *e)
{
    QAbstractButton::resizeEvent(e);
    // No layout manages the close button, so it is placed again on each resize: in a tab of 146 ×
    // 30 it lands at x = 120, y = 4.
    m_close->move(width() - kTabPadRight - kTabCloseWidth, (height() - kTabCloseHeight) / 2);
}

void CoinTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor border = mix(withAlpha(c.outline, kTabOutlineOpacity), c.primary, m_progress);
    const QColor fill = mix(withAlpha(c.surfaceContainer, kTabSurfaceOpacity), withAlpha(c.primary, kTabSelectedFill), m_progress);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTabRadius, kTabRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(hasFocus() ? c.primary : border, hasFocus() ? 2 : 1));
    p.drawPath(path);

    const TabFonts f = tabFonts(this, m_selected);
    const QRect inner = rect().adjusted(kTabPadLeft, 0, -(kTabPadRight + kTabCloseWidth), 0);
    int x = inner.left();
    // Draws one piece at x and moves x past it. The extra pixel in the rectangle is slack for
    // rounding; x advances by the measured width alone, so the total agrees with sizeHint.
    const auto draw = [&](const QFont &font, const QColor &colour, const QString &text) {
        p.setFont(font);
        p.setPen(colour);
        const int w = QFontMetrics(font).horizontalAdvance(text);
        p.drawText(QRect(x, inner.top(), w + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w;
    };
    draw(f.symbol, c.onSurface, m_symbol);
    x += kTabSymbolGap;
    draw(f.price, m_colour, m_price);
    if (m_arrow == Arrow::None)
        x += kTabNoArrowGap;
    else
        draw(f.arrow, m_colour, m_arrow == Arrow::Up ? QStringLiteral("▲") : QStringLiteral("▼"));
    if (!m_change.isEmpty())
        draw(f.change, m_colour, m_change);
}

// ---- The strip --------------------------------------------------------------------------------

QString CoinTabStrip::tabKey(const QString &symbol) { return QStringLiteral("my-chart-coin-tab:") + symbol; }
QString CoinTabStrip::closeKey(const QString &symbol) { return QStringLiteral("my-chart-coin-tab-close:") + symbol; }

// Empty for a tab without an arrow, so a key exists only while the arrow is shown.
QString CoinTabStrip::arrowKey(const CoinTab &tab)
{
    switch (tab.arrow()) {
    case CoinTab::Arrow::Up:
        return QStringLiteral("my-chart-coin-tab-up:") + tab.symbol();
    case CoinTab::Arrow::Down:
        return QStringLiteral("my-chart-coin-tab-down:") + tab.symbol();
    case CoinTab::Arrow::None:
        break;
    }
    return QString();
}

CoinTabStrip::CoinTabStrip(market::SharedTickerStore *tickers, QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    ui::setStyleProperty(this, "role", QStringLiteral("plain"));
    viewport()->setAutoFillBackground(false);
    m_host = new QWidget(viewport());
    // The filter sees the host's LayoutRequest events, which is how the strip learns that a tab's
    // width has changed.
    m_host->installEventFilter(this);
    m_row = new QHBoxLayout(m_host);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kTabGap);
    m_row->setSizeConstraint(QLayout::SetMinimumSize);
    // The trailing stretch takes the spare width and keeps the tabs at the left; setTabs inserts
    // them in front of it.
    m_row->addStretch(1);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] {
        for (CoinTab *t : std::as_const(m_tabs))
            t->restyle();
        refreshTickers();
    });
    setTickerStore(tickers);
}

CoinTabStrip::~CoinTabStrip()
{
    // The subscription is registered under this object's pointer, so it has to be withdrawn before
    // the object goes.
    if (m_tickers)
        m_tickers->removeTickerSubscription(this);
}

// The old store is unsubscribed and disconnected before the pointer is replaced, as nothing here
// refers to it afterwards. The new one then gets the present symbols, and the tabs repaint from it
// or fall back to dashes when it is null.
void CoinTabStrip::setTickerStore(market::SharedTickerStore *tickers)
{
    if (m_tickers == tickers && (tickers || !m_tickerConnection))
        return;
    if (m_tickers)
        m_tickers->removeTickerSubscription(this);
    disconnect(m_tickerConnection);
    m_tickers = tickers;
    if (m_tickers)
        m_tickerConnection = connect(m_tickers, &market::SharedTickerStore::tickersChanged, this, [this] { scheduleTickerRefresh(); });
    subscribe();
    refreshTickers();
}

void CoinTabStrip::subscribe()
{
    if (!m_tickers)
        return;
    // An empty strip withdraws its subscription instead of registering an empty list.
    if (m_symbols.isEmpty())
        m_tickers->removeTickerSubscription(this);
    else
        m_tickers->setTickerSubscription(this, m_symbols);
}

CoinTab *CoinTabStrip::tab(const QString &symbol) const
{
    for (CoinTab *t : m_tabs)
        if (t->symbol() == symbol)
            return t;
    return nullptr;
}

// Tabs are matched by symbol, which relies on a list without duplicates. Going from A, B, C to C,
// A, D deletes B, moves C and A with their state intact and builds only D. With the same symbols,
// only selection, figures and scroll position are brought up to date.
void CoinTabStrip::setTabs(const QStringList &symbols, const std::optional<QString> &current)
{
    const bool symbolsChanged = symbols != m_symbols;
    m_current = current;
    if (symbolsChanged) {
        m_symbols = symbols;
        QList<CoinTab *> kept;
        for (CoinTab *t : std::as_const(m_tabs)) {
            if (symbols.contains(t->symbol())) {
                kept.append(t);
            } else {
                m_row->removeWidget(t);
                delete t;
            }
        }
        m_tabs.clear();
        for (qsizetype i = 0; i < symbols.size(); ++i) {
            const QString &s = symbols.at(i);
            CoinTab *t = nullptr;
            for (CoinTab *k : std::as_const(kept))
                if (k->symbol() == s)
                    t = k;
            if (!t) {
                t = new CoinTab(s, m_host);
                // Set without animation, so a new current tab appears already filled and the
                // selection loop further down finds nothing to change.
                t->setSelected(current == s, false);
                // The symbol is captured by value because the list it comes from may be gone by
                // the time of the click.
                connect(t, &QAbstractButton::clicked, this, [this, s] {
                    if (onSelect)
                        onSelect(s);
                });
                connect(t, &CoinTab::closeRequested, this, [this](const QString &symbol) {
                    if (onRemove)
                        onRemove(symbol);
                });
                connect(t, &CoinTab::stepRequested, this, [this, t](int delta) { focusStep(t, delta); });
                t->installEventFilter(this);
                // The close button is watched too, so that focus on it also brings its tab into
                // view.
                t->closeButton()->installEventFilter(this);
            }
            // Taking the tab out first lets a reused one move: slots 0 to i − 1 are already final,
            // and the rest, with the stretch, shifts right.
            m_row->removeWidget(t);
            m_row->insertWidget(int(i), t);
            t->show();
            m_tabs.append(t);
        }
        // Keyboard order: each tab, then its close button.
        QWidget *previous = nullptr;
        for (CoinTab *t : std::as_const(m_tabs)) {
            if (previous)
                setTabOrder(previous, t);
            setTabOrder(t, t->closeButton());
            previous = t->closeButton();
        }
        subscribe();
        retranslate();
    }
    // Without a current symbol no comparison matches, and every tab is deselected.
    for (CoinTab *t : std::as_const(m_tabs))
        t->setSelected(current == t->symbol(), true);
    // The order matters: the figures settle the widths, placeHost derives the scroll range from
    // them, and ensureTabVisible can only scroll within that range.
    refreshTickers();
    placeHost();
    if (CoinTab *t = current ? tab(*current) : nullptr)
        ensureTabVisible(t);
}

// Content of 900 px in a 600 px viewport gives a range of 0 to 300; content of 400 px gives 0 to 0
// and a host stretched to 600. The position is read after setRange, which may have clamped it.
void CoinTabStrip::placeHost()
{
    const int contentWidth = std::max(m_host->minimumSizeHint().width(), m_host->sizeHint().width());
    QScrollBar *bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, contentWidth - viewport()->width()));
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(24);
    m_host->setGeometry(-bar->value(), 0, std::max(contentWidth, viewport()->width()), viewport()->height());
}

// Scrolls by the least amount. At position 0 in a 300 px viewport, a tab spanning 280 to 379 moves
// the bar to 379 − 300 + 1 = 80; the 1 is there because QRect::right() is the last pixel inside.
void CoinTabStrip::ensureTabVisible(QWidget *tab)
{
    QScrollBar *bar = horizontalScrollBar();
    const QRect r = tab->geometry();
    if (r.left() < bar->value())
        bar->setValue(r.left());
    else if (r.right() > bar->value() + viewport()->width())
        bar->setValue(r.right() - viewport()->width() + 1);
}

void CoinTabStrip::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    placeHost();
}

// Places the host from the bar's absolute value, so the deltas are not needed and cannot add up to
// a drift.
void CoinTabStrip::scrollContentsBy(int, int) { m_host->move(-horizontalScrollBar()->value(), 0); }

// Events are observed, not consumed. placeHost is put off to the next turn of the event loop so
// the geometry does not change while the layout request is still being delivered.
bool CoinTabStrip::eventFilter(QObject *watched, QEvent *event)
{
    // The tabs' widths follow their live figures.
    if (watched == m_host && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { placeHost(); });
    // A tab reached by the keyboard scrolls into view.
    if (event->type() == QEvent::FocusIn) {
        for (CoinTab *t : std::as_const(m_tabs))
            if (watched == t || watched == t->closeButton())
                ensureTabVisible(t);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CoinTabStrip::focusStep(CoinTab *from, int delta)
{
    const qsizetype i = m_tabs.indexOf(from);
    if (i < 0 || m_tabs.isEmpty())
        return;
    // Adding the size keeps the index from going negative, so the ends wrap: with 4 tabs, left
    // from 0 gives (0 − 1 + 4) % 4 = 3 and right from 3 gives 0. Only the focus moves; the
    // selection stays.
    CoinTab *to = m_tabs.at((i + delta + m_tabs.size()) % m_tabs.size());
    to->setFocus(Qt::TabFocusReason);
    ensureTabVisible(to);
}

void CoinTabStrip::scheduleTickerRefresh()
{
    // A burst of ticker notifications repaints the prices once, after the frame.
    if (m_tickerRefreshPending)
        return;
    m_tickerRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a notification arriving during it schedules another pass
        // instead of being lost.
        m_tickerRefreshPending = false;
        ++m_tickerRefreshes;
        refreshTickers();
    });
}

// Without a ticker a tab shows a dash and no change text; with a ticker but no usable open price
// it shows the price and a dash for the change.
void CoinTabStrip::refreshTickers()
{
    const QColor text = ui::theme().colors().onSurface;
    for (CoinTab *t : std::as_const(m_tabs)) {
        const std::optional<market::MarketTicker> ticker = m_tickers ? m_tickers->ticker(t->symbol()) : std::nullopt;
        const std::optional<double> change = tickerPercentChange(ticker);
        const QColor colour = widget_kit::signedValueColor(change, text);
        CoinTab::Arrow arrow = CoinTab::Arrow::None;
        // The arrow follows the unrounded change, so −0.004 shows a down arrow beside "0.00%";
        // exactly 0 has none.
        if (change && *change != 0)
            arrow = *change > 0 ? CoinTab::Arrow::Up : CoinTab::Arrow::Down;
        QString changeText;
        // The sign is dropped because arrow and colour carry it: last 95 against open 100 is −5
        // and reads "5.00%" after a down arrow.
        if (ticker)
            changeText = change ? numtext::fixed(std::abs(*change), 2) + QLatin1Char('%') : kTabDash;
        t->setValues(ticker ? numtext::formatPrice(ticker->lastPrice) : kTabDash, changeText, arrow, colour);
    }
}

void CoinTabStrip::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    for (CoinTab *t : std::as_const(m_tabs))
        t->retranslate(l.coinTabClose(t->symbol()));
}

// As high as the tallest tab, and 0 while there are none; the width is left to the base class
// because the content scrolls.
QSize CoinTabStrip::sizeHint() const
{
    int h = 0;
    for (CoinTab *t : m_tabs)
        h = std::max(h, t->sizeHint().height());
    return QSize(QAbstractScrollArea::sizeHint().width(), h);
}

} // namespace chart
