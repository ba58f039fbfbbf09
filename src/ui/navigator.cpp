/*
 * Keeps the open pages as routes in m_routes, the last one on top, with a stacked layout that
 * showTop() brings into line before it emits routesChanged(). push() hands out a future for its
 * route. The removing methods first take routes out of the vector and then give them to finish(),
 * which disposes of the page and completes that future. The Back shortcut, keyPressEvent() and the
 * filter on the window all lead to pop().
 */
#include "ui/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QStackedLayout>

#include <algorithm>

namespace ui {

Navigator::Navigator(QWidget *parent) : QWidget(parent), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("app-navigator"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Back (Alt+Left) is no control's key: a shortcut, so a focused list or scroll view that would
    // take Left for itself never swallows it.
    auto *back = new QShortcut(QKeySequence::Back, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { pop(); });
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches here only when the focused control and the page gave it no job of their own.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canPop()) {
        pop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on each show, because the navigator may have been moved to another window; the filter
    // then moves along. A navigator that is itself the window needs no filter, as its own
    // keyPressEvent() gets the keys.
    if (window() == m_window || window() == this)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window();
    m_window->installEventFilter(this);
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    // A key the window itself receives: no control has the focus, so neither Escape's walk up the
    // parents nor the Back shortcut comes past the navigator.
    if (watched == m_window && event->type() == QEvent::KeyPress && isVisible() && canPop()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key that a focused control ignored can also climb to the window. The focus test leaves
        // such a key alone, for instance one from a control beside the navigator.
        const QWidget *focused = QApplication::focusWidget();
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if ((!focused || focused == m_window) && (escape || key->matches(QKeySequence::Back))) {
            pop();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

Navigator::~Navigator()
{
    // Whoever still waits on a route gets an empty result. The pages need no deletion here: they
    // are children of this widget and go with it.
    for (auto &r : m_routes)
        r.completer.complete(std::nullopt);
}

Future<RouteResult> Navigator::push(QWidget *page, const QString &name)
{
    Route r{QPointer<QWidget>(page), name, {}};
    auto f = r.completer.future();
    // Held before the stack can show it: the first page of a shown navigator is shown by addWidget.
    m_routes.push_back(std::move(r));
    m_stack->addWidget(page);
    showTop();
    return f;
}

void Navigator::finish(Route &route, RouteResult result)
{
    // The page may have been deleted elsewhere; then only the future is left to complete.
    // Otherwise it is hidden at once, as it stays a child of the navigator, and deleted later,
    // because a pop often starts in a signal of a control on that very page.
    if (route.page) {
        m_stack->removeWidget(route.page);
        route.page->hide();
        route.page->deleteLater();
    }
    route.completer.complete(std::move(result));
}

bool Navigator::pop(RouteResult result)
{
    if (m_routes.size() <= 1)
        return false;
    // Out of the vector before finish(), so depth() and currentPage() already describe the
    // remaining routes when the future completes. routesChanged() follows after that.
    Route r = std::move(m_routes.back());
    m_routes.pop_back();
    finish(r, std::move(result));
    showTop();
    return true;
}

Future<RouteResult> Navigator::replace(QWidget *page, const QString &name, RouteResult result)
{
    // Does not go through pop(), so the only route can be replaced too: A, B becomes A, C, and a
    // lone A becomes C. The old page is finished after the push, so the page below does not appear
    // in between. On an empty stack this is a plain push.
    std::optional<Route> old;
    if (!m_routes.empty()) {
        old = std::move(m_routes.back());
        m_routes.pop_back();
    }
    auto f = push(page, name);
    if (old)
        finish(*old, std::move(result));
    return f;
}

Future<RouteResult> Navigator::pushAndRemoveUntil(QWidget *page, const QString &name,
                                                  const std::function<bool(const Route &)> &keep)
{
    std::vector<Route> removed;
    // Asks `keep` from the top down and stops at the first route it accepts: with A, B, C and a
    // `keep` that accepts B, pushing D leaves A, B, D. C completes only once D is shown.
    while (!m_routes.empty() && !(keep && keep(m_routes.back()))) {
        removed.push_back(std::move(m_routes.back()));
        m_routes.pop_back();
    }
    auto f = push(page, name);
    for (auto &r : removed)
        finish(r, std::nullopt);
    return f;
}

void Navigator::popUntilFirst()
{
    bool changed = false;
    while (m_routes.size() > 1) {
        Route r = std::move(m_routes.back());
        m_routes.pop_back();
        finish(r, std::nullopt);
        changed = true;
    }
    // One showTop() after the loop means one routesChanged() however many routes went, and none
    // when nothing was popped.
    if (changed)
        showTop();
}

QWidget *Navigator::currentPage() const { return m_routes.empty() ? nullptr : m_routes.back().page.data(); }
QString Navigator::currentName() const { return m_routes.empty() ? QString() : m_routes.back().name; }

QStringList Navigator::routeNames() const
{
    QStringList out;
    for (const auto &r : m_routes)
        out << r.name;
    return out;
}

bool Navigator::holdsPage(const QWidget *page) const
{
    // The null test matters: a route whose page was deleted holds a null pointer and would match a
    // null `page`.
    return page && std::any_of(m_routes.begin(), m_routes.end(), [page](const Route &r) { return r.page == page; });
}

void Navigator::showTop()
{
    // If the top page was deleted elsewhere, the layout is left as it is, but listeners are still
    // told.
    if (QWidget *top = currentPage()) {
        m_stack->setCurrentWidget(top);
        top->show();
    }
    Q_EMIT routesChanged();
}

GlobalKey<Navigator> &appNavigatorKey()
{
    static GlobalKey<Navigator> key;
    return key;
}

Navigator *navigatorOf(const QWidget *w)
{
    // Starts at `w` itself and climbs through parent widgets across window borders, so a dialog
    // finds the navigator its parent lies in.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(p)))
            return n;
    return appNavigatorKey().get();
}

} // namespace ui
