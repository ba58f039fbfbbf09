/*
 * Draws the header's text chips and arranges the timeframe ones in a row that scrolls sideways
 * when it is too narrow. The owner passes codes and the current pick to setTimeframes(), which
 * rebuilds the chips or only moves the mark. A click reports its code through the callback and
 * changes no chip itself; the mark moves when the owner calls setTimeframes() again. The scroll
 * helpers also serve other rows: they turn vertical wheel movement into sideways scrolling and
 * pass the event on when nothing moved.
 */
#include "chart/header/chart_header_chips.h"

#include "l10n/catalogue.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace chart {

namespace {

constexpr double kChipBorderOpacity = 0.6;
constexpr int kChipLockGap = 3;
constexpr int kTimeframeChipGap = 2;
constexpr double kTimeframeFontPx = 12;
constexpr int kTimeframePadCompact = 3;

} // namespace

// The comparison is case-sensitive: "1M" takes its label from the catalogue, while "1m" comes back
// unchanged, as does a code not listed here.
QString timeframeDisplayLabel(const QString &code, const l10n::AppLocalizations &l)
{
    if (code == QLatin1String("1w"))
        return l.chartTimeframe1w();
    if (code == QLatin1String("1M"))
        return l.chartTimeframe1M();
    if (code == QLatin1String("3M"))
        return l.chartTimeframe3M();
    if (code == QLatin1String("1y"))
        return l.chartTimeframe1y();
    return code;
}

HeaderChip::HeaderChip(const QString &text, const HeaderChipLook &look, QWidget *parent)
    : QAbstractButton(parent), m_look(look)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A fixed size holds the chip at its hint, so a narrow row scrolls instead of squeezing the
    // text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void HeaderChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Announced as a button with its selected state.
    setCheckable(true);
    setChecked(selected);
    setCheckable(false);
    update();
}

void HeaderChip::setFontPx(double px)
{
    m_fontPx = px;
    placeLock();
    updateGeometry();
    update();
}

// The label is made on the first lock and then kept, hidden while unlocked, so locking again
// reuses it. m_locked has to be set before placeLock(), which returns early for an unlocked chip.
void HeaderChip::setLocked(bool locked, const QString &lockKey)
{
    if (locked && !m_lock) {
        m_lock = new QLabel(this);
        m_lock->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_lock) {
        m_lock->setObjectName(lockKey);
        m_lock->setVisible(locked);
    }
    m_locked = locked;
    placeLock();
    updateGeometry();
    update();
}

// Tests the flag and not the pointer, because the hidden label outlives an unlock.
QWidget *HeaderChip::lockIcon() const { return m_locked ? m_lock : nullptr; }

void HeaderChip::placeLock()
{
    if (!m_lock || !m_locked)
        return;
    const int px = int(std::lround(m_fontPx));
    m_lock->setPixmap(ui::materialIcon(QStringLiteral("lock"), ui::theme().colors().onSurfaceVariant, px).pixmap(px, px));
    // Centred vertically at the left padding: a 12 px lock in a 24 px high chip sits at y = 6.
    // sizeHint() and paintEvent() reserve room for this icon, so a change of its place or size
    // must be made in all three.
    m_lock->setGeometry(m_look.paddingH, (height() - px) / 2, px, px);
}

void HeaderChip::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeLock();
}

QFont HeaderChip::chipFont() const
{
    QFont f = ui::theme().font(m_fontPx);
    f.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    return f;
}

