// The screenshot check: which shown texts do not fit their boxes, and the placeholder of a kind
// that is not registered.
#include "support/screenshot_checks.h"
#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/widget_kinds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>

// Each test builds a small window, shows it and asks testsupport::screenshotFaults for its list of
// faults, where an empty list means that the picture passes. Child widgets are mostly placed by
// hand, without a layout, so that a box can be made smaller than its text needs.
class ScreenshotChecksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The kind picks the widget and how it is set up, the width is that of its box, and fault says
    // whether the check must complain. The same title is used at several widths, so the label rows
    // at 400 and 40 differ in nothing but the room they have.
    void textInABox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fault");
        const QString title = QStringLiteral("Documents and announcements");
        QTest::newRow("label that fits") << "label" << title << 400 << false;
        QTest::newRow("label cut short") << "label" << title << 40 << true;
        // The text is shortened before the label gets it, so what the label holds does fit 60
        // pixels.
        QTest::newRow("label elided with an ellipsis") << "elided" << title << 60 << false;
        QTest::newRow("wrapped label with the height it needs") << "wrapped" << title << 60 << false;
        QTest::newRow("push button that fits") << "push" << QStringLiteral("Save") << 200 << false;
        QTest::newRow("push button cut short") << "push" << title << 50 << true;
        QTest::newRow("tool button cut short") << "tool" << title << 50 << true;
        QTest::newRow("icon-only tool button") << "icon" << title << 24 << false;
        QTest::newRow("check box cut short") << "check" << title << 40 << true;
        QTest::newRow("painted text that fits") << "painted" << title << 400 << false;
        QTest::newRow("painted text elided with its ellipsis") << "painted" << title << 120 << false;
        // The painted title at 120 pixels may be elided, but these four characters in 24 pixels
        // may not: an ellipsis alone does not make a text pass.
        QTest::newRow("painted readout elided to one character") << "painted" << QStringLiteral("\u6700\u65b0\u4ef7\u683c") << 24 << true;
        QTest::newRow("painted two lines in the height of one") << "painted2" << title << 90 << true;
    }
    void textInABox()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, fault);
        QWidget window;
        window.resize(600, 300);
        QWidget *w = nullptr;
        // Each kind is matched by name, and one that is not named in a branch ends in the last one
        // as a tool button. That is how both "tool" and "icon" get there.
        if (kind == QLatin1String("label") || kind == QLatin1String("elided") || kind == QLatin1String("wrapped")) {
            auto *label = new QLabel(&window);
            // Elided with the label's own font and to the same width as the box set below; another
            // font or width could leave a text that is cut after all.
            if (kind == QLatin1String("elided"))
                label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
            else
                label->setText(text);
            label->setWordWrap(kind == QLatin1String("wrapped"));
            w = label;
        } else if (kind == QLatin1String("push")) {
            // The prefix test below takes both "painted" and "painted2"; they differ in the number
            // of lines allowed.
            w = new QPushButton(text, &window);
        } else if (kind.startsWith(QLatin1String("painted"))) {
            auto *painted = new ui::PaintedText(text, &window);
            painted->setMaxLines(kind == QLatin1String("painted2") ? 2 : 1);
            w = painted;
        } else if (kind == QLatin1String("check")) {
            w = new QCheckBox(text, &window);
        } else {
            auto *button = new QToolButton(&window);
            button->setText(text);
            button->setToolButtonStyle(kind == QLatin1String("icon") ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
            w = button;
        }
        // A wrapped label gets the height it needs; a painted text of two lines the height of one.
        int height = w->sizeHint().height();
        // The size hint serves the other kinds, so for them the width is the one thing that can be
        // short.
        if (kind == QLatin1String("wrapped"))
            height = w->heightForWidth(width);
        else if (kind == QLatin1String("painted2"))
            height = w->fontMetrics().height();
        w->setGeometry(10, 10, width, height);
        window.show();
        const QStringList faults = testsupport::screenshotFaults(&window);
        // Compares whether there is a fault, not how many there are or what they say.
        QCOMPARE(!faults.isEmpty(), fault);
    }

    // A wrapped label kept at one line's height shows its first line only.
    void wrappedLabelCutAtTheBottom()
    {
        QWidget window;
        auto *label = new QLabel(QStringLiteral("A title that takes three lines at this width"), &window);
        label->setWordWrap(true);
        // At 60 pixels the text wraps to more than one line while the box is one line high, so the
        // rest falls below it. One label must give one fault, not one per hidden line.
        label->setGeometry(0, 0, 60, label->fontMetrics().height());
        window.show();
        QCOMPARE(testsupport::screenshotFaults(&window).size(), 1);
    }

    // A hidden widget and one scrolled out of its parent are not in the picture.
    void unseenWidgetsAreNotChecked()
    {
        QWidget window;
        window.resize(200, 100);
        auto *hidden = new QLabel(QStringLiteral("Documents and announcements"), &window);
        hidden->setGeometry(0, 0, 20, 20);
        // Hidden explicitly, so that showing the window does not show it too. Its 20 pixel box
        // would be far too small for the text if it were checked.
        hidden->hide();
        auto *outside = new QLabel(QStringLiteral("Documents and announcements"), &window);
        // The window is 100 pixels high, so a label at y 500 lies wholly below what is drawn.
        outside->setGeometry(0, 500, 20, 20);
        window.show();
        QVERIFY(testsupport::screenshotFaults(&window).isEmpty());
    }

    // A screen with a known fault not mended yet: its picture is left out of the check by name, and
    // the faults are still printed.
    void knownFaultIsPrintedNotFailed()
    {
        QWidget window;
        window.resize(200, 100);
        auto *label = new QLabel(QStringLiteral("Documents and announcements"), &window);
        label->setGeometry(0, 0, 40, 20);
        window.show();
        // The expected warning has to be announced before it is printed, and the test fails if it
        // never comes. So this line proves that the fault is still reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("known fault \\( a reason \\):.*needs")));
        // The object needs a name: it then lives to the end of the test and is still there during
        // the check below.
        testsupport::KnownScreenshotFault known("a reason");
        testsupport::checkScreenshot(&window, QStringLiteral("known"));
    }

    // The placeholder of a kind nobody registered, unless the picture is meant to show one.
    void placeholder()
    {
        QWidget window;
        window.resize(600, 400);
        auto *layout = new QHBoxLayout(&window);
        widget_kit::WidgetKind kind;
        kind.id = QStringLiteral("market_brief");
        layout->addWidget(new widget_kit::WidgetPlaceholder(kind, {}, &window));
        window.show();
        // The same window is checked twice, and only the second argument differs, so the
        // placeholder alone accounts for the change from faults to none.
        QVERIFY(!testsupport::screenshotFaults(&window).isEmpty());
        QVERIFY(testsupport::screenshotFaults(&window, true).isEmpty());
    }
};

// The moc include below is needed because a class with Q_OBJECT is declared in this source file
// rather than in a header.
QV_TEST_CLASS(ScreenshotChecksTest)
#include "screenshot_checks_test.moc"
