#pragma once
// The grid of the signal tables browser: one item view over the page (never a widget per cell).
// Cell texts are the signal vocabulary's labels of the table and column with the column's number
// format as fallback, always plain text; strategy-trade rows are tinted by their market regime;
// the header of the sort column carries the accent and an arrow. A click on a header asks for a
// sort, on a symbol for its link; a click on a details cell opens its text, a double click copies
// it. By keyboard: Enter acts as a click, Ctrl+C copies the current cell, S sorts by its column.
#include "settings/market_colors.h"
#include "signals/tables/signal_tables_types.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>
#include <optional>
#include <vector>

class QProgressBar;
class QPropertyAnimation;
class QGraphicsOpacityEffect;
class QTimer;

namespace l10n { class AppLocalizations; }

namespace sig {

inline constexpr int kDetailsCellMaxWidth = 800;
inline constexpr double kRefreshingOpacity = 0.45;
inline constexpr int kRefreshingFadeMs = 150;
inline constexpr int kRefreshingBarHeight = 2;
inline constexpr int kSortArrowSize = 16;
inline constexpr int kGridRowHeight = 40;
inline constexpr int kGridHeaderHeight = 44;

// The tint of a row: only strategy_trades rows that are objects, by their market_regime.
std::optional<QColor> regimeRowTint(const QString &table, const SignalTableRow &row, bool dark,
                                    const settings::MarketColorScheme &scheme);

// The text of one cell.
QString signalTableCellText(const l10n::AppLocalizations &l, const QString &table, const QString &column,
                            const SignalTableRow &row);

class SignalTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { ColumnRole = Qt::UserRole + 1, FullTextRole, ManualTradeRole, TradeTitleRole };

    explicit SignalTableModel(QObject *parent = nullptr);

    // Formats every cell of the page once.
    void setPage(const QString &table, const QStringList &columns, const std::vector<SignalTableRow> &rows,
                 const l10n::AppLocalizations &l, bool dark, const settings::MarketColorScheme &scheme);
    void setSort(const QString &sortBy, const QString &sortDir);
    // The fonts of the cells and the header, from the theme.
    void refreshFonts();
    const QFont &cellFont() const { return m_cellFont; }
    const QFont &headerFont() const { return m_headerFont; }

    const QString &table() const { return m_table; }
    const QStringList &columns() const { return m_columns; }
    const QString &sortBy() const { return m_sortBy; }
    bool sortAscending() const { return m_sortDir == QLatin1String("asc"); }
    QString cellText(int row, int column) const;
    const SignalTableRow *rowValue(int row) const;
    // The header label of a column.
    QString headerLabel(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString m_table;
    QStringList m_columns;
    QStringList m_labels;
    std::vector<SignalTableRow> m_rows;
    std::vector<QString> m_texts;
    std::vector<std::optional<QColor>> m_tints;
    std::vector<char> m_manual;
    QString m_premiumTip;
    QString m_sortBy;
    QString m_sortDir;
    QFont m_cellFont;
    QFont m_symbolFont;
    QFont m_headerFont;
};

// The header: bold labels on the accent at 10 %, the sort column in the accent with its arrow.
class SignalTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit SignalTableHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

namespace grid_parts { class WidthEstimator; }

class SignalTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const grid_parts::WidthEstimator &estimatorFor(const QFont &font) const;

    mutable std::vector<std::pair<QFont, std::shared_ptr<grid_parts::WidthEstimator>>> m_widths;
};

class SignalTableGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr char kKey[] = "trends-table-grid";
    static constexpr char kRefreshing[] = "trends-table-refreshing";

    explicit SignalTableGrid(QWidget *parent = nullptr);

    SignalTableModel *tableModel() const { return m_model; }
    // Shows a page (the columns already visible and ordered) and sizes the columns to it.
    void setPage(const QString &table, const QStringList &columns, const std::vector<SignalTableRow> &rows,
                 const QString &sortBy, const QString &sortDir);
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }
    // The width the columns were given for their texts.
    int contentWidth() const;

Q_SIGNALS:
    void sortRequested(const QString &column);
    void linkActivated(int row);
    void detailsRequested(const QString &text);
    void copyRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sizeColumns();
    void activate(const QModelIndex &index);
    void restyle();

    SignalTableModel *m_model;
    QProgressBar *m_bar;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QPropertyAnimation *m_fadeAnimation;
    QTimer *m_tap;
    QPersistentModelIndex m_tapped;
    bool m_refreshing = false;
    std::shared_ptr<grid_parts::WidthEstimator> m_cellWidths;
    QFont m_cellWidthsFont;
};

} // namespace sig
