#pragma once
// The MACD shadow books widget, in its card form (title row and a raised card sized to the
// section) and its full-screen form, inside a ThemedMenuFrame: the view switch, the filter bar,
// the status line and the body (a busy ring, a Retry button, or the table of the current page
// with its paging footer), over a MacdShadowBooksState. Filtering, sorting and paging are
// recomputed from the reply on every build; the table model holds one page of rows.
#include "signals/shadow_books/shadow_book_rows.h"
#include "signals/shadow_books/shadow_books_services.h"
#include "signals/shadow_books/shadow_books_state.h"
#include "widget_kit/hosted_frame.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace settings { class PaginationBar; class WidgetStatusHeader; }
namespace ui { class BusyRing; class Card; class CollapsibleFilterBar; class FlowLayout; class SegmentedChoice; }

namespace widget_kit { class LoadStack; }

namespace sig {

inline constexpr char kShadowViewKey[] = "macd-shadow-books";
inline constexpr char kShadowViewSwitchKey[] = "macd-shadow-view";
inline constexpr char kShadowWindowKey[] = "macd-shadow-books-window";
inline constexpr char kShadowSearchKey[] = "macd-shadow-search";
inline constexpr char kShadowClearFiltersKey[] = "macd-shadow-clear-filters";
inline constexpr char kShadowFilterPrefix[] = "macd-shadow-filter-";
inline constexpr char kShadowFilterBarKey[] = "macd-shadow-filter-bar";
inline constexpr char kShadowBooksTableKey[] = "macd-shadow-books-table";
inline constexpr char kShadowTradesTableKey[] = "macd-shadow-trades-table";
inline constexpr char kShadowLiveBookButtonKey[] = "macd-live-book-settings";
inline constexpr char kShadowRetryKey[] = "macd-shadow-retry";
inline constexpr char kShadowRefreshKey[] = "macd-shadow-refresh";
inline constexpr char kShadowFullScreenKey[] = "macd-shadow-open-full-screen";
inline constexpr char kShadowLoadingKey[] = "macd-shadow-loading";
inline constexpr char kShadowMessageKey[] = "macd-shadow-message";
inline constexpr char kShadowPagingKey[] = "macd-shadow-paging";
inline constexpr char kShadowPageSizeKey[] = "macd-shadow-page-size";
inline constexpr char kShadowPageSummaryKey[] = "macd-shadow-page-summary";
inline constexpr char kShadowPreviousKey[] = "macd-shadow-page-previous";
inline constexpr char kShadowNextKey[] = "macd-shadow-page-next";
inline constexpr char kShadowGuideId[] = "macd-shadow-books";
inline constexpr int kShadowCardMinimumCompact = 520;
inline constexpr int kShadowCardMinimum = 480;
inline constexpr int kShadowFullScreenLandscapeGap = 40;
inline constexpr int kShadowCompactWidth = 600;
inline constexpr int kShadowFoldedBelowHeight = 600;
inline constexpr int kShadowSearchWidth = 180;
inline constexpr int kShadowBookFilterMaxWidth = 240;
inline constexpr int kShadowFilterMaxWidth = 150;
inline constexpr int kShadowFilterMinWidth = 72;

// One page of a table: the cells of each row, built when the page is set.
class ShadowTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { RowKeyRole = Qt::UserRole + 1 };

    explicit ShadowTableModel(QObject *parent = nullptr);

    void setPage(bool trades, QStringList headers, std::vector<QString> rowKeys,
                 std::vector<std::vector<ShadowCell>> cells);
    bool trades() const { return m_trades; }
    const QString &rowKey(int row) const { return m_rowKeys.at(size_t(row)); }
    const ShadowCell &cell(int row, int column) const { return m_cells.at(size_t(row)).at(size_t(column)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool m_trades = false;
    QStringList m_headers;
    std::vector<QString> m_rowKeys;
    std::vector<std::vector<ShadowCell>> m_cells;
};

class MacdShadowBooksView : public widget_kit::HostedFrameWidget {
    Q_OBJECT
public:
    MacdShadowBooksView(ShadowBooksServices services, const widget_kit::HostedWidgetParams &params,
                        QWidget *parent = nullptr);
    ~MacdShadowBooksView() override;

    // Hands the host's values on and fits the card (the table is not built again for them).
    void setHostParams(const widget_kit::HostedWidgetParams &params) override;

    MacdShadowBooksState &state() { return *m_state; }
    QTableView *table() const { return m_table; }
    ShadowTableModel *tableModel() const { return m_model; }
    ui::CollapsibleFilterBar *filterBar() const { return m_filterBar; }
    QLineEdit *searchBox() const { return m_search; }
    bool isFullScreenCopy() const;

    // Switches to the trades of a book; reloads only when the book filter changes.
    void selectShadowBook(const QString &bookKey);
    void onShadowColumnSort(int column, bool ascending);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void refresh() override { rebuild(); }
    void handHost(const widget_kit::HostHandOver &handOver) override;
    void clearCaches() override;
    QVariant viewState() const override;

private:
    void buildSkeleton();
    void applyTexts();
    void rebuild();
    void rebuildFilters(const ShadowOptions &bookOptions, const std::vector<ShadowTradeRow> &trades, int rowCount);
    // The page of the view's rows (books or trades, the other list empty).
    void rebuildTable(const std::vector<const ShadowBookRow *> &books, const std::vector<const ShadowTradeRow *> &trades);
    void dropKeptCells();
    void applyForm();
    void startLoad();
    void change(const std::function<void(ShadowBooksViewState &)> &edit);
    void scrollTableToStart();
    bool compact() const;

    ShadowBooksServices m_services;
    std::unique_ptr<MacdShadowBooksState> m_state;
    bool m_rebuilding = false;
    QString m_filterSignature;
    QString m_tableSignature;
    // The cell widgets of the rows on the page, by row key: a row still on the next page of the
    // same reply keeps its widgets (building and laying them out is most of a table build).
    struct KeptCells {
        QPointer<QWidget> first;
        QPointer<QWidget> details;
    };
    QHash<QString, KeptCells> m_keptCells;
    qint64 m_keptRevision = -1;

    QVBoxLayout *m_content = nullptr;
    ui::SegmentedChoice *m_viewSwitch = nullptr;
    ui::CollapsibleFilterBar *m_filterBar = nullptr;
    QWidget *m_controls = nullptr;
    ui::FlowLayout *m_controlsFlow = nullptr;
    std::vector<QPointer<QWidget>> m_dropdowns;
    ui::SegmentedChoice *m_windowChips = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_clear = nullptr;
    settings::WidgetStatusHeader *m_status = nullptr;
    widget_kit::LoadStack *m_body = nullptr;
    QWidget *m_mainPage = nullptr;
    QPushButton *m_liveBookButton = nullptr;
    QPushButton *m_smallRetry = nullptr;
    QStackedWidget *m_tableStack = nullptr;
    QTableView *m_table = nullptr;
    ShadowTableModel *m_model = nullptr;
    QLabel *m_message = nullptr;
    settings::PaginationBar *m_paging = nullptr;
};

} // namespace sig
