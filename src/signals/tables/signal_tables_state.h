#pragma once
// The state of the signal tables browser: one page of a backend data table with its sort, search,
// filters and paging. The backend filters, sorts and pages; the state sends the user's choices
// with every load and keeps the page it gets back. Only the newest load applies its reply or
// reports its failure; a failed load keeps the last good page.
#include "signals/tables/signal_table_columns.h"
#include "signals/tables/signal_tables_types.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace api { struct GenericTableQuery; }
namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

// What a caller opens the browser with.
struct SignalTablesInputs {
    QString table;
    QString title;
    std::optional<QString> status;
    std::optional<QString> date;
    std::optional<QString> searchField;
    std::optional<QString> searchText;
    bool embedded = false;
};

class SignalTablesState : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr int kMessageMs = 4000;

    SignalTablesState(SignalsApi &api, auth::SessionState &session, SignalTablesInputs inputs,
                      QObject *parent = nullptr);
    ~SignalTablesState() override;

    const QString &table() const { return m_table; }
    const QString &tableTitle() const { return m_tableTitle; }
    const std::vector<SignalTableEntry> &tables() const { return m_tables; }
    const std::vector<SignalTableRow> &rows() const { return m_rows; }
    const QStringList &columns() const { return m_columns; }
    bool loading() const { return m_loading; }
    bool refreshing() const { return m_refreshing; }
    quint64 requestCounter() const { return m_requests.value(); }
    int page() const { return m_page; }
    int pageSize() const { return kPageSize; }
    qint64 total() const { return m_total; }
    bool hasMore() const { return m_hasMore; }
    bool totalExact() const { return m_totalExact; }
    const QString &sortBy() const { return m_sortBy; }
    const QString &sortDir() const { return m_sortDir; }
    const std::optional<QString> &searchField() const { return m_searchField; }
    const QString &searchText() const { return m_searchText; }
    const std::optional<QString> &statusFilter() const { return m_statusFilter; }
    const std::optional<QString> &dateFilter() const { return m_dateFilter; }
    bool embedded() const { return m_embedded; }
    // Counts the pages applied (the grid shows a page afresh when it moves).
    int pageRevision() const { return m_pageRevision; }

    // The reply's columns the signed-in user sees, in display order.
    QStringList visibleColumns() const;
    // The "Sync Trend Summary" button: administrators on scanner_summary.
    bool canSyncTrendSummary() const;
    // The request the next load sends (the search box read now).
    api::GenericTableQuery currentRequest() const;

    // The search box's text; the box writes it as the user types (no reload, no notification).
    void setSearchText(const QString &text) { m_searchText = text; }
    // The search column; nothing is reloaded.
    void setSearchField(const QString &column);
    // The backend's table list (readSignalTableList).
    void setTables(std::vector<SignalTableEntry> tables);

    // The backend's list of tables (signed in only). When no table was named, the first one listed
    // is taken with its column label (its sort stays "id" descending) and its first page loads. A
    // failure keeps the list as it was and only writes a debug line. Never fails outward.
    QCoro::Task<void> loadSignalTableList();
    // Loads the current page; ends when the load has ended and never fails outward.
    QCoro::Task<void> loadSignalTablePage();
    // The table picker's choice: first page of that table with its default sort, no search, no
    // filters, the spinner meanwhile.
    QCoro::Task<void> selectTable(const QString &id);
    // A header tap: a new column sorts ascending, the sort column flips; page 1. Asks the grid to
    // scroll to the top once the load has ended.
    QCoro::Task<void> toggleColumnSort(const QString &column);
    QCoro::Task<void> previousPage();
    QCoro::Task<void> nextPage();
    // Enter in the search box: the same page with the text now in the box.
    QCoro::Task<void> submitSearch();
    // The search button: page 1.
    QCoro::Task<void> runSearch();
    // The clear button: empty box, no status or date filter, page 1 (the search column stays).
    QCoro::Task<void> clearSearch();
    // Asks the backend to rebuild the trend summary; on success reloads the page.
    QCoro::Task<void> triggerTrendSummarySync();

    // Ends every load in flight without effect.
    void dispose();

Q_SIGNALS:
    // A snack bar text for 4 s.
    void message(const QString &text);
    // The state emptied the search box.
    void searchTextReset();
    // After a sort: the grid's vertical position goes to the top.
    void scrollToTopRequested();

private:
    void beginLoad();

    SignalsApi &m_api;
    auth::SessionState &m_session;
    ui::Mount m_mount;
    ui::Generation m_requests;

    QString m_table;
    QString m_tableTitle;
    std::vector<SignalTableEntry> m_tables;
    std::vector<SignalTableRow> m_rows;
    QStringList m_columns;
    bool m_loading = true;
    bool m_refreshing = false;
    int m_page = 1;
    qint64 m_total = 0;
    bool m_hasMore = false;
    bool m_totalExact = true;
    QString m_sortBy = QStringLiteral("id");
    QString m_sortDir = QStringLiteral("desc");
    std::optional<QString> m_searchField;
    QString m_searchText;
    std::optional<QString> m_statusFilter;
    std::optional<QString> m_dateFilter;
    bool m_embedded = false;
    int m_pageRevision = 0;
};

} // namespace sig
