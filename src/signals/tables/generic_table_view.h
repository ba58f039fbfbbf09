#pragma once
// The signal tables browser: the search bar, the page area (spinner, grid or "No records found")
// and the footer with the total and the paging buttons, as a full page with an app bar or
// embedded in a dashboard card with a header row. A symbol link opens the scanner signals of that
// coin (from scanner_summary) or the row's details: as a new page from the full page, in place of
// the embedded browser otherwise, whose Back brings the browser back untouched. F5 and the
// refresh button reload the current page.
#include "signals/tables/signal_table_columns.h"
#include "signals/tables/signal_tables_services.h"
#include "signals/tables/signal_tables_state.h"
#include "ui/screen.h"

#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QGridLayout;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;

namespace ui {
class CompactDropdown;
class CompactDropdownField;
class PageBar;
} // namespace ui

namespace sig {

class SignalTableGrid;

class GenericTableView : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "trends-table-title";
    static constexpr char kHome[] = "trends-table-home";
    static constexpr char kBack[] = "trends-table-back";
    static constexpr char kSync[] = "trends-sync-trend-summary";
    static constexpr char kRefresh[] = "trends-table-refresh";
    static constexpr char kOpenFullScreen[] = "trends-table-open-full-screen";
    static constexpr char kSearchInput[] = "trends-search-input";
    static constexpr char kSearchButton[] = "trends-search-button";
    static constexpr char kClearButton[] = "trends-search-clear";
    static constexpr char kLoading[] = "trends-table-loading";
    static constexpr char kEmpty[] = "trends-table-empty";
    static constexpr char kTotal[] = "trends-table-total";
    static constexpr char kPage[] = "trends-table-page";
    static constexpr char kPrevious[] = "trends-table-previous";
    static constexpr char kNext[] = "trends-table-next";
    static constexpr char kLinkedView[] = "trends-table-linked-view";
    static constexpr int kPlaceholderHeight = 240;
    static constexpr int kWideSearchBar = 420;
    static constexpr int kFieldMinWidth = 72;
    static constexpr int kFieldMaxWidth = 132;
    static constexpr int kLeadingWidth = 100;
    // "trends-search-field:" + the column shown.
    static QString searchFieldKey(const QString &column);
    // The table picker that stands for the title once the backend has listed its tables.
    static constexpr int kTablePickMinWidth = 72;
    static constexpr int kTablePickMaxWidth = 240;
    // "trends-table:" + the table id.
    static QString tablePickKey(const QString &table);
    ui::CompactDropdownField *tablePicker() const { return m_tableFrame; }

    GenericTableView(SignalTablesServices services, SignalTablesInputs inputs, std::function<void()> onBack = {},
                     std::function<void()> onOpenFullScreen = {}, QWidget *parent = nullptr);
    ~GenericTableView() override;

    SignalTablesState &state() { return *m_state; }
    SignalTableGrid *grid() const { return m_grid; }
    // The view a link put in place of the embedded browser, or null.
    QWidget *linkedView() const { return m_linked; }

    // The link of a symbol cell of a row of the current page.
    void openRowLink(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;
    void restyle() override;

private:
    void buildSearchBar(QWidget *host);
    void arrangeSearchBar();
    void refresh();
    void refreshSearchField();
    void refreshTablePicker();
    void applyTitle();
    void showLinkedView(QWidget *embedded);
    void clearLinkedView();
    void openFullPage(const QString &kind, const QVariantMap &viewState);
    void showMessage(const QString &text);
    template<typename Task>
    void run(Task task);

    SignalTablesServices m_services;
    SignalTablesInputs m_inputs;
    std::function<void()> m_onBack;
    std::function<void()> m_onOpenFullScreen;
    SignalTablesState *m_state;

    QStackedWidget *m_outer = nullptr;
    QWidget *m_browser = nullptr;
    QPointer<QWidget> m_linked;
    ui::PageBar *m_bar = nullptr;
    QLabel *m_title = nullptr;
    QString m_titleText;
    QToolButton *m_home = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_sync = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_full = nullptr;

    QWidget *m_searchBar = nullptr;
    QGridLayout *m_searchLayout = nullptr;
    bool m_searchWide = true;
    ui::CompactDropdown *m_field = nullptr;
    ui::CompactDropdownField *m_fieldFrame = nullptr;
    QHBoxLayout *m_titleRow = nullptr;
    ui::CompactDropdown *m_tablePick = nullptr;
    ui::CompactDropdownField *m_tableFrame = nullptr;
    QLineEdit *m_input = nullptr;
    QToolButton *m_search = nullptr;
    QToolButton *m_clear = nullptr;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QLabel *m_empty = nullptr;
    SignalTableGrid *m_grid = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_pageLabel = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    quint64 m_shownRequest = ~quint64(0);
    const void *m_shownRows = nullptr;
    QStringList m_shownColumns;
};

} // namespace sig
