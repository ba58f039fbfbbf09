/*
 * Shows the breakout feed: a folding filter bar, a legend with the long and short counts, and a
 * list of episode cards, all fed by one BreakoutFeedState. A change notice from the state runs
 * refresh, which renews the legend, the filter bar and the body in that order; the controls'
 * callbacks go the other way, into the state's select functions. The cards are built by index from
 * m_episodes, a pointer into the state's current reply that has to be set again when the reply
 * changes. A card is one painted widget whose Parts caches a placement that heightForWidth, child
 * placement and painting share. Fonts, chip sizes and chip shapes are cached across cards.
 */
#include "signals/breakouts/breakout_feed_widget.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_status_header.h"
#include "signal_vocabulary/column_values.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/keys.h"
#include "ui/kept_pixmap.h"
#include "ui/layout.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/async.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/layout_scale.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/window_watch.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/symbol_options.h"

#include <QEvent>
#include <QImage>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <array>

#include <initializer_list>

namespace sig {

namespace breakout_widget_parts {

// Used twice: compact() compares the feed's width with it to choose the card style, and the filter
// bar gets the same number as its breakpoint.
constexpr int kCompactWidth = 600;

// Takes the colour by value, so the theme colour passed in keeps its own opacity.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}


// The coin of an episode as a link: a click, Enter or Space opens it.
class SymbolLink : public QLabel {
public:
    SymbolLink(const QString &symbol, std::function<void(const QString &)> open)
        : m_symbol(symbol), m_open(std::move(open))
    {
        setObjectName(QString::fromLatin1(kBreakoutSymbolLinkKey));
        ui::setLinkTextStyle(this);
        // The symbol is data from the reply; QLabel's automatic format detection could otherwise
        // read one containing tags as rich text.
        setTextFormat(Qt::PlainText);
        setText(symbol);
        setContentsMargins(ui::kSpacingXxs, 1, ui::kSpacingXxs, 1);
        // Without a symbol or a handler the link stays inert: it keeps the normal cursor, and
        // QLabel's default focus policy makes Tab pass over it. Clicks still arrive, which is why
        // activate() tests both conditions again.
        if (!symbol.isEmpty() && m_open) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // A focused link shows where the keyboard is, as the Trend Tracker's coin links do.
        if (hasFocus()) {
            // This painter must be gone before QLabel::paintEvent runs, because that opens its own
            // painter on the same widget and Qt allows only one at a time. The block around it
            // ends its life in time.
            QPainter p(this);
            ui::paintRoundedBox(p, QRectF(rect()), {withAlpha(ui::theme().colors().primary, 0.16), QColor(), ui::kRadiusS});
        }
        QLabel::paintEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QLabel::focusInEvent(event);
        // The highlight is drawn from hasFocus(), so both gaining and losing the focus have to ask
        // for a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLabel::focusOutEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position test lets the user cancel: pressing on the link, dragging off it and
        // releasing there opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            activate();
        QLabel::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return is the main key and Enter the one on the number pad. Returning without the base
        // handler leaves the event accepted, so the key does not travel on to the parents.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            activate();
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    void activate()
    {
        if (!m_symbol.isEmpty() && m_open)
            m_open(m_symbol);
    }
    QString m_symbol;
    std::function<void(const QString &)> m_open;
};

// The fonts of the cards, kept for all of them: the theme builds a new font on every call, and a
// new font looks its engine up again at its first measure or paint.
enum class CardFont { Chip, MetricLabel, MetricValue, Detected, Confidence, Count };

// Hands out a reference to the slot's font and overwrites the slot only when the wanted font
// differs, so equal requests keep a font whose engine is already resolved. The reference stays
// valid for the whole run, but what it refers to changes with the next differing request for the
// same slot; code that must detect a change has to keep a copy.
const QFont &keptFont(CardFont slot, const QFont &wanted)
{
    // Never freed: a font must not outlive the application's font database.
    static auto *kept = new std::array<QFont, size_t(CardFont::Count)>;
    QFont &font = (*kept)[size_t(slot)];
    if (!(font == wanted))
        font = wanted;
    return font;
}

QFont withWeight(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// A chip's text: small body type in weight 600.
const QFont &chipFont() { return keptFont(CardFont::Chip, withWeight(ui::font(ui::TextRole::BodySmall), QFont::DemiBold)); }
const QFont &metricLabelFont() { return keptFont(CardFont::MetricLabel, ui::font(ui::TextRole::Body)); }
const QFont &metricValueFont() { return keptFont(CardFont::MetricValue, withWeight(ui::font(ui::TextRole::Body), QFont::DemiBold)); }
const QFont &detectedFont() { return keptFont(CardFont::Detected, ui::font(ui::TextRole::BodySmall)); }
// The confidence chip's text: a regular chip's size, scaled to the window's layout class.
const QFont &confidenceFont(bool compactWindow)
{
    // Both layout classes share one slot, so a call for a compact window changes the font that an
    // earlier call for a wide window returned. Ask for it right before measuring or painting.
    const ui::ChipMetrics m = ui::chipMetrics(ui::AppChipSize::Regular);
    return keptFont(CardFont::Confidence, ui::theme().font(ui::scaledFontSize(compactWindow, m.baseFontPx), QFont::Normal));
}

// A chip of the title row: the text in small bold type in the colour, filled at 12 %, a 1 px
// border at 50 %, corners of 9, 5 px across and 1 px down.
QSize episodeChipSize(const QString &text)
{
    // Measured once per text and font: a list's chips are a few texts repeated.
    static auto *sizes = new QHash<QString, QSize>;
    static auto *measuredWith = new QFont;
    const QFont &font = chipFont();
    // A different font makes every stored width wrong, so the whole table goes. The comparison
    // font is a copy, because chipFont() returns a slot that is changed in place.
    if (!(*measuredWith == font)) {
        *measuredWith = font;
        sizes->clear();
    }
    if (const auto it = sizes->constFind(text); it != sizes->constEnd())
        return *it;
    // Bounds the table: at 1024 texts it is emptied as a whole and fills again. The check follows
    // the lookup, so a known text never causes a clearing.
    if (sizes->size() >= 1024)
        sizes->clear();
    const QFontMetrics metrics(font);
    // Padding of 5 px and a border of 1 px on both sides add 12 across; 1 px of each above and
    // below adds 4 down. A text of 40 by 16 gives a chip of 52 by 20.
    const QSize size(metrics.horizontalAdvance(text) + 10 + 2, metrics.height() + 2 + 2);
    sizes->insert(text, size);
    return size;
}

// The chip's outline and fill, without its text.
void paintEpisodeChipShape(QPainter &p, QSize size, const QColor &color)
{
    ui::paintRoundedBox(p, QRectF(QPointF(0, 0), QSizeF(size)), {withAlpha(color, 0.12), withAlpha(color, 0.5), 9});
}

QPixmap episodeChipShape(QSize size, const QColor &color, qreal ratio)
{
    // The key has to name everything that changes the pixels: size, pixel ratio and colour. The
    // text is left out on purpose, since it is drawn later, so chips of equal size and colour
    // share one shape whatever they say.
    const QString key = QStringLiteral("breakout-chip:%1x%2@%3:%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(color.rgba64().toArgb32(), 8, 16);
    return ui::keptPixmap(key, size, ratio, [&](QPainter &p) { paintEpisodeChipShape(p, size, color); });
}

void paintEpisodeChip(QPainter &p, const QRect &rect, const QString &text, const QColor &color, qreal ratio)
{
    p.drawPixmap(rect.topLeft(), episodeChipShape(rect.size(), color, ratio));
    // Font, pen and render hint are put back afterwards, because the card goes on painting with
    // the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(chipFont());
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

// The round badge with the arrow of the direction, drawn once per look: a list's badges are a
// few looks repeated.
QPixmap directionBadge(bool isLong, const QColor &color, int size)
{
    // Parts::badgeBox() computes this same size for the layout, so the two formulas must change
    // together.
    const int box = size + 2 * ui::kSpacingS;
    // The badge is drawn at a fixed ratio of 2 instead of the screen's, so the key needs no ratio.
    // The card turns on smooth pixmap scaling when it draws the badge, for screens with another
    // ratio.
    const qreal ratio = 2;
    const QString key = QStringLiteral("breakout-badge:%1:%2:%3").arg(isLong).arg(color.name(QColor::HexArgb)).arg(size);
    return ui::keptPixmap(key, QSize(box, box), ratio, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.14));
        p.drawEllipse(QRectF(0, 0, box, box));
        const QIcon icon = ui::materialIcon(isLong ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), color, size);
        icon.paint(&p, QRect(ui::kSpacingS, ui::kSpacingS, size, size));
    });
}

// The confidence chip's leading filled circle, at the size of a regular chip's icon.
QPixmap confidenceIcon(const QColor &color)
{
    const int size = ui::chipMetrics(ui::AppChipSize::Regular).iconSize;
    const QString key = QStringLiteral("breakout-confidence-icon:%1:%2").arg(color.name(QColor::HexArgb)).arg(size);
    QPixmap pixmap;
    // QPixmapCache may drop an entry at any time, so a miss is normal and the icon is simply made
    // again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = ui::materialIcon(QStringLiteral("circle"), color, size).pixmap(size, size);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// The metrics of a card wrapped into lines: the label and a blank muted, the value in weight 600.
class EpisodeMetricsBlock {
public:
    explicit EpisodeMetricsBlock(QList<QPair<QString, QString>> metrics) : m_metrics(std::move(metrics)) {}

    QString accessibleText() const
    {
        QStringList names;
        for (const auto &[label, value] : m_metrics)
            names << label + QLatin1Char(' ') + value;
        return names.join(QStringLiteral(", "));
    }
    int heightForWidth(int width) const { return placed(width).second; }
    // All metrics on one line, and the widest metric.
    int lineWidth() const
    {
        // Each width brings a gap with it and the last one is taken off at the end: widths 50 and
        // 30 give 60 + 40 - 10 = 80 + 10, that is 90. Without metrics the sum would be -10, hence
        // the floor of 0.
        int width = 0;
        for (int w : measure().widths)
            width += w + kGapX;
        return std::max(0, width - kGapX);
    }
    // A metric is not broken inside, so the widest one is the least width at which none is cut.
    int widest() const
    {
        int widest = 0;
        for (int w : measure().widths)
            widest = std::max(widest, w);
        return widest;
    }

    void paint(QPainter &p, const QRect &rect) const
    {
        const ui::ColorScheme &c = ui::theme().colors();
        const QFont &regular = metricLabelFont();
        const QFont &strong = metricValueFont();
        // drawText with a point expects the baseline, not the top. Label and value both use the
        // label font's ascent, so they stand on one baseline despite their different weights.
        const int base = QFontMetrics(regular).ascent();
        // Has to run before the loop reads m_measure.labelWidths, because placed() calls
        // measure(), which fills those widths again after a font change.
        const auto places = placed(rect.width()).first;
        p.save();
        // Intersecting keeps whatever clip the painter already has, and cuts off a metric that is
        // wider than the block.
        p.setClipRect(rect, Qt::IntersectClip);
        p.translate(rect.topLeft());
        for (int i = 0; i < m_metrics.size(); ++i) {
            const QPoint at = places[size_t(i)];
            p.setFont(regular);
            p.setPen(c.onSurfaceVariant);
            p.drawText(QPoint(at.x(), at.y() + base), m_metrics[i].first + QLatin1Char(' '));
            p.setFont(strong);
            p.setPen(c.onSurface);
            p.drawText(QPoint(at.x() + m_measure.labelWidths[size_t(i)], at.y() + base), m_metrics[i].second);
        }
        p.restore();
    }

private:
    static constexpr int kGapX = 10, kGapY = 3;
    // The widths of the texts, measured once per font (layouts ask for them many times).
    struct Measure {
        QFont font;
        std::vector<int> labelWidths, widths;
        int line = 0;
    };
    const Measure &measure() const
    {
        const QFont &regular = metricLabelFont();
        // Testing the label font is enough: the value font comes from the same theme text role and
        // differs only in weight, so the two change together. The count test catches the first
        // call, when nothing has been measured.
        if (m_measure.widths.size() != size_t(m_metrics.size()) || m_measure.font != regular) {
            const QFontMetrics fr(regular), fs(metricValueFont());
            m_measure.font = regular;
            m_measure.labelWidths.clear();
            m_measure.widths.clear();
            for (const auto &[label, value] : m_metrics) {
                // The trailing space is measured with the label because paint() puts the value
                // exactly labelWidths to the right of it.
                m_measure.labelWidths.push_back(fr.horizontalAdvance(label + QLatin1Char(' ')));
                m_measure.widths.push_back(m_measure.labelWidths.back() + fs.horizontalAdvance(value));
            }
            m_measure.line = std::max(fr.height(), fs.height());
        }
        return m_measure;
    }
    // Each metric's top left and the height of all lines at `width`.
    std::pair<std::vector<QPoint>, int> placed(int width) const
    {
        std::vector<QPoint> out;
        const Measure &m = measure();
        const int line = m.line;
        int x = 0, y = 0;
        for (size_t i = 0; i < m.widths.size(); ++i) {
            const int w = m.widths[i];
            // A metric that starts a line is never moved down, so one wider than the block stays
            // where it is instead of leaving an empty line above. At width 100 with widths 50, 30
            // and 40, the second is placed at x 60 and ends at 90; the third would run from 100 to
            // 140 and goes to the next line.
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + kGapY;
            }
            out.emplace_back(x, y);
            x += w + kGapX;
        }
        // y is the top of the last line, so one line height is added. Two lines of 16 px with the
        // 3 px gap give 19 + 16 = 35.
        return {out, m_metrics.isEmpty() ? 0 : y + line};
    }
    QList<QPair<QString, QString>> m_metrics;
    mutable Measure m_measure;
};

} // namespace breakout_widget_parts

using namespace breakout_widget_parts;

// Price, breakout level, volume and ATR are listed for every episode; the others appear only when
// the episode carries them. The order of the appends is the order on the card and in its
// accessible name.
QList<QPair<QString, QString>> episodeMetrics(const l10n::AppLocalizations &l, const BreakoutEpisode &e)
{
    QList<QPair<QString, QString>> metrics;
    metrics.append({l.bfPrice(), formatColumnValue(QStringLiteral("price"), e.price)});
    metrics.append({l.bfBreakoutLevel(), formatColumnValue(QStringLiteral("breakout_level"), e.breakoutLevel)});
    // Formatted under the column name "price", so the current price follows the same rules as the
    // price above it.
    if (!e.currentPrice.isAbsent())
        metrics.append({l.bfCurrent(), formatColumnValue(QStringLiteral("price"), e.currentPrice)});
    if (e.levelDistancePct)
        metrics.append({l.bfFromLevel(), formatEpisodePercent(e.levelDistancePct)});
    if (e.ageMinutes)
        metrics.append({l.bfAge(), formatEpisodeAge(*e.ageMinutes)});
    if (e.mfePct)
        metrics.append({l.bfMfe(), formatEpisodePercent(e.mfePct)});
    if (e.maePct)
        metrics.append({l.bfMae(), formatEpisodePercent(e.maePct)});
    // A count of 0, which also stands for a missing one, or of 1 adds nothing to the card and is
    // left out.
    if (e.eventCount > 1)
        metrics.append({l.bfEvents(), QString::number(e.eventCount)});
    metrics.append({l.bfVolume(), formatBreakoutNumber(e.volumeExpansionRatio, 2) + QLatin1Char('x')});
    metrics.append({l.bfAtr(), formatBreakoutNumber(e.atrExpansionRatio, 2) + QLatin1Char('x')});
    // Two aligned time frames, 1h and 4h, read "2 · 1h, 4h".
    if (!e.alignmentTimeframes.isEmpty())
        metrics.append({l.bfAligned(), QString::number(e.alignmentTimeframes.size()) + QStringLiteral(" · ")
                                           + e.alignmentTimeframes.join(QStringLiteral(", "))});
    return metrics;
}

// What a card shows besides its link and chart button, and where each part goes at a size. The
// card is one painted widget: a widget per badge, chip, metric block and line, each polished by
// the style sheet and laid out by its own layout, cost more than the card's painting.
struct BreakoutEpisodeCard::Parts {
    struct TitleChip {
        QString text;
        QColor color;
    };
    struct Placement {
        int width = -1;      // the width placed at
        bool compactWindow = false;
        int height = 0;      // the height the card asks for at the width
        QSize confidenceSize;
        // A rectangle left null means the part is not shown; placeChildren() then leaves that
        // child alone.
        QRect link, chart, metrics, detected;
        std::vector<QRect> chips;
        // Centred in the height the card got.
        QRect badge, confidence, confidenceIcon, confidenceText;
    };

