#pragma once
// The root navigator: a stack of page routes, each of which completes with a result when it leaves.
// The keyboard's way back: Escape that no control of the page took for a job of its own, and the
// platform's Back (Alt+Left), pop the current route; the first route stays. Both work too while no
// control holds the focus (the focused one was removed, as a card's Skip button is): the keys then
// reach the window, where the navigator listens for them.
#include "ui/future.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace ui {

using RouteResult = std::optional<QVariant>;

struct Route {
    QPointer<QWidget> page;
    QString name;
    Completer<RouteResult> completer;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Shows `page` above the current route; the future completes when it is popped or removed.
    Future<RouteResult> push(QWidget *page, const QString &name = {});
    // Closes the current route with `result`; the first route is never popped. False when nothing was popped.
    bool pop(RouteResult result = std::nullopt);
    bool canPop() const { return m_routes.size() > 1; }
    // Replaces the current route; the replaced one completes with `result`.
    Future<RouteResult> replace(QWidget *page, const QString &name = {}, RouteResult result = std::nullopt);
    // Pushes `page`, then removes the routes below it until `keep` says true (a null `keep` removes all).
    Future<RouteResult> pushAndRemoveUntil(QWidget *page, const QString &name,
                                           const std::function<bool(const Route &)> &keep);
    // Pops every route above the first one.
    void popUntilFirst();

    int depth() const { return int(m_routes.size()); }
    QWidget *currentPage() const;
    QString currentName() const;
    QStringList routeNames() const;
    // Whether `page` is the page of one of the routes (the current one or one below it).
    bool holdsPage(const QWidget *page) const;

Q_SIGNALS:
    void routesChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTop();
    void finish(Route &route, RouteResult result);

    QStackedLayout *m_stack;
    std::vector<Route> m_routes;
    QPointer<QWidget> m_window;  // the window whose focus-less keys the navigator takes
};

// A process-wide handle to one navigator or messenger, for code without a widget.
template<typename T>
class GlobalKey {
public:
    T *get() const { return m_ptr.data(); }
    void set(T *p) { m_ptr = p; }
    explicit operator bool() const { return !m_ptr.isNull(); }

private:
    QPointer<T> m_ptr;
};

GlobalKey<Navigator> &appNavigatorKey();
// The nearest navigator above a widget, else the root navigator.
Navigator *navigatorOf(const QWidget *w);

} // namespace ui
