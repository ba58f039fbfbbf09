/*
 * Builds the compact pill-shaped pickers, the menu they open and a frame that gives other controls
 * the same look. A CompactDropdown turns its items, value and hint into a label and a tap handler;
 * a tap starts a coroutine that shows a popup as wide as the anchor and waits on its future. The
 * popup completes that future with the picked value, or with nullopt when it goes away unpicked. A
 * pick does not change the dropdown's own value: onChanged reports it, and the label moves only
 * once the owner calls setValue.
 */
#include "ui/widgets/compact_controls.h"

#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/tappable_row.h"
#include "ui/widgets/window_watch.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ui {
namespace {

constexpr double kCompactPickerPx = 10;
constexpr double kWidePickerPx = 14;
constexpr int kMenuCheckSize = 20;

QPointer<QWidget> &openAnchoredMenu()
{
    static QPointer<QWidget> menu;
    return menu;
}

QColor mixColour(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The popup of showAnchoredMenu: one tappable row per entry.
class AnchoredMenuPopup : public QFrame {
public:
    // As a child of the anchor the popup is destroyed with it; WA_DeleteOnClose frees it after a
    // normal close. The rows sit in a scroll area, since the height set at the end can be less
    // than they need together.
    AnchoredMenuPopup(QWidget *anchor, const QList<MenuEntry> &items, const QVariant &selected)
        : QFrame(anchor, Qt::Popup)
    {
        setObjectName(QString::fromLatin1(kAnchoredMenuKey));
        setAttribute(Qt::WA_DeleteOnClose);
        auto *scroll = new QScrollArea(this);
        setStyleProperty(scroll, "role", QStringLiteral("plain"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const ColorScheme &c = theme().colors();
        for (int i = 0; i < items.size(); ++i) {
            const MenuEntry &item = items.at(i);
            auto *row = new TappableRow;
            row->setObjectName(item.key.isEmpty() ? item.value.toString() : item.key);
            row->setFixedHeight(kMenuRowHeight);
            row->setEnabled(item.enabled);
            const bool checked = item.value == selected;
            row->setCheckable(true);
            row->setChecked(checked);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(kSpacingM, 0, kSpacingM, 0);
            line->setSpacing(kSpacingM);
            // The mark takes its place in unchecked rows too, so that the texts line up.
            auto *mark = new QLabel;
            mark->setFixedSize(kMenuCheckSize, kMenuCheckSize);
            if (checked)
                mark->setPixmap(materialIcon(QStringLiteral("check"), c.primary, kMenuCheckSize).pixmap(kMenuCheckSize, kMenuCheckSize));
            line->addWidget(mark);
            auto *text = new PaintedText(item.text);
            const TextStyle s = textStyle(TextRole::Body);
            text->setTextStyle(s.px, checked ? QFont::DemiBold : s.weight);
            text->setTone(!item.enabled ? Tone::Muted : checked ? Tone::Primary : Tone::Normal);
            text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(text, 1);
            row->setAccessibleName(item.text);
            const QVariant value = item.value;
            QObject::connect(row, &QAbstractButton::clicked, this, [this, value] {
                // Complete before close(): closing hides the popup, and hideEvent completes with
                // nullopt, so the other order would report a pick as a dismissal.
                m_completer.complete(value);
                close();
            });
            row->installEventFilter(this);
            m_rows.push_back(row);
            column->addWidget(row);
        }
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        scroll->setWidget(list);

        // Below the anchor, or above it when the screen leaves more room there for a long list.
        QPoint topLeft = anchor->mapToGlobal(QPoint(0, anchor->height()));
        // The menu goes up only if the list does not fit below and there is more room above. With
        // 480 px wanted, 200 below and 500 above, it opens upwards at its full 480; with 300 below
        // and 200 above it opens downwards at 300 and scrolls.
        const int wanted = int(items.size()) * kMenuRowHeight;
        int height = wanted;
        if (QScreen *screen = anchor->screen()) {
            const QRect room = screen->availableGeometry();
            const int below = room.bottom() - topLeft.y();
            const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - room.top();
            if (below < wanted && above > below) {
                height = std::min(wanted, std::max(kMenuRowHeight, above));
                topLeft = anchor->mapToGlobal(QPoint(0, -height));
            } else {
                height = std::min(wanted, std::max(kMenuRowHeight, below));
            }
        }
        setGeometry(QRect(topLeft, QSize(anchor->width(), std::max(height, 1))));
    }
    // Covers a popup destroyed while open, as when its anchor is deleted, so that whoever awaits
    // the future is resumed.
    ~AnchoredMenuPopup() override { m_completer.complete(std::nullopt); }

    Future<std::optional<QVariant>> future() const { return m_completer.future(); }

    // Prefers the checked row, then the first enabled one; a checked but disabled row is passed
    // over. With no enabled row the popup takes the focus itself, so that Escape still arrives at
    // keyPressEvent.
    void focusFirst(const QVariant &selected)
    {
        for (TappableRow *row : m_rows)
            if (row->isEnabled() && row->isChecked()) {
                row->setFocus();
                return;
            }
        for (TappableRow *row : m_rows)
            if (row->isEnabled()) {
                row->setFocus();
                return;
            }
        Q_UNUSED(selected);
        setFocus();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ColorScheme &c = theme().colors();
        p.fillRect(rect(), c.surfaceContainer);
        p.setPen(QPen(c.outlineVariant, kBorderWidth));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(e);
    }
    // Escape and a click outside both end here. After a pick the future already has its value, and
    // the code counts on that first completion standing.
    void hideEvent(QHideEvent *e) override
    {
        QFrame::hideEvent(e);
        m_completer.complete(std::nullopt);
    }
    // The focused row gets the key presses, so the popup filters them to move the focus. Disabled
    // rows are skipped and the ends do not wrap: with the middle one of three rows disabled, Down
    // on the first goes to the third. The key is consumed even when no row is left, which keeps it
    // from the row's own arrow handling.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return false;
        const auto it = std::find(m_rows.begin(), m_rows.end(), watched);
        if (it == m_rows.end())
            return false;
        const int step = key == Qt::Key_Up ? -1 : 1;
        for (int i = int(it - m_rows.begin()) + step; i >= 0 && i < int(m_rows.size()); i += step)
            if (m_rows[size_t(i)]->isEnabled()) {
                m_rows[size_t(i)]->setFocus();
                break;
            }
        return true;
    }

private:
    Completer<std::optional<QVariant>> m_completer;
    std::vector<TappableRow *> m_rows;
};

// Parameters come in by value because the coroutine outlives the call that started it. The
// dropdown can be destroyed while the menu is open, hence the QPointer test after the wait;
// nullopt means dismissed and calls nothing. Picking the entry that is already checked does call
// onChanged.
QCoro::Task<void> runCompactDropdownMenu(QPointer<CompactDropdown> dropdown, QList<MenuEntry> items, QVariant selected,
                                         std::function<void(const QVariant &)> onChanged)
{
    const Future<std::optional<QVariant>> chosen = showAnchoredMenu(dropdown.data(), items, selected);
    const std::optional<QVariant> value = co_await chosen;
    if (!dropdown || !value || !onChanged)
        co_return;
    onChanged(*value);
}

} // namespace

double pickerTextPx(bool compact) { return compact ? kCompactPickerPx : kWidePickerPx; }

PillSurface::PillSurface(QWidget *parent) : QAbstractButton(parent), m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(kPickerAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        m_fill = mixColour(m_fromFill, m_toFill, t);
        m_border = mixColour(m_fromBorder, m_toBorder, t);
        update();
    });
    const ColorScheme &c = theme().colors();
    m_fill = c.surface;
    m_border = c.outlineVariant;
    // The colours are stored, not read from the theme while painting, so a theme change has to
    // retarget them, with the focus taken into account.
    connect(&theme(), &Notifier::changed, this, [this] {
        const ColorScheme &s = theme().colors();
        animateTo(s.surface, hasFocus() ? s.primary : s.outlineVariant);
    });
}

