/*
 * Checks how chart values move from old data to new. The first test covers the pure functions that
 * blend two sets of series and decide whether a move makes sense; the second drives a
 * DataTransition, which passes the values to show to a callback. The animation's time is mostly
 * set by hand, so the middle of a move can be checked exactly without depending on the clock.
 */
#include "support/test_registry.h"

#include "widget_kit/charts/data_transition.h"

#include <QTest>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

using namespace widget_kit;

namespace {
// Stands for an absent value in a series.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares two sets with a tolerance of 1e-9 for rounding. The sizes are compared first, so the
// same indexes are valid in both sets.
bool sameSeries(const SeriesSet &a, const SeriesSet &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size())
            return false;
        for (size_t i = 0; i < a[s].size(); ++i)
            if (!(std::isnan(a[s][i]) && std::isnan(b[s][i])) && std::abs(a[s][i] - b[s][i]) > 1e-9)
                return false;
    }
    return true;
}
} // namespace

class DataTransitionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void interpolation_data()
    {
        QTest::addColumn<SeriesSet>("from");
        QTest::addColumn<SeriesSet>("to");
        QTest::addColumn<double>("t");
        QTest::addColumn<SeriesSet>("expected");
        QTest::addColumn<bool>("canMove");
        // Each value is blended with its partner at the same place: 0 to 10 and 10 to 0 both give
        // 5, and 4 to 8 gives 6.
        QTest::newRow("halfway") << SeriesSet{{0, 10}, {4}} << SeriesSet{{10, 0}, {8}} << 0.5 << SeriesSet{{5, 5}, {6}} << true;
        QTest::newRow("start is the old data") << SeriesSet{{1, 2}} << SeriesSet{{3, 6}} << 0.0 << SeriesSet{{1, 2}} << true;
        QTest::newRow("end is the new data") << SeriesSet{{1, 2}} << SeriesSet{{3, 6}} << 1.0 << SeriesSet{{3, 6}} << true;
        // Without the clamp a t of 1.5 would overshoot to 1 + 2 * 1.5 = 4.
        QTest::newRow("past the end clamps") << SeriesSet{{1}} << SeriesSet{{3}} << 1.5 << SeriesSet{{3}} << true;
        // There is no old number to start from, so 5 is expected at once while its neighbour is
        // halfway from 2 to 4. One value that can move is enough for the set to move.
        QTest::newRow("an absent value jumps") << SeriesSet{{kNaN, 2}} << SeriesSet{{5, 4}} << 0.5 << SeriesSet{{5, 3}} << true;
        QTest::newRow("a longer series jumps") << SeriesSet{{1, 2}} << SeriesSet{{3, 4, 5}} << 0.5 << SeriesSet{{3, 4, 5}} << false;
        // The first series has a partner of its own length, yet it jumps to 3 instead of showing
        // 2: a different number of series makes the whole set jump.
        QTest::newRow("a new series jumps") << SeriesSet{{1}} << SeriesSet{{3}, {7}} << 0.5 << SeriesSet{{3}, {7}} << false;
        // The shapes match, but there is nothing to animate.
        QTest::newRow("equal data does not move") << SeriesSet{{1, 2}} << SeriesSet{{1, 2}} << 0.5 << SeriesSet{{1, 2}} << false;
    }
    void interpolation()
    {
        QFETCH(SeriesSet, from);
        QFETCH(SeriesSet, to);
        QFETCH(double, t);
        QFETCH(SeriesSet, expected);
        QVERIFY(sameSeries(interpolateSeries(from, to, t), expected));
        QTEST(seriesCanMove(from, to), "canMove");
    }

    // The first data shows at once, a change moves over 150 ms through the frames of the
    // animation, and a change during a move starts from the values shown then.
    void movesFromWhatIsShown()
    {
        // Records each set handed to the callback. It is declared before the transition, so the
        // captured reference outlives it.
        std::vector<SeriesSet> applied;
        DataTransition transition([&](const SeriesSet &v) { applied.push_back(v); });
        transition.setTarget({{0, 100}});
        QCOMPARE(applied.size(), size_t(1));
        QVERIFY(!transition.running());
        QVERIFY(sameSeries(applied.back(), {{0, 100}}));

        transition.setTarget({{100, 0}});
        QVERIFY(transition.running());
        // Starting a move leaves the old values on show; the new ones arrive with the frames.
        QVERIFY(sameSeries(applied.back(), {{0, 100}}));
        QCOMPARE(transition.animation()->duration(), kDataTransitionMs);
        // 75 of 150 ms is halfway, so 0 to 100 and 100 to 0 both show 50.
        transition.animation()->setCurrentTime(75);
        QVERIFY(sameSeries(transition.shown(), {{50, 50}}));
        QVERIFY(sameSeries(applied.back(), {{50, 50}}));

        transition.setTarget({{0, 0}});
        QVERIFY(sameSeries(applied.back(), {{50, 50}}));
        // The new move has its full 150 ms again. Halfway from the shown 50 to 0 is 25; starting
        // from the abandoned target {100, 0} would show {50, 0}.
        transition.animation()->setCurrentTime(75);
        QVERIFY(sameSeries(transition.shown(), {{25, 25}}));

        // Ends the move early, and the callback still receives the exact target.
        transition.finish();
        QVERIFY(!transition.running());
        QVERIFY(sameSeries(applied.back(), {{0, 0}}));

        // A move runs to its end on its own.
        transition.setTarget({{10, 10}});
        // The wait keeps the event loop running, which the animation needs. The limit is far above
        // 150 ms to allow for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!transition.running(), 10000);
        QVERIFY(sameSeries(applied.back(), {{10, 10}}));

        // Not animated, or after a reset: at once.
        transition.setTarget({{20, 20}}, false);
        QVERIFY(!transition.running());
        QVERIFY(sameSeries(applied.back(), {{20, 20}}));
        // After a reset there are no shown values to move from, so the next target counts as the
        // first one, even though animation was not turned off for it.
        transition.reset();
        transition.setTarget({{30, 30}});
        QVERIFY(!transition.running());
        QVERIFY(sameSeries(applied.back(), {{30, 30}}));
    }
};

QV_TEST_CLASS(DataTransitionTest)
#include "data_transition_test.moc"
