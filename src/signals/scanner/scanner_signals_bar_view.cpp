#include "signals/scanner/scanner_signals_bar_view.h"

namespace sig {

ScannerSignalsBarChart::ScannerSignalsBarChart(QWidget *parent) : QWidget(parent) {}

void ScannerSignalsBarChart::setRows(std::vector<ScannerSignalRow> rows, const QString &sort)
{
    m_rows = std::move(rows);
    m_sort = sort;
    update();
}

} // namespace sig