// Starts from the colours on show, so a change of direction halfway carries on without a jump. A
// call for the target already being approached is ignored, as a restart would draw the transition
// out. While hidden the colours are set at once.
void PillSurface::animateTo(const QColor &fill, const QColor &border)
{
    if (fill == m_toFill && border == m_toBorder && m_animation->state() == QAbstractAnimation::Running)
        return;
    m_animation->stop();
    m_fromFill = m_fill;
    m_fromBorder = m_border;
    m_toFill = fill;
    m_toBorder = border;
    if (!isVisible()) {
        m_fill = fill;
        m_border = border;
        update();
        return;
    }
    m_animation->start();
}

void PillSurface::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void PillSurface::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    animateTo(theme().colors().surface, theme().colors().primary);
}

void PillSurface::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    animateTo(theme().colors().surface, theme().colors().outlineVariant);
}

void PillSurface::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PillSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends full semicircles: a 32 px high button has a 31 px box and a
    // radius of 15.5.
    const qreal radius = box.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(box, radius, radius);
    p.fillPath(pill, m_fill);
    p.strokePath(pill, QPen(m_border, kBorderWidth));
}

// The click is connected once and reads m_onTap when it fires, so setOnTap only has to swap the
// function. The button starts disabled because it has no handler yet, and restyle() comes last
// since the text colour depends on that.
CompactPickerButton::CompactPickerButton(QWidget *parent)
    : PillSurface(parent), m_row(new QHBoxLayout(this)), m_leading(new QLabel), m_text(new PaintedText), m_arrow(new QLabel)
{
    m_row->setContentsMargins(kPickerPaddingH, 0, kPickerPaddingH, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_leading, 0, Qt::AlignVCenter);
    m_leading->setContentsMargins(0, 0, kPickerIconGap, 0);
    m_leading->hide();
    m_text->setMaxLines(2);
    m_row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    setMinimumHeight(m_minHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    m_watch = new WindowSizeWatch(this, narrowAndCompactClass, [this] { restyle(); });
    connect(&theme(), &Notifier::changed, this, &CompactPickerButton::restyle);
    setEnabled(false);
    restyle();
}

void CompactPickerButton::setLabelText(const QString &text)
{
    if (m_labelWidget) {
        delete m_labelWidget;
        m_text->show();
    }
    m_text->setText(text);
    setAccessibleName(text);
    updateGeometry();
}

QString CompactPickerButton::labelText() const { return m_text->text(); }

// Takes over the label and deletes the one before; null brings the text back. Without the early
// return, passing the current widget again would delete it and then insert a dead pointer.
void CompactPickerButton::setLabelWidget(QWidget *label)
{
    if (label == m_labelWidget)
        return;
    delete m_labelWidget;
    m_labelWidget = label;
    m_text->setVisible(!label);
    if (label)
        m_row->insertWidget(m_row->indexOf(m_arrow), label, 1, Qt::AlignVCenter);
    updateGeometry();
}

// A button with no handler is disabled, so passing an empty function turns it off.
void CompactPickerButton::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
    restyle();
}