    bool compact = false;
    QPixmap badge;
    // Link and chart button belong to the card as its child widgets; these are plain pointers for
    // laying them out.
    QWidget *link = nullptr;
    QWidget *chart = nullptr;
    std::vector<TitleChip> chips;
    EpisodeMetricsBlock metrics;
    QString detected;
    QString confidence;
    Placement placement;

    explicit Parts(QList<QPair<QString, QString>> metricTexts) : metrics(std::move(metricTexts)) {}

    // The card's own list-tile insets: 12 (compact) or 16 across plus the 3 px side, 8 down.
    QMargins margins() const
    {
        const int side = compact ? ui::kSpacingM : ui::kSpacingL;
        return QMargins(side + 3, ui::kSpacingS, side, ui::kSpacingS);
    }
    // 18 or 20 is the arrow size that the constructor passes to directionBadge(), and the padding
    // is the same as there. If the two disagree, the badge no longer fits its rectangle.
    int badgeBox() const { return (compact ? 18 : 20) + 2 * ui::kSpacingS; }
    // The confidence chip: its padding, the icon and its gap, the text, the trailing gap.
    QSize confidenceSize(const QFont &font) const
    {
        // The font alone serves as the key because the text is set once, in the constructor,
        // before anything measures it. The validity test covers the first call, when a default
        // font could happen to equal the wanted one.
        if (!(confidenceMeasure.font == font) || !confidenceMeasure.size.isValid()) {
            const ui::ChipMetrics cm = ui::chipMetrics(ui::AppChipSize::Regular);
            const QFontMetrics metrics(font);
            confidenceMeasure = {font, QSize(cm.paddingH + cm.iconSize + cm.gapAfterIcon + metrics.horizontalAdvance(confidence) + 1
                                                 + ui::kChipTrailingGap + cm.paddingH,
                                             std::max(cm.iconSize, metrics.lineSpacing() - metrics.leading()) + 2 * cm.paddingV)};
        }
        return confidenceMeasure.size;
    }
    // The detected-at line as a label measures it.
    QSize detectedSize(const QFont &font) const
    {
        // Without a word-wrap flag the 2000 px box is only an anchor for the measurement and does
        // not break the line.
        if (!(detectedMeasure.font == font) || !detectedMeasure.size.isValid())
            detectedMeasure = {font, QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextExpandTabs, detected).size()};
        return detectedMeasure.size;
    }
    int titleWidth() const
    {
        int title = 0;
        // QWidgetItem reports a hidden widget as empty, so a hidden button takes neither width nor
        // a gap. The 6 px gap must equal the one in placeAt(), or the preferred width would no
        // longer hold the title on one line.
        for (QWidget *w : {link, chart})
            if (w && !QWidgetItem(w).isEmpty())
                title += (title > 0 ? 6 : 0) + QWidgetItem(w).sizeHint().width();
        for (const TitleChip &chip : chips)
            title += (title > 0 ? 6 : 0) + episodeChipSize(chip.text).width();
        return title;
    }

