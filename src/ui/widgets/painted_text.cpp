/*
 * Draws a short text without a QLabel, working out its lines afresh from the current width, font
 * and line limit whenever they are asked for. layoutLines() is the one place that wraps and
 * elides; painting, isElided(), paintedLines() and heightForWidth() all go through it, so they
 * agree on the result. Setters that affect the size call updateGeometry() as well as update(),
 * while colour, tone and alignment only repaint. A theme change does both, because the font comes
 * from the theme.
 */
#include "ui/widgets/painted_text.h"

#include "ui/theme.h"

#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace ui {

namespace painted_text_parts {

// The natural width of `text` in `font`. Shaping the text is most of what measuring and painting
// a short text costs, and a list of cards asks the same few widths many times over while it lays
// out; the font's key holds its family, size and weight (a theme or text-scale change is a new key).
int naturalWidth(const QFont &font, const QFontMetrics &fm, const QString &text)
{
    // Holds up to 4096 widths, one unit of cost each, and drops the least recently used beyond
    // that. It is shared by all instances without a lock, so measuring belongs on the GUI thread.
    static QCache<QString, int> widths(4096);
    // The separator keeps the end of the font's key from running into the start of the text.
    const QString key = font.key() + QChar(u'\x1f') + text;
    if (const int *width = widths.object(key))
        return *width;
    const int width = fm.horizontalAdvance(text);
    // The cache owns the new int and may delete it, so the caller gets the local copy.
    widths.insert(key, new int(width));
    return width;
}

} // namespace painted_text_parts

PaintedText::PaintedText(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&theme(), &Notifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void PaintedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PaintedText::setTextStyle(double px, int weight)
{
    m_px = px;
    m_weight = weight;
    updateGeometry();
    update();
}

void PaintedText::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void PaintedText::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

QColor PaintedText::effectiveColor() const
{
    // A colour set by setColor() wins over the tone; setting it to nullopt brings the tone back.
    if (m_color)
        return *m_color;
    const ColorScheme &c = theme().colors();
    QColor colour;
    switch (m_tone) {
    case Tone::Normal: colour = c.onSurface; break;
    case Tone::Muted: colour = c.onSurfaceVariant; break;
    case Tone::Primary: colour = c.primary; break;
    case Tone::Error: colour = c.error; break;
    case Tone::Inverse: colour = c.onInverseSurface; break;
    }
    return colour;
}

void PaintedText::setMaxLines(int lines)
{
    // Zero or a negative count becomes one line, which layoutLines() relies on when it looks for
    // line m_maxLines - 1.
    m_maxLines = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    // Layouts ask for heightForWidth() only when the policy says so; a single line has the same
    // height at any width.
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void PaintedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont PaintedText::textFont() const { return theme().font(m_px, m_weight); }

// Splits the text into the lines to draw at `width`, and reports through `elided`, when given,
// whether any text was cut. An empty text or a width of zero or less gives no lines and counts as
// not elided.
QStringList PaintedText::layoutLines(int width, bool *elided) const
{
    const QFont f = textFont();
    const QFontMetrics fm(f);
    QStringList lines;
    bool cut = false;
    if (width <= 0 || m_text.isEmpty()) {
        if (elided)
            *elided = false;
        return lines;
    }
    if (painted_text_parts::naturalWidth(f, fm, m_text) <= width && !m_text.contains(QLatin1Char('\n'))) {
        if (elided)
            *elided = false;
        return {m_text};  // fits: the line breaker's own measure may differ by a fraction
    }
    QTextLayout layout(m_text, f);
    QTextOption option;
    option.setWrapMode(m_maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line holds no text range until it has a width, so this comes before textStart() and
        // textLength() are read.
        line.setLineWidth(width);
        // With m_maxLines 2, the first pass finds 0 lines and adds a wrapped one; the second finds
        // 1 and takes everything that is left. With m_maxLines 1 the first pass already does so.
        if (lines.size() == m_maxLines - 1) {
            // The last line takes the rest of the text, elided.
            const QString rest = m_text.mid(line.textStart());
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            cut = shown != rest;
            lines << shown;
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (elided)
        *elided = cut;
    return lines;
}

QStringList PaintedText::paintedLines() const { return layoutLines(width(), nullptr); }

bool PaintedText::isElided() const
{
    bool cut = false;
    layoutLines(width(), &cut);
    return cut;
}

QSize PaintedText::sizeHint() const
{
    const QFont f = textFont();
    const QFontMetrics fm(f);
    // The hint is for the whole text on one line, even when wrapping is allowed. The extra pixel
    // leaves layoutLines() room to return the text uncut.
    return {painted_text_parts::naturalWidth(f, fm, m_text) + 1, fm.height()};
}

QSize PaintedText::minimumSizeHint() const
{
    const QFont f = textFont();
    const QFontMetrics fm(f);
    // A long text may shrink to three ellipses' width, and a short one asks for no more than it
    // needs: with a 12 px ellipsis, a text of 20 px asks for 21, one of 200 px for 36.
    return {std::min(painted_text_parts::naturalWidth(f, fm, m_text) + 1,
                     painted_text_parts::naturalWidth(f, fm, QStringLiteral("\u2026")) * 3),
            fm.height()};
}

int PaintedText::heightForWidth(int width) const
{
    const QFontMetrics fm(textFont());
    const int lines = std::max(1, int(layoutLines(width, nullptr).size()));
    // Leading lies only between lines, so the last one's is taken off: 3 lines of height 16 and
    // leading 2 need 3 * 18 - 2 = 52. An empty text still keeps the height of one line.
    return lines * fm.lineSpacing() - fm.leading();
}

void PaintedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = textFont();
    p.setFont(f);
    p.setPen(effectiveColor());
    const QFontMetrics fm(f);
    const QStringList lines = layoutLines(width(), nullptr);
    const int total = int(lines.size()) * fm.lineSpacing() - fm.leading();
    int y = 0;
    // Lines taller than the widget give a negative start, so centred text overflows equally at the
    // top and bottom.
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - total;
    for (const QString &line : lines) {
        p.drawText(QRect(0, y, width(), fm.height()), int((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), line);
        y += fm.lineSpacing();
    }
}

void PaintedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace ui
