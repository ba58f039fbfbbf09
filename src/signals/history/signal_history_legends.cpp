/*
 * Chooses the colours and symbols of MACD profiles and signal events, and builds the bias and MACD
 * legends from them. The data runs one way: entry lists pair a label with a paint function, a
 * HistoryLegendEntryView draws each entry, and a flowing or side-scrolling container holds the
 * views. Swatch colours are captured when an entry is built, so a legend has to be rebuilt to show
 * changed colour settings, while the label's font and colour are read afresh at each paint.
 * Profile colours depend on a key's place among the distinct keys, so the order of the profile
 * list matters.
 */
#include "signals/history/signal_history_legends.h"

#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signals/history/macd_insights_view.h"
#include "ui/layout_scale.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/page_scaffold.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>

#include <array>
#include <cmath>

namespace sig {

namespace {

// Each row is hue in degrees, saturation and value, the order in which profilePaletteColor hands
// them to hsv.
constexpr std::array<std::array<double, 3>, 8> kPalette{{
    {185, 0.90, 0.88}, {225, 0.78, 0.98}, {265, 0.68, 0.98}, {305, 0.72, 0.96},
    {195, 0.62, 0.98}, {235, 0.58, 0.95}, {275, 0.52, 0.96}, {315, 0.55, 0.95},
}};
// Indexed by 0-based profile position; profileColorAt sends only positions below 4 here.
constexpr settings::ChartColor kProfileRoles[4] = {settings::ChartColor::Profile1, settings::ChartColor::Profile2,
                                                   settings::ChartColor::Profile3, settings::ChartColor::Profile4};
constexpr QRgb kEventGreen = 0xFF4CAF50;
constexpr QRgb kEventRed = 0xFFF44336;
// Gaps are in pixels; kLegendFont is a base size that goes through ui::scaledFontSize before use.
constexpr double kLegendGap = 10;
constexpr double kLegendLineGap = 4;
constexpr double kSwatchLabelGap = 4;
constexpr double kLegendFont = 11;
constexpr double kEventLegendOpacity = 0.85;
constexpr double kTradeOpacity = 0.35;

// QColor takes the hue as a fraction of the full circle, so degrees are divided by 360: 225
// becomes 0.625. The alpha is always full.
QColor hsv(double h, double s, double v) { return QColor::fromHsvF(float(h / 360.0), float(s), float(v), 1.0f); }

// Changes the painter's hint, pen and brush without restoring them;
// HistoryLegendEntryView::paintEvent saves and restores around the call.
void paintCircle(QPainter &p, const QRectF &r, const QColor &c)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
}

// Leaves the key and tooltip empty and keeps the default 8 by 8 swatch; callers that need more
// fill it in afterwards. The colour is captured by value because the entry outlives this call.
HistoryLegendEntry circleEntry(const QString &label, const QColor &color)
{
    HistoryLegendEntry e;
    e.label = label;
    e.paint = [color](QPainter &p, const QRectF &r) { paintCircle(p, r, color); };
    return e;
}

} // namespace

QColor historyWithOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// The position is 1-based and clamped, so 0 gives the first colour and 9 the eighth.
QColor profilePaletteColor(int position)
{
    const auto &e = kPalette[size_t(std::clamp(position, 1, 8) - 1)];
    return hsv(e[0], e[1], e[2]);
}

// Takes a 0-based position, which must not be negative because it indexes kProfileRoles directly.
// The first four pass their palette colour along with the user's role, and the next four use the
// palette alone.
QColor profileColorAt(int i)
{
    if (i < 4)
        return settings::chartRoleColor(kProfileRoles[i], profilePaletteColor(i + 1));
    if (i < 8)
        return profilePaletteColor(i + 1);
    // From position 8 on, the hue steps by 37 within 180 to 304 degrees, and saturation and value
    // cycle as well. For i = 8: 296 % 125 = 46, so hue 226, saturation 0.76, value 0.78. As 37 and
    // 125 share no factor, a hue repeats only after 125 positions.
    return hsv((37 * i) % 125 + 180, 0.58 + 0.09 * (i % 3), 0.78 + 0.12 * (i % 2));
}