QSize HeaderChip::sizeHint() const
{
    const QFontMetricsF fm(chipFont());
    // At a 12 px font a lock adds 12 + 3 = 15 px to the width. The sums are rounded up below so
    // that a fraction of a pixel does not cut the text.
    double w = fm.horizontalAdvance(text()) + 2 * m_look.paddingH;
    if (m_locked)
        w += m_fontPx + kChipLockGap;
    const double h = fm.height() + 2 * m_look.paddingV;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void HeaderChip::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half a pixel of inset keeps a one-pixel outline inside the
    // widget and on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_look.radius, m_look.radius);
    if (m_selected) {
        QColor fill = c.primary;
        fill.setAlphaF(float(m_look.fillOpacity));
        p.fillPath(path, fill);
    }
    if (m_look.bordered) {
        QColor border = m_selected ? c.primary : c.outlineVariant;
        border.setAlphaF(float(kChipBorderOpacity));
        p.setPen(QPen(border, ui::kBorderWidth));
        p.drawPath(path);
    }
    // Drawn over the border, and also on chips without one, so keyboard focus stays visible in
    // both looks.
    if (hasFocus()) {
        p.setPen(QPen(c.primary, ui::kBorderWidth, Qt::DotLine));
        p.drawPath(path);
    }
    const QColor ink = m_selected ? c.primary : c.onSurfaceVariant;
    double x = m_look.paddingH;
    // Starts the text after the lock, by the same icon size and gap that placeLock() and
    // sizeHint() use.
    if (m_locked)
        x += std::lround(m_fontPx) + kChipLockGap;
    p.setFont(chipFont());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {

constexpr int kSidewaysThumb = 4;

// Event filter for a scroll area's viewport. The area is its parent, so the filter is deleted with
// it and m_area needs no guard.
class SidewaysWheel : public QObject {
public:
    explicit SidewaysWheel(QScrollArea *area) : QObject(area), m_area(area) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_area->horizontalScrollBar();
        const int dy = wheel->angleDelta().y();
        // Ctrl+wheel and a row that shows all of itself are left to the page.
        if (dy == 0 || bar->maximum() <= 0 || (wheel->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const int before = bar->value();
        // Wheel up moves left, at half the angle delta: a usual notch of 120 scrolls 60 px.
        bar->setValue(before - dy / 2);
        // Consumes the event only if the bar moved. At either end the wheel goes on, so the page
        // can scroll while the pointer is over the row.
        return bar->value() != before;
    }

private:
    QScrollArea *m_area;
};

} // namespace

void scrollSidewaysOnWheel(QScrollArea *area, bool thumb)
{
    // Switching the bar off only hides it; its range remains, and the wheel filter works on that.
    area->setHorizontalScrollBarPolicy(thumb ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = area->horizontalScrollBar();
    bar->setFixedHeight(kSidewaysThumb);
    ui::setStyleProperty(bar, "role", QStringLiteral("compact"));
    // Wheel events arrive at the viewport, not at the area itself, so the filter has to sit there.
    area->viewport()->installEventFilter(new SidewaysWheel(area));
}

// The area has no parent yet; the caller owns it until it is placed in a layout.
QScrollArea *newSidewaysScroll(bool thumb)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Lets the content widen to fill the viewport; scrolling starts only when its minimum width no
    // longer fits.
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(area, "role", QStringLiteral("plain"));
    scrollSidewaysOnWheel(area, thumb);
    return area;
}

QString TimeframeChips::optionKey(const QString &code) { return QStringLiteral("candlestick-timeframe-option:") + code; }

TimeframeChips::TimeframeChips(bool compact, std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent), m_compact(compact), m_onSelect(std::move(onSelect))
{
    setObjectName(QString::fromLatin1(kKey));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = newSidewaysScroll(false);
    m_strip = new QWidget;
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kTimeframeChipGap);
    // This stretch stays the last item and holds the chips to the left; rebuild() inserts in front
    // of it.
    m_row->addStretch(1);
    m_scroll->setWidget(m_strip);
    outer->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { update(); });
}

void TimeframeChips::setTimeframes(const QStringList &codes, const std::optional<QString> &current)
{
    if (codes == m_codes && current == m_current && m_chips.size() == codes.size())
        return;
    // Compared before m_codes is overwritten. With the same codes the chips are kept, along with
    // focus and scroll position, and only the mark moves; no current code, or one not in the list,
    // leaves all unmarked.
    const bool sameCodes = codes == m_codes && m_chips.size() == codes.size();
    m_codes = codes;
    m_current = current;
    if (!sameCodes) {
        rebuild();
        return;
    }
    for (HeaderChip *chip : m_chips)
        chip->setSelected(current && chip->property("code").toString() == *current);
}

void TimeframeChips::rebuild()
{
    // Deleting a chip also takes it out of the layout, so only the stretch remains for the loop
    // below.
    qDeleteAll(m_chips);
    m_chips.clear();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const double px = ui::scaledFontSize(this, kTimeframeFontPx);
    HeaderChipLook look;
    look.paddingV = m_compact ? kTimeframePadCompact : look.paddingV;
    for (const QString &code : m_codes) {
        auto *chip = new HeaderChip(timeframeDisplayLabel(code, l), look);
        chip->setObjectName(optionKey(code));
        // The code is kept apart from the visible label, so selecting and translating do not
        // depend on the shown text.
        chip->setProperty("code", code);
        chip->setFontPx(px);
        chip->setSelected(m_current && code == *m_current);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            if (chip->isSelected() || !m_onSelect)
                return;
            // Copied to the stack because the selection may lead the owner to replace this row,
            // which would destroy m_onSelect while it runs. Nothing here touches the chip or the
            // row after the call.
            const std::function<void(const QString &)> onSelect = m_onSelect;
            onSelect(chip->property("code").toString());
        });
        // The index just before the stretch keeps the chips in the order of the codes.
        m_row->insertWidget(m_row->count() - 1, chip);
        m_chips.append(chip);
    }
    fitHeight();
    updateGeometry();
}

// Gives the scroll area exactly the strip's height, as it has no vertical bar. setFixedHeight()
// also sets the minimum height, which serves as the record of the last fit; the comparison keeps
// resizeEvent() from asking for a new layout without end.
void TimeframeChips::fitHeight()
{
    const int height = m_strip->sizeHint().height();
    if (height != m_scroll->minimumHeight()) {
        m_scroll->setFixedHeight(height);
        updateGeometry();
    }
}

void TimeframeChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

// Relabels the chips in place from their stored codes, so a language change keeps the selection.
void TimeframeChips::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    setAccessibleName(l.chartSelectTimeframe());
    for (HeaderChip *chip : m_chips) {
        chip->setText(timeframeDisplayLabel(chip->property("code").toString(), l));
        chip->setAccessibleName(chip->text());
        chip->updateGeometry();
    }
}

QSize TimeframeChips::sizeHint() const { return {m_strip->sizeHint().width(), m_scroll->minimumHeight()}; }

// Zero width lets the header shrink the row below its content, which then scrolls.
QSize TimeframeChips::minimumSizeHint() const { return {0, m_scroll->minimumHeight()}; }

} // namespace chart
