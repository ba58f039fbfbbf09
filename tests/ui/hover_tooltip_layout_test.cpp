/*
 * Checks where a hover tooltip is placed around its anchor point, when a moved anchor calls for a
 * new layout, and when two zoom readings count as different. All of it is plain arithmetic on
 * sizes, points and doubles, so no widget is shown.
 */
#include "support/test_registry.h"

#include "ui/hover_tooltip_layout.h"
#include "ui/scale_compare.h"

#include <QTest>

#include <limits>

class HoverTooltipLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tooltip is 200 x 100, kept 8 from the edges and from the anchor. Anchor (50, 150) gives
    // x = 50 - 100 = -50, held at 8, and y = 150 - 100 - 8 = 42. With no room above, it goes
    // below: 60 + 8 = 68.
    void position_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QPointF>("expected");
        const QSizeF area(400, 300);
        QTest::newRow("left edge, room above") << area << QPointF(50, 150) << QPointF(8, 42);
        QTest::newRow("right edge, no room above") << area << QPointF(380, 60) << QPointF(192, 68);
        QTest::newRow("near the bottom, above") << area << QPointF(200, 280) << QPointF(100, 172);
        // Neither side fits: above gives -8, below 108, which is pushed up to 150 - 100 - 8 = 42.
        QTest::newRow("below, pushed up") << QSizeF(400, 150) << QPointF(200, 100) << QPointF(100, 42);
        QTest::newRow("area too small") << QSizeF(150, 80) << QPointF(70, 40) << QPointF(8, 8);
        QTest::newRow("no height reading") << area << QPointF(200, std::numeric_limits<double>::quiet_NaN())
                                           << QPointF(100, 192);
    }
    void position()
    {
        QFETCH(QSizeF, area);
        QFETCH(QPointF, anchor);
        const ui::HoverTooltipLayout layout{anchor};
        QTEST(layout.position(area, QSizeF(200, 100)), "expected");
    }

    void relayoutOnlyWhenTheAnchorMoves()
    {
        const ui::HoverTooltipLayout a{QPointF(10, 20)};
        QVERIFY(!ui::HoverTooltipLayout{QPointF(10, 20)}.needsRelayout(a));
        QVERIFY((ui::HoverTooltipLayout{QPointF(11, 20)}.needsRelayout(a)));
    }

    // Two readings of a zoom count as a change only beyond rounding, and never with an infinity
    // or a NaN on either side.
    void differsBeyondEpsilon_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("differs");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("within rounding") << 1.0 << 1.00005 << false;
        QTest::newRow("beyond it") << 1.0 << 1.0002 << true;
        QTest::newRow("beyond it, downwards") << 1.0002 << 1.0 << true;
        // The difference from an infinity is itself infinite and would exceed any threshold, so
        // this needs a check for finite values.
        QTest::newRow("an infinity") << 1.0 << inf << false;
        QTest::newRow("two infinities") << -inf << inf << false;
        QTest::newRow("NaN") << 1.0 << nan << false;
        QTest::newRow("NaN first") << nan << 1.0 << false;
    }
    void differsBeyondEpsilon()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QTEST(ui::differsBeyondEpsilon(a, b), "differs");
    }
};

QV_TEST_CLASS(HoverTooltipLayoutTest)
#include "hover_tooltip_layout_test.moc"
