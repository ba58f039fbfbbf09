/*
 * Holds what the tables browser shows and loads it through SignalsApi: the table list, the current
 * page, and the sort, filter and search settings. User actions change these members and then await
 * loadSignalTablePage, which builds its request from them, so every change must be made before
 * that call. Each load holds a mount ticket and a request ticket and checks both after its await,
 * before it touches any member. Listeners are told through notifyListeners, while one-off events
 * such as messages and scrolling go out as signals.
 */
#include "signals/tables/signal_tables_state.h"

#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/generic_table_calls.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "widget_kit/column_labels.h"
#include "l10n/catalogue.h"
#include "settings/widgets/trade_row_title.h"
#include "signals/signals_api.h"
#include "signals/tables/signal_table_search.h"
#include "ui/async.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace sig {

namespace tables_state_parts {

// A failure as the user reads it; the debug line carries the same text, never a request address.
QString failureText(const l10n::AppLocalizations &l, std::exception_ptr failure)
{
    return api::localizedErrorMessage(l, failure);
}

} // namespace tables_state_parts

// Entries that aren't objects are kept with object left unset, so the result has the same length
// and order as the array. A missing id or name reads as empty text.
std::vector<SignalTableEntry> readSignalTableList(const json::Array &tables)
{
    std::vector<SignalTableEntry> out;
    out.reserve(tables.size());
    for (const json::Value &entry : tables) {
        SignalTableEntry read;
        if (const json::Object *object = entry.if_object()) {
            read.object = true;
            read.id = json::string(object->if_contains("id")).value_or(QString());
            read.name = json::string(object->if_contains("name")).value_or(QString());
        }
        out.push_back(std::move(read));
    }
    return out;
}

// A row that isn't an object comes back with object unset and no values, and still takes its place
// in the page.
SignalTableRow readSignalTableRow(const json::Value &row)
{
    SignalTableRow out;
    const json::Object *object = row.if_object();
    if (!object)
        return out;
    out.object = true;
    out.values.reserve(qsizetype(object->size()));
    for (const auto &member : *object)
        out.values.insert(json::toQString(member.key()), SignalValue(&member.value()));
    // A JSON null regime counts as absent, so marketRegime is left at its default.
    if (const json::Value *regime = object->if_contains("market_regime"); regime && !regime->is_null())
        out.marketRegime = json::compactText(*regime);
    out.manualTrade = settings::isManualTrade(*object);
    return out;
}

std::vector<SignalTableRow> readSignalTableRows(const json::Array &rows)
{
    std::vector<SignalTableRow> out;
    out.reserve(rows.size());
    for (const json::Value &row : rows)
        out.push_back(readSignalTableRow(row));
    return out;
}

// The table must be set before the default sort is looked up, since the sort depends on it. No
// load starts here; the owner has to call one of the load methods.
SignalTablesState::SignalTablesState(SignalsApi &api, auth::SessionState &session, SignalTablesInputs inputs,
                                     QObject *parent)
    : ui::Notifier(parent), m_api(api), m_session(session), m_table(inputs.table), m_tableTitle(inputs.title), m_searchField(inputs.searchField),
      m_searchText(inputs.searchText.value_or(QString())), m_statusFilter(inputs.status), m_dateFilter(inputs.date),
      m_embedded(inputs.embedded)
{
    const TableSort sort = defaultTableSort(m_table);
    m_sortBy = sort.by;
    m_sortDir = sort.dir;
    // Role changes decide the visible columns and the sync button.
    connect(&m_session, &ui::Notifier::changed, this, [this] { notifyListeners(); });
}

SignalTablesState::~SignalTablesState() { dispose(); }

// Lets the mount tickets lapse, so a coroutine still waiting for a reply returns at its next check
// instead of using this object. The destructor calls it too, which is why those checks read the
// local ticket first.
void SignalTablesState::dispose() { m_mount.unmount(); }

// Computed on each call from the last loaded columns and the current role, so a role change takes
// effect without a reload.
QStringList SignalTablesState::visibleColumns() const
{
    return visibleTableColumns(m_table, m_columns, m_session.isAdmin(), m_session.isSubadmin());
}

bool SignalTablesState::canSyncTrendSummary() const
{
    return m_table == QLatin1String(kScannerSummaryTable) && m_session.isAdmin();
}

// Changes the column without loading; the next load picks it up.
void SignalTablesState::setSearchField(const QString &column)
{
    if (m_searchField == column)
        return;
    m_searchField = column;
    notifyListeners();
}

void SignalTablesState::setTables(std::vector<SignalTableEntry> tables)
{
    m_tables = std::move(tables);
    notifyListeners();
}

