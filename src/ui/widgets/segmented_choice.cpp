/*
 * Shows a row of exclusive segments and emits changed() when the user picks another value.
 * setOptions() builds the buttons, setSelected() checks the matching one, and updateLabels()
 * decides from the strip's width whether icon segments show their labels and how far they shrink.
 * The strip's resize events run updateLabels() again, so labels and scale follow the space
 * available. Each SegmentButton only measures and paints itself from the label flag, scale and
 * edges it is given.
 */
#include "ui/widgets/segmented_choice.h"

#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/header_inset.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {
namespace {
constexpr int kSegmentPaddingH = 12;
constexpr int kSegmentIconGap = 6;
constexpr int kSegmentIconSize = 18;
// Below half size the segments stop shrinking, even if they still do not fit.
constexpr qreal kSegmentMinScale = 0.5;

// The theme's fonts are sized in pixels.
QFont scaledFont(QFont f, qreal scale)
{
    // Rounds to whole pixels and never goes below 1, since a font cannot have a pixel size of
    // zero.
    if (scale < 1)
        f.setPixelSize(qMax(1, qRound(f.pixelSize() * scale)));
    return f;
}
} // namespace

SegmentButton::SegmentButton(const SegmentOption &option, QWidget *parent) : QAbstractButton(parent), m_option(option)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setPlainToolTip(this, option.label);
    setAccessibleName(option.label);
    setFixedHeight(kSegmentHeight);
    connect(&theme(), &Notifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void SegmentButton::setShowsLabel(bool shows)
{
    if (shows == m_showsLabel)
        return;
    m_showsLabel = shows;
    updateGeometry();
    update();
}

void SegmentButton::setScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

void SegmentButton::setEdges(bool first, bool last)
{
    m_first = first;
    m_last = last;
    update();
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetrics metrics(scaledFont(ui::font(TextRole::BodyStrong), m_scale));
    const int padding = qRound(kSegmentPaddingH * m_scale);
    // A segment without an icon always counts its label, whatever m_showsLabel says, as it would
    // otherwise be blank.
    if (m_option.iconName.isEmpty())
        return {padding * 2 + metrics.horizontalAdvance(m_option.label), kSegmentHeight};
    // At scale 1 an icon with a 40 px label asks for 24 + 18 + 6 + 40 = 88; without the label, for
    // 42.
    int width = padding * 2 + qRound(kSegmentIconSize * m_scale);
    if (m_showsLabel)
        width += qRound(kSegmentIconGap * m_scale) + metrics.horizontalAdvance(m_option.label);
    return {width, kSegmentHeight};
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = theme().colors();
    // Half a pixel in on each side, so that a border one pixel wide falls on whole pixels and is
    // not clipped at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    QPainterPath path;
    // The squares added below overlap the rounded box; with the default odd-even rule the overlap
    // would be left as a hole.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(box, r, r);
    // Only the outer ends are round.
    if (!m_first)
        path.addRect(QRectF(box.left(), box.top(), r, box.height()));
    // A single option is both first and last, so it gets no square end and stays a full pill.
    if (!m_last)
        path.addRect(QRectF(box.right() - r, box.top(), r, box.height()));
    // Merges the overlapping shapes into one outline; otherwise the stroke would also draw their
    // inner edges.
    path = path.simplified();
    if (isChecked())
        p.fillPath(path, c.secondaryContainer);
    else if (underMouse())
        p.fillPath(path, QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 20));
    p.strokePath(path, QPen(hasFocus() ? c.primary : c.outline, kBorderWidth));
    const QColor fg = isChecked() ? c.onSecondaryContainer : c.onSurface;
    if (m_option.iconName.isEmpty()) {
        // Squeezed below its label's width, the label goes smaller onto two lines.
        const QRect area = rect().adjusted(kSegmentPaddingH / 2, 0, -kSegmentPaddingH / 2, 0);
        QFont f = ui::font(TextRole::BodyStrong);
        // In a segment 80 px wide the area is 68, so a label of 70 px takes the caption font and
        // may wrap.
        if (QFontMetrics(f).horizontalAdvance(m_option.label) > area.width()) {
            f = ui::font(TextRole::Caption);
            f.setWeight(QFont::DemiBold);
        }
        p.setFont(f);
        p.setPen(fg);
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_option.label);
        return;
    }
    const int iconSize = qRound(kSegmentIconSize * m_scale);
    // Taking the padding off the hint leaves icon, gap and label. With a hint of 88 in a segment
    // 120 wide that is 64, so the icon starts at 28 and the label at 28 + 18 + 6 = 52.
    const int contentWidth = sizeHint().width() - 2 * qRound(kSegmentPaddingH * m_scale);
    int x = (width() - contentWidth) / 2;
    p.setFont(materialIconFont(iconSize));
    p.setPen(fg);
    // The icon's name is drawn as text, which the icon font shows as the symbol.
    p.drawText(QRect(x, 0, iconSize, height()), Qt::AlignCenter, m_option.iconName);
    if (m_showsLabel) {
        x += iconSize + qRound(kSegmentIconGap * m_scale);
        p.setFont(scaledFont(ui::font(TextRole::BodyStrong), m_scale));
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_option.label);
    }
}

