#pragma once
// Trend Tracker's reading guide: how the rows are ordered, every lifecycle stage and every status
// with the chips' own icons and colours (so a user colour recolours the guide too), how to read a
// row, the changes and alerts, the line and the macro trend. The content scrolls under a fixed
// title and Close. It has no state of its own and is built from the current language and colours.
#include "ui/future.h"
#include "ui/navigator.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace analytics {

inline constexpr char kTrendGuideLifecycleKey[] = "trend-tracker-guide-lifecycle:";

// One legend line: the 18 px icon in its colour, then the label and ": " in bold and the
// explanation, wrapping, in the small body style. The colour is kept as the row's `legendColor`.
QWidget *guideLegendRow(const QString &icon, const QColor &color, const QString &label, const QString &explanation,
                        const QString &key = QString());
// A paragraph in the body style.
QLabel *guideParagraph(const QString &text);

class TrendGuideView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "trend-tracker-guide-dialog";
    static constexpr char kTitle[] = "trend-tracker-guide-title";
    static constexpr char kScroll[] = "trend-tracker-guide-scroll";
    static constexpr char kClose[] = "trend-tracker-guide-close";

    explicit TrendGuideView(QWidget *parent = nullptr);
    QScrollArea *scroll() const { return m_scroll; }
    QSize sizeHint() const override;
    // 460 px wide and as tall as the whole column.
    QSize preferredSize() const;

private:
    QScrollArea *m_scroll = nullptr;
};

// The guide over the window of `context`; completes when it closes.
ui::Future<ui::RouteResult> showTrendTrackerGuide(QWidget *context);

} // namespace analytics
