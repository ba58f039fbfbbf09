/*
 * Shows forward validation figures in a dialog, where two selectors choose a window and a horizon.
 * A new choice leads to rebuildResult, which swaps the result area for a widget built from the
 * request kept for that pair: a ring, a failure view, an empty text or the figures with a list of
 * stages. The request's callback leads to the same rebuild, but only while its pair is still the
 * chosen one. m_requests holds the requests under a text key, so trying a failed pair again means
 * forgetting its key first.
 */
#include "analytics/trends/trend_forward_validation.h"

#include "analytics/trends/trend_dialog_parts.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_vocabulary.h"
#include "auth/session_state.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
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

namespace trend_validation_parts {

// Used twice, as the view's size hint and as the wanted size when the dialog content is sized, so
// the two agree.
constexpr int kValidationWidth = 620;
constexpr int kValidationHeight = 480;
constexpr int kMetricCellWidth = 105;

// A window of 30 days and a horizon of 4 hours give "30:4". The colon keeps pairs apart: without
// it, 1 and 24 would read the same as 12 and 4. Storing, comparing and forgetting a request all
// rely on this one format.
QString validationPairKey(int windowDays, int horizonHours)
{
    return QString::number(windowDays) + QLatin1Char(':') + QString::number(horizonHours);
}

ui::SegmentedChoice *validationSelector(const char *key, const QList<ui::SegmentOption> &options, int selected)
{
    ui::SegmentedChoice *choice = trendSegmentedChoice(key, options, selected);
    // Fixed to the size worked out from the segments, so the flow layout can move the selector to
    // another line but not stretch or squeeze it.
    choice->setFixedSize(trendSegmentsSize(*choice));
    return choice;
}

// The fixed width lines the cells up when they wrap, and long texts grow downwards instead. The
// key ends up in both object names: "samples" gives "trend-tracker-validation-metric:samples" for
// the cell and the same with ":value" for its figure.
QWidget *validationMetricCell(const QString &key, const QString &label, const QString &value)
{
    auto *cell = new QWidget;
    cell->setObjectName(QString::fromLatin1(ForwardValidationView::kMetricKey) + key);
    cell->setFixedWidth(kMetricCellWidth);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXxs);
    auto *caption = ui::label(ui::TextRole::Caption, label, ui::Tone::Muted);
    caption->setWordWrap(true);
    column->addWidget(caption);
    auto *shown = ui::label(ui::TextRole::BodyStrong, value);
    shown->setObjectName(cell->objectName() + QStringLiteral(":value"));
    shown->setWordWrap(true);
    column->addWidget(shown);
    return cell;
}

} // namespace trend_validation_parts

using namespace trend_validation_parts;

QString validationVerdictLabel(const l10n::AppLocalizations &l, const TrendValidationStats &stats)
{
    const QString &code = stats.verdict;
    if (code == QLatin1String("favorable"))
        return l.ttVerdictFavorable();
    if (code == QLatin1String("mixed"))
        return l.ttVerdictMixed();
    if (code == QLatin1String("unfavorable"))
        return l.ttVerdictUnfavorable();
    return l.ttVerdictCollecting();
}

// A measured rate of 0 reads "0.0%" in either mode, so without the dash a missing rate and a real
// zero look alike.
QString validationRateText(const TrendValidationStats &stats, bool dashWhenAbsent)
{
    if (dashWhenAbsent && !stats.hitRatePct)
        return QStringLiteral("-");
    return numtext::fixed(stats.hitRatePct.value_or(0), 1) + QLatin1Char('%');
}

// Tests for presence, not for zero: a return of exactly 0 is still formatted as a percentage.
QString validationReturnText(const std::optional<double> &returnPct)
{
    if (!returnPct)
        return QStringLiteral("-");
    return numtext::formatSignedPercent(*returnPct);
}

// The rate is asked for without the dash and the average has one, so a stage with neither figure
// shows "0.0%" next to "-".
QString validationLifecycleSubtitle(const l10n::AppLocalizations &l, const TrendValidationStats &stage)
{
    return l.ttValidationSamples() + QLatin1Char(' ') + QString::number(stage.sampleCount) + QStringLiteral(" · ")
           + l.ttValidationFavorable() + QLatin1Char(' ') + validationRateText(stage, false) + QStringLiteral(" · ")
           + l.ttValidationAverage() + QLatin1Char(' ') + validationReturnText(stage.averageReturnPct);
}

