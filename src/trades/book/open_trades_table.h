#pragma once
// The table of the dashboard's open trades tab: the open simulated trades in 14 columns, one item
// view over the rows (never a widget per cell). Rows are tinted by their market regime (the rule
// every trade table shares), the heading row carries the theme's primary colour at 10 % with the
// sort arrow, symbols read as cyan links and the trade number as the trade's title, with its edit
// action for managers. Rows are never selected.
// Mouse: a heading asks for a sort, a symbol for its record, an editable title for the editor.
// Keyboard: the arrows move between cells, Enter or Space acts as a click, S sorts by the
// current cell's column.
#include "settings/market_colors.h"
#include "signal_vocabulary/signal_keys.h"
#include "widget_kit/open_trade_types.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>
#include <vector>

namespace l10n { class AppLocalizations; }

namespace trades {

inline constexpr int kOpenTradeRowHeight = 42;       // data rows: 34 to 42 px
inline constexpr int kOpenTradeMinRowHeight = 34;
inline constexpr int kOpenTradeHeadingHeight = 38;
inline constexpr int kOpenTradeHorizontalMargin = 10; // before the first and after the last column
inline constexpr int kOpenTradeColumnSpacing = 18;
inline constexpr int kOpenTradeSortArrowSize = 16;
// The box: 42 px a row plus 58 px, within a lower bound by the window's width and an upper bound
// by its height.
inline constexpr int kOpenTradesBoxExtra = 58;
inline constexpr int kOpenTradesMinHeightWide = 118;
inline constexpr int kOpenTradesMinHeightNarrow = 104;
inline constexpr int kOpenTradesMaxHeight = 380;
inline constexpr int kOpenTradesWideWindow = 600;    // width from which the wide lower bound holds
inline constexpr int kOpenTradesTallWindow = 600;    // height from which the fixed upper bound holds
inline constexpr int kOpenTradesScrollBarAbove = 6;  // rows above which the vertical bar always shows
inline constexpr unsigned int kOpenTradeLinkColor = 0xFF00BCD4;
// The rows formatted (and measured for the column widths) when new rows come; the others are
// formatted when first shown, a column growing when one of them needs more room.
inline constexpr int kOpenTradeRowsFormattedAtOnce = 200;
inline constexpr double kOpenTradeHeadingOpacity = 0.10;

// The 14 columns in order: id, symbol, timeframe, direction, leverage, entry_type, entry_price,
// entry_time, position_size, confidence_score, market_regime, bull_score, bear_score, status.
using widget_kit::openTradeColumns;

// The height of the table's box for `rows` rows in a window of `window`. Where the upper bound
// falls below the lower one (a very low window) the lower bound holds.
int openTradesBoxHeight(int rows, QSize window);

// The text of one cell: the signal vocabulary's words for the column in the strategy trades
// table, with the column's number format as fallback; "Not set" for a missing value.
QString openTradeCellText(const l10n::AppLocalizations &l, const QString &column, const sig::SignalValue &value);

// The row colour: the regime fill of the row (none without a regime), never a selection.
std::optional<QColor> openTradeRowColor(const widget_kit::OpenTradeRow &row, bool dark,
                                        const settings::MarketColorScheme &scheme, const QColor &primary);

class OpenTradesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { ColumnRole = Qt::UserRole + 1, TitleRole, ManualTradeRole, EditableRole };

    explicit OpenTradesModel(QObject *parent = nullptr);

    // The rows, each formatted once: the first kOpenTradeRowsFormattedAtOnce now, the others when
    // first read. They are read where they are (a copy of thousands of rows costs milliseconds): the
    // caller keeps `rows` alive and unchanged until the next call. `editable`: the trade numbers
    // carry the edit action.
    void setRows(const QList<widget_kit::OpenTradeRow> &rows, const l10n::AppLocalizations &l, bool dark,
                 const settings::MarketColorScheme &scheme, const QColor &primary, bool editable);
    // The widest text of each column among the rows formatted so far.
    const std::vector<int> &textWidths() const { return m_widths; }
    int formattedRowCount() const;
    // The column whose heading shows the arrow (none when it is not one of the 14), its direction.
    void setSort(const QString &column, bool ascending);

    const std::optional<int> &sortSection() const { return m_sortSection; }
    bool sortAscending() const { return m_sortAscending; }
    bool editable() const { return m_editable; }
    QString cellText(int row, int column) const;
    const widget_kit::OpenTradeRow *rowValue(int row) const;
    QString headerLabel(int column) const { return m_labels.value(column); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A row formatted late needs more room in a column than the columns have (queued).
    void textWidthsGrew();

private:
    void ensureRow(int row) const;

    QStringList m_labels;
    const QList<widget_kit::OpenTradeRow> *m_rows;
    int m_count = 0;
    const l10n::AppLocalizations *m_texts_l = nullptr;
    bool m_dark = false;
    settings::MarketColorScheme m_scheme;
    QColor m_primary;
    mutable std::vector<QString> m_texts;
    mutable std::vector<std::optional<QColor>> m_colors;
    mutable std::vector<char> m_manual;
    mutable std::vector<char> m_formatted;
    mutable std::vector<int> m_widths;
    mutable bool m_growPending = false;
    QString m_premiumTip;
    QString m_editTip;
    bool m_editable = false;
    std::optional<int> m_sortSection;
    bool m_sortAscending = false;
};

// The heading row: bold column labels on the theme's primary at 10 %, the sort arrow after the
// label of the sort column.
class OpenTradesHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit OpenTradesHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class OpenTradesDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class OpenTradesTable : public QTableView {
    Q_OBJECT
public:
    static constexpr char kKey[] = "open_trades_table";

    explicit OpenTradesTable(QWidget *parent = nullptr);

    OpenTradesModel *tradesModel() const { return m_model; }
    // Shows the rows (formatted in the widget's language and theme) and sizes the columns to them;
    // the caller keeps `rows` alive and unchanged until the next call.
    void setRows(const QList<widget_kit::OpenTradeRow> &rows, const QString &sortColumn, bool sortAscending,
                 bool editable);
    // The width the columns take.
    int contentWidth() const;
    // The rectangle of a cell in the viewport (for tests and clicks).
    QRect cellRect(int row, int column) const { return visualRect(m_model->index(row, column)); }

Q_SIGNALS:
    void sortRequested(const QString &column);
    void symbolActivated(int row);
    void editRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void activate(const QModelIndex &index);
    void sizeColumns();
    void fixRowHeight();

    OpenTradesModel *m_model;
};

} // namespace trades
