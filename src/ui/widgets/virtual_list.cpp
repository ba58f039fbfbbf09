#include "ui/widgets/virtual_list.h"

#include "ui/style.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// The height a row counts before any row of the list was measured.
constexpr int kVirtualFirstEstimate = 48;
// The rows whose average height stands for the rows not built yet.
constexpr int kVirtualEstimateRows = 32;
// Building rows changes heights and so what is in view: a fill looks again this many times.
constexpr int kVirtualFillPasses = 4;
// How many rows Up and Down pass over looking for one with a tab stop.
constexpr int kVirtualArrowReach = 64;

bool virtualTabStop(const QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

// Controls that use Up and Down themselves.
bool virtualUsesArrows(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

bool virtualHiddenOnPurpose(const QWidget *w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

VirtualList::VirtualList(QWidget *parent) : QWidget(parent), m_sentinel(new QWidget(this))
{
    // The first child, so it stands at the list's place in the window's tab chain: the rows'
    // tab stops are threaded after it. Hidden, so Tab passes over it.
    m_sentinel->setFocusPolicy(Qt::TabFocus);
    m_sentinel->setFixedSize(0, 0);
    m_sentinel->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    recomputeTops();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    connect(&theme(), &Notifier::changed, this, qOverload<>(&QWidget::update));
}

VirtualList::~VirtualList() = default;

// ---- Rows and heights ---------------------------------------------------------------------------

void VirtualList::setRows(int count, RowBuilder builder)
{
    takeFocusForRebuild();
    dropAll();
    m_builder = std::move(builder);
    m_heights.assign(size_t(std::max(0, count)), -1);
    m_pendingValue.reset();
    m_keepAtEnd = false;
    recomputeTops();
    updateGeometry();
    update();
    fill();
}

void VirtualList::rebuild()
{
    // The heights measured so far stay until the rows are measured again.
    takeFocusForRebuild();
    dropAll();
    fill();
}

void VirtualList::takeFocusForRebuild()
{
    m_restoreKey.clear();
    m_restoreRow = -1;
    const int focused = focusRowIndex();
    if (focused < 0)
        return;
    // The control comes back by its key (else the row's first stop) once its row is built again.
    QWidget *w = window()->focusWidget();
    m_restoreKey = w->objectName();
    m_restoreRow = focused;
    w->clearFocus();
}

void VirtualList::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    recomputeTops();
    placeRows();
    updateGeometry();
}

void VirtualList::setDividers(bool dividers)
{
    if (dividers == m_dividers)
        return;
    m_dividers = dividers;
    recomputeTops();
    placeRows();
    updateGeometry();
    update();
}

void VirtualList::setEstimatedRowHeight(int height)
{
    if (m_estimateCount > 0 || height == m_estimate)
        return;
    m_estimate = std::max(0, height);
    recomputeTops();
    updateGeometry();
}

QWidget *VirtualList::rowWidget(int row) const
{
    const auto at = m_built.find(row);
    return at == m_built.end() ? nullptr : at->second.widget.data();
}

QList<int> VirtualList::builtRows() const
{
    QList<int> rows;
    for (const auto &entry : m_built)
        if (entry.second.widget)
            rows << entry.first;
    return rows;
}

int VirtualList::builtCount() const
{
    int built = 0;
    for (const auto &entry : m_built)
        built += entry.second.widget ? 1 : 0;
    return built;
}

int VirtualList::rowOf(const QWidget *widget) const
{
    if (!widget)
        return -1;
    for (const auto &[row, built] : m_built)
        if (built.widget && (built.widget == widget || built.widget->isAncestorOf(widget)))
            return row;
    return -1;
}

int VirtualList::heightOf(int row) const
{
    const int measured = m_heights[size_t(row)];
    if (measured >= 0)
        return measured;
    return m_estimate > 0 ? m_estimate : kVirtualFirstEstimate;
}

int VirtualList::gapAfter(int row) const
{
    if (row + 1 >= count() || heightOf(row) == 0)
        return 0;
    return m_spacing + (m_dividers ? kBorderWidth : 0);
}

void VirtualList::recomputeTops()
{
    const int n = count();
    m_tops.resize(size_t(n) + 1);
    qint64 top = 0;
    for (int row = 0; row < n; ++row) {
        m_tops[size_t(row)] = int(std::min<qint64>(top, QWIDGETSIZE_MAX));
        top += heightOf(row) + gapAfter(row);
    }
    m_tops[size_t(n)] = int(std::min<qint64>(top, QWIDGETSIZE_MAX));
}

int VirtualList::rowAt(int y) const
{
    const int n = count();
    if (n == 0)
        return -1;
    const auto after = std::upper_bound(m_tops.begin(), m_tops.begin() + n, y);
    return std::clamp(int(after - m_tops.begin()) - 1, 0, n - 1);
}

QRect VirtualList::rowRect(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return QRect(0, m_tops[size_t(row)], width(), heightOf(row));
}

int VirtualList::heightForWidth(int) const { return total(); }

QSize VirtualList::sizeHint() const { return QSize(std::max(width(), kVirtualFirstEstimate), total()); }

QSize VirtualList::minimumSizeHint() const { return QSize(0, total()); }

// ---- Where the view is --------------------------------------------------------------------------

void VirtualList::attachToScrollArea()
{
    QAbstractScrollArea *found = nullptr;
    for (QWidget *w = parentWidget(); w && !found; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (area && area->viewport()->isAncestorOf(this))
            found = area;
    }
    if (found == m_area)
        return;
    if (m_area) {
        disconnect(m_area->verticalScrollBar(), nullptr, this, nullptr);
        m_area->viewport()->removeEventFilter(this);
    }
    m_area = found;
    m_pendingValue.reset();
    m_keepAtEnd = false;
    if (!found)
        return;
    QScrollBar *bar = found->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_settingValue) {
            // The user (or the area) moved the view: nothing is held for later any more.
            m_pendingValue.reset();
            m_keepAtEnd = bar->maximum() > 0 && value >= bar->maximum();
        }
        fill();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        applyPendingScroll();
        queueFill();
    });
    found->viewport()->installEventFilter(this);
}