    // The parts as the card's layouts placed them: badge, texts and confidence chip in a row 16 px
    // apart, the badge and the chip centred; the texts a column of the title (a wrap of the link,
    // the chart button and the chips, 6 px across and 4 px down), 4 px, the metrics, 3 px and the
    // detected-at line. `height` -1: the card's own height at the width.
    const Placement &place(const QWidget *card, int width, int height)
    {
        const bool compactWindow = ui::isCompactLayout(card);
        const QFont &chip = chipFont();
        const QFont &label = metricLabelFont();
        const QFont &value = metricValueFont();
        const QFont &line = detectedFont();
        const QFont &confidenceText = confidenceFont(compactWindow);
        const QMargins m = margins();
        const int box = badgeBox();
        const ui::ChipMetrics cm = ui::chipMetrics(ui::AppChipSize::Regular);
        Placement &at = placement;
        // Works in two steps. The costly part, placeAt(), runs only when the width, the layout
        // class or a font has changed; the vertical centring below runs on each call, since the
        // same width is asked for with different heights. There is one placement per card, so the
        // returned reference shows the result of the latest call, and a caller has to place again
        // for its own size first.
        if (at.width != width || at.compactWindow != compactWindow || !(fonts == FontKey{chip, label, value, line, confidenceText})) {
            // The key holds copies. The references above point into slots that are changed in
            // place, so comparing references would never show a difference.
            fonts = FontKey{chip, label, value, line, confidenceText};
            placeAt(width, compactWindow, confidenceText, line);
        }
        // What remains between the top and bottom margins. With 80 px inside and a badge of 36 the
        // badge starts (80 - 36) / 2 = 22 px below the top margin; the confidence chip is centred
        // the same way.
        const int inner = (height >= 0 ? height : at.height) - m.top() - m.bottom();
        at.badge = QRect(m.left(), m.top() + (inner - box) / 2, box, box);
        const QSize chipSize = at.confidenceSize;
        at.confidence = QRect(QPoint(width - m.right() - chipSize.width(), m.top() + (inner - chipSize.height()) / 2), chipSize);
        const QFontMetrics cf(confidenceText);
        // The line height without the leading, the same measure confidenceSize() uses, so the text
        // sits centred in the chip as measured.
        const int textHeight = cf.lineSpacing() - cf.leading();
        const int chipInner = chipSize.height() - 2 * cm.paddingV;
        at.confidenceIcon = QRect(at.confidence.left() + cm.paddingH, at.confidence.top() + cm.paddingV + (chipInner - cm.iconSize) / 2,
                                  cm.iconSize, cm.iconSize);
        const int textLeft = at.confidence.left() + cm.paddingH + cm.iconSize + cm.gapAfterIcon;
        // QRect::right() is the last pixel inside, hence the + 1 before the trailing gap and the
        // padding are taken off. The text gets what is left between the icon and those.
        at.confidenceText = QRect(textLeft, at.confidence.top() + cm.paddingV + (chipInner - textHeight) / 2,
                                  at.confidence.right() + 1 - cm.paddingH - ui::kChipTrailingGap - textLeft, cf.height());
        return at;
    }
    // Brings back the width of -1, which no real card has, so the next place() lays everything out
    // again even at an unchanged size.
    void invalidate() { placement = Placement(); }

private:
    void placeAt(int width, bool compactWindow, const QFont &confidenceText, const QFont &line)
    {
        Placement &at = placement;
        at = Placement();
        at.width = width;
        at.compactWindow = compactWindow;
        const QMargins m = margins();
        const int box = badgeBox();
        // Measured before the texts, because their column gets only the width that the badge, the
        // chip and the two gaps leave.
        at.confidenceSize = confidenceSize(confidenceText);
        const QSize chipSize = at.confidenceSize;

        const int textsX = m.left() + box + ui::kSpacingL;
        // On a very narrow card the subtraction goes below zero; the floor keeps the rectangles
        // from getting a negative width.
        const int textsWidth = std::max(0, width - m.left() - m.right() - box - chipSize.width() - 2 * ui::kSpacingL);
        // The title's wrap.
        int x = textsX, y = m.top(), lineHeight = 0;
        // Places one title part and moves on. The first part of a line never wraps, and a part
        // wider than the column is cut to the column's width. In a column of 200, parts of 80, 60
        // and 70 start at 0 and 86, and the third, which would run from 152 to 222, opens a new
        // line.
        const auto flow = [&](QSize s) {
            if (x > textsX && x + s.width() > textsX + textsWidth) {
                x = textsX;
                y += lineHeight + 4;
                lineHeight = 0;
            }
            const QRect r(QPoint(x, y), QSize(std::min(s.width(), textsWidth), s.height()));
            x += s.width() + 6;
            // The tallest part so far sets how far the next line moves down, since the widgets and
            // the chips differ in height.
            lineHeight = std::max(lineHeight, s.height());
            return r;
        };
        for (QWidget *w : {link, chart}) {
            if (!w)
                continue;
            const QWidgetItem item(w);
            if (!item.isEmpty())
                (w == link ? at.link : at.chart) = flow(item.sizeHint());
        }
        // One rectangle per chip, in the order of `chips`; paintEvent() pairs the two lists by
        // index.
        for (const TitleChip &c : chips)
            at.chips.push_back(flow(episodeChipSize(c.text)));
        int top = y + lineHeight + ui::kSpacingXs;
        at.metrics = QRect(textsX, top, textsWidth, metrics.heightForWidth(textsWidth));
        // bottom() is the last row inside the rectangle, so + 1 reaches the first row below it and
        // 3 is the gap to the detected-at line.
        top = at.metrics.bottom() + 1 + 3;
        const QSize lineSize = detectedSize(line);
        at.detected = QRect(textsX, top, textsWidth, lineSize.height());
        const int textsHeight = at.detected.bottom() + 1 - m.top();

        // The tallest of the three columns (badge, texts, confidence chip) decides the height;
        // place() then centres the badge and the chip within it.
        at.height = std::max({box, textsHeight, chipSize.height()}) + m.top() + m.bottom();
    }

