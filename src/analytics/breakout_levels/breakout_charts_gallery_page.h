#pragma once
// Every breakout marker, the legend glyphs, a replay chart with levels, markers, confidence,
// trades and hover, and a column of trend sparklines, in the theme and colour convention in
// force: the review page of the breakout charts.
#include <QWidget>

namespace analytics {

class BreakoutChartsGalleryPage : public QWidget {
public:
    explicit BreakoutChartsGalleryPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace analytics
