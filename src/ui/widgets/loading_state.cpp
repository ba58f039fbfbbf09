/*
 * Paints a turning ring and builds two placeholders around it, one with a message and one that is
 * a bare page. A timer advances the angle and requests a repaint, and paintEvent() only reads that
 * angle. The timer runs from showEvent() to hideEvent().
 */
#include "ui/widgets/loading_state.h"

#include "ui/keys.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {
constexpr int kBusyRingStepMs = 16;
constexpr int kBusyRingStepDegrees = 6;
constexpr int kBusyRingArcDegrees = 270;
} // namespace

BusyRing::BusyRing(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    m_timer->setInterval(kBusyRingStepMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Steps of 6 degrees make a full turn in 60 ticks, about 960 ms at 16 ms each. The
        // remainder keeps the angle between 0 and 354.
        m_angle = (m_angle + kBusyRingStepDegrees) % 360;
        update();
    });
}

bool BusyRing::isTurning() const { return m_timer->isActive(); }

QSize BusyRing::sizeHint() const { return {m_diameter, m_diameter}; }

void BusyRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A ring on a hidden page would otherwise go on waking the event loop for nothing.
    m_timer->stop();
}

void BusyRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the diameter but at least 2 px: 40 px gives a pen of 4, 16 px gives 2 rather than
    // 1.6.
    const qreal pen = std::max(2.0, m_diameter / 10.0);
    p.setPen(QPen(theme().colors().primary, pen, Qt::SolidLine, Qt::RoundCap));
    // Pulled in by half the pen so the stroke is not cut off at the widget's edge. The start angle
    // below is negated to turn the ring clockwise: at m_angle 90 the arc starts at six o'clock.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
    p.drawArc(box, -m_angle * 16, kBusyRingArcDegrees * 16);
}

LoadingState::LoadingState(const QString &message, QWidget *parent)
    : QWidget(parent), m_ring(new BusyRing), m_message(label(TextRole::BodySmall, QString(), Tone::Muted))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSpacingXl, kSpacingXl, kSpacingXl, kSpacingXl);
    column->setSpacing(kSpacingM);
    column->addStretch();
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addStretch();
    // Called once the label is in the column: setVisible(true) on a label still without a parent
    // would open it as a window.
    setMessage(message);
}

void LoadingState::setMessage(const QString &text)
{
    m_message->setText(text);
    // A hidden label takes no room in the column, so without a message the ring alone is centred.
    m_message->setVisible(!text.isEmpty());
}

QString LoadingState::message() const { return m_message->text(); }

QWidget *centredRingPage(const char *key)
{
    auto *page = new QWidget;
    if (key)
        keyed(page, QString::fromLatin1(key));
    auto *column = new QVBoxLayout(page);
    // Equal stretches above and below keep the ring in the middle at any height.
    column->addStretch(1);
    column->addWidget(new BusyRing(kBusyRingSize), 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

} // namespace ui