// Blanks and repeats use up no position: "a", " a ", "", "b" gives "a" position 0 and "b" position
// 1.
ProfileColors profileColors(const QStringList &profiles)
{
    ProfileColors out;
    for (const QString &raw : profiles) {
        const QString key = raw.trimmed();
        if (key.isEmpty())
            continue;
        if (std::any_of(out.begin(), out.end(), [&](const auto &e) { return e.first == key; }))
            continue;
        // The size before the insertion is the new key's position among the distinct keys.
        out.emplace_back(key, profileColorAt(int(out.size())));
    }
    return out;
}

// Compares exactly, and the map holds trimmed keys, so the caller must trim the key first.
QColor profileColor(const ProfileColors &colors, const QString &key)
{
    for (const auto &[k, c] : colors)
        if (k == key)
            return c;
    return QColor::fromRgba(kProfileNoColor);
}

// The order of the tests decides codes that contain several fragments: a code with both EXIT and
// CONFIRM_LONG is an exit, and a divergence wins over both. An empty or unknown code falls through
// to earlyWatch.
SignalEventKind signalEventKind(const QString &code)
{
    const QString c = code.trimmed().toUpper();
    if (c.contains(QLatin1String("BULLISH_DIVERGENCE")))
        return SignalEventKind::bullishDivergence;
    if (c.contains(QLatin1String("BEARISH_DIVERGENCE")))
        return SignalEventKind::bearishDivergence;
    if (c.contains(QLatin1String("EXIT")))
        return SignalEventKind::exit;
    if (c.contains(QLatin1String("CONFIRM_LONG")))
        return SignalEventKind::confirmLong;
    if (c.contains(QLatin1String("CONFIRM_SHORT")))
        return SignalEventKind::confirmShort;
    if (c.contains(QLatin1String("PULLBACK")))
        return SignalEventKind::pullback;
    return SignalEventKind::earlyWatch;
}

QString signalEventKindSymbol(SignalEventKind kind)
{
    switch (kind) {
    case SignalEventKind::bullishDivergence: return QStringLiteral("\u25C6");
    case SignalEventKind::bearishDivergence: return QStringLiteral("\u25C7");
    case SignalEventKind::exit: return QStringLiteral("\u00D7");
    case SignalEventKind::confirmLong: return QStringLiteral("\u25B2");
    case SignalEventKind::confirmShort: return QStringLiteral("\u25BC");
    case SignalEventKind::pullback: return QStringLiteral("\u21BA");
    case SignalEventKind::earlyWatch: return QStringLiteral("\u25CB");
    }
    // Reached only by a value outside the enumerators; it matches the earlyWatch fallback of
    // signalEventKind.
    return QStringLiteral("\u25CB");
}

QString signalEventSymbol(const QString &code) { return signalEventKindSymbol(signalEventKind(code)); }

// The market colour scheme is read on each call, and here it affects only the two confirm kinds,
// whose green and red go through its up and down choice.
QColor signalEventKindColor(SignalEventKind kind)
{
    using C = settings::ChartColor;
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    switch (kind) {
    case SignalEventKind::bullishDivergence: return settings::chartRoleColor(C::BullishDivergence);
    case SignalEventKind::bearishDivergence: return settings::chartRoleColor(C::BearishDivergence);
    case SignalEventKind::exit: return settings::chartRoleColor(C::SignalExit);
    case SignalEventKind::confirmLong:
        return settings::chartRoleColor(C::ConfirmLong, scheme.upColor(QColor::fromRgba(kEventGreen), QColor::fromRgba(kEventRed)));
    case SignalEventKind::confirmShort:
        return settings::chartRoleColor(C::ConfirmShort,
                                        scheme.downColor(QColor::fromRgba(kEventGreen), QColor::fromRgba(kEventRed)));
    case SignalEventKind::pullback: return settings::chartRoleColor(C::Pullback);
    case SignalEventKind::earlyWatch: return settings::chartRoleColor(C::EarlyWatch);
    }
    return settings::chartRoleColor(C::EarlyWatch);
}

