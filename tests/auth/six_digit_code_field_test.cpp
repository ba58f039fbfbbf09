/*
 * Drives the six-box code entry field through key presses and inserted text in a shown window, and
 * checks what the boxes hold, where the focus lands and which signals come out. The tests build
 * their window with showAt(), and cleanup() destroys it again. Input and layout are table-driven:
 * Qt Test runs the slot once for each row of the _data slot of the same name. The layout test
 * checks the computed sizes first and then the widget itself.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/six_digit_code_field.h"
#include "platform/test_doubles.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;
using auth::SixDigitCodeField;

namespace {

QStringList boxesOf(const SixDigitCodeField &field)
{
    QStringList texts;
    for (int i = 0; i < SixDigitCodeField::kBoxes; ++i)
        texts << field.box(i)->text();
    return texts;
}

int focusedBox(const SixDigitCodeField &field)
{
    for (int i = 0; i < SixDigitCodeField::kBoxes; ++i)
        if (field.box(i)->hasFocus())
            return i;
    return -1;
}

} // namespace

class SixDigitCodeFieldTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    // Owned by window through its layout, so it is valid only from showAt() to cleanup().
    SixDigitCodeField *field = nullptr;

    void showAt(int width)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        field = new SixDigitCodeField;
        layout->addWidget(field);
        layout->addStretch();
        window->resize(width, 200);
        window->show();
        // hasFocus() is true only in the active window, so the focus checks need the activation to
        // have happened.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

private Q_SLOTS:
    void cleanup() { window.reset(); }

    void input_data()
    {
        QTest::addColumn<QString>("start");     // the boxes' digits from box 0 on
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("action");    // "paste:<text>", "type:<text>" or "backspace"
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("focus");         // -1: out of the field
        QTest::addColumn<bool>("completed");
        const QStringList none{"", "", "", "", "", ""};
        QTest::newRow("paste with separators into box 0")
            << "" << 0 << "paste:12-34 56" << QStringList{"1", "2", "3", "4", "5", "6"} << 0 << true;
        // Only 9, 8 and 7 fit into boxes 3 to 5; the rest is dropped. Boxes 0 to 2 are still
        // empty, so nothing completes and the focus goes to box 0. In the next row they are
        // filled, and the same paste completes.
        QTest::newRow("eight digits into box 3") << "" << 3 << "paste:98765432" << QStringList{"", "", "", "9", "8", "7"} << 0
                                                 << false;
        QTest::newRow("eight digits into box 3 after three")
            << "111" << 3 << "paste:98765432" << QStringList{"1", "1", "1", "9", "8", "7"} << 3 << true;
        // The cursor stands behind the 3, so the 9 comes after it and lands in box 3. The old 4, 5
        // and 6 are gone and the focus moves on to box 4.
        QTest::newRow("typing into a filled box") << "123456" << 2 << "type:9" << QStringList{"1", "2", "3", "9", "", ""} << 4
                                                  << false;
        QTest::newRow("backspace in empty box 4") << "1234" << 4 << "backspace" << QStringList{"1", "2", "3", "", "", ""} << 3
                                                  << false;
        QTest::newRow("backspace in empty box 0") << "" << 0 << "backspace" << none << 0 << false;
        QTest::newRow("backspace in a full box") << "12" << 1 << "backspace" << QStringList{"1", "", "", "", "", ""} << 1
                                                 << false;
        QTest::newRow("letters are refused") << "" << 0 << "type:a" << none << 0 << false;
        QTest::newRow("a letter after a digit") << "" << 0 << "paste:7x" << QStringList{"7", "", "", "", "", ""} << 1 << false;
        QTest::newRow("the sixth digit leaves the field")
            << "12345" << 5 << "type:6" << QStringList{"1", "2", "3", "4", "5", "6"} << -1 << true;
    }
    void input()
    {
        QFETCH(QString, start);
        QFETCH(int, box);
        QFETCH(QString, action);
        QFETCH(QStringList, boxes);
        QFETCH(int, focus);
        QFETCH(bool, completed);
        showAt(360);
        for (int i = 0; i < start.size(); ++i)
            field->box(i)->setText(start.mid(i, 1));
        QLineEdit *target = field->box(box);
        target->setFocus();
        // With the cursor at the end, Backspace removes the box's own digit and a typed digit
        // comes after it.
        target->end(false);
        // Created after the start digits are set, so the signals from that set-up are not counted.
        QSignalSpy changed(field, &SixDigitCodeField::changed);
        QSignalSpy complete(field, &SixDigitCodeField::completed);
        if (action.startsWith(u"paste:"))
            target->insert(action.mid(6));
        else if (action.startsWith(u"type:"))
            QTest::keyClicks(target, action.mid(5));
        else
            QTest::keyClick(target, Qt::Key_Backspace);
        QCOMPARE(boxesOf(*field), boxes);
        QCOMPARE(focusedBox(*field), focus);
        // Empty boxes leave no gap in the code: 9, 8 and 7 in boxes 3 to 5 give "987".
        const QString code = boxes.join(QString());
        // A refused letter still has to emit changed, with an empty code. Backspace in an empty
        // first box is the one case that must stay silent.
        if (!(box == 0 && start.isEmpty() && action == u"backspace")) {
            QVERIFY(!changed.isEmpty());
            QCOMPARE(changed.last().first().toString(), code);
        } else {
            QVERIFY(changed.isEmpty());  // Backspace in box 0 is left to the empty box: nothing changes
        }
        QCOMPARE(complete.size(), completed ? 1 : 0);
        if (completed)
            QCOMPARE(complete.first().first().toString(), code);
    }

    void typingMovesFromBoxToBoxAndOut()
    {
        showAt(360);
        QTRY_COMPARE(focusedBox(*field), 0);  // the first box takes the focus when shown
        QSignalSpy complete(field, &SixDigitCodeField::completed);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(focusedBox(*field), i);
            // The keys go to whatever has the focus, so the loop gets on only if the field moves
            // it after each digit.
            QTest::keyClicks(QApplication::focusWidget(), QString::number(i + 1));
        }
        QCOMPARE(field->code(), QStringLiteral("123456"));
        QCOMPARE(focusedBox(*field), -1);
        QCOMPARE(complete.size(), 1);
        field->setEnabled(false);
        for (int i = 0; i < 6; ++i)
            QVERIFY(!field->box(i)->isEnabled());
    }

    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<bool>("scrolls");
        // Six boxes share what five gaps leave: (280 - 5 * 6) / 6 = 41.67 and (300 - 5 * 8) / 6 =
        // 43.33. At 600 the width stops at 48. At 220 the share would be 31.67, but the boxes keep
        // 36, so the row needs 246 and scrolls.
        QTest::newRow("280") << 280 << 6.0 << 41.67 << false;
        QTest::newRow("300") << 300 << 8.0 << 43.33 << false;
        QTest::newRow("600") << 600 << 8.0 << 48.0 << false;
        QTest::newRow("220") << 220 << 6.0 << 36.0 << true;
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(double, gap);
        QFETCH(double, boxWidth);
        QFETCH(bool, scrolls);
        const auth::SixDigitBoxLayout computed = auth::sixDigitBoxLayout(width);
        QCOMPARE(computed.gap, gap);
        QVERIFY(qAbs(computed.boxWidth - boxWidth) < 0.01);
        showAt(width);
        QCOMPARE(field->width(), width);
        QCOMPARE(field->box(0)->height(), SixDigitCodeField::kBoxHeight);
        QCOMPARE(field->box(0)->width(), int(boxWidth));
        // QRect::right() is the last pixel inside the box, hence the extra 1.
        QCOMPARE(field->box(1)->x() - field->box(0)->geometry().right() - 1, int(gap));
        QCOMPARE(field->scrollsSideways(), scrolls);
        auto *scroll = field->findChild<QScrollArea *>();
        if (scrolls) {
            // The last box is reached by scrolling, not clipped away.
            field->box(5)->setFocus();
            QTRY_VERIFY(scroll->horizontalScrollBar()->value() > 0);
            // Taking the scroll value off the box's position gives its place in the viewport.
            const QRect last = field->box(5)->geometry().translated(-scroll->horizontalScrollBar()->value(), 0);
            QVERIFY2(last.right() < scroll->viewport()->width(),
                     qPrintable(QStringLiteral("%1 %2 %3").arg(last.right()).arg(scroll->viewport()->width()).arg(scroll->horizontalScrollBar()->value())));
        } else {
            // Centred.
            const int left = field->box(0)->x();
            const int right = field->width() - field->box(5)->geometry().right() - 1;
            QVERIFY(qAbs(left - right) <= 1);
        }
    }
};

QV_TEST_CLASS(SixDigitCodeFieldTest)
#include "six_digit_code_field_test.moc"