QRect VirtualList::visibleBand() const
{
    QRect view;
    if (m_area && m_area->viewport()->isAncestorOf(this))
        view = QRect(mapFrom(m_area->viewport(), QPoint(0, 0)), m_area->viewport()->size());
    else if (QWidget *top = window(); top && top != this)
        view = QRect(mapFrom(top, QPoint(0, 0)), top->size());
    else
        view = rect();
    return view.intersected(QRect(0, 0, std::max(width(), 1), total()));
}

QRect VirtualList::viewRect() const
{
    if (m_area && m_area->viewport()->isAncestorOf(this))
        return QRect(mapFrom(m_area->viewport(), QPoint(0, 0)), m_area->viewport()->size());
    if (QWidget *top = window(); top && top != this)
        return QRect(mapFrom(top, QPoint(0, 0)), top->size());
    return rect();
}

std::pair<int, int> VirtualList::buildInView(bool *changed)
{
    const int n = count();
    if (n == 0)
        return {0, -1};
    const auto build = [&](int row) {
        if (!m_built.count(row))
            *changed = buildRow(row) || *changed;
        return heightOf(row) > 0;
    };
    const QRect view = viewRect();
    // Out of view: the rows next to it, so that Tab reaches the list.
    if (view.bottom() < 0) {
        int last = -1;
        for (int beyond = 0; last + 1 < n && beyond < m_overscan;)
            beyond += build(++last) ? 1 : 0;
        return {0, last};
    }
    if (view.top() >= total()) {
        int first = n;
        for (int beyond = 0; first > 0 && beyond < m_overscan;)
            beyond += build(--first) ? 1 : 0;
        return {first, n - 1};
    }
    // From the first row in view down, each row measured as it is built, until the view is
    // covered; then the rows beyond each edge up to one that takes a place.
    const int top = std::max(0, view.top());
    const int anchor = rowAt(top);
    const qint64 height = qint64(view.bottom()) - top + 1;
    qint64 covered = qint64(m_tops[size_t(anchor)]) - top;
    int last = anchor - 1;
    for (int beyond = 0; last + 1 < n && beyond < m_overscan;) {
        const bool below = covered >= height;
        const bool takesPlace = build(++last);
        if (below && takesPlace)
            ++beyond;
        covered += heightOf(last) + gapAfter(last);
    }
    int first = anchor;
    for (int beyond = 0; first > 0 && beyond < m_overscan;)
        beyond += build(--first) ? 1 : 0;
    return {first, last};
}

void VirtualList::shiftView(int dy)
{
    if (!m_area || dy == 0)
        return;
    QScrollBar *bar = m_area->verticalScrollBar();
    m_pendingValue = (m_pendingValue ? *m_pendingValue : bar->value()) + dy;
    applyPendingScroll();
}