QColor signalEventColor(const QString &code) { return signalEventKindColor(signalEventKind(code)); }

// Gives one representative code per kind, and signalEventKind maps each back to the same kind.
// EXIT_LONG stands for both exits. The codes end up in the legend entries' object names, so
// changing one changes the name a lookup has to use.
QString signalEventLegendCode(SignalEventKind kind)
{
    switch (kind) {
    case SignalEventKind::bullishDivergence: return QStringLiteral("BULLISH_DIVERGENCE");
    case SignalEventKind::bearishDivergence: return QStringLiteral("BEARISH_DIVERGENCE");
    case SignalEventKind::exit: return QStringLiteral("EXIT_LONG");
    case SignalEventKind::confirmLong: return QStringLiteral("CONFIRM_LONG");
    case SignalEventKind::confirmShort: return QStringLiteral("CONFIRM_SHORT");
    case SignalEventKind::pullback: return QStringLiteral("PULLBACK");
    case SignalEventKind::earlyWatch: return QStringLiteral("EARLY_WATCH");
    }
    return QStringLiteral("EARLY_WATCH");
}

QString signalEventLabel(const l10n::AppLocalizations &l, SignalEventKind kind)
{
    switch (kind) {
    case SignalEventKind::bullishDivergence: return l.shEventBullishDivergence();
    case SignalEventKind::bearishDivergence: return l.shEventBearishDivergence();
    // One entry covers exits of both sides, so its label joins the two texts.
    case SignalEventKind::exit: return l.sigMacdExitLong() + QStringLiteral(" / ") + l.sigMacdExitShort();
    case SignalEventKind::confirmLong: return l.shEventConfirmLong();
    case SignalEventKind::confirmShort: return l.shEventConfirmShort();
    case SignalEventKind::pullback: return l.shEventPullback();
    case SignalEventKind::earlyWatch: return l.shEventEarlyWatch();
    }
    return l.shEventEarlyWatch();
}

QColor tradeProfitColor() { return settings::chartRoleColor(settings::ChartColor::TradeProfit); }
QColor tradeLossColor() { return settings::chartRoleColor(settings::ChartColor::TradeLoss); }
QColor tradeOpenColor() { return settings::chartRoleColor(settings::ChartColor::TradeOpen); }

// Mixed gets no entry; only the three biases listed here are shown.
std::vector<HistoryLegendEntry> biasLegendEntries(const l10n::AppLocalizations &l)
{
    std::vector<HistoryLegendEntry> out;
    for (MacdDirectionBias b : {MacdDirectionBias::bullish, MacdDirectionBias::neutral, MacdDirectionBias::bearish})
        out.push_back(circleEntry(macdBiasLabel(l, b), macdBiasColor(b)));
    return out;
}

