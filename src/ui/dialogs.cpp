#include "ui/dialogs.h"

#include "ui/window_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace {

class DialogFrame : public QDialog, public ModalRoute {
public:
    DialogFrame(QWidget *parent, QWidget *content, const DialogOptions &o)
        : QDialog(parent), m_options(o), m_dismissible(o.barrierDismissible)
    {
        setObjectName(o.objectName.isEmpty() ? QStringLiteral("dialog") : o.objectName);
        setWindowTitle(o.title);
        setWindowModality(Qt::WindowModal);
        setAttribute(Qt::WA_DeleteOnClose);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(24, 20, 24, 16);
        l->addWidget(content);
        connect(this, &QDialog::finished, this, [this]() { completer.complete(m_result); });
    }
    ~DialogFrame() override { completer.complete(std::nullopt); }

    void closeWith(RouteResult result) override
    {
        m_result = std::move(result);
        done(QDialog::Accepted);
    }
    void setDismissible(bool dismissible) override { m_dismissible = dismissible && m_options.barrierDismissible; }
    void reject() override
    {
        // Escape closes only a dismissible dialog, as a tap outside would.
        if (!m_dismissible)
            return;
        m_result.reset();
        QDialog::reject();
    }

    // A scroll area reports a small size hint, so a long form would open a few fields tall: grow the
    // dialog by what its scroll areas hide, up to nine tenths of the window (or screen) it opens over.
    void fitToContent()
    {
        adjustSize();
        int hidden = 0;
        for (QScrollArea *scroll : findChildren<QScrollArea *>()) {
            if (!scroll->widget() || !scroll->widgetResizable() ||
                scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                continue;
            const QWidget *inner = scroll->widget();
            const int wanted = inner->sizeHint().expandedTo(inner->minimumSize()).height();
            // Before the first show the area is laid out at its size hint.
            const int shown = scroll->sizeHint().height() - 2 * scroll->frameWidth();
            hidden = std::max(hidden, wanted - shown);
        }
        if (hidden <= 0)
            return;
        int room = 0;
        if (parentWidget())
            room = parentWidget()->window()->height();
        else if (QScreen *s = screen())
            room = s->availableGeometry().height();
        const int cap = room * 9 / 10;
        if (cap > height())
            resize(width(), std::min(height() + hidden, cap));
    }

    // Qt makes the first button in the focus chain the default, so Enter typed in a form's field would
    // press Cancel and drop what was typed. A form whose one main (filled) action is its submit gets that
    // as the default instead; a dialog without fields (a confirmation) keeps Qt's choice.
    void chooseDefaultButton()
    {
        const QList<QPushButton *> buttons = findChildren<QPushButton *>();
        QPushButton *main = nullptr;
        for (QPushButton *b : buttons) {
            if (b->isDefault())
                return;
            if (b->property("role").toString() == QLatin1String("filled")) {
                if (main)
                    return;
                main = b;
            }
        }
        const bool hasFields = !findChildren<QLineEdit *>().isEmpty() ||
                               !findChildren<QPlainTextEdit *>().isEmpty() ||
                               !findChildren<QAbstractSpinBox *>().isEmpty();
        if (main && hasFields)
            main->setDefault(true);
    }

    Completer<RouteResult> completer;

private:
    DialogOptions m_options;
    bool m_dismissible;
    RouteResult m_result;
};

// A sheet drawn inside the window: a scrim over everything and the content panel at the bottom.
class SheetOverlay : public WindowOverlay, public ModalRoute {
public:
    SheetOverlay(QWidget *window, QWidget *content, const DialogOptions &o,
                 std::function<QRect(QSize)> placement = {})
        : WindowOverlay(window), m_opensDismissible(o.barrierDismissible), m_dismissible(o.barrierDismissible),
          m_placement(std::move(placement))
    {
        setObjectName(o.objectName.isEmpty() ? QStringLiteral("bottom-sheet") : o.objectName);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("bottom-sheet-panel"));
        m_panel->setAttribute(Qt::WA_StyledBackground, true);
        m_panel->setAutoFillBackground(true);
        auto *l = new QVBoxLayout(m_panel);
        l->setContentsMargins(16, 16, 16, 16);
        if (m_placement)
            l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
        window->installEventFilter(this);
        // The control that had the keyboard gets it back when the sheet closes, as a dialog's
        // window gives it back: Enter then works on the control that opened the sheet.
        m_opener = QApplication::focusWidget();
        if (!m_opener || m_opener->window() != window)
            m_opener = window->focusWidget();
        place();
        show();
        raise();
        setFocus();
    }
    ~SheetOverlay() override { completer.complete(std::nullopt); }

    void closeWith(RouteResult result) override
    {
        if (m_closed)
            return;
        m_closed = true;
        completer.complete(std::move(result));
        // Only while the keyboard is in the sheet: a route that took it meanwhile keeps it.
        QWidget *focused = QApplication::focusWidget();
        const bool focusInside = !focused || focused == this || isAncestorOf(focused);
        close();
        if (focusInside && m_opener && m_opener->isVisible() && m_opener->isEnabled())
            m_opener->setFocus(Qt::OtherFocusReason);
    }