void VirtualList::applyPendingScroll()
{
    if (!m_area)
        return;
    QScrollBar *bar = m_area->verticalScrollBar();
    std::optional<int> target;
    if (m_keepAtEnd) {
        target = bar->maximum();
    } else if (m_pendingValue) {
        target = std::min(*m_pendingValue, bar->maximum());
        // Held until the area's range (which follows the list's height a turn later) allows it.
        if (*m_pendingValue <= bar->maximum())
            m_pendingValue.reset();
    }
    if (!target || *target == bar->value())
        return;
    m_settingValue = true;
    bar->setValue(*target);
    m_settingValue = false;
}

void VirtualList::settleScrollArea()
{
    if (!m_area)
        return;
    // The list's height has changed since the area last placed its content (the layouts run a
    // turn later): they run now, so that the area's range reaches the row.
    for (QWidget *w = parentWidget(); w && w != m_area->viewport(); w = w->parentWidget())
        if (QLayout *layout = w->layout())
            layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_area, &request);
}

void VirtualList::scrollToRow(int row)
{
    if (row < 0 || row >= count())
        return;
    settleScrollArea();
    // Twice: the row and its neighbours may change height once built.
    for (int pass = 0; pass < 2; ++pass) {
        if (m_area && m_area->viewport()->isAncestorOf(this)) {
            const QRect view(mapFrom(m_area->viewport(), QPoint(0, 0)), m_area->viewport()->size());
            const QRect place = rowRect(row);
            int dy = 0;
            if (place.top() < view.top() || place.height() > view.height())
                dy = place.top() - view.top();
            else if (place.bottom() > view.bottom())
                dy = place.bottom() - view.bottom();
            if (dy != 0) {
                m_pendingValue.reset();
                m_keepAtEnd = false;
                QScrollBar *bar = m_area->verticalScrollBar();
                m_settingValue = true;
                bar->setValue(bar->value() + dy);
                m_settingValue = false;
            }
        }
        fill();
    }
}

// ---- Building -----------------------------------------------------------------------------------

void VirtualList::queueFill()
{
    if (m_fillQueued)
        return;
    m_fillQueued = true;
    QMetaObject::invokeMethod(this, [this] { fill(); }, Qt::QueuedConnection);
}

int VirtualList::measure(QWidget *widget) const
{
    if (virtualHiddenOnPurpose(widget))
        return 0;
    const bool heightForWidth =
        widget->layout() ? widget->layout()->hasHeightForWidth() : widget->sizePolicy().hasHeightForWidth();
    int height = heightForWidth ? widget->heightForWidth(width()) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    return std::clamp(height, widget->minimumHeight(), std::max(widget->minimumHeight(), widget->maximumHeight()));
}

bool VirtualList::buildRow(int row)
{
    const int before = heightOf(row);
    Built built;
    QWidget *widget = m_builder ? m_builder(row, this) : nullptr;
    if (widget) {
        // Under the list before it is polished (and best made there): a widget that changes parent
        // takes the style again, with all its children.
        if (widget->parentWidget() != this)
            widget->setParent(this);
        widget->ensurePolished();
        const int height = measure(widget);
        m_heights[size_t(row)] = height;
        if (height > 0 && m_estimateCount < kVirtualEstimateRows) {
            m_estimateSum += height;
            ++m_estimateCount;
            m_estimate = m_estimateSum / m_estimateCount;
        }
        built.widget = widget;
        // The row's subtree follows the row in the window's chain once it changed parent.
        if (virtualTabStop(widget))
            built.stops << widget;
        for (QWidget *w = widget->nextInFocusChain(); w && w != widget && widget->isAncestorOf(w); w = w->nextInFocusChain()) {
            if (virtualTabStop(w))
                built.stops << w;
        }
        for (const QPointer<QWidget> &stop : std::as_const(built.stops))
            stop->installEventFilter(this);
    } else {
        m_heights[size_t(row)] = 0;
    }
    m_built[row] = built;
    m_tabOrderStale = true;
    return heightOf(row) != before;
}

