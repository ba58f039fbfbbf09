/*
 * Shows the recorded lifecycle changes of one symbol in a dialog and keeps them current.
 * showLifecycleHistory creates the LifecycleHistoryView; a chosen window, a tick of the ticker, a
 * retry and a finished request all lead to rebuildBody, which swaps in a whole new body from
 * buildBody. buildBody asks loadTransitionsForWindow for the window's request and falls back on
 * the last good reply, which keptTransitions stored in the shared Caches. The text functions turn
 * a transition into lines, and TransitionRow and FittedLine fit these to the width at hand.
 */
#include "analytics/trends/trend_lifecycle_history.h"

#include "analytics/trends/trend_dialog_parts.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_tracker_types.h"
#include "analytics/trends/trend_vocabulary.h"
#include "auth/session_state.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/material_icon_names.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/refresh_ticker.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace analytics {

namespace trend_history_parts {

constexpr std::chrono::seconds kHistoryRefresh{60};
constexpr int kContentWidth = 648;
constexpr int kContentHeight = 430;
constexpr int kBlockPadX = 8;
constexpr int kBlockPadY = 9;
constexpr int kIconBox = 40;
constexpr int kIconSize = 20;
constexpr int kSectionGap = 10;
constexpr int kDenseFrom = 600;
constexpr double kSmallPx = 12;
constexpr double kMinFitPx = 6;
constexpr double kFitStepPx = 0.5;
constexpr int kCurrentTint = 20;  // about 8 %
constexpr int kWindows[] = {24, 168, 720};

QString orDash(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Tries the format with milliseconds first and then the plain ISO one. Empty and unreadable texts
// both give nullopt, so callers have a single failure case to handle.
std::optional<QDateTime> parsed(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s, Qt::ISODate);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// A window's request, which keeps its reply as the window's last good one.
QCoro::Task<TrendTransitionsReply> keptTransitions(QCoro::Task<TrendTransitionsReply> fetching,
                                                   std::shared_ptr<LifecycleHistoryView::Caches> caches, int hours)
{
    // A failed fetch throws here, so the insert below is skipped and the window's earlier reply
    // survives. The caches come in as a shared_ptr by value: the coroutine holds its own reference
    // and can still write to them after the dialog has been destroyed.
    TrendTransitionsReply reply = co_await std::move(fetching);
    caches->replies.insert(hours, reply);
    co_return reply;
}

QString signedVelocity(double v)
{
    return (v > 0 ? QStringLiteral("+") : QString()) + trendWholeNumber(v);
}

QLabel *iconBox(const QString &icon, const QColor &color)
{
    auto *label = new QLabel;
    label->setFixedWidth(kIconBox);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(ui::materialIcon(ui::materialGlyphName(icon), color, kIconSize).pixmap(kIconSize, kIconSize));
    return label;
}

// A widget with a background of its own colour.
class TintedBlock : public QWidget {
public:
    explicit TintedBlock(const QColor &tint) : m_tint(tint) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_tint);
    }

private:
    QColor m_tint;
};

// The transition row: from 600 px of its own width a dense list row (the icon leading, the title
// over the two detail lines as its subtitle); narrower a padded block with the icon in a 40 px box.
class TransitionRow : public QWidget {
public:
    // Builds all texts at once and keeps no reference to the transition, so the reply it came from
    // may go away afterwards. The stage the coin changed to, not the one it left, gives the icon
    // and colour.
    TransitionRow(const l10n::AppLocalizations &l, const TrendTransition &t, const QString &timeZone)
    {
        const QString &id = t.id;
        setObjectName(QStringLiteral("trend-tracker-timeline-event:") + id);
        const QString &stage = t.lifecycle;
        const QColor color = trendLifecycleColor(stage);
        m_row = new QHBoxLayout(this);
        m_icon = iconBox(trendLifecycleIcon(stage), color);
        m_row->addWidget(m_icon, 0, Qt::AlignTop);
        m_column = new QVBoxLayout;
        auto *title = ui::label(ui::TextRole::Body, trendTransitionTitle(l, t));
        title->setTextFormat(Qt::PlainText);
        m_column->addWidget(title);
        m_gap = new QWidget;
        m_column->addWidget(m_gap);
        const QColor muted = ui::theme().colors().onSurfaceVariant;
        auto *line1 = new FittedLine(trendTransitionLine1(l, t, timeZone), kSmallPx, muted);
        line1->setObjectName(QStringLiteral("trend-tracker-timeline-detail-line-1:") + id);
        auto *line2 = new FittedLine(trendTransitionLine2(l, t), kSmallPx, muted);
        line2->setObjectName(QStringLiteral("trend-tracker-timeline-detail-line-2:") + id);
        m_column->addWidget(line1);
        m_column->addWidget(line2);
        m_row->addLayout(m_column, 1);
        // The row starts in the narrow form, matching the initial m_dense. resizeEvent acts only
        // on a change of form, so without this call a row that never reaches 600 px would keep the
        // layout's default margins.
        applyLayout(false);
    }
    bool isDense() const { return m_dense; }

protected:
    // The form follows the row's own width, not the window's. At the dialog's full 648 px the rows
    // are dense; squeezed to 599 px or less they turn into padded blocks. Comparing with m_dense
    // first avoids setting the layout again on each resize step within the same form.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const bool dense = width() >= kDenseFrom;
        if (dense != m_dense)
            applyLayout(dense);
    }

