/*
 * Checks a wrapper that pads a header row by 80 px at the leading side and 44 px at the trailing
 * side while the header lies near the top of a full-screen area. FullScreenArea supplies the
 * window, the scope that marks the area and a column to fill; a test adds its wrappers first and
 * calls show() afterwards. The wrapper settles its inset after layout, so expected insets are
 * waited for, while missing ones are checked after a fixed pause.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/widgets/header_inset.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

// A full-screen content area: a keyed scope around a column; `above` px of space before `header`.
struct FullScreenArea {
    QWidget window;
    QWidget *area;
    ui::StickyHeaderScope *scope;
    QVBoxLayout *column;

    FullScreenArea()
    {
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        area = new QWidget;
        column = new QVBoxLayout(area);
        column->setContentsMargins(0, 0, 0, 0);
        // No margins and no spacing, so what a test puts above the header is the header's exact
        // offset. Default spacing could push the 37 px row past the limit.
        column->setSpacing(0);
        scope = new ui::StickyHeaderScope(area, area);
        outer->addWidget(scope);
        window.resize(800, 400);
    }
    void show()
    {
        // Added here and not in the constructor, so that it comes after the test's own widgets and
        // keeps them at the top.
        column->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump(10);
    }
};

// The row has no parent until a wrapper takes it. The name doubles as object name and text.
QLabel *headerRow(const QString &name)
{
    auto *l = new QLabel(name);
    l->setObjectName(name);
    l->setFixedHeight(30);
    return l;
}

} // namespace

class HeaderInsetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void insetByOffset_data()
    {
        QTest::addColumn<int>("above");
        QTest::addColumn<bool>("inset");
        // The limit is inclusive: 37 px down still gets the inset, 38 px doesn't.
        QTest::newRow("at the top") << 0 << true;
        QTest::newRow("37 px down") << 37 << true;
        QTest::newRow("38 px down") << 38 << false;
    }
    void insetByOffset()
    {
        QFETCH(int, above);
        QFETCH(bool, inset);
        FullScreenArea fs;
        fs.column->addSpacing(above);
        QLabel *row = headerRow(QStringLiteral("header"));
        auto *wrapper = new ui::FullScreenHeaderInset(row);
        fs.column->addWidget(wrapper);
        fs.show();
        QTRY_COMPARE(wrapper->isInset(), inset);
        pump(10);
        // In the 800 px window an inset row runs from x = 80 to x = 756, which leaves 800 - 756 =
        // 44 on the right.
        QCOMPARE(row->mapTo(wrapper, QPoint(0, 0)).x(), inset ? 80 : 0);
        QCOMPARE(wrapper->width() - row->mapTo(wrapper, QPoint(row->width(), 0)).x(), inset ? 44 : 0);
        QCOMPARE(row->mapTo(wrapper, QPoint(0, 0)).y(), 0);  // nothing at the top or bottom
    }

    void followsTheHeaderWhenItMoves()
    {
        FullScreenArea fs;
        // A widget rather than layout spacing, so its height can be changed once the window is
        // showing.
        auto *gap = new QWidget;
        gap->setFixedHeight(0);
        fs.column->addWidget(gap);
        auto *wrapper = new ui::FullScreenHeaderInset(headerRow(QStringLiteral("header")));
        fs.column->addWidget(wrapper);
        fs.show();
        QTRY_VERIFY(wrapper->isInset());
        // 60 is past the 37 px limit, so the inset has to go.
        gap->setFixedHeight(60);  // a relayout moves the header down and resizes nothing in it
        wrapper->setChild(headerRow(QStringLiteral("taller")));  // a rebuild measures again
        QTRY_VERIFY(!wrapper->isInset());
    }

    // Only the outer wrapper may pad. If both did, the row would start at 160 instead of 80.
    void nestedWrappersPadOnce()
    {
        FullScreenArea fs;
        QLabel *row = headerRow(QStringLiteral("inner-row"));
        auto *inner = new ui::FullScreenHeaderInset(row);
        auto *outer = new ui::FullScreenHeaderInset(inner);
        fs.column->addWidget(outer);
        fs.show();
        QTRY_VERIFY(outer->isInset());
        // Gives the inner wrapper time to apply an inset of its own; without the pause the check
        // below could pass too early.
        pump(20);
        QVERIFY(!inner->isInset());
        QCOMPARE(row->mapTo(outer, QPoint(0, 0)).x(), 80);
    }

    // Both headers are at offset 0 of their surroundings, where a full-screen header would be
    // inset. One has no scope around it at all, the other has the area's scope hidden by a mask.
    void outsideAFullScreenViewNothingChanges()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *plainRow = headerRow(QStringLiteral("plain"));
        auto *plain = new ui::FullScreenHeaderInset(plainRow);
        column->addWidget(plain);
        // Below the chart's mask (a scope without an area) inside a full-screen area.
        auto *area = new QWidget;
        auto *areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        QLabel *maskedRow = headerRow(QStringLiteral("masked"));
        auto *masked = new ui::FullScreenHeaderInset(maskedRow);
        areaColumn->addWidget(ui::maskStickyHeaderScope(masked));
        column->addWidget(new ui::StickyHeaderScope(area, area));
        column->addStretch();
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The absence of a change can't be polled for, so the test waits a fixed time before
        // looking.
        pump(20);
        QCOMPARE(ui::chartHostScopeOf(plainRow), nullptr);
        QCOMPARE(ui::chartHostScopeOf(maskedRow), nullptr);
        QVERIFY(!plain->isInset());
        QVERIFY(!masked->isInset());
        QCOMPARE(plainRow->geometry().x(), 0);
        QCOMPARE(plainRow->width(), plain->width());
        QCOMPARE(maskedRow->mapTo(masked, QPoint(0, 0)).x(), 0);
    }

    void rightToLeftMirrors()
    {
        FullScreenArea fs;
        // Child widgets inherit the layout direction from the window, so the wrapper needs no
        // setting of its own.
        fs.window.setLayoutDirection(Qt::RightToLeft);
        QLabel *row = headerRow(QStringLiteral("header"));
        auto *wrapper = new ui::FullScreenHeaderInset(row);
        fs.column->addWidget(wrapper);
        fs.show();
        QTRY_VERIFY(wrapper->isInset());
        pump(10);
        // The sides swap: the row runs from x = 44 to x = 720, which leaves 80 on the right.
        QCOMPARE(row->mapTo(wrapper, QPoint(0, 0)).x(), 44);
        QCOMPARE(wrapper->width() - row->mapTo(wrapper, QPoint(row->width(), 0)).x(), 80);
    }
};

QV_TEST_CLASS(HeaderInsetTest)

#include "header_inset_test.moc"