void VirtualList::dropRow(std::map<int, Built>::iterator at, Drop drop)
{
    if (QWidget *w = at->second.widget) {
        // Out of sight at once and deleted on the next turn (it may be the sender of what made the
        // caller drop it).
        w->hide();
        if (drop == Drop::Detach) {
            // New rows: out of the list at once, so that nothing finds the old row.
            w->setParent(nullptr);
        } else {
            // Scrolled out of view, a row at a time: a widget that changes parent takes the style
            // again with all its children, which costs as much as a row; nameless, nothing finds it.
            w->setObjectName(QString());
            for (QWidget *child : w->findChildren<QWidget *>())
                child->setObjectName(QString());
        }
        w->deleteLater();
    }
    m_built.erase(at);
}

void VirtualList::dropAll()
{
    while (!m_built.empty())
        dropRow(m_built.begin(), Drop::Detach);
}

void VirtualList::placeRows()
{
    for (const auto &[row, built] : m_built) {
        QWidget *w = built.widget;
        if (!w)
            continue;
        const QRect place(0, m_tops[size_t(row)], width(), heightOf(row));
        if (w->geometry() != place)
            w->setGeometry(place);
        if (w->isHidden() && !virtualHiddenOnPurpose(w))
            w->show();
    }
}

bool VirtualList::remeasureBuilt()
{
    bool changed = false;
    for (const auto &[row, built] : m_built) {
        if (!built.widget)
            continue;
        const int height = measure(built.widget);
        if (height != m_heights[size_t(row)]) {
            m_heights[size_t(row)] = height;
            changed = true;
        }
    }
    return changed;
}

int VirtualList::focusRowIndex() const
{
    // The window's focus, also while another window (a dialog) is active.
    QWidget *focused = window() ? window()->focusWidget() : nullptr;
    if (!focused || focused == m_sentinel || !isAncestorOf(focused))
        return -1;
    return rowOf(focused);
}

void placeNow(QWidget *widget)
{
    QList<QWidget *> above;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        above << w;
        if (w->width() > 0 || w->isWindow())
            break;
    }
    for (auto at = above.crbegin(); at != above.crend(); ++at)
        if (QLayout *layout = (*at)->layout())
            layout->activate();
}

void VirtualList::fill()
{
    m_fillQueued = false;
    if (m_filling || !isVisible())
        return;
    if (width() <= 0)
        placeNow(this);  // shown just now: the rows are built at once
    if (width() <= 0)
        return;
    m_filling = true;
    if (width() != m_measuredWidth) {
        // The built rows wrap anew; the estimate follows them.
        m_measuredWidth = width();
        if (remeasureBuilt()) {
            int sum = 0, measured = 0;
            for (const auto &[row, built] : m_built) {
                if (built.widget && m_heights[size_t(row)] > 0) {
                    sum += m_heights[size_t(row)];
                    ++measured;
                }
            }
            if (measured > 0)
                m_estimate = sum / measured;
            recomputeTops();
            updateGeometry();
        }
    }
    std::pair<int, int> wanted{0, -1};
    for (int pass = 0; pass < kVirtualFillPasses; ++pass) {
        const QRect band = visibleBand();
        // What the view starts with stays where it is when rows above it change height.
        const int anchor = band.isEmpty() || band.top() <= 0 ? -1 : rowAt(band.top());
        const int anchorTop = anchor >= 0 ? m_tops[size_t(anchor)] : 0;
        const int estimate = m_estimate;
        bool changed = false;
        wanted = buildInView(&changed);
        changed = changed || estimate != m_estimate;
        if (!changed)
            break;
        recomputeTops();
        updateGeometry();
        placeRows();
        if (anchor >= 0)
            shiftView(m_tops[size_t(anchor)] - anchorTop);
        else
            applyPendingScroll();
    }
    // The rows out of view go, but for the one holding the focus.
    const int focused = focusRowIndex();
    for (auto at = m_built.begin(); at != m_built.end();) {
        const int row = at->first;
        if ((row < wanted.first || row > wanted.second) && row != focused)
            dropRow(at++, Drop::OutOfView);
        else
            ++at;
    }
    placeRows();
    if (m_tabOrderStale)
        threadTabOrder();
    m_filling = false;
    restoreFocus();
    update();
}

