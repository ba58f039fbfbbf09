// The change chart's side of PriceOiWidgetState: the selected row, the drag and scroll rules that
// ask for older history, the page load and its merge, and the jump that keeps the newest row in
// view while the user stays at the newest end.
#include "analytics/price_oi/price_oi_state.h"

#include "analytics/price_oi/price_oi_types.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "plot/view_transform_math.h"
#include "ui/after_frame.h"
#include "ui/async.h"

#include <QDateTime>

#include <cmath>

namespace analytics {

namespace price_oi_paging_parts {

constexpr char kOlderFailure[] = "Error loading older Price/OI history: ";

} // namespace price_oi_paging_parts

using namespace price_oi_paging_parts;

// Runs when the tracked pointer lifts, when a move arrives without a dragging button, and when a
// full reply resets the chart. Clearing the trigger flag lets the next drag ask for older rows
// again.
void PriceOiWidgetState::resetDragState()
{
    m_dragPointer.reset();
    m_dragDistance = 0;
    m_olderLoadTriggered = false;
}

void PriceOiWidgetState::selectChartRow(std::optional<int> index)
{
    // Comparing the optionals covers none against none too, so clearing an already clear selection
    // notifies nobody.
    if (index == m_selectedRowIndex)
        return;
    m_selectedRowIndex = index;
    notifyListeners();
}

void PriceOiWidgetState::attachChartScroll(PriceOiChartScroll *scroll)
{
    m_chartScroll = scroll;
}

void PriceOiWidgetState::onChartPointerDown(const plot::PointerEvent &event)
{
    if (!plot::isDragPointerKind(event.device, event.buttons))
        return;
    // One pointer is tracked at a time. A second qualifying press takes over, and the first
    // pointer's later moves and release no longer match the id and are ignored.
    m_dragPointer = event.id;
    m_dragDistance = 0;
    m_olderLoadTriggered = false;
}

void PriceOiWidgetState::onChartPointerMove(const plot::PointerEvent &event, double dx)
{
    if (!m_dragPointer || *m_dragPointer != event.id)
        return;
    // The tracked pointer can come back with its button no longer held; the drag ends here rather
    // than waiting for a release event.
    if (!plot::isDragPointerKind(event.device, event.buttons)) {
        resetDragState();
        return;
    }
    // The sum is signed, so moving back to the left takes away from an earlier pull to the right.
    m_dragDistance += dx;
    // With no scroll attached the offset counts as 0, the oldest end.
    const double offset = m_chartScroll ? m_chartScroll->offset() : 0;
    if (m_olderLoadTriggered)
        return;
    if (plot::shouldTriggerOlderLoad(m_dragDistance, offset, kPriceOiOlderEdge)) {
        // Set before the load starts and held until the drag state is reset, so further moves of
        // this drag ask for nothing, even if the load below turns the request down.
        m_olderLoadTriggered = true;
        ui::startDetached(this, loadOlderPriceOiHistory(offset), kOlderFailure);
    }
}

void PriceOiWidgetState::onChartPointerUp(const plot::PointerEvent &event)
{
    if (m_dragPointer && *m_dragPointer == event.id)
        resetDragState();
}

void PriceOiWidgetState::onPriceOiChartScroll()
{
    if (m_programmaticJump || !m_chartScroll)
        return;
    const double offset = m_chartScroll->offset();
    // With a maximum extent of 1000, an offset of 976 or more keeps following and 975 stops it.
    // Scrolls made by jumpToLatest() return above and leave this flag alone.
    m_followLatest = offset >= m_chartScroll->maxExtent() - kPriceOiFollowEdge;
    // A drag that scrolls to the old edge is served by the load below; marking it keeps
    // onChartPointerMove() from asking a second time.
    if (offset <= kPriceOiOlderEdge && m_dragPointer)
        m_olderLoadTriggered = true;
    // Called at any offset: the load itself refuses one beyond the old edge.
    ui::startDetached(this, loadOlderPriceOiHistory(offset), kOlderFailure);
}

void PriceOiWidgetState::scheduleJumpToLatest()
{
    // Several builds within one frame share a single jump.
    if (!m_followLatest || m_jumpScheduled)
        return;
    m_jumpScheduled = true;
    QPointer<PriceOiWidgetState> self(this);
    ui::afterFrame(this, [self] {
        if (self)
            self->jumpToLatest();
    });
}

void PriceOiWidgetState::jumpToLatest()
{
    // Lowered before the early returns; left up, it would block every later scheduling.
    m_jumpScheduled = false;
    // Checked again because the user may have scrolled away, or the chart gone, since the jump was
    // scheduled.
    if (!m_life.isMounted() || !m_followLatest || !m_chartScroll)
        return;
    if (m_chartScroll->offset() >= m_chartScroll->maxExtent())
        return;
    // Qt reports the scroll synchronously: the flag is up before the jump and stays up for a frame.
    m_programmaticJump = true;
    m_chartScroll->jumpTo(m_chartScroll->maxExtent());
    QPointer<PriceOiWidgetState> self(this);
    ui::afterFrame(this, [self] {
        if (self)
            self->m_programmaticJump = false;
    });
}

QCoro::Task<void> PriceOiWidgetState::loadOlderPriceOiHistory(double offset)
{
    const ui::Generation::Ticket mount = m_life.mountTicket();
    // Written as a negated comparison so that a NaN offset is refused as well.
    if (!mount || m_loadingOlder || !m_hasMoreHistory || !(offset <= kPriceOiOlderEdge))
        co_return;
    const qint64 now = m_services.clock ? m_services.clock() : QDateTime::currentMSecsSinceEpoch();
    // After a start at 5000 ms, a request at 5999 is refused and one at 6000 goes through.
    if (m_lastOlderLoadStart && now - *m_lastOlderLoadStart < kPriceOiOlderSpacingMs)
        co_return;
    if (!m_analysis)
        co_return;
    const QList<PriceOiRow> &rows = m_analysis->rows;
    if (rows.isEmpty())
        co_return;
    const std::optional<qint64> oldest = rows.first().timestampMs;
    if (!oldest)
        co_return;
    const QString token = m_services.session ? m_services.session->token() : QString();
    if (token.isEmpty() || !m_services.client)
        co_return;

    // Holding the pointer keeps the old record alive, so the identity check in acceptOlderPage()
    // cannot mistake a new record at a reused address for it.
    const PriceOiAnalysis asked = m_analysis;
    // Noted only after all the checks, so a refused request does not use up the second.
    m_lastOlderLoadStart = now;
    // The page is asked as the shown reply was: its rows merge only into that reply.
    PriceOiQuery query = m_replyQuery;
    query.timezone = m_services.session->timezone();
    query.beforeTimeMs = *oldest;
    api::ApiClient *client = m_services.client;
    ui::BusyScope busy(mount, [this](bool on) {
        m_loadingOlder = on;
        notifyListeners();
    });
    auto loading = ui::runLoad(
        std::move(busy), mount, kOlderFailure, [client, query] { return fetchPriceOiAnalysis(*client, query); },
        [this, asked](json::Object page) { acceptOlderPage(readPriceOiAnalysis(std::move(page)), asked); });
    co_await std::move(loading);
}

void PriceOiWidgetState::acceptOlderPage(PriceOiAnalysisRecord page, const PriceOiAnalysis &asked)
{
    // A full load replaced the reply meanwhile: the page is dropped.
    if (m_analysis != asked)
        return;
    const QList<PriceOiRow> &pageRows = page.rows;
    if (pageRows.isEmpty()) {
        // An empty page ends the paging until a full reply sets the flag again.
        m_hasMoreHistory = false;
        return;
    }
    // The held record is const and shared, so the merge builds a new one and swaps the pointer.
    m_analysis = std::make_shared<const PriceOiAnalysisRecord>(mergeOlderRows(*m_analysis, pageRows));
    m_hasMoreHistory = page.hasMoreHistory;
    // The page goes in front, so the index moves with its row: row 3 becomes 53 after a page of
    // 50.
    if (m_selectedRowIndex)
        *m_selectedRowIndex += int(pageRows.size());
}

} // namespace analytics
