#pragma once
// Modal dialogs, modal bottom sheets and popup menus, each returning an awaitable result.
// Dismissal (Escape or a tap outside, both only for a dismissible one; closing the window) gives no result.
#include "ui/future.h"
#include "ui/navigator.h"

#include <QDialog>
#include <QIcon>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace ui {

// A modal route over a window: a dialog or a bottom sheet.
class ModalRoute {
public:
    virtual ~ModalRoute() = default;
    virtual void closeWith(RouteResult result) = 0;
    // Whether Escape, a tap outside or the window's close button may dismiss it now.
    virtual void setDismissible(bool dismissible) = 0;
};

struct DialogOptions {
    bool barrierDismissible = true;
    QString title;
    QString objectName;
};

// Shows `content` in a window-modal dialog over the window of `context`.
Future<RouteResult> showDialog(QWidget *context, QWidget *content, DialogOptions options = {});
// Shows `content` in a sheet that rises from the bottom edge of the window of `context`.
Future<RouteResult> showBottomSheet(QWidget *context, QWidget *content, DialogOptions options = {});

// Shows `content` in a panel inside the window of `context`, at the rectangle `placement` gives for
// the window's size (a side dialog, a tall sheet), over a scrim; the content brings its own margins.
Future<RouteResult> showPlacedPanel(QWidget *context, QWidget *content, std::function<QRect(QSize)> placement,
                                    DialogOptions options = {});

// Closes the modal route that holds `inside` with `result`; without one, pops the navigator of `inside`.
void popDialog(QWidget *inside, RouteResult result = std::nullopt);
// Lets the modal route that holds `inside` be dismissed again, or not (while its content saves);
// nothing without one. A route opened as not dismissible stays so.
void setDismissible(QWidget *inside, bool dismissible);
// The topmost open modal route of a window (for tests), or null.
QWidget *currentModal(QWidget *window = nullptr);
// Closes, without a result, the open popup menu and every modal route over `window` (its dialogs,
// and the sheets and other in-window routes among its direct children), topmost first: what the
// screens below asked for goes when they go (the session ended).
void closeModalRoutes(QWidget *window);

struct MenuItem {
    QString value;
    QString text;
    QString objectName;
    bool enabled = true;
    bool checked = false;
    QIcon icon;
    // A divider line above the item.
    bool separatorBefore = false;
};

// Pops a menu up below `anchor`; gives the chosen item's value, or nothing when dismissed.
Future<std::optional<QString>> showMenu(QWidget *anchor, const QList<MenuItem> &items);

// Closures that close the dialog holding `inside` with true / false (confirmation buttons).
std::function<void()> popDialogTrueClosure(QWidget *inside);
std::function<void()> popDialogFalseClosure(QWidget *inside);

inline void setTooltip(QWidget *w, const QString &text) { w->setToolTip(text); }

} // namespace ui