void VirtualList::threadTabOrder()
{
    m_tabOrderStale = false;
    QWidget *previous = m_sentinel;
    for (const auto &[row, built] : m_built) {
        for (const QPointer<QWidget> &stop : built.stops) {
            if (!stop)
                continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

// ---- Focus --------------------------------------------------------------------------------------

void VirtualList::restoreFocus()
{
    if (m_restoreRow < 0)
        return;
    const QString key = std::exchange(m_restoreKey, QString());
    const int row = std::exchange(m_restoreRow, -1);
    if (window() && window()->focusWidget())
        return;  // taken meanwhile
    QWidget *again = nullptr;
    const auto search = [&](const Built &built) {
        for (const QPointer<QWidget> &stop : built.stops)
            if (stop && stop->objectName() == key && stop->isVisible() && stop->isEnabled())
                return stop.data();
        return static_cast<QWidget *>(nullptr);
    };
    if (!key.isEmpty()) {
        if (const auto at = m_built.find(row); at != m_built.end())
            again = search(at->second);
        for (auto at = m_built.begin(); !again && at != m_built.end(); ++at)
            again = search(at->second);
    }
    if (again)
        again->setFocus(Qt::OtherFocusReason);
    else if (key.isEmpty())
        focusRow(row);
}

void VirtualList::onFocusChanged(QWidget *now)
{
    const int row = now && isAncestorOf(now) ? rowOf(now) : -1;
    if (row < 0) {
        // A row kept only for the focus goes with the next fill.
        queueFill();
        return;
    }
    // The focused control in view, and the rows around it built.
    if (m_area && m_area->viewport()->isAncestorOf(now)) {
        const QRect view(mapFrom(m_area->viewport(), QPoint(0, 0)), m_area->viewport()->size());
        const QRect place(now->mapTo(this, QPoint(0, 0)), now->size());
        if (!view.contains(place))
            scrollToRow(row);
    }
}

bool VirtualList::focusRow(int row, int stop)
{
    if (row < 0 || row >= count())
        return false;
    auto at = m_built.find(row);
    if (at == m_built.end()) {
        scrollToRow(row);
        at = m_built.find(row);
        if (at == m_built.end())
            return false;
    }
    QList<QWidget *> usable;
    for (const QPointer<QWidget> &w : at->second.stops)
        if (w && w->isVisible() && w->isEnabled())
            usable << w;
    if (usable.isEmpty())
        return false;
    usable[std::clamp(stop, 0, int(usable.size()) - 1)]->setFocus(Qt::OtherFocusReason);
    return true;
}

bool VirtualList::moveFocusByRow(QWidget *from, int step)
{
    const int row = rowOf(from);
    if (row < 0)
        return false;
    int index = 0;
    const QList<QPointer<QWidget>> &stops = m_built.at(row).stops;
    for (int i = 0; i < stops.size(); ++i)
        if (stops[i] == from)
            index = i;
    for (int next = row + step, reach = 0; next >= 0 && next < count() && reach < kVirtualArrowReach; next += step, ++reach) {
        scrollToRow(next);
        if (focusRow(next, index))
            return true;
    }
    return false;
}

// ---- Events -------------------------------------------------------------------------------------

bool VirtualList::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: {
        // A built row asks for another size.
        const QRect band = visibleBand();
        const int anchor = band.isEmpty() || band.top() <= 0 ? -1 : rowAt(band.top());
        const int anchorTop = anchor >= 0 ? m_tops[size_t(anchor)] : 0;
        if (remeasureBuilt()) {
            recomputeTops();
            updateGeometry();
            placeRows();
            if (anchor >= 0)
                shiftView(m_tops[size_t(anchor)] - anchorTop);
            update();
        }
        queueFill();
        return true;
    }
    case QEvent::ParentChange:
        attachToScrollArea();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VirtualList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_area && watched == m_area->viewport()) {
        if (event->type() == QEvent::Resize)
            queueFill();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (w && w->hasFocus() && modifiers == Qt::NoModifier) {
            if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !virtualUsesArrows(w)) {
                // Nothing past the ends: the key is the list's.
                moveFocusByRow(w, key->key() == Qt::Key_Down ? 1 : -1);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isEnabled()) {
                    button->click();
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VirtualList::paintEvent(QPaintEvent *event)
{
    if (!m_dividers)
        return;
    QPainter painter(this);
    const QColor colour = theme().colors().outlineVariant;
    const QRect dirty = event->rect();
    for (const auto &[row, built] : m_built) {
        if (!built.widget || gapAfter(row) == 0)
            continue;
        const int y = m_tops[size_t(row)] + heightOf(row) + m_spacing;
        if (y + kBorderWidth > dirty.top() && y <= dirty.bottom())
            painter.fillRect(QRect(0, y, width(), kBorderWidth), colour);
    }
}

void VirtualList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    queueFill();
}

void VirtualList::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    queueFill();
}

void VirtualList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attachToScrollArea();
    fill();
}

} // namespace ui