private:
    // Switches margins, icon width and alignment on the existing widgets, so the texts need not be
    // rebuilt. Both branches must set the same properties, since each has to undo what the other
    // left behind. The form is also published as the "dense" property.
    void applyLayout(bool dense)
    {
        m_dense = dense;
        setProperty("dense", dense);
        if (dense) {
            m_row->setContentsMargins(ui::kSpacingL, ui::kSpacingXs, ui::kSpacingL, ui::kSpacingXs);
            m_row->setSpacing(ui::kSpacingL);
            m_icon->setFixedWidth(kTrendDenseRowIcon);
            m_row->setAlignment(m_icon, Qt::AlignVCenter);
        } else {
            m_row->setContentsMargins(kBlockPadX, kBlockPadY, kBlockPadX, kBlockPadY);
            m_row->setSpacing(0);
            m_icon->setFixedWidth(kIconBox);
            m_row->setAlignment(m_icon, Qt::AlignTop);
        }
        m_column->setSpacing(0);
        m_gap->setFixedHeight(dense ? 0 : ui::kSpacingXs);
    }

    QHBoxLayout *m_row;
    QVBoxLayout *m_column;
    QLabel *m_icon;
    // An empty widget between title and details. Layout spacing would also open a gap between the
    // two detail lines, whereas the height of this one can be set to 0 or kSpacingXs by itself.
    QWidget *m_gap;
    bool m_dense = false;
};

} // namespace trend_history_parts

using namespace trend_history_parts;

// ---- The texts --------------------------------------------------------------------------------

QString trendTimeInStage(const QString &changedAt, const QString &observedAt)
{
    // The largest unit decides the form and smaller remainders are dropped or shown beside it: 59
    // minutes give "59m", 65 give "1h 5m", 1439 give "23h 59m", and 2900 give "2d" with the 20
    // hours left out.
    const std::optional<QDateTime> from = parsed(changedAt);
    const std::optional<QDateTime> to = parsed(observedAt);
    if (!from || !to)
        return QStringLiteral("-");
    // Integer division drops started minutes, so 119 seconds count as 1. An observation dated
    // before the change gives a negative span, which is shown as 0 instead.
    qint64 m = from->msecsTo(*to) / 60000;
    if (m < 0)
        m = 0;
    if (m >= 1440)
        return QString::number(m / 1440) + QLatin1Char('d');
    if (m < 60)
        return QString::number(m) + QLatin1Char('m');
    return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + QLatin1Char('m');
}

QString trendCheckTime(const QString &observedAt, const QString &timeZone)
{
    if (observedAt.isEmpty())
        return QStringLiteral("-");
    return widget_kit::timeOfDaySecondsText(observedAt, timeZone);
}

// A horizon without a return still gets its entry, with "-" as the value. No outcomes at all give
// an empty string, which trendTransitionLine2 uses to leave out the separator as well.
QString trendOutcomeText(const TrendTransition &transition)
{
    QStringList parts;
    for (const TrendOutcome &outcome : transition.outcomes)
        parts << outcome.horizon + QStringLiteral("h ")
                     + (outcome.returnPct ? numtext::formatSignedPercent(*outcome.returnPct) : QStringLiteral("-"));
    return parts.join(QStringLiteral(" · "));
}

// The time in the stage runs up to observedAt, the last check, and not up to the present moment,
// so it stays in step with the check time at the end of the line. The side comes from rawDirection
// here, while trendTransitionLine1 uses direction.
QString trendCurrentDetail(const l10n::AppLocalizations &l, const TrendTransition &current, const QString &timeZone)
{
    const QString &changed = current.changedAt;
    const QString &observed = current.observedAt;
    return trendSideLabel(l, current.rawDirection) + QStringLiteral(" · ") + l.ttHistoryFor() + QLatin1Char(' ')
           + trendTimeInStage(changed, observed) + QStringLiteral(" · ") + l.ttHistorySince() + QLatin1Char(' ')
           + orDash(widget_kit::dateTimeText(changed, timeZone)) + QStringLiteral(" · ") + l.ttHistoryChecked() + QLatin1Char(' ')
           + trendCheckTime(observed, timeZone);
}

