// ui::VirtualList: only the rows in view (and one beyond each edge) exist as widgets, whatever is
// scrolled; the view keeps its place when rows above it change height and reaches the last row;
// the rows' controls work by mouse and keyboard in row order at the list's place in the tab chain.
#include "support/widget_helpers.h"
#include "support/test_registry.h"
#include "ui/keys.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/virtual_list.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace testsupport;

namespace {

QString vlButtonKey(int row) { return QStringLiteral("vl-button:") + QString::number(row); }
QString vlRowKey(int row) { return QStringLiteral("vl-row:") + QString::number(row); }

// A page: a field above the list, the list, a button below it, in one scroll area.
struct VirtualListPage {
    QWidget window;
    QScrollArea *scroll = nullptr;
    QLineEdit *above = nullptr;
    ui::VirtualList *list = nullptr;
    QPushButton *below = nullptr;
    QList<int> clicked;
    int tall = 0;  // rows below this index are taller (two lines)

    explicit VirtualListPage(int rows)
    {
        window.resize(640, 480);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        above = ui::keyed(new QLineEdit, QStringLiteral("vl-above"));
        column->addWidget(above);
        list = ui::keyed(new ui::VirtualList, QStringLiteral("vl-list"));
        list->setSpacing(4);
        column->addWidget(list);
        below = ui::keyed(new QPushButton(QStringLiteral("Below")), QStringLiteral("vl-below"));
        column->addWidget(below);
        column->addStretch();
        scroll = ui::plainScrollArea(content);
        outer->addWidget(scroll);
        setRows(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void setRows(int rows)
    {
        list->setRows(rows, [this](int row, QWidget *parent) -> QWidget * {
            // Every 7th row is a text of no row at all.
            if (row % 7 == 6)
                return nullptr;
            auto *w = ui::keyed(new QWidget(parent), vlRowKey(row));
            auto *line = new QHBoxLayout(w);
            auto *text = new QLabel(row < tall ? QStringLiteral("Row %1\nsecond line").arg(row) : QStringLiteral("Row %1").arg(row));
            line->addWidget(text, 1);
            auto *button = ui::keyed(new QPushButton(QStringLiteral("Act")), vlButtonKey(row));
            button->setAccessibleName(QStringLiteral("Act on row %1").arg(row));
            QObject::connect(button, &QPushButton::clicked, list, [this, row] { clicked << row; });
            line->addWidget(button);
            auto *second = ui::keyed(new QPushButton(QStringLiteral("More")), vlButtonKey(row) + QStringLiteral(":more"));
            line->addWidget(second);
            return w;
        });
    }

    QScrollBar *bar() const { return scroll->verticalScrollBar(); }

    // Every built row meets the view or is next to a row that does (or holds the focus).
    bool onlyRowsNearTheView() const
    {
        const QRect band = list->visibleBand();
        for (int row : list->builtRows()) {
            QWidget *w = list->rowWidget(row);
            const bool near = band.intersects(list->rowRect(row)) || band.intersects(list->rowRect(row - 1))
                              || band.intersects(list->rowRect(row + 1)) || (row + 2 < list->count() && list->rowRect(row + 1).height() == 0
                                                                                 && band.intersects(list->rowRect(row + 2)));
            if (!near && !w->isAncestorOf(QApplication::focusWidget()))
                return false;
        }
        return true;
    }

    bool rowFullyInView(int row) const
    {
        QWidget *w = list->rowWidget(row);
        if (!w || !w->isVisible())
            return false;
        const QRect place(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(place);
    }
};

} // namespace

class VirtualListTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheRowsInViewAreBuilt()
    {
        VirtualListPage page(20000);
        QTRY_VERIFY(page.list->builtCount() > 0);
        // A screenful of rows about 40 px high and the ones beyond the edges, never the whole reply.
        QVERIFY2(page.list->builtCount() < 20, qPrintable(QString::number(page.list->builtCount())));
        QVERIFY(page.onlyRowsNearTheView());
        QVERIFY(page.rowFullyInView(0));
        QCOMPARE(page.list->rowWidget(6), nullptr);  // a row of no place
        QCOMPARE(page.list->rowRect(6).height(), 0);
        // Scrolling a long way builds only what comes into view.
        page.bar()->setValue(page.bar()->maximum() / 2);
        QTRY_VERIFY(page.onlyRowsNearTheView());
        QVERIFY(page.list->builtCount() < 20);
        QVERIFY(!page.list->rowWidget(0));
        QVERIFY(!findOrNull(&page.window, vlButtonKey(0)));
        // Scrolling step by step down a few screens never keeps more than a screenful.
        for (int step = 0; step < 60; ++step) {
            page.bar()->setValue(page.bar()->value() + page.bar()->singleStep() * 3);
            QApplication::processEvents();
            QVERIFY(page.list->builtCount() < 20);
        }
        QTRY_VERIFY(page.onlyRowsNearTheView());
    }

    void scrollingToTheEndShowsTheLastRow()
    {
        VirtualListPage page(20000);
        QTRY_VERIFY(page.list->builtCount() > 0);
        // The end of the area: the rows measured there change the list's height; the view stays at the end.
        page.bar()->setValue(page.bar()->maximum());
        QTRY_VERIFY(page.rowFullyInView(19999));
        QTRY_COMPARE(page.bar()->value(), page.bar()->maximum());
        QVERIFY(page.onlyRowsNearTheView());
        // The control below the list follows it.
        QWidget *last = page.list->rowWidget(19999);
        QVERIFY(page.below->mapTo(page.scroll->widget(), QPoint(0, 0)).y() > last->mapTo(page.scroll->widget(), QPoint(0, 0)).y());
        // And back to the top.
        page.bar()->setValue(0);
        QTRY_VERIFY(page.rowFullyInView(0));
    }

    void rowsAboveTheViewChangingHeightDoNotMoveIt()
    {
        VirtualListPage page(2000);
        page.tall = 2000;  // every row built from now on has two lines: taller than the estimate
        QTRY_VERIFY(page.list->builtCount() > 0);
        page.bar()->setValue(page.bar()->maximum() / 2);
        QTRY_VERIFY(page.onlyRowsNearTheView());
        // The first row fully in view stays where it is while the row above the view is built.
        const QRect band = page.list->visibleBand();
        int first = page.list->rowAt(band.top()) + 1;
        while (!page.list->rowWidget(first))
            ++first;
        const int y = page.list->rowWidget(first)->mapTo(page.scroll->viewport(), QPoint(0, 0)).y();
        page.bar()->setValue(page.bar()->value() - 1);
        QTRY_VERIFY(page.onlyRowsNearTheView());
        QVERIFY(page.list->rowWidget(first));
        QCOMPARE(page.list->rowWidget(first)->mapTo(page.scroll->viewport(), QPoint(0, 0)).y(), y + 1);
    }

    void rowActionsActOnTheirRowByMouseAndKeyboard()
    {
        VirtualListPage page(20000);
        QTRY_VERIFY(page.list->builtCount() > 0);
        // Mouse.
        click(require<QPushButton>(&page.window, vlButtonKey(3)));
        QCOMPARE(page.clicked, QList<int>{3});
        // Tab from the field above the list reaches the first row, then walks the rows in order.
        activateWindowOf(page.above);
        page.above->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page.above, Qt::Key_Tab);
        QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(0));
        QTest::keyClick(page.window.focusWidget(), Qt::Key_Tab);
        QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(0) + QStringLiteral(":more"));
        QTest::keyClick(page.window.focusWidget(), Qt::Key_Tab);
        QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(1));
        // Down goes to the same control of the next row with one, past the rows of no place.
        for (int row = 2; row <= 40; ++row) {
            QTest::keyClick(page.window.focusWidget(), Qt::Key_Down);
            if (row % 7 == 6)
                ++row;
            QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(row));
            QVERIFY(page.rowFullyInView(row));
            QVERIFY(page.list->builtCount() < 20);
        }
        QTest::keyClick(page.window.focusWidget(), Qt::Key_Up);
        QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(39));
        // Enter and Space act on the focused row.
        QTest::keyClick(page.window.focusWidget(), Qt::Key_Return);
        QTest::keyClick(page.window.focusWidget(), Qt::Key_Space);
        QCOMPARE(page.clicked, (QList<int>{3, 39, 39}));
        // Tab keeps walking down past the rows that were in view.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(page.window.focusWidget(), Qt::Key_Tab);
        const int row = page.list->rowOf(page.window.focusWidget());
        QVERIFY2(row > 50, qPrintable(QString::number(row)));
        QVERIFY(page.rowFullyInView(row));
        // Shift+Tab from the first row's first control leaves the list to the field above it.
        page.bar()->setValue(0);
        QTRY_VERIFY(page.rowFullyInView(0));
        QVERIFY(page.list->focusRow(0));
        QTest::keyClick(page.window.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(page.window.focusWidget(), page.above);
    }

    void theFocusedRowStaysAndComesBackAfterNewRows()
    {
        VirtualListPage page(20000);
        QTRY_VERIFY(page.list->builtCount() > 0);
        activateWindowOf(page.above);
        QVERIFY(page.list->focusRow(2, 1));
        // Scrolled away, the focused row stays built.
        page.bar()->setValue(page.bar()->maximum() / 3);
        QTRY_VERIFY(!page.list->rowWidget(0));
        QVERIFY(page.list->rowWidget(2));
        QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(2) + QStringLiteral(":more"));
        // New rows: the control of the same key gets the focus back once it is built again.
        page.bar()->setValue(0);
        QTRY_VERIFY(page.rowFullyInView(2));
        page.setRows(20000);
        QVERIFY(page.window.focusWidget());
        QCOMPARE(page.window.focusWidget()->objectName(), vlButtonKey(2) + QStringLiteral(":more"));
        // Fewer rows: the list gets shorter and the control below follows.
        page.setRows(3);
        QTRY_COMPARE(page.list->height(), page.list->rowRect(2).bottom() + 1);
        QCOMPARE(page.list->builtCount(), 3);
    }
};

QV_TEST_CLASS(VirtualListTest)
#include "virtual_list_test.moc"
