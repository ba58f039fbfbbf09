#pragma once
// One reload of a page, run from every place that asks for it: the page's first show, and when
// the page has one, the refresh button at the end of its bar and F5 anywhere inside the page (both
// stand for pulling the list down; F5 does nothing while the page keeps the button disabled). The
// button's icon, tooltip and accessible name follow the theme and the language by themselves.
//
//   m_reload = new ui::PageReload(this, [this] { start(loadGroups(), "Loading the groups failed: "); });
//   m_reload->addRefreshButton(scaffold.bar(), kRefresh);
#include <QObject>

#include <functional>

class QToolButton;
class QWidget;

namespace ui {

class PageBar;

class PageReload : public QObject {
    Q_OBJECT
public:
    // Owned by `page`; `reload` runs once when the page is first shown.
    PageReload(QWidget *page, std::function<void()> reload);

    // The refresh button (keyed `key`) at the end of `bar`, and F5 within the page.
    QToolButton *addRefreshButton(PageBar *bar, const char *key);
    QToolButton *button() const { return m_button; }
    // Whether the first show has come.
    bool started() const { return m_started; }
    void reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page;
    std::function<void()> m_reload;
    QToolButton *m_button = nullptr;
    bool m_started = false;
};

} // namespace ui