QString trendTransitionTitle(const l10n::AppLocalizations &l, const TrendTransition &t)
{
    return trendLifecycleLabel(l, t.previousLifecycle) + QStringLiteral(" → ") + trendLifecycleLabel(l, t.lifecycle);
}

QString trendTransitionLine1(const l10n::AppLocalizations &l, const TrendTransition &t, const QString &timeZone)
{
    return orDash(widget_kit::dateTimeText(t.changedAt, timeZone)) + QStringLiteral(" · ") + trendSideLabel(l, t.direction)
           + QStringLiteral(" · ") + l.ttIntraday() + QLatin1Char(' ') + trendWholeNumber(t.score) + QStringLiteral(" · ")
           + l.ttMetricVelocity() + QLatin1Char(' ') + signedVelocity(t.velocity) + QStringLiteral("/h");
}

QString trendTransitionLine2(const l10n::AppLocalizations &l, const TrendTransition &t)
{
    QString line = l.ttMetricConfirmations() + QLatin1Char(' ') + QString::number(t.confirmationCount) + QStringLiteral(" · ")
                   + l.ttMetricConfidence() + QLatin1Char(' ') + trendWholeNumber(t.confidence) + QLatin1Char('%');
    const QString outcome = trendOutcomeText(t);
    if (!outcome.isEmpty())
        line += QStringLiteral(" · ") + outcome;
    return line;
}

// ---- The fitted line --------------------------------------------------------------------------

FittedLine::FittedLine(const QString &text, double px, const QColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_px(px), m_color(color)
{
    // The ignored horizontal policy lets the layout give the line any width, whatever the text
    // would like; otherwise a long line would push the row wider instead of shrinking its font.
    // The height stays fixed at that of the full size, so rows do not change height as the font
    // shrinks.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Rich text of the plain line, so a "<" or "&" of the backend reads as itself.
    setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
}

// Keeps the wanted size when the text fits, else scales it by the ratio of the widths. A text 400
// px wide at size 12 in a 300 px line starts at 12 * 300 / 400 = 9; if that is still too wide it
// tries 8.5, 8 and so on. It stops at kMinFitPx, fitting or not, which also bounds the loop. A
// width of 0 counts as 1, so the scaled size stays above zero.
double FittedLine::fittedPx() const
{
    const int available = std::max(1, width());
    const auto advance = [this](double px) { return QFontMetricsF(ui::theme().font(px)).horizontalAdvance(m_text); };
    const double natural = advance(m_px);
    if (natural <= available)
        return m_px;
    // The theme's fonts come in whole pixels, so the proportional size may round up past the
    // width: step down until the text fits.
    double px = std::max(kMinFitPx, m_px * available / natural);
    while (px > kMinFitPx && advance(px) > available)
        px = std::max(kMinFitPx, px - kFitStepPx);
    return px;
}

// Measured at the wanted size, not the fitted one, so the hint does not depend on the current
// width. Fractions are rounded up so that the last pixel of the text is not cut.
QSize FittedLine::sizeHint() const
{
    const QFontMetricsF fm(ui::theme().font(m_px));
    return {int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height()))};
}

// The zero width allows the layout to go below the text's natural width, which is what makes
// fittedPx shrink the font.
QSize FittedLine::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void FittedLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fitted size is worked out anew at each paint, so a resize or a changed theme font needs
    // no stored value to be refreshed.
    p.setFont(ui::theme().font(fittedPx()));
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

// ---- The dialog -------------------------------------------------------------------------------

