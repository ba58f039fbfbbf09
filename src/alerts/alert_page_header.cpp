/*
 * Builds the row as a horizontal layout of back button, title and whatever addAction appends, and
 * keeps their pointers for later calls. The button's tool tip and icon are set in callbacks that
 * follow the language and the theme.
 */
#include "alerts/alert_page_header.h"

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/navigator.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace alerts {

AlertPageHeader::AlertPageHeader(QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingL, ui::kSpacingS);
    m_row->setSpacing(ui::kSpacingS);
    m_back = new QToolButton;
    m_back->setObjectName(QString::fromLatin1(kBack));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    m_row->addWidget(m_back);
    m_title = ui::label(ui::TextRole::Title);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    // The stretch factor of 1 gives the title the spare width, so an action added later sits at
    // the end of the row.
    m_row->addWidget(m_title, 1);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // Looked up at each click, not kept; a header that has no navigator ignores the click.
        if (ui::Navigator *nav = ui::navigatorOf(this))
            nav->pop();
    });
    ui::followLanguageAndTheme(
        this,
        [this] {
            const QString back = l10n::catalogueOf(this).back();
            m_back->setToolTip(back);
            m_back->setAccessibleName(back);
        },
        [this] { restyle(); });
}

void AlertPageHeader::restyle() { m_back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), ui::theme().colors().onSurface)); }

void AlertPageHeader::setTitle(const QString &title) { m_title->setText(title); }

QString AlertPageHeader::title() const { return m_title->text(); }

void AlertPageHeader::addAction(QWidget *action) { m_row->addWidget(action); }

} // namespace alerts
