/*
 * Carries a set of number series from the values on show to new ones in linear steps. setTarget
 * chooses between a move and a jump; both end in step, which stores the values in m_shown and then
 * hands them to the callback. The animation only supplies the fraction between m_from and m_to, so
 * both must be set before it starts.
 */
#include "widget_kit/charts/data_transition.h"

#include <QVariantAnimation>

#include <cmath>

namespace widget_kit {

SeriesSet interpolateSeries(const SeriesSet &from, const SeriesSet &to, double t)
{
    SeriesSet out = to;
    const double f = std::clamp(t, 0.0, 1.0);
    if (f >= 1 || from.size() != to.size())
        return out;
    for (size_t s = 0; s < out.size() && s < from.size(); ++s) {
        if (from[s].size() != to[s].size())
            continue;
        for (size_t i = 0; i < out[s].size(); ++i) {
            const double a = from[s][i], b = to[s][i];
            // `out` began as a copy of `to`, so a value that is not finite on either side is
            // already the new one.
            if (std::isfinite(a) && std::isfinite(b))
                out[s][i] = a + (b - a) * f;
        }
    }
    return out;
}

bool seriesCanMove(const SeriesSet &from, const SeriesSet &to)
{
    if (from.size() != to.size())
        return false;
    bool differs = false;
    for (size_t s = 0; s < to.size(); ++s) {
        if (from[s].size() != to[s].size())
            return false;
        // Finding a difference ends only the value comparison; later series still have their
        // lengths checked.
        for (size_t i = 0; i < to[s].size() && !differs; ++i) {
            const double a = from[s][i], b = to[s][i];
            differs = std::isfinite(a) && std::isfinite(b) && a != b;
        }
    }
    return differs;
}

DataTransition::DataTransition(std::function<void(const SeriesSet &)> apply, QObject *parent)
    : QObject(parent), m_apply(std::move(apply))
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kDataTransitionMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Drops the value that rewinding a stopped animation to 0 can emit.
        if (m_animation->state() == QAbstractAnimation::Running || m_animation->currentTime() > 0)
            step(v.toDouble());
    });
}

DataTransition::~DataTransition() = default;

void DataTransition::setTarget(SeriesSet to, bool animate)
{
    const bool move = animate && m_hasShown && seriesCanMove(m_shown, to);
    m_animation->stop();
    // With 10 moving to 20 and 15 on show, a new target of 30 runs from 15 to 30.
    m_from = m_shown;
    m_to = std::move(to);
    m_hasShown = true;
    if (!move) {
        step(1);
        return;
    }
    step(0);
    m_animation->setCurrentTime(0);
    m_animation->start();
}

void DataTransition::finish()
{
    if (!running())
        return;
    m_animation->stop();
    step(1);
}

void DataTransition::reset()
{
    m_animation->stop();
    m_from.clear();
    m_to.clear();
    m_shown.clear();
    m_hasShown = false;
}

bool DataTransition::running() const { return m_animation->state() == QAbstractAnimation::Running; }

void DataTransition::step(double t)
{
    m_shown = t >= 1 ? m_to : interpolateSeries(m_from, m_to, t);
    if (m_apply)
        m_apply(m_shown);
}

} // namespace widget_kit
