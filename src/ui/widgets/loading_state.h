#pragma once
// A busy ring, and what a section shows while it loads: the ring with an optional message.
#include "ui/style.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace ui {

// A turning arc in the theme's primary colour. It turns only while shown.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int diameter = kBusyRingSize, QWidget *parent = nullptr);

    bool isTurning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QTimer *m_timer;
};

class LoadingState : public QWidget {
    Q_OBJECT
public:
    explicit LoadingState(const QString &message = QString(), QWidget *parent = nullptr);

    // Hidden while empty.
    void setMessage(const QString &text);
    QString message() const;
    QLabel *messageLabel() const { return m_message; }
    BusyRing *ring() const { return m_ring; }

private:
    BusyRing *m_ring;
    QLabel *m_message;
};

// A page that holds only a busy ring in its middle (the loading page of a widget's body stack),
// keyed `key` when one is given.
QWidget *centredRingPage(const char *key = nullptr);

} // namespace ui