ForwardValidationView::ForwardValidationView(api::ApiClient &client, QWidget *parent) : QWidget(parent), m_client(client)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ui::kSpacingM);
    m_column->addWidget(trendDialogTitle(l.ttForwardValidation(), kTitle));
    m_column->addWidget(trendDialogNote(l.ttValidationNote()));

    auto *selectors = new QWidget;
    auto *flow = new ui::FlowLayout(selectors, ui::kSpacingM, ui::kSpacingS);
    auto *windows = validationSelector(kWindowSelector, {{7, QString(), QStringLiteral("7d")}, {30, QString(), QStringLiteral("30d")}},
                             m_windowDays);
    auto *horizons = validationSelector(kHorizonSelector,
                              {{1, QString(), QStringLiteral("1h")}, {4, QString(), QStringLiteral("4h")},
                               {24, QString(), QStringLiteral("24h")}},
                              m_horizonHours);
    flow->addWidget(windows);
    flow->addWidget(horizons);
    m_column->addWidget(selectors);
    QPointer<ForwardValidationView> self(this);
    connect(windows, &ui::SegmentedChoice::changed, this, [self](const QVariant &v) {
        // An invalid variant would become 0 through toInt and request a pair that no segment
        // offers.
        if (self && v.isValid())
            self->selectWindow(v.toInt());
    });
    connect(horizons, &ui::SegmentedChoice::changed, this, [self](const QVariant &v) {
        if (self && v.isValid())
            self->selectHorizon(v.toInt());
    });

    m_column->addLayout(trendCloseRow(this, l.close(), kClose));
    // Comes last because it needs m_column and the chosen pair, and places the result in a column
    // that already holds the title, selectors and close row. It also starts the first request, so
    // creating the view is enough to load the default pair.
    rebuildResult();
}

ForwardValidationView::~ForwardValidationView() = default;

QSize ForwardValidationView::sizeHint() const
{
    return {kValidationWidth, kValidationHeight};
}

// The new value must be stored before the rebuild, which reads it to pick the request: going from
// 30 to 7 days at 4 hours moves from "30:4" to "7:4". Choosing the current window again leaves the
// shown result alone.
void ForwardValidationView::selectWindow(int days)
{
    if (days == m_windowDays)
        return;
    m_windowDays = days;
    rebuildResult();
}

// Works as selectWindow does, for the second half of the key: from 4 to 24 hours at 7 days, "7:4"
// becomes "7:24".
void ForwardValidationView::selectHorizon(int hours)
{
    if (hours == m_horizonHours)
        return;
    m_horizonHours = hours;
    rebuildResult();
}

ui::Future<TrendValidationReply> ForwardValidationView::requestFor(int windowDays, int horizonHours)
{
    const QString key = validationPairKey(windowDays, horizonHours);
    // Captured as a pointer so that the fetch does not reach through the view. The client is not
    // owned here and has to outlive the requests.
    api::ApiClient *client = &m_client;
    QPointer<ForwardValidationView> self(this);
    // The fetch takes the horizon first and the window second, the reverse of the key and of this
    // method. Both are plain ints, so a mix-up would compile unnoticed.
    return trendKeptRequest<QString, TrendValidationReply>(
        m_requests, key, this, [client, windowDays, horizonHours] { return fetchTrendPerformance(*client, horizonHours, windowDays); },
        [self, key] {
            // If "30:4" is asked for and the user moves on to "7:4", the callback for "30:4" finds
            // another key and leaves the screen alone. The rebuild of a matching pair comes back
            // through requestFor and finds the kept request.
            if (self && validationPairKey(self->m_windowDays, self->m_horizonHours) == key)
                self->rebuildResult();
        });
}

void ForwardValidationView::rebuildResult()
{
    // The new widget is built in full before the old one is replaced. The catalogue is looked up
    // afresh each time, whereas the title and selectors keep the texts from construction.
    trendReplaceResult(m_column, m_result, buildResult(l10n::catalogueOf(this)));
}