// Builds the entries in display order: profiles, chart marks, event symbols, then the trade
// shading if asked for.
std::vector<HistoryLegendEntry> macdLegendEntries(const l10n::AppLocalizations &l, const QStringList &profiles,
                                                  bool showTrades)
{
    std::vector<HistoryLegendEntry> out;
    const ProfileColors colors = profileColors(profiles);
    // The lookup trims the key to match the map, while the label keeps the text as given.
    for (const QString &key : profiles)
        out.push_back(circleEntry(key, profileColor(colors, key.trimmed())));

    // Starts from a circle entry and swaps only the paint function for a square mark. The tooltip
    // repeats the label because the view may cut the label short.
    auto mark = [&](const QString &label, QColor color, bool square) {
        HistoryLegendEntry e = circleEntry(label, color);
        if (square)
            e.paint = [color](QPainter &p, const QRectF &r) { p.fillRect(r, color); };
        e.toolTip = label;
        out.push_back(std::move(e));
    };
    mark(l.shBullishCrossover(), macdBiasColor(MacdDirectionBias::bullish), false);
    mark(l.shBearishCrossover(), macdBiasColor(MacdDirectionBias::bearish), false);
    mark(l.shDirectionChanged(), settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kCautionAmber)),
         true);
    mark(l.shMomentumAcceleration(),
         settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(kAccelerationGrey)), false);

    // No widget exists yet to take a size from, so the symbol is scaled with compact off and keeps
    // that size, unlike the label, whose font follows its widget.
    const bool compact = false;
    const double symbolSize = ui::scaledFontSize(compact, kLegendFont);
    for (SignalEventKind kind : {SignalEventKind::confirmLong, SignalEventKind::confirmShort, SignalEventKind::exit,
                                 SignalEventKind::pullback, SignalEventKind::earlyWatch,
                                 SignalEventKind::bullishDivergence, SignalEventKind::bearishDivergence}) {
        HistoryLegendEntry e;
        const QString code = signalEventLegendCode(kind);
        // HistoryLegendEntryView turns these two keys into the object names of the entry and of
        // its symbol child.
        e.key = QLatin1String(kMacdEventLegendPrefix) + code;
        e.symbolKey = QLatin1String(kMacdEventSymbolPrefix) + code;
        e.label = signalEventLabel(l, kind);
        e.toolTip = e.label;
        const QColor color = historyWithOpacity(signalEventKindColor(kind), kEventLegendOpacity);
        const QString symbol = signalEventKindSymbol(kind);
        QFont font = ui::theme().font(symbolSize, QFont::Bold);
        const double symbolWidth = QFontMetricsF(font).horizontalAdvance(symbol);
        // The width is a 1.5 dash column, a gap of 3 and the symbol. The height is at least 11,
        // which the three dashes need: 3 * 3 high plus two gaps of 1.
        e.swatch = QSizeF(1.5 + 3 + symbolWidth, std::max(11.0, symbolSize));
        // Captures copies, since painting happens long after the loop's variables are gone.
        e.paint = [color, symbol, font](QPainter &p, const QRectF &r) {
            // Centres the 11 high dash column: dashes start at 0, 4 and 8 below the top and the
            // last ends at 11.
            const double top = r.center().y() - 5.5;
            for (int i = 0; i < 3; ++i)
                p.fillRect(QRectF(r.left(), top + i * 4.0, 1.5, 3), color);
            p.setFont(font);
            p.setPen(color);
            // The offset of 4.5 is the dash width plus the gap, and has to stay in step with the
            // swatch width computed above.
            p.drawText(QRectF(r.left() + 4.5, r.top(), r.width() - 4.5, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       symbol);
        };
        out.push_back(std::move(e));
    }

    if (showTrades) {
        HistoryLegendEntry e;
        e.key = QString::fromLatin1(kMacdTradeLegend);
        e.label = l.shTradeLegend();
        e.toolTip = l.shTradeLegendTip();
        // Three boxes of 10 with two gaps of 3 make 36. The painter steps by 13, so the boxes
        // start at 0, 13 and 26 and the last ends at 36.
        e.swatch = QSizeF(3 * 10 + 2 * 3, 12);
        const std::array<QColor, 3> shades{historyWithOpacity(tradeProfitColor(), kTradeOpacity),
                                           historyWithOpacity(tradeLossColor(), kTradeOpacity),
                                           historyWithOpacity(tradeOpenColor(), kTradeOpacity)};
        e.paint = [shades](QPainter &p, const QRectF &r) {
            for (int i = 0; i < 3; ++i)
                p.fillRect(QRectF(r.left() + i * 13.0, r.top(), 10, 12), shades[size_t(i)]);
        };
        out.push_back(std::move(e));
    }
    return out;
}