    void setDismissible(bool dismissible) override { m_dismissible = dismissible && m_opensDismissible; }

    Completer<RouteResult> completer;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
    }
    bool dismissibleNow() const override { return m_dismissible; }
    void dismiss() override { closeWith(std::nullopt); }

private:
    void place() override
    {
        setGeometry(m_window->rect());
        if (m_placement) {
            m_panel->setGeometry(m_placement(m_window->size()));
            return;
        }
        const int width = std::min(m_window->width(), 640);
        m_panel->setFixedWidth(width);
        m_panel->adjustSize();
        const int height = std::min(m_panel->sizeHint().height(), m_window->height() * 9 / 10);
        m_panel->setGeometry((m_window->width() - width) / 2, m_window->height() - height, width, height);
    }

    QPointer<QWidget> m_opener;
    bool m_opensDismissible;
    bool m_dismissible;
    std::function<QRect(QSize)> m_placement;
    bool m_closed = false;
};

QWidget *windowOf(QWidget *context)
{
    if (context)
        return context->window();
    if (auto *nav = appNavigatorKey().get())
        return nav->window();
    return QApplication::activeWindow();
}

} // namespace

Future<RouteResult> showDialog(QWidget *context, QWidget *content, DialogOptions options)
{
    auto *frame = new DialogFrame(windowOf(context), content, options);
    auto f = frame->completer.future();
    frame->fitToContent();
    frame->chooseDefaultButton();
    frame->open();
    return f;
}

Future<RouteResult> showBottomSheet(QWidget *context, QWidget *content, DialogOptions options)
{
    auto *sheet = new SheetOverlay(windowOf(context), content, options);
    return sheet->completer.future();
}

Future<RouteResult> showPlacedPanel(QWidget *context, QWidget *content, std::function<QRect(QSize)> placement,
                                    DialogOptions options)
{
    auto *sheet = new SheetOverlay(windowOf(context), content, options, std::move(placement));
    return sheet->completer.future();
}

void popDialog(QWidget *inside, RouteResult result)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *route = dynamic_cast<ModalRoute *>(w)) {
            route->closeWith(std::move(result));
            return;
        }
    }
    if (Navigator *nav = navigatorOf(inside))
        nav->pop(std::move(result));
}

void setDismissible(QWidget *inside, bool dismissible)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *route = dynamic_cast<ModalRoute *>(w)) {
            route->setDismissible(dismissible);
            return;
        }
    }
}

QWidget *currentModal(QWidget *window)
{
    QList<QWidget *> candidates;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<DialogFrame *>(w); d && d->isVisible())
            if (!window || d->parentWidget() == window)
                candidates << d;
    const QList<QWidget *> windows = window ? QList<QWidget *>{window} : QApplication::topLevelWidgets();
    for (QWidget *win : windows)
        // SheetOverlay has no meta-object of its own: findChildren<SheetOverlay *> would match
        // every child widget, so each one is tested by its C++ type.
        for (QWidget *child : win->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (auto *s = dynamic_cast<SheetOverlay *>(child); s && s->isVisible())
                candidates << s;
    return candidates.isEmpty() ? nullptr : candidates.last();
}

void closeModalRoutes(QWidget *window)
{
    if (!window)
        return;
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    // Bottom to top: the in-window routes in stacking order, then the dialogs above the window.
    QList<QPointer<QWidget>> routes;
    for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (dynamic_cast<ModalRoute *>(child) && child->isVisible())
            routes << child;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (dynamic_cast<ModalRoute *>(w) && w->isVisible() && w->parentWidget() == window)
            routes << w;
    for (auto it = routes.crbegin(); it != routes.crend(); ++it)
        if (QWidget *w = it->data())
            dynamic_cast<ModalRoute *>(w)->closeWith(std::nullopt);
}

Future<std::optional<QString>> showMenu(QWidget *anchor, const QList<MenuItem> &items)
{
    Completer<std::optional<QString>> completer;
    auto *menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("popup-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuItem &item : items) {
        if (item.separatorBefore)
            menu->addSeparator();
        QAction *a = menu->addAction(item.text);
        a->setObjectName(item.objectName.isEmpty() ? item.value : item.objectName);
        a->setEnabled(item.enabled);
        if (!item.icon.isNull())
            a->setIcon(item.icon);
        if (item.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        QObject::connect(a, &QAction::triggered, menu, [completer, value = item.value]() mutable {
            completer.complete(value);
        });
    }
    // aboutToHide comes before triggered: settle the dismissal one turn later.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [completer]() mutable {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [completer]() mutable {
            completer.complete(std::nullopt);
        }, Qt::QueuedConnection);
    });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return completer.future();
}

std::function<void()> popDialogTrueClosure(QWidget *inside)
{
    QPointer<QWidget> w(inside);
    return [w] { if (w) popDialog(w, QVariant(true)); };
}

std::function<void()> popDialogFalseClosure(QWidget *inside)
{
    QPointer<QWidget> w(inside);
    return [w] { if (w) popDialog(w, QVariant(false)); };
}

} // namespace ui