void CompactPickerButton::setTooltipText(const QString &tooltip) { setToolTip(tooltip.trimmed().isEmpty() ? QString() : plainToolTip(tooltip)); }

void CompactPickerButton::setLeadingIcon(const QString &name)
{
    setLeadingIcon(name, kSmallIconSize, false);
}

void CompactPickerButton::setLeadingIcon(const QString &name, int px, bool primary)
{
    if (name == m_leadingName && px == m_leadingPx && primary == m_leadingPrimary)
        return;
    m_leadingName = name;
    m_leadingPx = px;
    m_leadingPrimary = primary;
    restyle();
}

void CompactPickerButton::setLabelMaxWidth(int px)
{
    m_text->setMaximumWidth(px > 0 ? px : QWIDGETSIZE_MAX);
    updateGeometry();
}

void CompactPickerButton::setMinHeight(int px)
{
    m_minHeight = px;
    setMinimumHeight(px);
}

// The vertical policy is Fixed, so this hint sets the height: m_minHeight, or more when a two-line
// label needs it.
QSize CompactPickerButton::sizeHint() const
{
    QSize s = m_row->sizeHint();
    return {s.width(), std::max(s.height(), m_minHeight)};
}

QSize CompactPickerButton::minimumSizeHint() const
{
    QSize s = m_row->minimumSize();
    return {s.width(), std::max(s.height(), m_minHeight)};
}

// The icons are pixmaps with their colour baked in, so they must be rendered again when the theme
// or the enabled state changes.
void CompactPickerButton::restyle()
{
    const ColorScheme &c = theme().colors();
    const QColor textColour = isEnabled() ? c.onSurface : c.onSurfaceVariant;
    m_text->setTextStyle(pickerTextPx(isCompactLayout(this)), QFont::Normal);
    m_text->setColor(textColour);
    m_arrow->setPixmap(materialIcon(QStringLiteral("arrow_drop_down"), textColour, kPickerArrowSize)
                           .pixmap(kPickerArrowSize, kPickerArrowSize));
    m_leading->setVisible(!m_leadingName.isEmpty());
    if (!m_leadingName.isEmpty())
        m_leading->setPixmap(materialIcon(m_leadingName, m_leadingPrimary ? c.primary : textColour, m_leadingPx)
                                 .pixmap(m_leadingPx, m_leadingPx));
    updateGeometry();
    update();
}

// The popup deletes itself when closed, so callers hold only the future, which yields nullopt for
// a dismissal or a destroyed anchor.
Future<std::optional<QVariant>> showAnchoredMenu(QWidget *anchor, const QList<MenuEntry> &items, const QVariant &selected)
{
    auto *popup = new AnchoredMenuPopup(anchor, items, selected);
    openAnchoredMenu() = popup;
    auto f = popup->future();
    popup->show();
    popup->focusFirst(selected);
    return f;
}

// Tests visibility as well, because a closed popup is deleted later and the pointer stays set
// until then.
QWidget *currentAnchoredMenu()
{
    QWidget *menu = openAnchoredMenu().data();
    return menu && menu->isVisible() ? menu : nullptr;
}

