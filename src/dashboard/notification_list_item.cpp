#include "dashboard/notification_list_item.h"

#include "alerts/notification_message.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dashboard {

NotificationListItem::ChartTarget NotificationListItem::chartTargetOf(const json::Value &notification)
{
    ChartTarget target;
    target.symbol = json::textOf(json::find(notification, QStringLiteral("symbol"))).value_or(QString());
    if (const json::Value *tf = json::find(notification, QStringLiteral("timeframe")); tf && !tf->is_null())
        target.timeframe = json::textOf(tf);
    return target;
}

NotificationListItem::NotificationListItem(json::Value notification, bool showFullTime, const QString &timeZone,
                                           QWidget *chartButton, QWidget *parent)
    : QWidget(parent), m_notification(std::move(notification)), m_showFullTime(showFullTime), m_timeZone(timeZone),
      m_bell(new QLabel),
      m_text(new ui::PaintedText), m_time(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted))
{
    m_bell->setObjectName(QString::fromLatin1(kBell));
    m_bell->setFixedSize(kBellPx, kBellPx);
    m_text->setObjectName(QString::fromLatin1(kText));
    m_text->setMaxLines(2);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_time->setObjectName(QString::fromLatin1(kTime));
    m_time->setTextFormat(Qt::PlainText);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, kRowInset, 0, kRowInset);
    row->setSpacing(0);
    row->addWidget(m_bell, 0, Qt::AlignVCenter);
    row->addSpacing(kBellGap);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    column->addWidget(m_text);
    column->addWidget(m_time);
    row->addLayout(column, 1);
    if (chartButton) {
        chartButton->setParent(this);
        row->addWidget(chartButton, 0, Qt::AlignVCenter);
    }
    connect(&ui::theme(), &ui::ThemeController::changed, this, &NotificationListItem::refresh);
    refresh();
}

void NotificationListItem::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void NotificationListItem::refresh()
{
    m_bell->setPixmap(ui::materialIcon(QStringLiteral("notifications_none"), ui::theme().colors().onSurfaceVariant, kBellPx)
                          .pixmap(kBellPx, kBellPx));
    m_text->setTextStyle(ui::textStyle(ui::TextRole::Body).px);
    m_text->setText(alerts::renderNotificationMessage(l10n::catalogueOf(this), m_notification));
    const QString time = alerts::notificationTimeText(m_notification, m_showFullTime, m_timeZone);
    m_time->setText(time);
    m_time->setVisible(!time.isEmpty());
}

} // namespace dashboard
