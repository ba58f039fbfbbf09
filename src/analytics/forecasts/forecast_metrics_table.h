#pragma once
// The grid of every forecast evidence panel: metric names down a fixed first column, value
// columns beside it that scroll sideways when they do not fit. One painted widget per table; the
// rows take the height their wrapped texts need (never cut), both parts share them, and while the
// values overflow a horizontal scrollbar stays below the rows. The horizontal position is the
// table's own and survives a new model.
#include "analytics/forecasts/forecast_table_types.h"

#include <QWidget>

class QScrollBar;

namespace analytics {

class ForecastMetricsTable : public QWidget {
    Q_OBJECT
public:
    explicit ForecastMetricsTable(MetricsTableModel model, QWidget *parent = nullptr);

    void setModel(MetricsTableModel model);
    const MetricsTableModel &model() const { return m_model; }

    // The layout at a width: the widths, the drawn rows' heights (the header row first).
    struct Layout {
        MetricsTableGeometry geometry;
        QList<int> rowHeights;
        int height = 0;
    };
    Layout layoutAt(int width) const;
    // A value cell's rectangle in the widget (row 0 is the header), before the scroll offset.
    QRect cellRect(int row, int column) const;
    QScrollBar *scrollBar() const { return m_scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont cellFont(bool bold) const;
    double textScale() const;
    void relayout();

    MetricsTableModel m_model;
    QScrollBar *m_scroll;
    Layout m_layout;
};

} // namespace analytics