    // A text's size, measured once per font.
    struct Measured {
        QFont font;
        QSize size;
    };
    mutable Measured confidenceMeasure, detectedMeasure;
    // The fonts that the geometry depends on. A further font in the card belongs here too, or a
    // change of that font alone would keep the old positions until invalidate() is called.
    struct FontKey {
        QFont chip, label, value, line, confidence;
        bool operator==(const FontKey &o) const
        {
            return chip == o.chip && label == o.label && value == o.value && line == o.line && confidence == o.confidence;
        }
    };
    FontKey fonts;
};

BreakoutEpisodeCard::BreakoutEpisodeCard(const BreakoutEpisode &episode, bool compact, const BreakoutFeedView &view,
                                         const QString &timeZone, QWidget *parent)
    : QWidget(parent)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(parent ? parent : this);
    const QString &symbol = episode.symbol;
    const QString &timeframe = episode.timeframe;
    const QString &direction = episode.direction;
    const QString &status = episode.status;
    m_long = isLongBreakout(direction);
    // Colour, badge and texts are fixed for the card's life. relayoutParts() only measures and
    // places again, so new texts or a new colour need a new card.
    m_color = breakoutDirectionColor(direction);

    m_parts = std::make_unique<Parts>(episodeMetrics(l, episode));
    Parts &parts = *m_parts;
    parts.compact = compact;
    parts.badge = directionBadge(m_long, m_color, compact ? 18 : 20);
    // The link and the chart button are the card's only children, in this focus order.
    parts.link = new SymbolLink(symbol, view.onOpenSymbol);
    // Parented by hand because the card has no layout that would adopt its children.
    parts.link->setParent(this);
    if (!symbol.isEmpty())
        parts.link->setToolTip(l.bfTrendLanes());
    if (!symbol.isEmpty() && view.makeChartButton)
        if (QWidget *chart = view.makeChartButton(symbol, timeframe.isEmpty() ? std::nullopt : std::optional<QString>(timeframe), 16)) {
            chart->setParent(this);
            parts.chart = chart;
        }
    if (!timeframe.isEmpty())
        parts.chips.push_back({timeframe, ui::theme().colors().outline});
    if (!direction.isEmpty())
        if (const QString text = formatDirection(l, SignalValue(direction), direction); !text.isEmpty())
            parts.chips.push_back({text, m_color});
    if (const QString text = breakoutLifecycleLabel(l, status); !text.isEmpty())
        parts.chips.push_back({text, breakoutLifecycleColor(status)});
    parts.detected = l.bfDetectedAt() + QStringLiteral(": ")
                     + (episode.detectedAt ? widget_kit::dateTimeText(*episode.detectedAt, timeZone) : QStringLiteral("—"));
    parts.confidence = formatBreakoutNumber(episode.confidence, 1);

    // What the painted parts say, for assistive technology.
    QStringList spoken;
    for (const Parts::TitleChip &chip : parts.chips)
        spoken << chip.text;
    spoken << parts.metrics.accessibleText() << parts.detected << parts.confidence;
    setAccessibleName(spoken.join(QStringLiteral(", ")));

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The metrics and the title wrap, so the height depends on the width; without this flag a
    // parent layout would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The confidence chip's type follows the window's layout class; the theme's text scale
    // changes every font.
    new ui::WindowSizeWatch(this, ui::narrowAndCompactClass, [this] { relayoutParts(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &BreakoutEpisodeCard::relayoutParts);
}

BreakoutEpisodeCard::~BreakoutEpisodeCard() = default;

int BreakoutEpisodeCard::heightForWidth(int width) const
{
    // -1 asks for the card's own height. Although this method is const, the call may replace the
    // shared placement, which is why child placement and painting call place() again with the real
    // size.
    return m_parts->place(this, width, -1).height;
}

QSize BreakoutEpisodeCard::sizeHint() const
{
    const Parts &parts = *m_parts;
    const QMargins m = parts.margins();
    const int line = parts.detectedSize(detectedFont()).width();
    // The widest of title, metrics and detected-at line, each on a single line, becomes the texts
    // column, so at the preferred width nothing wraps. The sum below adds exactly what placeAt()
    // subtracts again.
    const int texts = std::max({parts.titleWidth(), parts.metrics.lineWidth(), line});
    const int chip = parts.confidenceSize(confidenceFont(ui::isCompactLayout(this))).width();
    const int width = m.left() + parts.badgeBox() + ui::kSpacingL + texts + ui::kSpacingL + chip + m.right();
    return QSize(width, heightForWidth(width));
}

QSize BreakoutEpisodeCard::minimumSizeHint() const
{
    const Parts &parts = *m_parts;
    const QMargins m = parts.margins();
    // Only the widest single metric counts among the texts: the title can wrap, and the
    // detected-at line is clipped when it is too long.
    const int width = m.left() + parts.badgeBox() + ui::kSpacingL + parts.metrics.widest() + m.right();
    return QSize(width, heightForWidth(width));
}

void BreakoutEpisodeCard::relayoutParts()
{
    // Must come first, because the steps after it read the placement. The size hint of a child is
    // not part of place()'s comparison, so without this a changed link or button would keep its
    // old rectangle.
    m_parts->invalidate();
    updateGeometry();
    placeChildren();
    update();
}

void BreakoutEpisodeCard::placeChildren()
{
    const Parts::Placement &at = m_parts->place(this, width(), height());
    // Going through QWidgetItem makes the child's size limits and size policy count, as they would
    // in a real layout.
    if (m_parts->link && !at.link.isNull())
        QWidgetItem(m_parts->link).setGeometry(at.link);
    if (m_parts->chart && !at.chart.isNull())
        QWidgetItem(m_parts->chart).setGeometry(at.chart);
}

bool BreakoutEpisodeCard::event(QEvent *event)
{
    // The link's or the chart button's size changed.
    if (event->type() == QEvent::LayoutRequest) {
        // Qt posts this request to the parent when a child's size hint changes. The card has no
        // layout to answer it, so it lays out its parts itself.
        relayoutParts();
        return true;
    }
    return QWidget::event(event);
}

void BreakoutEpisodeCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes the wrapping and a new height the centring, but neither moves the child
    // widgets without this call.
    placeChildren();
}