CompactDropdown::CompactDropdown(QWidget *parent) : CompactPickerButton(parent)
{
    refresh();
}

void CompactDropdown::setItems(const QList<MenuEntry> &items)
{
    m_items = items;
    refresh();
}

void CompactDropdown::setValue(const QVariant &value)
{
    m_value = value;
    refresh();
}

void CompactDropdown::setHint(const QString &hint)
{
    m_hint = hint;
    refresh();
}

void CompactDropdown::setOnChanged(std::function<void(const QVariant &)> onChanged)
{
    m_onChanged = std::move(onChanged);
    refresh();
}

void CompactDropdown::setSelectedItemText(std::function<QString(int)> builder)
{
    m_selectedText = std::move(builder);
    refresh();
}

bool CompactDropdown::isOpenable() const { return m_onChanged && !m_items.isEmpty(); }

// Takes the first match when values repeat; -1 stands for a value that is not among the items,
// which refresh() shows as the hint.
int CompactDropdown::selectedIndex() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).value == m_value)
            return i;
    return -1;
}

// Label and tap handler depend on several properties together, so each setter ends here. A hint
// set to an empty text is shown as such; the fallback text is for a hint that was never set.
// setLabelText() also removes a label widget, so one given to a dropdown lasts only until the next
// refresh.
void CompactDropdown::refresh()
{
    const int index = selectedIndex();
    QString label;
    if (index < 0)
        label = m_hint ? *m_hint : QString::fromUtf16(kNoSelectionText);
    else if (m_selectedText)
        label = m_selectedText(index);
    else
        label = m_items.at(index).text;
    setLabelText(label);
    if (isOpenable())
        setOnTap([this] { open(); });
    else
        setOnTap({});
}

void CompactDropdown::open()
{
    if (!isOpenable())
        return;
    // The coroutine gets copies, so items or a handler set while the menu is open do not affect
    // that menu. The task is dropped, as the result travels through onChanged.
    runCompactDropdownMenu(this, m_items, m_value, m_onChanged);
}

// A CompactDropdown draws its own pill, so only other children get the frame, its minimum height
// and a tooltip on the whole field.
CompactDropdownField::CompactDropdownField(QWidget *child, int minWidth, int maxWidth, const QString &tooltip, QWidget *parent)
    : QWidget(parent), m_child(child), m_minWidth(minWidth), m_maxWidth(maxWidth),
      m_framed(!qobject_cast<CompactDropdown *>(child))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // A control that can grow fills the frame; any other sits at the start.
    const bool grows = child->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
    row->addWidget(child, 1, grows ? Qt::AlignVCenter : Qt::AlignLeading | Qt::AlignVCenter);
    if (!tooltip.trimmed().isEmpty())
        setPlainToolTip(m_framed ? static_cast<QWidget *>(this) : child, tooltip);
    if (m_framed) {
        setStyleProperty(this, "compactField", QStringLiteral("true"));
        setMinimumHeight(kCompactMinHeight);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_watch = new WindowSizeWatch(this, narrowAndCompactClass, [this] { refresh(); });
    connect(&theme(), &Notifier::changed, this, &CompactDropdownField::refresh);
    refresh();
}

// A dropdown child only gets a cap on its label; the cast holds because m_framed is false for that
// type alone. For a framed child the factor scales both width limits but not the fixed extra,
// which is added after rounding.
void CompactDropdownField::refresh()
{
    if (!m_child)
        return;
    const bool compact = isCompactLayout(this);
    const double factor = compact ? 1.0 : kWideFieldFactor;
    if (!m_framed) {
        static_cast<CompactDropdown *>(m_child.data())->setLabelMaxWidth(int(std::lround(m_maxWidth * factor)));
        return;
    }
    setMinimumWidth(int(std::lround(m_minWidth * factor)) + kFieldExtraWidth);
    setMaximumWidth(int(std::lround(m_maxWidth * factor)) + kFieldExtraWidth);
    // Contents margins mean left and right, not start and end, and Qt does not mirror them, so the
    // sides are swapped by hand.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    layout()->setContentsMargins(rtl ? kFieldPaddingEnd : kFieldPaddingStart, 0, rtl ? kFieldPaddingStart : kFieldPaddingEnd, 0);
    m_child->setFont(theme().font(pickerTextPx(compact)));
    update();
}

void CompactDropdownField::paintEvent(QPaintEvent *)
{
    if (!m_framed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = theme().colors();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, c.surface);
    // The frame shows the child's focus in place of its own, and the plain outline once the child
    // is gone.
    p.strokePath(pill, QPen(m_child && m_child->hasFocus() ? c.primary : c.outlineVariant, kBorderWidth));
}

} // namespace ui
