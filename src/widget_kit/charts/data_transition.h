#pragma once
// The move of a small chart from its old data to its new data: the plot engine draws one model
// and never animates, so a chart hands its values here and rebuilds its model from the values of
// each frame. The values run linearly from what is shown to the new ones over 150 ms; only series
// that keep their length move (a value absent on either side, a series that grew or shrank, and
// the first data show the new values at once), and a change during a move starts from the values
// shown at that moment.
#include <QObject>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace widget_kit {

inline constexpr int kDataTransitionMs = 150;

using SeriesSet = std::vector<std::vector<double>>;

// The values a fraction t (0 .. 1) of the way from `from` to `to` (`to` itself when the number of
// series differs; a series whose length differs, and an absent value, take their new values).
SeriesSet interpolateSeries(const SeriesSet &from, const SeriesSet &to, double t);
// Whether `from` can move to `to`: as many series, each of the same length, and some value differs.
bool seriesCanMove(const SeriesSet &from, const SeriesSet &to);

class DataTransition : public QObject {
    Q_OBJECT
public:
    // `apply` draws the values given (the shown data, or a frame of a move).
    DataTransition(std::function<void(const SeriesSet &)> apply, QObject *parent = nullptr);
    ~DataTransition() override;

    // Shows `to`: moved to over 150 ms from the values shown when `animate` and they can move,
    // else at once. `apply` is called before this returns in either case.
    void setTarget(SeriesSet to, bool animate = true);
    // Ends a move on its new values.
    void finish();
    // Forgets the shown values (the next target shows at once).
    void reset();
    bool running() const;
    const SeriesSet &shown() const { return m_shown; }
    const SeriesSet &target() const { return m_to; }
    // The animation that drives the move (tests set its time).
    QVariantAnimation *animation() const { return m_animation; }

private:
    void step(double t);
    std::function<void(const SeriesSet &)> m_apply;
    QVariantAnimation *m_animation = nullptr;
    SeriesSet m_from, m_to, m_shown;
    bool m_hasShown = false;
};

} // namespace widget_kit
