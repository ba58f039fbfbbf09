#pragma once
// A row of a list that reacts to a tap as a whole: it holds any layout of child widgets, takes
// the keyboard focus, and is activated by a click, Space or Enter. Hover, press and focus tint
// its background with the theme's primary colour.
#include <QAbstractButton>

namespace ui {

class TappableRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit TappableRow(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

} // namespace ui
