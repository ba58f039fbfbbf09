/*
 * Stacks an icon, a title, a message and a button in one column, with a stretch at each end that
 * keeps the group in the vertical middle. The icon, message and button hide while they have no
 * content; the title has no such rule. The icon is drawn only in restyle(), which runs for a new
 * name and through followLanguageAndTheme().
 */
#include "ui/widgets/empty_state.h"

#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

EmptyState::EmptyState(const QString &iconName, QWidget *parent)
    : QWidget(parent), m_iconName(iconName), m_icon(new QLabel), m_title(label(TextRole::BodyStrong)),
      m_message(label(TextRole::BodySmall, QString(), Tone::Muted)), m_action(textButton())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSpacingXl, kSpacingXl, kSpacingXl, kSpacingXl);
    column->setSpacing(kSpacingS);
    column->addStretch();
    m_icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_icon);
    for (QLabel *l : {m_title, m_message}) {
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
        column->addWidget(l);
    }
    // Both start without a text, and their setters may never be called, so they are hidden here.
    m_message->hide();
    m_action->hide();
    column->addWidget(m_action, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(m_action, &QPushButton::clicked, this, &EmptyState::actionTriggered);
    // The icon's colour is fixed in its pixmap, so a new theme needs a new drawing.
    followLanguageAndTheme(this, {}, [this] { restyle(); });
}

void EmptyState::setIconName(const QString &name)
{
    m_iconName = name;
    restyle();
}

void EmptyState::setTitle(const QString &text) { m_title->setText(text); }

void EmptyState::setMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void EmptyState::setActionText(const QString &text)
{
    m_action->setText(text);
    m_action->setVisible(!text.isEmpty());
}

QString EmptyState::title() const { return m_title->text(); }

QString EmptyState::message() const { return m_message->text(); }

void EmptyState::restyle()
{
    // With an empty name the label keeps its old pixmap, which stays out of sight because the
    // label is hidden.
    m_icon->setVisible(!m_iconName.isEmpty());
    if (!m_iconName.isEmpty())
        m_icon->setPixmap(materialIcon(m_iconName, theme().colors().onSurfaceVariant, kLargeIconSize)
                              .pixmap(kLargeIconSize, kLargeIconSize));
}

} // namespace ui
