/*
 * Builds the column of a page: the bar goes in first at its natural height, then a body whose
 * stretch factor gives it the remaining height. PageScaffold is only a helper that can live on the
 * stack, since the layout and the bar it creates belong to the page. A click on the back button
 * goes through goBack(), which prefers the page's own handler to popping.
 */
#include "ui/widgets/page_scaffold.h"

#include "ui/dialogs.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/shared_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

PageBar::PageBar(QWidget *page, const char *titleKey, const char *backKey, QWidget *parent)
    : QWidget(parent), m_page(page)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(kSpacingS, kSpacingS, kSpacingL, kSpacingS);
    m_back = new QToolButton;
    if (backKey)
        m_back->setObjectName(QString::fromLatin1(backKey));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(kIconSize, kIconSize));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, this, &PageBar::goBack);
    m_row->addWidget(m_back);
    m_title = label(TextRole::Title);
    if (titleKey)
        m_title->setObjectName(QString::fromLatin1(titleKey));
    // The title takes the spare width, which keeps the back button at the left and sends widgets
    // from addAction() to the right end, in the order they are added.
    m_row->addWidget(m_title, 1);
    followLanguageAndTheme(
        this,
        [this] {
            const QString back = sharedText(SharedText::Back);
            m_back->setToolTip(back);
            m_back->setAccessibleName(back);
        },
        [this] { m_back->setIcon(materialIcon(QStringLiteral("arrow_back"), theme().colors().onSurface)); });
}

void PageBar::setTitle(const QString &title) { m_title->setText(title); }

QString PageBar::title() const { return m_title->text(); }

void PageBar::addAction(QWidget *action) { m_row->addWidget(action); }

// Inserted at the back button's current index, so a second control lands between the first one and
// the back button.
void PageBar::addLeading(QWidget *control) { m_row->insertWidget(m_row->indexOf(m_back), control); }

void PageBar::setOnBack(std::function<void()> onBack) { m_onBack = std::move(onBack); }

void PageBar::goBack()
{
    if (m_onBack) {
        // The call may replace the handler or close the page.
        const std::function<void()> onBack = m_onBack;
        onBack();
        return;
    }
    // Without a page the bar itself tells popDialog() what to pop.
    popDialog(m_page ? m_page : this);
}

QScrollArea *plainScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    setStyleProperty(scroll, "role", QStringLiteral("plain"));
    if (content)
        scroll->setWidget(content);
    return scroll;
}

PageScaffold::PageScaffold(QWidget *page, const char *titleKey, const char *backKey)
{
    // This installs the column as the page's layout, so the page must not have a layout yet.
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_bar = new PageBar(page, titleKey, backKey);
    m_column->addWidget(m_bar);
}

QScrollArea *PageScaffold::addScrollBody(QWidget *content)
{
    QScrollArea *scroll = plainScrollArea(content);
    m_column->addWidget(scroll, 1);
    return scroll;
}

void PageScaffold::addBody(QWidget *body) { m_column->addWidget(body, 1); }

} // namespace ui
