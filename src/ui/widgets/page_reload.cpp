/*
 * Starts a page's load from its first show, a click on the refresh button or F5, all of which end
 * in reload(). The constructor filters the page's events to catch the show, so a page without a
 * refresh button still loads. The object is a child of the page and ends with it, and so do its
 * connections.
 */
#include "ui/widgets/page_reload.h"

#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/shared_texts.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace ui {

PageReload::PageReload(QWidget *page, std::function<void()> reload)
    : QObject(page), m_page(page), m_reload(std::move(reload))
{
    page->installEventFilter(this);
}

QToolButton *PageReload::addRefreshButton(PageBar *bar, const char *key)
{
    m_button = keyed(new QToolButton, QString::fromLatin1(key));
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(kIconSize, kIconSize));
    m_button->setFocusPolicy(Qt::StrongFocus);
    bar->addAction(m_button);
    connect(m_button, &QToolButton::clicked, this, &PageReload::reload);
    auto *f5 = new QShortcut(QKeySequence::Refresh, m_page);
    // Fires only while the page or one of its descendants has the focus, so F5 elsewhere in the
    // window does not reload this page.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    // F5 does what the button does: nothing while the page keeps the button disabled.
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_button->isEnabled())
            reload();
    });
    QToolButton *button = m_button;
    followLanguageAndTheme(
        button,
        [button] {
            const QString text = sharedText(SharedText::Refresh);
            button->setToolTip(text);
            button->setAccessibleName(text);
        },
        [button] { button->setIcon(materialIcon(QStringLiteral("refresh"), theme().colors().onSurface)); });
    return m_button;
}

void PageReload::reload()
{
    if (m_reload)
        m_reload();
}

bool PageReload::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Show && !m_started) {
        // Set before the call, so a show event that arrives while reload() runs does not start a
        // second load.
        m_started = true;
        reload();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