void BreakoutEpisodeCard::paintEvent(QPaintEvent *)
{
    const Parts &parts = *m_parts;
    // Placed again for the real size, since a heightForWidth() query for some other width may have
    // been the last to fill the placement.
    const Parts::Placement &at = m_parts->place(this, width(), height());
    const ui::ColorScheme &colors = ui::theme().colors();
    QPainter p(this);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surfaceContainerLow);
    p.drawRoundedRect(QRectF(rect()), ui::kRadiusM, ui::kRadiusM);
    // The coloured edge is the full rounded box painted again but clipped to the left 3 px, so it
    // follows the card's rounded corners.
    p.setClipRect(QRect(0, 0, 3, height()));
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(rect()), ui::kRadiusM, ui::kRadiusM);
    p.restore();

    p.save();
    // The badge pixmap has a fixed ratio of 2 and is scaled on screens that differ.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    style()->drawItemPixmap(&p, at.badge, Qt::AlignLeft | Qt::AlignVCenter, parts.badge);
    p.restore();
    for (size_t i = 0; i < parts.chips.size() && i < at.chips.size(); ++i)
        paintEpisodeChip(p, at.chips[i], parts.chips[i].text, parts.chips[i].color, devicePixelRatioF());
    parts.metrics.paint(p, at.metrics);

    p.save();
    // A date longer than the column is cut here and does not run into the confidence chip.
    p.setClipRect(at.detected, Qt::IntersectClip);
    p.setFont(detectedFont());
    p.setPen(colors.onSurfaceVariant);
    p.drawText(at.detected, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, parts.detected);
    p.restore();

    // The confidence chip: the pill and its icon drawn once per look, then the text.
    const QRect chip = at.confidence;
    const qreal ratio = devicePixelRatioF();
    // The key names size, ratio and colour but not the number, so cards with equally sized chips
    // of one colour share the picture and only the text is painted anew.
    const QString key = QStringLiteral("breakout-confidence:%1x%2@%3:%4")
                            .arg(chip.width())
                            .arg(chip.height())
                            .arg(ratio)
                            .arg(m_color.rgba64().toArgb32(), 8, 16);
    const QPixmap shape = ui::keptPixmap(key, chip.size(), ratio, [&](QPainter &c) {
        c.drawPixmap(QPointF(0, 0), ui::chipPillPixmap(chip.size(), ratio, m_color));
        // The picture has its own origin, so the icon's card position is shifted by the chip's
        // corner: a chip at (300, 20) with its icon at (308, 26) draws the icon at (8, 6).
        style()->drawItemPixmap(&c, at.confidenceIcon.translated(-chip.topLeft()), Qt::AlignLeft | Qt::AlignVCenter,
                                confidenceIcon(m_color));
    });
    p.drawPixmap(chip.topLeft(), shape);
    // Takes the layout class stored with the placement, so the text is painted in the font that
    // the chip was measured with.
    p.setFont(confidenceFont(at.compactWindow));
    p.setPen(colors.onSurface);
    p.drawText(at.confidenceText, Qt::AlignLeft | Qt::AlignVCenter, parts.confidence);
}