// Takes over the entry and sets an object name and tooltip only where the entry has them.
HistoryLegendEntryView::HistoryLegendEntryView(HistoryLegendEntry entry, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry))
{
    if (!m_entry.key.isEmpty())
        setObjectName(m_entry.key);
    if (!m_entry.toolTip.isEmpty())
        setToolTip(m_entry.toolTip);
    if (!m_entry.symbolKey.isEmpty()) {
        // The symbol is painted with the swatch; a keyed child marks where it stands.
        auto *symbol = new QWidget(this);
        symbol->setObjectName(m_entry.symbolKey);
        // Lets mouse events through to the entry beneath the child.
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Skips the dash column and its gap: a swatch 13.5 wide gives a child from x = 5 with
        // width 13 - 4 = 9. The width never drops below 1.
        symbol->setGeometry(QRect(5, 0, std::max(1, int(m_entry.swatch.width()) - 4), int(m_entry.swatch.height())));
    }
    // Maximum lets a layout narrow the entry down to minimumSizeHint but not widen it past
    // sizeHint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Worked out on each call, so the size hints and the painting use the same font even after the
// scale changes.
QFont HistoryLegendEntryView::labelFont() const { return ui::theme().font(ui::scaledFontSize(this, kLegendFont)); }

QSize HistoryLegendEntryView::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    // Rounds the text width up and adds a spare pixel so that a label at its hinted width is not
    // cut by rounding. With an 8 wide swatch and a text of 40.3: 8 + 4 + 41 + 1 = 54.
    const double w = m_entry.swatch.width() + kSwatchLabelGap + std::ceil(fm.horizontalAdvance(m_entry.label)) + 1;
    const double h = std::max(m_entry.swatch.height(), fm.height());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// Keeps the whole swatch but room for only about four average characters; paintEvent shortens the
// label to what fits.
QSize HistoryLegendEntryView::minimumSizeHint() const
{
    const QFontMetricsF fm(labelFont());
    return QSize(int(m_entry.swatch.width() + kSwatchLabelGap + fm.averageCharWidth() * 4),
                 int(std::ceil(std::max(m_entry.swatch.height(), fm.height()))));
}

void HistoryLegendEntryView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Centres the swatch vertically, as the label may make the widget taller than the swatch.
    const QRectF swatch(0, (height() - m_entry.swatch.height()) / 2.0, m_entry.swatch.width(), m_entry.swatch.height());
    if (m_entry.paint) {
        // The paint functions change pen, brush, font and render hints, so their state is kept
        // away from the label.
        p.save();
        m_entry.paint(p, swatch);
        p.restore();
    }
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(ui::theme().colors().onSurface);
    const QFontMetricsF fm(font);
    const double left = swatch.right() + kSwatchLabelGap;
    const double avail = width() - left;
    // At most two lines, the second cut with an ellipsis.
    const bool twoLines = height() >= 2 * fm.height();
    QString text = m_entry.label;
    // One line is used when the widget is too low for two or the label fits anyway; elidedText
    // leaves a fitting label unchanged.
    if (!twoLines || fm.horizontalAdvance(text) <= avail) {
        p.drawText(QRectF(left, 0, avail, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, avail));
        return;
    }
    // QTextLayout is used only to find where the first line breaks. The line must be created
    // between beginLayout and endLayout, and its length is known only once its width is set.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(avail);
    layout.endLayout();
    const int cut = first.textLength();
    p.drawText(QRectF(left, 0, avail, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text.left(cut));
    // The second line takes all the remaining text, so only here can an ellipsis appear.
    p.drawText(QRectF(left, fm.height(), avail, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(text.mid(cut), Qt::ElideRight, avail));
}

namespace {

// A legend that flows onto further lines: it asks for the height its lines take at its width,
// so a header laid out by size hints still gives it every line.
class FlowingLegend : public QWidget {
protected:
    // The height depends on the width, so it is worked out again on each resize. Setting the
    // minimum height can cause another resize, and the comparison ends that cycle once the value
    // has settled.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (!layout())
            return;
        const int h = layout()->heightForWidth(width());
        if (h > 0 && h != minimumHeight())
            setMinimumHeight(h);
    }
};

// Moves each entry into its own view. The returned widget has no parent, so the caller has to
// place it.
QWidget *flowingLegend(std::vector<HistoryLegendEntry> entries, const char *key)
{
    auto *legend = ui::keyed(new FlowingLegend, QString::fromLatin1(key));
    auto *flow = new ui::FlowLayout(legend, int(kLegendGap), int(kLegendLineGap));
    flow->setContentsMargins(0, 0, 0, 0);
    for (auto &e : entries)
        flow->addWidget(new HistoryLegendEntryView(std::move(e)));
    return legend;
}

// The landscape legend's row, scrolling sideways: as high as the row is now (its entries' final
// fonts, known only once shown) plus the scroll bar's own height below it, so the bar never
// stands over the labels.
class LegendScrollRow : public QScrollArea {
public:
    // The row must be set before fitHeight, which reads it back through widget(). The scroll area
    // owns the row from then on.
    explicit LegendScrollRow(QWidget *row)
    {
        setFrameShape(QFrame::NoFrame);
        ui::setStyleProperty(this, "role", QStringLiteral("plain"));
        setWidget(row);
        // Lets the row fill a wider viewport; when the viewport is narrower than the row's
        // minimum, the horizontal bar appears.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->installEventFilter(this);
        fitHeight();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // These events can change the row's size hint, so the fixed height is measured again.
        if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish
                                    || event->type() == QEvent::FontChange || event->type() == QEvent::Show))
            fitHeight();
        // The base filter must still run, because QScrollArea watches its widget itself to keep
        // the scroll range up to date.
        return QScrollArea::eventFilter(watched, event);
    }
    void showEvent(QShowEvent *event) override
    {
        QScrollArea::showEvent(event);
        fitHeight();
    }
    void changeEvent(QEvent *event) override
    {
        QScrollArea::changeEvent(event);
        // A new style can change the scroll bar's height as well as the fonts.
        if (event->type() == QEvent::StyleChange)
            fitHeight();
    }

private:
    // The bar's height is added whether or not the bar is visible, so the legend does not jump
    // when it appears: a row of 16 and a bar of 12 give 28.
    void fitHeight()
    {
        QWidget *row = widget();
        if (!row)
            return;
        // Polishing first applies the style to the bar, so that its size hint is the final one.
        horizontalScrollBar()->ensurePolished();
        const int height = row->sizeHint().height() + horizontalScrollBar()->sizeHint().height();
        // Setting the height only when it differs keeps the layout events it causes from leading
        // back here without end.
        if (height != this->height() || minimumHeight() != height)
            setFixedHeight(height);
    }
};

} // namespace

