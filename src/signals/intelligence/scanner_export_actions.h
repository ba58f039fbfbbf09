#pragma once
// The menu's exports of Scanner Intelligence, each saved to a file the user picks: the current
// section's rows as CSV, and the page column as a PNG with its caption in place of the tabs and
// filter bar. An empty section exports nothing; cancelling the save dialog is no failure; a
// failure is printed with "Scanner Intelligence export failed: " and, while the page is there,
// shown as "Could not export the file. Please try again." for 4 s.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

namespace sig {

class ScannerIntelligenceState;

using ScannerExportClock = std::function<QDateTime()>;

// `page` owns `state`: once it is gone nothing more is touched.
QCoro::Task<void> exportScannerCsv(QWidget *page, ScannerIntelligenceState &state, ScannerExportClock now = {});
// Captures `boundary` (inside `page`) at a pixel ratio of 2 with `capturingImage` set.
QCoro::Task<void> exportScannerImage(QWidget *page, QWidget *boundary, ScannerIntelligenceState &state,
                                     ScannerExportClock now = {});
void reportScannerExportFailure(QWidget *page, const QString &error);

} // namespace sig
