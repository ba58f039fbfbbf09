/*
 * Shows the alert history dialog: a window selector above a result area that is rebuilt whole when
 * the window, the status or the state of the shown request changes. A choice goes through
 * selectWindow or selectStatus to rebuildResult, which asks requestFor for the current pair and
 * draws a ring, an error or the events. When a load ends, its callback rebuilds the area again if
 * that pair is still shown. Requests are kept per pair, and the retry button has to forget the
 * failed one before it can ask again.
 */
#include "analytics/trends/trend_alert_history.h"

#include "analytics/trends/trend_dialog_parts.h"
#include "analytics/trends/trend_filter_chips.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_vocabulary.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/segmented_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace analytics {

namespace trend_alert_history_parts {

constexpr int kHistoryWidth = 580;
constexpr int kHistoryHeight = 460;

// 30 days with "ALL" gives "30:ALL". The number holds no colon, so two different pairs cannot
// share a key.
QString alertHistoryKey(int windowDays, const QString &status)
{
    return QString::number(windowDays) + QLatin1Char(':') + status;
}

} // namespace trend_alert_history_parts

using namespace trend_alert_history_parts;

QString alertEventTitle(const l10n::AppLocalizations &l, const TrendAlertEvent &event)
{
    return event.symbol + QStringLiteral(" · ") + trendLifecycleLabel(l, event.previousLifecycle) + QStringLiteral(" → ")
           + trendLifecycleLabel(l, event.lifecycle);
}

QString alertEventSubtitle(const l10n::AppLocalizations &l, const TrendAlertEvent &event)
{
    QString line = event.timestamp + QStringLiteral(" · ") + trendSideLabel(l, event.direction);
    if (!event.delivered)
        line += QStringLiteral(" · ") + l.ttAlertHeldByCooldown();
    return line;
}

// The timezone is the view's own copy, but the client is held by reference and must outlive the
// view.
AlertHistoryView::AlertHistoryView(api::ApiClient &client, QString timezone, QWidget *parent)
    : QWidget(parent), m_client(client), m_timezone(std::move(timezone))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingM);
    m_column->addWidget(trendDialogTitle(l.ttAlertHistory(), kTitle));
    m_column->addWidget(trendDialogNote(l.ttAlertHistoryNote()));
    auto *windows = trendSegmentedChoice(kWindowSelector, {{7, QString(), QStringLiteral("7d")}, {30, QString(), QStringLiteral("30d")}},
                                         m_windowDays);
    // The fixed size keeps the column from stretching the segments across the dialog.
    windows->setFixedSize(trendSegmentsSize(*windows));
    QPointer<AlertHistoryView> self(this);
    // An invalid value would convert to 0 days, a window that no segment offers.
    connect(windows, &ui::SegmentedChoice::changed, this, [self](const QVariant &v) {
        if (self && v.isValid())
            self->selectWindow(v.toInt());
    });
    m_column->addWidget(windows, 0, Qt::AlignLeft);
    m_column->addLayout(trendCloseRow(this, l.close(), kClose));
    // Starts the first load, 30 days with "ALL". It puts its result into m_column, so the column
    // must exist by now.
    rebuildResult();
}

AlertHistoryView::~AlertHistoryView() = default;

// The hint does not depend on the content, so swapping the ring for a list or an error leaves it
// unchanged.
QSize AlertHistoryView::sizeHint() const
{
    return {kHistoryWidth, kHistoryHeight};
}

// The chosen status is kept when the window changes. Picking the current window again does
// nothing, so it does not retry a failed load.
void AlertHistoryView::selectWindow(int days)
{
    if (days == m_windowDays)
        return;
    m_windowDays = days;
    rebuildResult();
}

// Each status is a request of its own; the events already loaded are not filtered here.
void AlertHistoryView::selectStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    rebuildResult();
}

// Gives the request kept for this pair or starts one. The fetch works on the client pointer and on
// copies of the values, so it reads no member of the view while it runs.
ui::Future<TrendAlertHistoryReply> AlertHistoryView::requestFor(int windowDays, const QString &status)
{
    const QString key = alertHistoryKey(windowDays, status);
    api::ApiClient *client = &m_client;
    const QString timezone = m_timezone;
    QPointer<AlertHistoryView> self(this);
    return trendKeptRequest<QString, TrendAlertHistoryReply>(
        m_requests, key, this, [client, status, timezone, windowDays] { return fetchTrendAlertHistory(*client, status, timezone, windowDays); },
        [self, key] {
            // A reply for a pair that is no longer shown causes no redraw. If 7 days is picked
            // while "30:ALL" loads, the end of that load does not match "7:ALL", and the ring
            // stays until the 7 day reply comes.
            if (self && alertHistoryKey(self->m_windowDays, self->m_status) == key)
                self->rebuildResult();
        });
}

