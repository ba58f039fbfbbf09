/*
 * Turns JSON notification rows into AlertNotice values and shows one of them as a widget row. The
 * readers keep the whole JSON row in the notice, and text and time are rendered from it only when
 * needed. That lets refresh() write the row anew in another language or theme without a new
 * request. The constructor builds the layout once; refresh() fills it then and after each theme or
 * language change.
 */
#include "dashboard/notification_list_item.h"

#include "dashboard/market_brief_types.h"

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

// ---- The records (alert_notice_types.h) ---------------------------------------------------------

QString AlertNotice::message(const l10n::AppLocalizations &l10n) const
{
    // A notice without a record, such as a default-constructed one, gives an empty text.
    return record ? alerts::renderNotificationMessage(l10n, *record) : QString();
}

QString AlertNotice::timeText(bool showFullTime, const QString &timeZone) const
{
    return record ? alerts::notificationTimeText(*record, showFullTime, timeZone) : QString();
}

AlertNotice readAlertNotice(const json::Object &row)
{
    AlertNotice notice;
    notice.symbol = json::textOf(json::find(row, QStringLiteral("symbol"))).value_or(QString());
    // An absent or null timeframe leaves the field unset, and chartTargetOf() passes that on as no
    // timeframe.
    if (const json::Value *tf = json::find(row, QStringLiteral("timeframe")); tf && !tf->is_null())
        notice.timeframe = json::textOf(tf);
    // The notice owns a copy of the row, so it stays valid after the reply it was read from is
    // gone.
    notice.record = std::make_shared<const json::Value>(row);
    return notice;
}

AlertNotices readAlertNotices(const json::Array &rows)
{
    AlertNotices notices;
    notices.reserve(rows.size());
    // Entries that are not objects are skipped, so the result can be shorter than the input.
    for (const json::Value &row : rows)
        if (row.is_object())
            notices.push_back(readAlertNotice(row.get_object()));
    return notices;
}

AlertNotices readBriefAlertNotices(const json::Object &reply, int cap)
{
    AlertNotices notices;
    const json::Array *data = json::array(json::find(reply, QStringLiteral("data")));
    // A missing `data` and one of the wrong type both give an empty list here;
    // readRecentAlertsReply() tells the two apart.
    if (!data)
        return notices;
    const auto hasText = [](const json::Object &row) {
        return !jsonTextForm(json::find(row, QStringLiteral("message"))).trimmed().isEmpty()
               || !jsonTextForm(json::find(row, QStringLiteral("message_code"))).trimmed().isEmpty();
    };
    for (const json::Value &row : *data) {
        // The cap counts kept rows, not rows looked at. With a cap of 2 and the rows text, blank,
        // text, text, the first and third are returned.
        if (notices.size() >= size_t(cap))
            break;
        if (row.is_object() && hasText(row.get_object()))
            notices.push_back(readAlertNotice(row.get_object()));
    }
    return notices;
}

RecentAlertsReply readRecentAlertsReply(const json::Object &reply)
{
    RecentAlertsReply read;
    const json::Value *data = json::find(reply, QStringLiteral("data"));
    // Missing or null `data` counts as an empty list. Any other value that is not an array, such
    // as a string or an object, marks the reply as malformed.
    if (data && !data->is_null() && !data->is_array()) {
        read.malformed = true;
        return read;
    }
    // One non-blank field of the two is enough, so a row with only a message_code is kept.
    const auto hasText = [](const json::Object &row) {
        for (const char *key : {"message", "message_code"}) {
            const std::optional<QString> text = json::textOf(json::find(row, QString::fromLatin1(key)));
            if (text && !text->trimmed().isEmpty())
                return true;
        }
        return false;
    };
    if (data && data->is_array())
        for (const json::Value &item : data->as_array())
            if (item.is_object() && hasText(item.as_object()))
                read.rows.push_back(readAlertNotice(item.as_object()));
    return read;
}

// ---- The row ------------------------------------------------------------------------------------

NotificationListItem::ChartTarget NotificationListItem::chartTargetOf(const AlertNotice &notification)
{
    return ChartTarget{notification.symbol, notification.timeframe};
}

NotificationListItem::NotificationListItem(AlertNotice notification, bool showFullTime, const QString &timeZone,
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
    // Plain text keeps QLabel from reading markup into the string, which its default automatic
    // format could do.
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
        // The new parent owns the button from here on. Changing the parent hides a widget in Qt;
        // OpenInMyChartButton reacts to the ParentChange event and shows itself again if it has
        // something to open.
        chartButton->setParent(this);
        row->addWidget(chartButton, 0, Qt::AlignVCenter);
    }
    connect(&ui::theme(), &ui::ThemeController::changed, this, &NotificationListItem::refresh);
    refresh();
}

void NotificationListItem::changeEvent(QEvent *event)
{
    // The base class handles the event first; then the texts are fetched again, since they were
    // rendered in the language of the last refresh().
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void NotificationListItem::refresh()
{
    // The icon is a pixmap painted in one fixed colour, so a theme change needs a new one.
    m_bell->setPixmap(ui::materialIcon(QStringLiteral("notifications_none"), ui::theme().colors().onSurfaceVariant, kBellPx)
                          .pixmap(kBellPx, kBellPx));
    m_text->setTextStyle(ui::textStyle(ui::TextRole::Body).px);
    m_text->setText(m_notification.message(l10n::catalogueOf(this)));
    const QString time = m_notification.timeText(m_showFullTime, m_timeZone);
    m_time->setText(time);
    // A hidden label takes no room in the column, so a notice without a time leaves no blank line
    // under its text.
    m_time->setVisible(!time.isEmpty());
}

} // namespace dashboard
