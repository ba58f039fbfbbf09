#pragma once
// The stacked bars of Scanner Signals: one bar per coin in the sort's order.
#include "signals/scanner/scanner_signals_types.h"

#include <QWidget>

#include <vector>

namespace sig {

class ScannerSignalsBarChart : public QWidget {
    Q_OBJECT
public:
    explicit ScannerSignalsBarChart(QWidget *parent = nullptr);
    // The rows in the sort's order and the sort (which picks the captions).
    void setRows(std::vector<ScannerSignalRow> rows, const QString &sort);
    const std::vector<ScannerSignalRow> &rows() const { return m_rows; }

private:
    std::vector<ScannerSignalRow> m_rows;
    QString m_sort;
};

} // namespace sig