void AlertHistoryView::rebuildResult()
{
    trendReplaceResult(m_column, m_result, buildResult(l10n::catalogueOf(this)));
}

QWidget *AlertHistoryView::buildResult(const l10n::AppLocalizations &l)
{
    // Copied for the retry button, which must forget the pair whose load failed.
    const int days = m_windowDays;
    const QString status = m_status;
    const TrendRequestState<TrendAlertHistoryReply> state = trendRequestState(requestFor(days, status));
    // The ring stands for the whole area, the status chips included.
    if (state.pending)
        return trendCentredRing(kRing);
    QPointer<AlertHistoryView> self(this);
    if (state.failed)
        return trendFailureView(l.ttAlertHistoryError(), l.ttRefresh(), kError, kRefresh, [self, days, status] {
            if (!self)
                return;
            // Forgetting comes first: with the failed request still kept, the rebuild would only
            // bring the same error back.
            self->m_requests.forget(alertHistoryKey(days, status));
            self->rebuildResult();
        });
    // The pending and failed states have returned above, so this relies on the state holding a
    // value in the case that is left.
    const TrendAlertHistoryReply &reply = *state.value;
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);

    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
    // The three counts come from the one reply in hand, so the chips need no load for the statuses
    // that are not selected.
    const struct {
        const char *status;
        QString text;
    } choices[] = {{kAlertHistoryAll, l.ttAlertHistoryAll(reply.total)},
                   {kAlertHistoryDelivered, l.ttAlertHistoryDeliveredCount(reply.delivered)},
                   {kAlertHistorySuppressed, l.ttAlertHistorySuppressedCount(reply.suppressed)}};
    for (const auto &choice : choices) {
        const QString value = QString::fromLatin1(choice.status);
        auto *chip = new TrendFilterChip(choice.text, QString(), QColor(), value == status);
        chip->setObjectName(QString::fromLatin1(kChipKey) + value);
        connect(chip, &QAbstractButton::clicked, this, [self, value] {
            // The tap rebuilds the area that holds the chip: after the click.
            QMetaObject::invokeMethod(
                self.data(),
                [self, value] {
                    if (self)
                        self->selectStatus(value);
                },
                Qt::QueuedConnection);
        });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    // The reply itself says whether the list was cut; nothing is worked out from the number of
    // events.
    if (reply.truncated)
        column->addWidget(ui::keyed(trendDialogNote(l.ttAlertHistoryShowing(reply.returned, reply.filteredTotal)),
                                    QString::fromLatin1(kTruncated)));
    const std::vector<TrendAlertEvent> &events = reply.events;
    // The chips are already in the column, so an empty status can still be left for another one.
    if (events.empty()) {
        auto *empty = ui::keyed(ui::label(ui::TextRole::Body, l.ttAlertHistoryEmpty(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        column->addWidget(empty, 1);
        return area;
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const ui::ColorScheme &colors = ui::theme().colors();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TrendAlertEvent &event = events[i];
        const bool delivered = event.delivered;
        // A divider goes above each row but the first: three events get two dividers, with none at
        // the end.
        if (i)
            rows->addWidget(ui::horizontalDivider());
        rows->addWidget(trendDenseRow(delivered ? QStringLiteral("notifications_active") : QStringLiteral("notifications_paused"),
                                      delivered ? colors.primary : trendOutlineColor(), alertEventTitle(l, event),
                                      alertEventSubtitle(l, event), delivered ? l.ttAlertDelivered() : l.ttAlertSuppressed(),
                                      QString::fromLatin1(kEventKey) + QString::number(int(i))));
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows->addStretch(1);
    column->addWidget(trendPlainScroll(list), 1);
    return area;
}

// The state and its services are read before the wait only. While the dialog is open the view
// works with the client and its copy of the timezone, so the client has to stay alive that long.
QCoro::Task<void> showLifecycleAlertHistory(TrendTrackerState &state, QWidget *context)
{
    const TrendTrackerServices &services = state.services();
    if (!services.session || services.session->token().isEmpty() || !services.client)
        co_return;
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(AlertHistoryView::kDialog);
    auto *view = new AlertHistoryView(*services.client, services.session->timezone());
    trendSizeDialogContent(view, context, QSize(kHistoryWidth, kHistoryHeight));
    co_await ui::showDialog(context, view, options);
}

} // namespace analytics