BreakoutFeedWidget::BreakoutFeedWidget(SignalsApi &api, auth::SessionState &session, settings::CardLayoutStore &layouts,
                                       BreakoutFeedView view, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<BreakoutFeedState>(api, session, std::move(view))), m_session(session),
      m_layouts(layouts)
{
    setObjectName(QString::fromLatin1(kBreakoutFeedKey));
    widget_kit::HostedFrameHooks hooks;
    hooks.handHost = [this](const widget_kit::HostHandOver &handOver) {
        // The state starts on the first hand-over only; later ones must not start it again.
        if (handOver.first)
            m_state->start();
    };
    hooks.clearCaches = [this] {
        // Both values are what refresh() compares against. An empty text and a revision of -1 make
        // the next refresh set the filter lists and the cards again, even if the reply is the
        // same.
        m_choicesText.clear();
        m_cardsRevision = -1;
    };
    hooks.refresh = [this] { refresh(); };
    new widget_kit::HostedFrame(this, widget_kit::HostedWidgetParams{}, std::move(hooks));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_filterBar = new ui::CollapsibleFilterBar;
    m_filterBar->setBreakpoint(kCompactWidth);
    m_filterBar->setPadding(QMargins(ui::kSpacingM, 6, ui::kSpacingM, ui::kSpacingS));
    m_controls = ui::keyed(new QWidget, QString::fromLatin1(kBreakoutControlsKey));
    m_controls->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingXsPlus);
    m_controlsFlow = new ui::FlowLayout(m_controls, ui::kSpacingS, ui::kSpacingS);
    // The controls keep the callbacks below, and these must not use the feed once it is gone; the
    // guarded pointer turns null then.
    QPointer<BreakoutFeedWidget> self(this);
    // Turns an invalid or empty selection into nullopt, so the state can tell "nothing chosen"
    // from a value.
    auto textOf = [](const QVariant &value) {
        return value.isValid() && !value.toString().isEmpty() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    m_timeframe = new ui::CompactDropdown;
    m_timeframe->setOnChanged([self, textOf](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutTimeframe(textOf(v));
    });
    m_direction = new ui::CompactDropdown;
    m_direction->setOnChanged([self, textOf](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutDirection(textOf(v));
    });
    m_status = new ui::CompactDropdown;
    m_status->setOnChanged([self, textOf](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutStatus(textOf(v));
    });
    m_window = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kBreakoutWindowKey));
    connect(m_window, &ui::SegmentedChoice::changed, this, [self](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutWindow(v.toInt());
    });
    // The symbol control sits in a holder so that a new coin can get a new control in place.
    auto *symbolHolder = new QWidget;
    auto *symbolRow = new QHBoxLayout(symbolHolder);
    symbolRow->setContentsMargins(0, 0, 0, 0);
    // Starts with an empty spec and no object name, so the first refreshFilterBar() finds another
    // key and puts the real control in its place.
    m_symbolPick = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    symbolRow->addWidget(m_symbolPick);
    m_controlsFlow->addWidget(symbolHolder);
    m_controlsFlow->addWidget(new ui::CompactDropdownField(m_timeframe, 72, 132, l.bfFrom()));
    m_controlsFlow->addWidget(new ui::CompactDropdownField(m_direction, 72, 132, l.bfDirection()));
    m_controlsFlow->addWidget(new ui::CompactDropdownField(m_status, 72, 138, l.bfStatus()));
    m_controlsFlow->addWidget(m_window);
    m_filterBar->setControls(m_controls);
    column->addWidget(m_filterBar);

    m_header = widget_kit::addStatusHeader(column, QString(), QMargins(), false);
    m_legend = ui::keyed(new QWidget, QString::fromLatin1(kBreakoutLegendKey));
    new ui::FlowLayout(m_legend, ui::kSpacingM, ui::kSpacingXs);
    m_header->setLeading(m_legend);
    m_header->setBusy(false);

    m_body = new widget_kit::LoadStack({QString::fromLatin1(kBreakoutSpinnerKey), QString::fromLatin1(kBreakoutEmptyKey), {}, {},
                                        QString::fromLatin1(kBreakoutRetryKey)});
    m_body->setOnRetry(
        [self] {
            if (self)
                ui::startDetached(self.data(), self->m_state->loadBreakoutFeed(), "Error loading the breakout feed: ");
        },
        false);
    m_cards = ui::keyed(new settings::CardCollection(m_layouts, QString::fromLatin1(kBreakoutFeedLayoutId)),
                        QString::fromLatin1(kBreakoutCardsKey));
    m_cards->setItemKey([self](int index) {
        // The conversion to size_t also covers a negative index, which becomes a huge number and
        // fails the same test.
        if (!self || !self->m_episodes || size_t(index) >= self->m_episodes->size())
            return QString();
        // The revision in front changes the key of every index with a new reply: index 0 is "3:0"
        // in reply 3 and "4:0" in reply 4, so a card is not taken for that of another reply.
        return QString::number(self->m_state->replyRevision()) + QLatin1Char(':') + QString::number(index);
    });
    m_cards->setItemBuilder([self](int index) -> QWidget * {
        // The builder has to give a widget even for an index the present reply lacks, so it
        // returns a blank one.
        if (!self || !self->m_episodes || size_t(index) >= self->m_episodes->size())
            return new QWidget;
        return new BreakoutEpisodeCard((*self->m_episodes)[size_t(index)], self->m_compactCards, self->m_state->view(),
                                       self->m_session.timezone(), self->m_cards->cardParent());
    });
    m_body->addPage(m_cards);
    column->addWidget(m_body, 1);

    connect(m_state.get(), &ui::Notifier::changed, this, &BreakoutFeedWidget::refresh);
    // Called by hand for the first fill, and last, because it touches the legend, the controls and
    // the card list built above.
    refresh();
}

