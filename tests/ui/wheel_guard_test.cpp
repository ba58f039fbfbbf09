#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/wheel_guard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace testsupport;

namespace {

// A scrolling page with a drop-down, a spin box and a slider at its top, a field that can hold
// the focus instead, and room below to scroll into.
struct WheelPage {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QScrollArea *scroll = new QScrollArea;
    QLineEdit *field = new QLineEdit;
    QComboBox *combo = new QComboBox;
    QSpinBox *spin = new QSpinBox;
    QSlider *slider = new QSlider(Qt::Horizontal);

    WheelPage()
    {
        auto *outer = new QVBoxLayout(window.get());
        outer->addWidget(scroll);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(field);
        combo->addItems({"English", "Bahasa Melayu", "简体中文"});
        spin->setRange(0, 10);
        spin->setValue(5);
        slider->setRange(0, 100);
        slider->setValue(50);
        // Their own focus policies: a drop-down's and a spin box's take the focus by the wheel.
        for (QWidget *w : {static_cast<QWidget *>(combo), static_cast<QWidget *>(spin), static_cast<QWidget *>(slider)})
            column->addWidget(w);
        column->addSpacing(2000);
        column->addWidget(new QLabel(QStringLiteral("end")));
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        window->resize(320, 240);
        window->show();
        activateWindowOf(window.get());
        field->setFocus();
    }
    QWidget *control(const QString &name) const
    {
        if (name == QLatin1String("combo"))
            return combo;
        if (name == QLatin1String("spin"))
            return spin;
        return slider;
    }
    int value(const QString &name) const
    {
        if (name == QLatin1String("combo"))
            return combo->currentIndex();
        if (name == QLatin1String("spin"))
            return spin->value();
        return slider->value();
    }
};

} // namespace

// The guard is installed for every test executable, as the application installs it.
class WheelGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::installScrollWheelGuard(); }

    void wheelOverAControlInAScrollingPage_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        for (const char *control : {"combo", "spin", "slider"}) {
            QTest::newRow((QByteArray(control) + " unfocused").constData()) << QString::fromLatin1(control) << false;
            QTest::newRow((QByteArray(control) + " focused").constData()) << QString::fromLatin1(control) << true;
        }
    }
    void wheelOverAControlInAScrollingPage()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        WheelPage page;
        QWidget *target = page.control(control);
        if (focused) {
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
        }
        const int before = page.value(control);
        QScrollBar *bar = page.scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        wheel(target, -1);
        if (focused) {
            // The control takes the wheel; the page stays.
            QVERIFY(page.value(control) != before);
            QCOMPARE(bar->value(), 0);
        } else {
            // The page scrolls; the control keeps its value.
            QCOMPARE(page.value(control), before);
            QVERIFY(bar->value() > 0);
            // The wheel gave it no focus either.
            QVERIFY(page.field->hasFocus());
            QVERIFY(!target->hasFocus());
        }
    }

    // At the end of the page the wheel still leaves the control alone.
    void scrolledToTheEndTheControlStays()
    {
        WheelPage page;
        QScrollBar *bar = page.scroll->verticalScrollBar();
        wheel(page.combo, 1);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(page.combo->currentIndex(), 0);
    }

    // Outside a scrolling page a control takes the wheel as usual, and so does a scroll bar.
    void outsideAScrollAreaAndOnAScrollBar()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *combo = new QComboBox;
        combo->addItems({"one", "two"});
        column->addWidget(combo);
        auto *field = new QLineEdit;
        column->addWidget(field);
        window.show();
        activateWindowOf(&window);
        field->setFocus();
        wheel(combo, -1);
        QCOMPARE(combo->currentIndex(), 1);
        QVERIFY(!ui::wheelGuardedControl(new QScrollBar(&window)));

        WheelPage page;
        QScrollBar *bar = page.scroll->verticalScrollBar();
        bar->show();
        wheel(bar, -1);
        QVERIFY(bar->value() > 0);
    }
};

QV_TEST_CLASS(WheelGuardTest)
#include "wheel_guard_test.moc"
