#pragma once
// The ranked table of Scanner Signals: one painted row per coin in a list view over a model, so a
// long summary lays out and paints only the rows in view. A row reads: rank, coin, the
// distribution bar on the rows' shared scale, "▲" bullish, "▼" bearish and the net, and the trend
// dot; its tooltip is the row's eight lines.
#include "signals/scanner/scanner_signals_types.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace sig {

class ScannerSignalsTableModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row itself, for the delegate.
    static constexpr int kRowRole = Qt::UserRole + 1;

    explicit ScannerSignalsTableModel(QObject *parent = nullptr);

    // The rows in table order (ranked by net) and their shared scale.
    void setRows(std::vector<ScannerSignalRow> rows, qint64 scale);
    const std::vector<ScannerSignalRow> &rows() const { return m_rows; }
    qint64 scale() const { return m_scale; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The tooltips' context (language and column labels).
    void setContext(const QWidget *context) { m_context = context; }

private:
    std::vector<ScannerSignalRow> m_rows;
    qint64 m_scale = 1;
    const QWidget *m_context = nullptr;
};

// Where the parts of a row go in a row of `width` (the columns of the table).
struct ScannerRowColumns {
    QRectF rank, coin, bar, counts, dot;
};
ScannerRowColumns scannerRowColumns(const QRectF &row, bool compact);

class ScannerSignalsRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ScannerSignalsRowDelegate(const ScannerSignalsTableModel &model, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setCompact(bool compact) { m_compact = compact; }

private:
    const ScannerSignalsTableModel &m_model;
    bool m_compact = false;
};

class ScannerSignalsTableView : public QListView {
    Q_OBJECT
public:
    explicit ScannerSignalsTableView(QWidget *parent = nullptr);
    ScannerSignalsTableModel &model() const { return *m_model; }
    void setRows(std::vector<ScannerSignalRow> rows, qint64 scale);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ScannerSignalsTableModel *m_model;
    ScannerSignalsRowDelegate *m_delegate;
};

} // namespace sig