LifecycleHistoryView::LifecycleHistoryView(api::ApiClient &client, QString symbol, QString timezone,
                                           settings::AppActivityState *activity, timing::TimerFactory timers,
                                           std::function<qint64()> clock, QWidget *parent)
    : QWidget(parent), m_client(client), m_symbol(std::move(symbol)), m_timezone(std::move(timezone))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    setMinimumSize(std::min(kContentWidth, 320), kContentHeight);
    resize(kContentWidth, kContentHeight);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(trendDialogTitle(m_symbol + QStringLiteral(" · ") + l.ttLifecycleHistory(), kTitle));
    auto *note = ui::label(ui::TextRole::Caption, l.ttHistoryNote(), ui::Tone::Muted);
    note->setWordWrap(true);
    m_column->addWidget(note);
    m_column->addSpacing(kSectionGap);
    // The value of each segment is the window's length in hours, the same number that keys the
    // requests and the replies: 7d is 168.
    auto *windows = trendSegmentedChoice(kWindowSelector,
                                         {{24, QString(), QStringLiteral("24h")}, {168, QString(), QStringLiteral("7d")},
                                          {720, QString(), QStringLiteral("30d")}},
                                         m_window);
    windows->setMinimumSize(trendSegmentsSize(*windows));
    QPointer<LifecycleHistoryView> self(this);
    connect(windows, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (self && value.isValid())
            self->selectHistoryWindow(value.toInt());
    });
    m_column->addWidget(windows, 0, Qt::AlignLeft);
    m_column->addSpacing(kSectionGap);
    // The stretch and the close row must stay the last two items of the column; rebuildBody counts
    // back from the end to find the body's place. The stretch factor of 0 leaves the spare height
    // to the body, which is inserted with 1.
    m_column->addStretch(0);
    m_column->addLayout(trendCloseRow(this, l.close(), "trend-tracker-timeline-close"));

    widget_kit::RefreshTickerSetup setup;
    setup.schedule = widget_kit::RefreshSchedule::fixed(std::chrono::duration_cast<std::chrono::milliseconds>(kHistoryRefresh));
    setup.onTick = [self] {
        if (!self)
            return;
        // Dropping the kept requests makes rebuildBody start a new one. The replies are left
        // alone, so the old list stays visible meanwhile instead of a ring. Requests of the other
        // windows go too, so those are fetched again when next chosen.
        self->m_caches->requests.clear();
        self->rebuildBody();
    };
    setup.activity = activity;
    setup.widget = this;
    setup.timers = std::move(timers);
    setup.clock = std::move(clock);
    m_ticker = std::make_unique<widget_kit::RefreshTicker>(std::move(setup), this);
    rebuildBody();
}

// Defined here because the header only forward declares RefreshTicker, and the unique_ptr needs
// the complete type to delete it.
LifecycleHistoryView::~LifecycleHistoryView() = default;

// Choosing the current window again does nothing. Otherwise the new window is drawn from its kept
// request or last reply if there is one, so going back to a window within the same refresh period
// needs no new fetch.
void LifecycleHistoryView::selectHistoryWindow(int hours)
{
    if (hours == m_window)
        return;
    m_window = hours;
    rebuildBody();
}

ui::Future<TrendTransitionsReply> LifecycleHistoryView::loadTransitionsForWindow(int hours)
{
    api::ApiClient *client = &m_client;
    const QString symbol = m_symbol;
    const QString timezone = m_timezone;
    const std::shared_ptr<Caches> caches = m_caches;
    QPointer<LifecycleHistoryView> self(this);
    // The first function captures plain copies and the shared caches but not the view, so a fetch
    // can finish after the dialog has closed. The second one touches the view, so it goes through
    // the QPointer, and it redraws only if its window is still selected: a reply for 24 that
    // arrives after a switch to 720 is stored without disturbing the body.
    return trendKeptRequest<int, TrendTransitionsReply>(
        m_caches->requests, hours, this,
        [client, symbol, timezone, hours, caches] {
            return keptTransitions(fetchTrendTransitions(*client, symbol, timezone, hours), caches, hours);
        },
        [self, hours] {
            if (self && self->m_window == hours)
                self->rebuildBody();
        });
}

void LifecycleHistoryView::rebuildBody()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The new body is complete before the old one is taken out of the column.
    QWidget *next = buildBody(l);
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        // The call can come from a click on the retry button, which is a child of the old body, so
        // deleting the body at once would destroy the button while its signal is still being
        // delivered. It is hidden first so that it does not show beside its successor until the
        // event loop deletes it.
        m_body->deleteLater();
    }
    // With title, note, gap, selector, gap, stretch and close row the count is 7, so the body goes
    // in at index 5, right in front of the stretch.
    const int at = m_column->count() - 2;  // before the stretch and the actions
    m_body = next;
    m_column->insertWidget(at, m_body, 1);
}

