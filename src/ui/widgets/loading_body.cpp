/*
 * Stacks two pages, a busy ring and a scrolled column, and switches between them.
 */
#include "ui/widgets/loading_body.h"

#include "ui/keys.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

LoadingBody::LoadingBody(const char *ringKey, int inset, QWidget *parent) : QStackedWidget(parent)
{
    auto *ringPlace = new QWidget;
    auto *ringColumn = new QVBoxLayout(ringPlace);
    m_ring = new BusyRing;
    // A null key leaves the ring without one.
    if (ringKey)
        keyed(m_ring, QString::fromLatin1(ringKey));
    ringColumn->addWidget(m_ring, 0, Qt::AlignCenter);
    addWidget(ringPlace);
    m_content = new QWidget;
    setStyleProperty(m_content, "role", QStringLiteral("plain"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_column->setSpacing(kSpacingM);
    addWidget(plainScrollArea(m_content));
}

// The indexes rest on the order of addWidget() in the constructor: ring first, content second.
// QStackedWidget shows the first page added, so a new body starts out loading.
void LoadingBody::setLoading(bool loading) { setCurrentIndex(loading ? 0 : 1); }

} // namespace ui