QWidget *buildBiasLegend(const l10n::AppLocalizations &l) { return flowingLegend(biasLegendEntries(l), kBiasLegendKey); }

// Returns a parentless widget for the caller to place. Both shapes carry kMacdLegendKey on the
// outermost widget, so a lookup by name works in either orientation.
QWidget *buildMacdLegend(const l10n::AppLocalizations &l, const QStringList &profiles, bool landscape, bool showTrades)
{
    std::vector<HistoryLegendEntry> entries = macdLegendEntries(l, profiles, showTrades);
    if (!landscape)
        return flowingLegend(std::move(entries), kMacdLegendKey);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(int(kLegendGap));
    // Entries keep their whole labels: the row scrolls instead.
    for (auto &e : entries) {
        auto *entry = new HistoryLegendEntryView(std::move(e));
        // Replaces the view's own shrinkable policy, which would cut labels before the row began
        // to scroll.
        entry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        h->addWidget(entry);
    }
    // Takes up the spare width, so the entries stay together at the left when the row is wider
    // than they need.
    h->addStretch(1);
    // Room for the row and, below it, the scroll bar it takes when it is wider than the page.
    auto *scroll = new LegendScrollRow(row);
    scroll->setObjectName(QString::fromLatin1(kMacdLegendKey));
    return scroll;
}

} // namespace sig