BreakoutFeedWidget::~BreakoutFeedWidget()
{
    // QWidget deletes the child controls only after this body and after the members are destroyed,
    // so the state is disposed while the controls still exist.
    m_state->dispose();
}

void BreakoutFeedWidget::setView(BreakoutFeedView view)
{
    m_state->setView(std::move(view));
}

bool BreakoutFeedWidget::compact() const
{
    // The limit itself is not compact: 599 is, 600 is not.
    return width() < kCompactWidth;
}

QWidget *BreakoutFeedWidget::currentBody() const
{
    return m_body->currentWidget();
}

QString BreakoutFeedWidget::filterSummary() const
{
    return breakoutFilterSummary(l10n::catalogueOf(this), m_state->filters());
}

void BreakoutFeedWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compactNow = compact();
    // Dragging the window sends many sizes; work is done only when the width crosses the limit.
    if (compactNow != m_compactCards) {
        m_compactCards = compactNow;
        const int side = compactNow ? 6 : 10;
        m_cards->setPadding(QMargins(side, 6, side, 10));
        m_header->setPadding(QMargins(compactNow ? ui::kSpacingS : ui::kSpacingM, 0, compactNow ? ui::kSpacingS : ui::kSpacingM, 6));
        // A card fixes its insets and badge size when it is built, so the style change needs new
        // cards for the same reply. The impossible revision makes refreshBody() set the list
        // again.
        m_cardsRevision = -1;
        refreshBody();
    }
}

void BreakoutFeedWidget::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const BreakoutFeedState &s = *m_state;
    const BreakoutFeedReply *reply = s.reply();
    // The legend entries are built again with their counts.
    delete m_bullish;
    delete m_bearish;
    // The cast holds because the constructor gave m_legend a FlowLayout. Deleting the old entries
    // above also took them out of it, so the new pair does not add up with them.
    auto *legend = static_cast<ui::FlowLayout *>(m_legend->layout());
    const qint64 longCount = reply ? reply->longCount : 0;
    const qint64 shortCount = reply ? reply->shortCount : 0;
    m_bullish = settings::legendDotItem(breakoutRisingColor(), l.bfBullish() + QLatin1Char(' ') + QString::number(longCount));
    m_bearish = settings::legendDotItem(breakoutFallingColor(), l.bfBearish() + QLatin1Char(' ') + QString::number(shortCount));
    legend->addWidget(m_bullish);
    legend->addWidget(m_bearish);
    m_header->setShowLeading(s.view().showLegend);
    m_header->setLastUpdatedText(widget_kit::lastUpdatedText(reply ? reply->lastUpdated : std::nullopt, m_session.timezone()));
    refreshFilterBar();
    refreshBody();
}