SegmentedChoice::SegmentedChoice(QWidget *parent)
    : QWidget(parent), m_strip(new QWidget), m_row(new QHBoxLayout(m_strip)), m_group(new QButtonGroup(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // Buttons are inserted by index before this stretch, so they stay together at the left and
    // spare width falls after them.
    m_row->addStretch();
    m_group->setExclusive(true);
    m_inset = new FullScreenHeaderInset(m_strip);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_inset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Ignored makes the strip take the width it is given, not the one its buttons ask for, so
    // updateLabels() measures the space on offer and showing labels cannot widen the strip.
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_strip->installEventFilter(this);
}

void SegmentedChoice::setOptions(const QList<SegmentOption> &options)
{
    // The same options keep their buttons, so a refresh does not take the keyboard focus away
    // from the segment the user just chose.
    const bool same = options.size() == m_segments.size()
                      && std::equal(options.begin(), options.end(), m_segments.begin(), [](const SegmentOption &o, const SegmentButton *b) {
                             const SegmentOption &held = b->option();
                             return o.value == held.value && o.iconName == held.iconName && o.label == held.label;
                         });
    if (same) {
        setSelected(m_selected);
        return;
    }
    // New buttons: the one of the focused segment's value takes the focus over.
    QVariant focusedValue;
    // Read before the buttons are deleted; the value stays invalid when no segment has the focus,
    // and then none is given it below.
    for (const SegmentButton *b : m_segments)
        if (b->hasFocus())
            focusedValue = b->value();
    // Deleted buttons leave the layout and the button group by themselves.
    qDeleteAll(m_segments);
    m_segments.clear();
    for (int i = 0; i < options.size(); ++i) {
        auto *b = new SegmentButton(options.at(i));
        b->setEdges(i == 0, i == options.size() - 1);
        m_group->addButton(b);
        m_row->insertWidget(i, b);
        const QVariant value = options.at(i).value;
        connect(b, &QAbstractButton::clicked, this, [this, value] {
            // A click on the checked segment still emits clicked, so this keeps changed() to real
            // changes.
            if (value == m_selected)
                return;
            // Stored before the signal, so a receiver that calls setOptions() in turn finds the
            // new selection and not the old one.
            m_selected = value;
            Q_EMIT changed(value);
        });
        m_segments << b;
    }
    // The stored selection carries over to the new buttons; if no option has that value, none is
    // checked.
    setSelected(m_selected);
    updateLabels();
    if (focusedValue.isValid())
        for (SegmentButton *b : m_segments)
            if (b->value() == focusedValue) {
                b->show();  // a new child of a shown row is shown only later, and a hidden one takes no focus
                b->setFocus(Qt::OtherFocusReason);
            }
}

void SegmentedChoice::setSelected(const QVariant &value)
{
    // Kept even when no segment matches, so a later setOptions() that brings the value checks it.
    // Checking from here does not emit changed(), which depends on clicked.
    m_selected = value;
    // An exclusive group keeps its checked button: lift it while the selection may become empty.
    m_group->setExclusive(false);
    for (SegmentButton *b : m_segments)
        b->setChecked(b->value() == value);
    m_group->setExclusive(true);
}

// A threshold of 0 always shows the labels; with fitting on, they show at any width and the
// segments shrink instead.
bool SegmentedChoice::showsLabels() const { return m_fitsLabels || m_strip->width() >= m_labelsFromWidth; }

void SegmentedChoice::setLabelsFromWidth(int px)
{
    m_labelsFromWidth = std::max(0, px);
    updateLabels();
}

void SegmentedChoice::setFitsLabels(bool fits)
{
    m_fitsLabels = fits;
    updateLabels();
}

bool SegmentedChoice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip && event->type() == QEvent::Resize)
        updateLabels();
    return QWidget::eventFilter(watched, event);
}

void SegmentedChoice::updateLabels()
{
    const bool labels = showsLabels();
    for (SegmentButton *b : m_segments) {
        b->setShowsLabel(labels);
        // Back to full size before measuring, because sizeHint() depends on the scale and would
        // otherwise give the already shrunken width.
        b->setScale(1);
    }
    // A strip without a width has not been laid out yet; its resize event brings the call that can
    // measure.
    if (!m_fitsLabels || m_strip->width() <= 0)
        return;
    int natural = 0;
    for (SegmentButton *b : m_segments)
        natural += b->sizeHint().width();
    if (natural > m_strip->width()) {
        // Segments that need 400 px in a strip of 300 get scale 0.75, which makes the 18 px icon
        // 14; in a strip of 150 the 0.375 is raised to 0.5.
        const qreal scale = qMax(kSegmentMinScale, qreal(m_strip->width()) / natural);
        for (SegmentButton *b : m_segments)
            b->setScale(scale);
    }
}

} // namespace ui