QWidget *ForwardValidationView::buildResult(const l10n::AppLocalizations &l)
{
    // Local copies, so that the Refresh handler below forgets the pair that failed and not
    // whichever is chosen by then.
    const int days = m_windowDays;
    const int hours = m_horizonHours;
    // The order of the checks matters: the value is dereferenced further down, after the pending
    // and failed cases have returned.
    const TrendRequestState<TrendValidationReply> state = trendRequestState(requestFor(days, hours));
    if (state.pending)
        return trendCentredRing(kRing);
    if (state.failed) {
        QPointer<ForwardValidationView> self(this);
        return trendFailureView(l.ttValidationError(), l.ttRefresh(), kError, kRefresh, [self, days, hours] {
            if (!self)
                return;
            // Must come before the rebuild; otherwise requestFor would hand back the kept failure
            // and the same error would be shown again.
            self->m_requests.forget(validationPairKey(days, hours));
            self->rebuildResult();
        });
    }
    const TrendValidationReply &reply = *state.value;
    const TrendValidationStats &summary = reply.summary;
    const int samples = summary.sampleCount;
    // Decided by the overall sample count alone, so the stage list is not shown in this case even
    // if the reply has stages.
    if (samples == 0) {
        auto *empty = ui::keyed(ui::label(ui::TextRole::Body, l.ttValidationEmpty(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        return empty;
    }
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    auto *metrics = new QWidget;
    auto *flow = new ui::FlowLayout(metrics, ui::kSpacingS, ui::kSpacingS);
    flow->addWidget(validationMetricCell(QStringLiteral("samples"), l.ttValidationSamples(), QString::number(samples)));
    flow->addWidget(validationMetricCell(QStringLiteral("favorable"), l.ttValidationFavorable(), validationRateText(summary, true)));
    flow->addWidget(validationMetricCell(QStringLiteral("average"), l.ttValidationAverage(), validationReturnText(summary.averageReturnPct)));
    flow->addWidget(validationMetricCell(QStringLiteral("median"), l.ttValidationMedian(), validationReturnText(summary.medianReturnPct)));
    flow->addWidget(validationMetricCell(QStringLiteral("verdict"), l.ttForwardValidation(), validationVerdictLabel(l, summary)));
    column->addWidget(metrics);
    column->addWidget(trendDialogNote(l.ttValidationMeasured()));
    // Tests the exact code, unlike the verdict label: an absent or unknown verdict reads as
    // collecting in its cell but gets no note here.
    if (summary.verdict == QLatin1String("collecting"))
        column->addWidget(ui::keyed(trendDialogNote(l.ttValidationCollectingNote()), QString::fromLatin1(kCollecting)));
    column->addWidget(ui::horizontalDivider());

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    int index = 0;
    for (const TrendValidationStage &stage : reply.stages) {
        const QString &lifecycle = stage.lifecycle;
        // A divider goes before each row but the first, so three stages get two. The index also
        // names the rows, which therefore follow the order of the reply and not the stage.
        if (index)
            rows->addWidget(ui::horizontalDivider());
        rows->addWidget(trendDenseRow(trendLifecycleIcon(lifecycle), trendLifecycleColor(lifecycle), trendLifecycleLabel(l, lifecycle),
                                      validationLifecycleSubtitle(l, stage.stats), validationVerdictLabel(l, stage.stats),
                                      QString::fromLatin1(kStageKey) + QString::number(index)));
        ++index;
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    rows->addStretch(1);
    // The stretch factor gives the list the spare height, so the figures above stay in place while
    // the stages scroll.
    column->addWidget(trendPlainScroll(list), 1);
    return area;
}

QCoro::Task<void> showForwardValidation(TrendTrackerState &state, QWidget *context)
{
    const TrendTrackerServices &services = state.services();
    // Checked before the view exists, because its constructor already sends a request and needs a
    // client to refer to. Without a session, token or client the task completes at once and no
    // dialog opens.
    if (!services.session || services.session->token().isEmpty() || !services.client)
        co_return;
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(ForwardValidationView::kDialog);
    // The view keeps a reference to this client, which must stay alive for as long as the dialog
    // is open.
    auto *view = new ForwardValidationView(*services.client);
    trendSizeDialogContent(view, context, QSize(kValidationWidth, kValidationHeight));
    co_await ui::showDialog(context, view, options);
}

} // namespace analytics
