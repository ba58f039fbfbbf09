/*
 * Builds a small sheet with a lock icon, a title, a message and a close button, and shows it as a
 * bottom sheet. The constructor lays out the widgets without message, button text or icon;
 * retranslate() and restyle() fill those in, so they can be refreshed when language or theme
 * changes. showLockedSectionSheet() creates the sheet and waits until it is closed.
 */
#include "dashboard/locked_section_sheet.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dashboard {

LockedSectionSheet::LockedSectionSheet(QString lockedKey, QString title, QString groupName, QWidget *parent)
    : ui::Screen(parent), m_lockedKey(std::move(lockedKey)), m_groupName(std::move(groupName))
{
    setObjectName(QString::fromLatin1(kSheet));
    auto *column = new QVBoxLayout(this);
    // The sheet's panel pads 16 on every side; the column widens that to 24 left and right.
    column->setContentsMargins(ui::kSpacingXl - ui::kSpacingL, 0, ui::kSpacingXl - ui::kSpacingL, 0);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingS);
    m_icon = new QLabel;
    m_icon->setFixedSize(ui::kIconSize, ui::kIconSize);
    row->addWidget(m_icon);
    m_title = ui::label(ui::TextRole::SectionTitle, title);
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    column->addLayout(row);

    column->addSpacing(ui::kSpacingS);
    m_message = ui::label(ui::TextRole::Body);
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    column->addSpacing(ui::kSpacingL);
    m_dismiss = ui::textButton();
    column->addWidget(m_dismiss, 0, Qt::AlignRight);
    connect(m_dismiss, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    // Must stay last: retranslate() and restyle() write to the message, button and icon created
    // above.
    applyTextsAndStyle();
}

void LockedSectionSheet::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    // An empty group name selects the general message, as no group can be named. The title is not
    // touched here, since it is the caller's text and was set in the constructor.
    m_message->setText(m_groupName.isEmpty() ? t.lockedSectionMessage() : t.lockedSectionAvailableIn(m_groupName));
    m_dismiss->setText(t.close());
}

void LockedSectionSheet::restyle()
{
    // The theme colour is drawn into the pixmap, so a new theme needs a newly rendered icon.
    m_icon->setPixmap(ui::materialIcon(QStringLiteral("lock_outline"), ui::theme().colors().onSurfaceVariant, ui::kIconSize)
                          .pixmap(ui::kIconSize, ui::kIconSize));
}

QCoro::Task<void> showLockedSectionSheet(QWidget *context, QString lockedKey, QString title, QString groupName)
{
    auto *sheet = new LockedSectionSheet(std::move(lockedKey), std::move(title), std::move(groupName));
    co_await ui::showBottomSheet(context, sheet);
}

} // namespace dashboard
