#pragma once
// One notification in the dashboard's alert lists: a bell, the record's text in the user's
// language (at most two lines), the time below it and, at the end, the chart button of the
// record's coin. The row keeps no state of its own.
#include "dashboard/alert_notice_types.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ui { class PaintedText; }

namespace dashboard {

class NotificationListItem : public QWidget {
    Q_OBJECT
public:
    static constexpr char kText[] = "notification-row-text";
    static constexpr char kTime[] = "notification-row-time";
    static constexpr char kBell[] = "notification-row-bell";
    static constexpr int kBellPx = 18;
    static constexpr int kBellGap = 9;
    static constexpr int kRowInset = 3;
    static constexpr int kChartButtonPx = 16;

    // The coin and timeframe the row's chart button opens: the record's `symbol` (empty when
    // absent) and its `timeframe` when present.
    struct ChartTarget {
        QString symbol;
        std::optional<QString> timeframe;
    };
    static ChartTarget chartTargetOf(const AlertNotice &notification);

    // `chartButton` is the button the caller made for chartTargetOf(notification) (the
    // dashboard's open-in-chart button, icon size 16); the row takes it over. It may be null.
    // `timeZone`: the user's, in which the row's time shows.
    NotificationListItem(AlertNotice notification, bool showFullTime, const QString &timeZone, QWidget *chartButton = nullptr,
                         QWidget *parent = nullptr);

    const AlertNotice &notification() const { return m_notification; }
    bool showFullTime() const { return m_showFullTime; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AlertNotice m_notification;
    bool m_showFullTime;
    QString m_timeZone;
    QLabel *m_bell;
    ui::PaintedText *m_text;
    QLabel *m_time;
};

} // namespace dashboard