// A snapshot of the current settings. Status and date filters that aren't set are sent as empty
// text.
api::GenericTableQuery SignalTablesState::currentRequest() const
{
    api::GenericTableQuery request;
    request.table = m_table;
    request.page = m_page;
    request.pageSize = kPageSize;
    request.sortBy = m_sortBy;
    request.sortDir = m_sortDir;
    request.status = m_statusFilter.value_or(QString());
    request.date = m_dateFilter.value_or(QString());
    request.timezone = m_session.timezone();
    if (m_searchField) {
        request.searchField = *m_searchField;
        // The typed text is resolved at request time, so the values follow the table, column and
        // language in force at that moment.
        request.searchValues = resolveSearchValues(l10n::catalogueOf(this), m_table, *m_searchField, m_searchText);
    } else {
        // Without a column the request carries no search.
        request.searchValues = {m_searchText};
    }
    return request;
}

void SignalTablesState::beginLoad()
{
    // Rows already on show stay visible as a refresh, but a full load in progress remains a full
    // load. selectTable relies on this: it sets m_loading first, so the old table's rows don't
    // turn the switch into a mere refresh.
    if (!m_loading && !m_rows.empty())
        m_refreshing = true;
    else
        m_loading = true;
    notifyListeners();
}

// Does nothing without a table or once unmounted. A failure ends in a message rather than an
// exception from the request, so callers continue after the await either way.
QCoro::Task<void> SignalTablesState::loadSignalTablePage()
{
    using namespace tables_state_parts;
    if (m_table.isEmpty())
        co_return;
    const ui::Generation::Ticket mount = m_mount.ticket();
    if (!mount)
        co_return;
    // Drawn anew for each load, so that a reply whose ticket has lapsed can be told from the
    // current one.
    const ui::Generation::Ticket ticket = m_requests.next();
    beginLoad();
    // The search box is read as the load starts.
    api::GenericTableQuery request = currentRequest();
    // The exception is stored instead of handled in the catch block, so that success and failure
    // both pass the ticket check below first.
    std::exception_ptr failure;
    json::Object reply;
    try {
        reply = co_await m_api.signalTablePage(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded load leaves without clearing the loading flags, because they now belong to the
    // newer load.
    if (!mount || !ticket)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // A page without its column list cannot be shown.
    std::optional<api::GenericTablePage> read = failure ? std::nullopt : api::readGenericTablePage(reply, m_page, kPageSize);
    const bool incomplete = !failure && !read;
    // Rows, columns and totals are left as they were, so a failed refresh keeps the earlier page
    // on show.
    if (failure || incomplete) {
        const QString text = incomplete ? l.tablesIncompletePage() : failureText(l, failure);
        qDebug().noquote() << QStringLiteral("Error fetching data: ") + text;
        m_loading = false;
        m_refreshing = false;
        notifyListeners();
        Q_EMIT message(l.tablesErrorFetchingData() + QStringLiteral(": ") + text);
        co_return;
    }
    m_rows = readSignalTableRows(read->rows);
    m_total = read->total;
    m_hasMore = read->hasMore;
    m_totalExact = read->totalExact;
    m_columns = std::move(read->columns);
    m_loading = false;
    m_refreshing = false;
    ++m_pageRevision;
    // Must follow the assignment of m_columns, because visibleColumns filters that list. An empty
    // result means the search column stays as it is.
    const QString repaired = repairedSearchField(m_searchField.value_or(QString()), visibleColumns());
    if (!repaired.isEmpty())
        m_searchField = repaired;
    // One notification after all members are set, so listeners never see new rows with old
    // columns.
    notifyListeners();
}

// Needs a session token. The list is checked in full before m_tables changes, so a failed fetch or
// a malformed entry leaves the previous list in place.
QCoro::Task<void> SignalTablesState::loadSignalTableList()
{
    using namespace tables_state_parts;
    const ui::Generation::Ticket mount = m_mount.ticket();
    if (!mount || m_session.token().isEmpty())
        co_return;
    json::Array tables;
    try {
        tables = co_await m_api.fetchSignalTableList();
        for (const json::Value &entry : tables) {
            const json::Object *object = entry.if_object();
            if (!object)
                continue;
            // An absent field is accepted, but one that is present and not text, null included,
            // rejects the whole list.
            for (const char *name : {"id", "name"})
                if (const json::Value *v = object->if_contains(name); v && !v->is_string())
                    throw std::runtime_error(std::string("a table's ") + name + " is not text");
        }
    } catch (...) {
        // Failures here go to the debug output and raise no message signal.
        if (mount)
            qDebug().noquote() << QStringLiteral("Error fetching tables: ") + ui::failureText(std::current_exception());
        co_return;
    }
    if (!mount)
        co_return;
    m_tables = readSignalTableList(tables);
    bool chosen = false;
    // Without a preset table the first object entry is taken: in [5, {"id": "a"}] the 5 is skipped
    // and "a" chosen. If that entry has an empty id, the search still stops there and no page is
    // loaded.
    if (m_table.isEmpty()) {
        for (const SignalTableEntry &entry : m_tables) {
            if (!entry.object)
                continue;
            m_table = entry.id;
            m_tableTitle = widget_kit::columnLabelOr(nullptr, m_table, entry.name);
            chosen = !m_table.isEmpty();
            break;
        }
    }
    notifyListeners();
    if (chosen)
        co_await loadSignalTablePage();
}

// An empty id or the current table is ignored. Otherwise paging, sort, search and filters all
// start afresh, since columns and codes of one table need not exist in another.
QCoro::Task<void> SignalTablesState::selectTable(const QString &id)
{
    using namespace tables_state_parts;
    if (id.isEmpty() || id == m_table)
        co_return;
    QString name;
    for (const SignalTableEntry &entry : m_tables) {
        if (entry.object && entry.id == id) {
            name = entry.name;
            break;
        }
    }
    m_table = id;
    // The entry's name is the fallback label, and the id stands in when the list has no name for
    // it.
    m_tableTitle = widget_kit::columnLabelOr(nullptr, id, name.isEmpty() ? id : name);
    m_page = 1;
    const TableSort sort = defaultTableSort(id);
    m_sortBy = sort.by;
    m_sortDir = sort.dir;
    m_searchField.reset();
    m_searchText.clear();
    m_statusFilter.reset();
    m_dateFilter.reset();
    // Set before the notification and before beginLoad, which then treats the switch as a full
    // load.
    m_loading = true;
    Q_EMIT searchTextReset();
    notifyListeners();
    co_await loadSignalTablePage();
}

QCoro::Task<void> SignalTablesState::toggleColumnSort(const QString &column)
{
    // The first click on a new column sorts ascending, the second descending, the third ascending
    // again.
    if (m_sortBy == column) {
        m_sortDir = m_sortDir == QLatin1String("asc") ? QStringLiteral("desc") : QStringLiteral("asc");
    } else {
        m_sortBy = column;
        m_sortDir = QStringLiteral("asc");
    }
    // Page numbers refer to the old order, so a new sort starts at page 1.
    m_page = 1;
    const ui::Generation::Ticket mount = m_mount.ticket();
    // The object may be destroyed during the await, so both the pointer and the mount ticket are
    // checked before the signal is emitted from it.
    QPointer<SignalTablesState> self(this);
    co_await loadSignalTablePage();
    if (self && mount)
        Q_EMIT scrollToTopRequested();
}

QCoro::Task<void> SignalTablesState::previousPage()
{
    if (m_page <= 1)
        co_return;
    --m_page;
    co_await loadSignalTablePage();
}

QCoro::Task<void> SignalTablesState::nextPage()
{
    // Relies on the has-more answer of the last page that loaded, not on the total.
    if (!m_hasMore)
        co_return;
    ++m_page;
    co_await loadSignalTablePage();
}

// Keeps the current page number, whereas runSearch goes back to page 1.
QCoro::Task<void> SignalTablesState::submitSearch() { co_await loadSignalTablePage(); }

QCoro::Task<void> SignalTablesState::runSearch()
{
    m_page = 1;
    co_await loadSignalTablePage();
}

// Drops the text and both filters but keeps the chosen search column. The view is told through
// searchTextReset to empty its box.
QCoro::Task<void> SignalTablesState::clearSearch()
{
    m_searchText.clear();
    m_statusFilter.reset();
    m_dateFilter.reset();
    m_page = 1;
    Q_EMIT searchTextReset();
    notifyListeners();
    co_await loadSignalTablePage();
}

QCoro::Task<void> SignalTablesState::triggerTrendSummarySync()
{
    using namespace tables_state_parts;
    const ui::Generation::Ticket mount = m_mount.ticket();
    if (!mount)
        co_return;
    // Checked before the request, so a missing key gives its own message and nothing is sent.
    if (!m_api.hasPublicKey()) {
        Q_EMIT message(l10n::catalogueOf(this).tablesMissingPublicKey());
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await m_api.triggerTrendSummarySync();
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the catalogue lookup, which uses this object.
    if (!mount)
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    if (failure) {
        // The status text only: neither the request's address nor the key reach a line or a text.
        const QString text = failureText(l, failure);
        qDebug().noquote() << QStringLiteral("Trend summary sync failed: ") + text;
        Q_EMIT message(l.error() + QStringLiteral(": ") + text);
        co_return;
    }
    Q_EMIT message(l.tablesTrendSummarySyncTriggered());
    // Reached after a successful trigger, to fetch the current page again.
    co_await loadSignalTablePage();
}

} // namespace sig