void BreakoutFeedWidget::refreshFilterBar()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const BreakoutFeedState &s = *m_state;
    // Before the first reply the built-in lists fill the bar, so the filters can already be used
    // while loading.
    const BreakoutChoices choices = s.reply() ? s.reply()->choices : breakoutChoices(nullptr);
    // Points into the state's reply and is not a copy. The card callbacks read it, so it has to be
    // renewed on each refresh before the list asks for cards.
    m_episodes = s.reply() ? &s.reply()->episodes : nullptr;
    // A lasting empty list lets the ?: below yield a reference on both sides, which avoids copying
    // the episodes.
    static const std::vector<BreakoutEpisode> noEpisodes;
    const QStringList symbolList = breakoutSymbolList(s.view().symbols, s.symbols(), m_episodes ? *m_episodes : noEpisodes);
    const BreakoutShownFilters shown = breakoutShownFilters(s.filters(), choices, symbolList);
    QPointer<BreakoutFeedWidget> self(this);

    ui::QuickPickSpec symbolSpec;
    symbolSpec.field = QStringLiteral("symbol");
    symbolSpec.label = l.bfSymbol();
    symbolSpec.value = shown.symbol;
    symbolSpec.isCoinField = true;
    symbolSpec.options = widget_kit::buildSymbolQuickPickOptions(symbolList, l.bfAll());
    symbolSpec.onSelected = [self](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutSymbol(v.isValid() && !v.toString().isEmpty() ? std::optional<QString>(v.toString())
                                                                                       : std::nullopt);
    };
    ui::QuickPickSpec timeframeSpec;
    timeframeSpec.field = QStringLiteral("timeframe");
    timeframeSpec.label = l.bfFrom();
    timeframeSpec.value = shown.timeframe;
    for (const QString &tf : choices.timeframes)
        timeframeSpec.options.append({tf, tf});
    timeframeSpec.onSelected = [self](const QVariant &v) {
        if (self)
            self->m_state->selectBreakoutTimeframe(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    ui::QuickPickSpec windowSpec;
    windowSpec.field = QStringLiteral("window");
    windowSpec.label = l.bfTimeWindow();
    windowSpec.value = shown.window ? QString::number(*shown.window) : QString();
    windowSpec.options = settings::buildWindowOptions(choices.windows);
    windowSpec.onSelected = [self](const QVariant &v) {
        bool ok = false;
        // The window options carry their value as text, unlike the segments, which carry a number.
        // A text that is no number is ignored and does not select 0 hours.
        const int hours = v.toString().toInt(&ok);
        if (self && ok)
            self->m_state->selectBreakoutWindow(hours);
    };

    const QString key = QString::fromLatin1(kBreakoutSymbolKeyPrefix) + shown.symbol;
    // A text of what the controls show. Comparing it with the last one lets a refresh that brings,
    // say, only new prices leave the controls as they are. The word for "All" is part of it, so a
    // language with another word for it sets the labels again.
    const QString choicesText = key + QLatin1Char('|') + symbolList.join(QLatin1Char(',')) + QLatin1Char('|')
                                + choices.timeframes.join(QLatin1Char(',')) + choices.directions.join(QLatin1Char(','))
                                + choices.statuses.join(QLatin1Char(',')) + QLatin1Char('|') + shown.timeframe
                                + QString::number(shown.window.value_or(0)) + l.bfAll();
    if (choicesText != m_choicesText) {
        m_choicesText = choicesText;
        // A new coin gets a new control.
        if (m_symbolPick->objectName() != key) {
            auto *pick = new ui::QuickPickDropdown(symbolSpec, ui::kQuickPickHeight);
            pick->setObjectName(key);
            // Taken before the old control is deleted, as its parent cannot be asked for
            // afterwards. The holder contains nothing else, so the new control lands in the same
            // place in the row.
            QWidget *holder = m_symbolPick->parentWidget();
            delete m_symbolPick;
            holder->layout()->addWidget(pick);
            m_symbolPick = pick;
        } else {
            m_symbolPick->setSpec(symbolSpec);
        }
        QList<ui::MenuEntry> timeframes;
        for (const QString &tf : choices.timeframes)
            timeframes.append({tf, tf});
        m_timeframe->setItems(timeframes);
        QList<ui::MenuEntry> directions;
        // The entry's value is the raw code and only its label is translated, so the callback
        // hands the state a code that is independent of the language.
        for (const QString &d : choices.directions)
            directions.append({d, breakoutDirectionLabel(l, d)});
        m_direction->setItems(directions);
        QList<ui::MenuEntry> statuses;
        for (const QString &code : choices.statuses)
            statuses.append({code, breakoutLifecycleLabel(l, code)});
        m_status->setItems(statuses);
        QList<ui::SegmentOption> windows;
        for (int hours : choices.windows)
            windows.append({hours, QString(), QString::number(hours) + QLatin1Char('h')});
        m_window->setOptions(windows);
        // The choice takes the width it is given, and a flow of controls gives each its size
        // hint: it gets its segments' own widths.
        int windowWidth = 0;
        for (const ui::SegmentButton *segment : m_window->segments())
            windowWidth += segment->sizeHint().width();
        m_window->setFixedWidth(windowWidth);
        m_filterBar->setQuickItems({symbolSpec, timeframeSpec, windowSpec});
        m_filterBar->setTitle(l.bfFilterAndSort());
    }
    // The object names carry the shown value and follow it on every refresh, outside the block
    // above, because a value can change while the lists stay the same.
    m_timeframe->setObjectName(QString::fromLatin1(kBreakoutTimeframeKeyPrefix) + shown.timeframe);
    m_direction->setObjectName(QString::fromLatin1(kBreakoutDirectionKeyPrefix) + shown.direction);
    m_status->setObjectName(QString::fromLatin1(kBreakoutStatusKeyPrefix) + shown.status);
    // Set after the items, so that the value is looked up in the new list and not in the previous
    // one.
    m_timeframe->setValue(shown.timeframe);
    m_direction->setValue(shown.direction);
    m_status->setValue(shown.status);
    {
        // Showing a value must not count as choosing it. If 48 is stored and the list is {6, 24,
        // 72}, the bar shows 6; the blocker keeps `changed` from passing that 6 to
        // selectBreakoutWindow().
        const QSignalBlocker block(m_window);
        if (shown.window)
            m_window->setSelected(*shown.window);
    }
    m_filterBar->setSummary(filterSummary());
    // Comes last, since the block above may have replaced the symbol control or the window
    // segments.
    chainFilterTabOrder();
}

void BreakoutFeedWidget::chainFilterTabOrder()
{
    // The filters' stops in the order they show (a new coin list or window list builds new
    // controls, which would stand after the cards in the window's chain), then the cards.
    QList<QWidget *> stops;
    // Qt::StrongFocus contains the TabFocus bit and Qt::ClickFocus does not, so masking accepts
    // the first and refuses the second.
    const auto isStop = [](const QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; };
    for (QWidget *control : std::initializer_list<QWidget *>{m_symbolPick, m_timeframe, m_direction, m_status, m_window}) {
        if (!control)
            continue;
        if (isStop(control))
            stops << control;
        // A control can be a stop itself, contain stops, or both; the control goes first and its
        // descendants follow.
        for (QWidget *w : control->findChildren<QWidget *>())
            if (isStop(w))
                stops << w;
    }
    // setTabOrder moves its second widget behind the first, so the pairs have to run from front to
    // back: A, B, C is linked as (A, B) and then (B, C).
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
    if (m_cards)
        m_cards->setTabAnchor(stops.isEmpty() ? nullptr : stops.last());
}

void BreakoutFeedWidget::refreshBody()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const BreakoutFeedState &s = *m_state;
    // Before the first reply (and no failure) the empty page shows no text.
    const bool waiting = !s.reply() && !s.loading() && !s.error();
    m_body->setTexts(l.bfRetry(), QString());
    m_body->setNoDataText(waiting ? QString() : l.bfEmpty());
    // Loading and errors choose the page only while there is no reply. Once there is one, its
    // cards or the empty page stay in view during a reload and after a failed one.
    if (!s.reply()) {
        m_body->showPage(widget_kit::loadPageFor(s.loading(), false, bool(s.error())));
        return;
    }
    // Set here as well because resizeEvent() calls this method without refreshFilterBar().
    m_episodes = &s.reply()->episodes;
    // Leaves the card list and m_cardsRevision as they were, and only the page changes.
    if (m_episodes->empty()) {
        m_body->showPage(widget_kit::LoadPage::NoData);
        return;
    }
    // A refresh for the same reply, such as one after a changed view option, keeps the cards that
    // are already built. Only a new revision, or the -1 set by a style change or cleared caches,
    // sets the list again.
    if (m_cardsRevision != s.replyRevision()) {
        m_cardsRevision = s.replyRevision();
        // Every card shows the previous reply: none can come back.
        m_cards->setItemCount(int(m_episodes->size()));
        m_cards->dropSetAside();
    }
    m_body->showPage(widget_kit::LoadPage::Content);
}

} // namespace sig
