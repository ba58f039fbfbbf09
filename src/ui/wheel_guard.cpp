#include "ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {
namespace {

class ScrollWheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        // Qt hands the focus to a control that takes it by the wheel before the wheel event
        // arrives, so the guard would always find it focused: such a control takes the focus
        // by Tab and by click only.
        if (event->type() == QEvent::Polish) {
            auto *widget = static_cast<QWidget *>(watched);
            if (isGuardedKind(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *control = wheelGuardedControl(static_cast<QWidget *>(watched));
        if (!control || control->hasFocus())
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        bool inScrollArea = false;
        // The page's scroll areas from the innermost out, as Qt passes an event the control
        // would have ignored; the first that scrolls takes it.
        for (QWidget *w = control->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            if (!area)
                continue;
            inScrollArea = true;
            QWidget *viewport = area->viewport();
            QWheelEvent copy(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                             wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                             wheel->source(), wheel->pointingDevice());
            copy.setAccepted(false);
            QCoreApplication::sendEvent(viewport, &copy);
            if (copy.isAccepted())
                break;
        }
        if (!inScrollArea)
            return false;
        // The control never sees it; the page did, or had nothing left to scroll.
        wheel->accept();
        return true;
    }
};

QPointer<ScrollWheelGuard> &installedScrollWheelGuard()
{
    static QPointer<ScrollWheelGuard> guard;
    return guard;
}

} // namespace

bool isGuardedKind(const QWidget *widget)
{
    return !qobject_cast<const QScrollBar *>(widget)
           && (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
               || qobject_cast<const QAbstractSlider *>(widget));
}

QWidget *wheelGuardedControl(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<QScrollBar *>(w))
            return nullptr;
        if (isGuardedKind(w))
            return w;
        // A scroll area inside the control's own parts (a list in a control) scrolls itself.
        if (qobject_cast<QAbstractScrollArea *>(w))
            return nullptr;
    }
    return nullptr;
}

void installScrollWheelGuard()
{
    QPointer<ScrollWheelGuard> &guard = installedScrollWheelGuard();
    if (guard || !QCoreApplication::instance())
        return;
    guard = new ScrollWheelGuard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(guard);
}

} // namespace ui