// Picks one of three bodies: a ring while nothing is known yet, an error with a retry button when
// the request failed and no earlier reply exists, or the reply itself. Calling it can start a
// request, since it fetches the window's future before drawing anything.
QWidget *LifecycleHistoryView::buildBody(const l10n::AppLocalizations &l)
{
    const int w = m_window;
    const ui::Future<TrendTransitionsReply> request = loadTransitionsForWindow(w);
    std::optional<TrendTransitionsReply> shown;
    bool failed = false;
    // result() throws the error of a failed request, which is only noted here. A request still
    // running sets neither value.
    if (request.isReady()) {
        try {
            shown = request.result();
        } catch (...) {
            failed = true;
        }
    }
    // An earlier good reply of the same window wins over both the ring and the error, so a failed
    // refresh leaves the old data on screen.
    if (!shown && m_caches->replies.contains(w))
        shown = m_caches->replies.value(w);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!shown && !failed) {
        column->addStretch(1);
        column->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kRing)), 0, Qt::AlignCenter);
        column->addStretch(1);
        return body;
    }
    if (!shown) {
        column->addStretch(1);
        auto *error = ui::keyed(ui::label(ui::TextRole::Body, l.ttHistoryError(), ui::Tone::Muted), QString::fromLatin1(kError));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        column->addWidget(error);
        column->addSpacing(ui::kSpacingS);
        auto *retry = ui::keyed(ui::textButton(l.ttRefresh()), QString::fromLatin1(kRetry));
        retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary, ui::kSmallIconSize));
        QPointer<LifecycleHistoryView> self(this);
        connect(retry, &QPushButton::clicked, this, [self, w] {
            if (!self)
                return;
            // Only this window's failed request is dropped. Were it kept, rebuildBody would be
            // handed the same failed future and show the error again. The window is the one this
            // body was built for.
            self->m_caches->requests.forget(w);
            self->rebuildBody();
        });
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch(1);
        return body;
    }
    // Refers into the local reply, which lives until the function returns; the widgets below take
    // finished texts from it.
    const std::vector<TrendTransition> &transitions = shown->transitions;
    // The present stage is optional and independent of the list: it is shown above the empty
    // message too when the window holds no changes.
    if (shown->current) {
        const TrendTransition &c = *shown->current;
        const QString &stage = c.lifecycle;
        QColor tint = trendLifecycleColor(stage);
        // An alpha of 20 out of 255 is about 7.8 %, which leaves the text on top readable. Only
        // the background is thinned; the icon asks for the stage's colour again and keeps it at
        // full strength.
        tint.setAlpha(kCurrentTint);
        auto *block = ui::keyed(new TintedBlock(tint), QString::fromLatin1(kCurrent));
        auto *row = new QHBoxLayout(block);
        row->setContentsMargins(kBlockPadX, kBlockPadY, kBlockPadX, kBlockPadY);
        row->addWidget(iconBox(trendLifecycleIcon(stage), trendLifecycleColor(stage)));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(ui::kSpacingXxs);
        auto *now = ui::label(ui::TextRole::Body, l.ttHistoryNow(trendLifecycleLabel(l, stage)));
        QFont f = now->font();
        f.setWeight(QFont::DemiBold);
        now->setFont(f);
        lines->addWidget(now);
        auto *detail = new FittedLine(trendCurrentDetail(l, c, m_timezone), kSmallPx, ui::theme().colors().onSurfaceVariant);
        detail->setObjectName(QString::fromLatin1(kCurrentDetail));
        lines->addWidget(detail);
        row->addLayout(lines, 1);
        column->addWidget(block);
        if (!transitions.empty())
            column->addWidget(ui::horizontalDivider());
    }
    if (transitions.empty()) {
        auto *empty = ui::keyed(ui::label(ui::TextRole::Body, l.ttHistoryEmpty(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return body;
    }
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        // Dividers go between rows only, so three transitions get two.
        if (i)
            listColumn->addWidget(ui::horizontalDivider());
        listColumn->addWidget(new TransitionRow(l, transitions[i], m_timezone));
    }
    // Keeps a short list at the top instead of spreading its rows over the height of the scroll
    // area.
    listColumn->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, which gives each TransitionRow the width its
    // form depends on. With the horizontal bar off, long detail lines shrink their font rather
    // than scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return body;
}

QCoro::Task<void> showLifecycleHistory(TrendTrackerState &state, QString symbol, QWidget *context)
{
    // Session, token and client must all be there, or the task ends without opening anything. The
    // activity state is not checked and is passed on as it is. The services, the state and the
    // context are last used before the co_await suspends, so the coroutine does not need them
    // while the dialog is open.
    const TrendTrackerServices &services = state.services();
    if (!services.session || services.session->token().isEmpty() || !services.client)
        co_return;
    auto *view = new LifecycleHistoryView(*services.client, symbol, services.session->timezone(), services.activity,
                                          services.timers, services.clock);
    ui::DialogOptions options;
    options.objectName = QStringLiteral("trend-tracker-timeline-dialog");
    trendSizeDialogContent(view, context, QSize(kContentWidth, kContentHeight));
    co_await ui::showDialog(context, view, options);
}

} // namespace analytics
