#pragma once
// Saving the chart as a PNG picture: the capture of a laid-out widget over an opaque background at
// the screen's pixel ratio (limited to 1..3), the suggested file name, and the share step that asks
// where to save it and reports a failure in a snack bar.
#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace chart {

inline constexpr char kPngMimeType[] = "image/png";
inline constexpr int kShareFailedMs = 4000;

// The screen's device pixel ratio limited to 1..3 (1 for a ratio that is not a number).
double clampedCapturePixelRatio(double devicePixelRatio);

// The capture itself is ui::captureWidgetPng (ui/widget_capture.h).

// The first part of a shared picture's name: the app name with every character other than
// A-Z, a-z, 0-9, ".", "_" and "-" removed; "Chart" when nothing remains.
QString shareFileNamePrefix(const QString &appDisplayName);
// "<prefix>-<symbol>-<timeframe>-<yyyyMMdd>-<HHmm>.png": the symbol without "/", and the symbol
// and timeframe kept to the same characters as the prefix, with a run of dots made one.
QString chartShareFileName(const QString &appDisplayName, const QString &symbol, const QString &timeframe,
                           const QDateTime &localTime);

struct ChartShareRequest {
    QWidget *captureArea = nullptr;  // the chart area; also the snack bar's context
    QString symbol;
    QString timeframe;
    QString appDisplayName;
    std::function<QDateTime()> now;  // local time; the system clock when empty
};
// Captures and saves the picture; cancelling the dialog writes and shows nothing; a failure logs
// "Va Zerud share failed: " and the error and shows "Could not share the chart." for 4 s.
QCoro::Task<void> shareChartImage(ChartShareRequest request);

} // namespace chart
