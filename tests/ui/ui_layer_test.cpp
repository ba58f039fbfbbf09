/*
 * Checks the widget layer by driving real windows: page navigation, snack bars, dialogs and
 * sheets, next-frame callbacks, provider lookup, joined loads and the compact-layout limit.
 * Operations that end later hand back a task, so the tests share one pattern: start the operation,
 * keep its task, cause the ending by a call, click or key, and only then pass the task to run()
 * and compare the result. Each test builds its own objects on the stack, but keyboard focus and
 * the current modal belong to the whole application, so tests wait until a window or control
 * really has them before sending keys.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/after_frame.h"
#include "ui/dialogs.h"
#include "ui/layout.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/scope.h"
#include "ui/shared_load.h"
#include "ui/widgets/buttons.h"

#include <QCoro/QCoroTimer>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace testsupport;

namespace {

// Two separate Notifier types let the lookup test tell apart finding the nearest provider from
// finding the nearest provider of the right type.
class Counter : public ui::Notifier {
public:
    int value = 0;
};
class Other : public ui::Notifier {};

// Takes its arguments by value because the coroutine goes on after the caller's full expression
// has ended. It needs a turning event loop to finish.
QCoro::Task<int> slowValue(int v, int ms)
{
    QTimer t;
    t.start(ms);
    // Resumes on the first timeout. The timer is a repeating one, but it is a local of the
    // coroutine and is destroyed when that returns.
    co_await t;
    co_return v;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot with the suffix _data fills the table
// for the slot of the same name, which then runs once per row.
class UiLayerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows the task of each pushed route through the ways it can end: popped with a value,
    // replaced with a value, or removed without one.
    void navigatorResults()
    {
        ui::Navigator nav;
        nav.resize(400, 300);
        nav.push(new QLabel(QStringLiteral("home")), QStringLiteral("/"));
        // The task is kept rather than waited for here: it completes when the route goes, and the
        // pop that ends it comes further down.
        auto first = nav.push(new QLabel(QStringLiteral("a")), QStringLiteral("a"));
        QVERIFY(nav.canPop());
        QVERIFY(nav.pop(QVariant(42)));
        auto r = run(first);
        QVERIFY(r.has_value());
        QCOMPARE(r->toInt(), 42);
        QVERIFY(!nav.pop());  // the first route stays

        auto second = nav.push(new QLabel(QStringLiteral("b")), QStringLiteral("b"));
        // The third argument is the result for the route being replaced, so "gone" arrives in the
        // task of "b". The new route "c" gets a task of its own.
        auto replaced = nav.replace(new QLabel(QStringLiteral("c")), QStringLiteral("c"), QVariant(QStringLiteral("gone")));
        QCOMPARE(run(second)->toString(), QStringLiteral("gone"));
        QCOMPARE(nav.routeNames(), (QStringList{QStringLiteral("/"), QStringLiteral("c")}));

        nav.push(new QLabel, QStringLiteral("d"));
        // The predicate names the route to stop at. From "/", "c", "d" the routes "d" and "c" are
        // removed, "/" matches and stays, and "e" goes on top.
        auto kept = nav.pushAndRemoveUntil(new QLabel, QStringLiteral("e"),
                                           [](const ui::Route &r) { return r.name == QLatin1String("/"); });
        QCOMPARE(nav.routeNames(), (QStringList{QStringLiteral("/"), QStringLiteral("e")}));
        QVERIFY(!run(replaced).has_value());  // removed routes complete without a result

        nav.push(new QLabel, QStringLiteral("f"));
        nav.popUntilFirst();
        QCOMPARE(nav.depth(), 1);
        QVERIFY(!run(kept).has_value());

        // With no predicate nothing is kept, not even the first route, which pop() refuses to
        // remove.
        nav.pushAndRemoveUntil(new QLabel, QStringLiteral("fresh"), nullptr);
        QCOMPARE(nav.routeNames(), QStringList{QStringLiteral("fresh")});
    }

    // A page is a route of its navigator when it is first shown, also as the first page of a
    // navigator already on screen (whose stack shows that page as soon as it is added).
    void pushedPageIsHeldWhenShown()
    {
        // Records the state inside showEvent, since a check after push() returns could not tell
        // whether the page was already held at the moment it appeared.
        struct Page : QWidget {
            bool heldWhenShown = false;
            void showEvent(QShowEvent *) override
            {
                ui::Navigator *nav = ui::navigatorOf(this);
                heldWhenShown = nav && nav->holdsPage(this);
            }
        };
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *nav = new ui::Navigator;
        column->addWidget(nav);
        // The window has to be on screen before the first push; otherwise the page would be shown
        // later, with the window, and the case of interest would be missed.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *first = new Page;
        nav->push(first, QStringLiteral("/"));
        QVERIFY(first->isVisible());
        QVERIFY(first->heldWhenShown);
        auto *second = new Page;
        nav->push(second, QStringLiteral("next"));
        QVERIFY(second->heldWhenShown);
    }

    // The keyboard's way back from a pushed page, wherever the focus is: on a text field, on a
    // slider, or nowhere (the focused control was removed, so the keys reach the window). The first
    // route stays, and a control that takes Escape for itself keeps it.
    void navigatorBackKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("escape");  // else Alt+Left
        // Three focus places times two keys give six rows.
        for (const char *focus : {"field", "slider", "nothing"}) {
            QTest::addRow("Escape, focus on %s", focus) << QString::fromLatin1(focus) << true;
            QTest::addRow("Alt+Left, focus on %s", focus) << QString::fromLatin1(focus) << false;
        }
    }
    void navigatorBackKeys()
    {
        QFETCH(QString, focus);
        QFETCH(bool, escape);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *nav = new ui::Navigator;
        column->addWidget(nav);
        window.resize(400, 300);
        nav->push(new QLabel(QStringLiteral("home")), QStringLiteral("/"));
        auto *page = new QWidget;
        auto *controls = new QVBoxLayout(page);
        auto *field = new QLineEdit;
        auto *slider = new QSlider(Qt::Horizontal);
        auto *gone = new QPushButton(QStringLiteral("Skip"));
        controls->addWidget(field);
        controls->addWidget(slider);
        controls->addWidget(gone);
        nav->push(page, QStringLiteral("page"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The row "nothing" starts with the focus on the button, which is deleted below to leave
        // the application without a focus widget.
        QWidget *focused = focus == QLatin1String("field") ? static_cast<QWidget *>(field)
                         : focus == QLatin1String("slider") ? static_cast<QWidget *>(slider)
                                                              : gone;
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());
        if (focus == QLatin1String("nothing")) {
            delete gone;  // the focus goes with it
            QTRY_VERIFY(!QApplication::focusWidget());
        }
        // Looks up the receiver at every press, because the first press removes the page and the
        // control that had the focus with it. Without a focus widget the key goes to the window.
        const auto press = [&] {
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            if (escape)
                QTest::keyClick(to, Qt::Key_Escape);
            else
                QTest::keyClick(to, Qt::Key_Left, Qt::AltModifier);
        };
        press();
        QTRY_COMPARE(nav->routeNames(), QStringList{QStringLiteral("/")});
        press();  // the first route stays
        // Lets the event loop turn before the depth is compared, so that a pop carried out late
        // would still be noticed.
        pump(5);
        QCOMPARE(nav->depth(), 1);

        // A control with a job for Escape of its own keeps it.
        auto *own = new QWidget;
        auto *keeper = new QLineEdit(own);
        // Both words begin with "al", so typing these two letters opens the popup.
        auto *completer = new QCompleter(QStringList{QStringLiteral("alpha"), QStringLiteral("alps")}, keeper);
        keeper->setCompleter(completer);
        nav->push(own, QStringLiteral("own"));
        keeper->setFocus();
        QTRY_VERIFY(keeper->hasFocus());
        QTest::keyClicks(keeper, QStringLiteral("al"));
        QTRY_VERIFY(completer->popup()->isVisible());
        // The key is sent to the open popup. It must close that and leave the route "own" in
        // place.
        QTest::keyClick(completer->popup(), Qt::Key_Escape);
        QTRY_VERIFY(!completer->popup()->isVisible());
        QCOMPARE(nav->currentName(), QStringLiteral("own"));
    }

    // Covers the four reasons a snack bar can close with. The durations of 60000 ms are far longer
    // than the test, so only the 80 ms bar is meant to time out.
    void snackBarQueue()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        ui::Messenger messenger(&window);
        auto a = messenger.showText(QStringLiteral("first"), 60000);
        auto b = messenger.showText(QStringLiteral("second"), 80);
        auto c = messenger.showText(QStringLiteral("third"), 60000);
        QCOMPARE(messenger.currentText(), QStringLiteral("first"));
        // The bar on screen is not counted: three were asked for, one is showing, two wait.
        QCOMPARE(messenger.queuedCount(), 2);
        messenger.hideCurrent();
        QCOMPARE(run(a), ui::SnackBarClosedReason::Hidden);
        QCOMPARE(messenger.currentText(), QStringLiteral("second"));
        QCOMPARE(run(b), ui::SnackBarClosedReason::Timeout);
        QCOMPARE(messenger.currentText(), QStringLiteral("third"));
        // Queued behind "third", so that clearing meets one visible and one waiting bar: the
        // visible one reports Hidden, the waiting one Removed.
        auto d = messenger.showText(QStringLiteral("fourth"));
        messenger.clearSnackBars();
        QCOMPARE(run(c), ui::SnackBarClosedReason::Hidden);
        QCOMPARE(run(d), ui::SnackBarClosedReason::Removed);
        QVERIFY(!messenger.isShowing());

        bool pressed = false;
        // The callback captures a local by reference, which works because the click happens before
        // this function returns.
        auto e = messenger.show({QStringLiteral("with action"), 60000, ui::SnackBarAction{QStringLiteral("Undo"), [&] { pressed = true; }}});
        saveScreenshot(&window, QStringLiteral("ui_snackbar"));
        click(require<QPushButton>(&messenger, QStringLiteral("snackbar-action")));
        QCOMPARE(run(e), ui::SnackBarClosedReason::Action);
        QVERIFY(pressed);
    }

    void dialogAndSheetResults()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();

        auto *content = new QPushButton(QStringLiteral("Choose"));
        content->setObjectName(QStringLiteral("dialog-choose"));
        // popDialog() is given a widget from inside the dialog, not the dialog itself. The button
        // is also the context of the connection, so the lambda goes away with it.
        QObject::connect(content, &QPushButton::clicked, content, [content]() { ui::popDialog(content, QVariant(7)); });
        auto chosen = ui::showDialog(&window, content);
        QTRY_VERIFY(isShown(nullptr, QStringLiteral("dialog-choose")));
        click(content);
        QCOMPARE(run(chosen)->toInt(), 7);

        auto dismissed = ui::showDialog(&window, new QLabel(QStringLiteral("x")));
        // The dialog is waited for before a key is sent to it, whereas the sheets further down
        // must be the current modal of their window as soon as showBottomSheet() returns.
        QTRY_VERIFY(ui::currentModal() != nullptr);
        QTest::keyClick(ui::currentModal(), Qt::Key_Escape);
        QVERIFY(!run(dismissed).has_value());

        auto *sheetButton = new QPushButton(QStringLiteral("Pick"));
        QObject::connect(sheetButton, &QPushButton::clicked, sheetButton,
                         [sheetButton]() { ui::popDialog(sheetButton, QVariant(QStringLiteral("picked"))); });
        auto sheet = ui::showBottomSheet(&window, sheetButton);
        QVERIFY(ui::currentModal(&window));
        click(sheetButton);
        QCOMPARE(run(sheet)->toString(), QStringLiteral("picked"));

        auto tappedOutside = ui::showBottomSheet(&window, new QLabel(QStringLiteral("sheet")));
        QWidget *overlay = ui::currentModal(&window);
        QVERIFY(overlay);
        // The point (5, 5) is in the overlay's top left corner, away from the sheet at the bottom.
        // Closing this way gives an empty result, as Escape does for the dialog.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!run(tappedOutside).has_value());
    }

    void dialogShowsLongFormsUpToTheWindow_data()
    {
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<bool>("scrolls");
        // In a window 1000 high the dialog may take 1000 * 9 / 10 = 900. A form of 700 leaves room
        // for the surroundings, one of 3000 cannot fit.
        QTest::newRow("fits") << 700 << false;
        QTest::newRow("taller than the window") << 3000 << true;
    }
    void dialogShowsLongFormsUpToTheWindow()
    {
        QFETCH(int, contentHeight);
        QFETCH(bool, scrolls);
        QWidget window;
        window.resize(800, 1000);
        window.show();

        auto *form = new QWidget;
        form->setMinimumSize(300, contentHeight);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *scroll = new QScrollArea;
        // The form follows the viewport's size but never goes below its minimum, so the scroll bar
        // gets a range only when the viewport is lower than contentHeight.
        scroll->setWidgetResizable(true);
        scroll->setWidget(form);
        column->addWidget(scroll);
        auto shown = ui::showDialog(&window, content);
        QTRY_VERIFY(scroll->isVisible());
        QWidget *dialog = ui::currentModal();
        QVERIFY(dialog);
        QVERIFY(dialog->height() <= window.height() * 9 / 10);
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        // Closing without a value leaves the result empty.
        ui::popDialog(content);
        QVERIFY(!run(shown).has_value());
    }

    void enterInADialog_data()
    {
        QTest::addColumn<bool>("withField");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("form: Enter submits") << true << QStringLiteral("save");
        QTest::newRow("confirmation: first button") << false << QStringLiteral("cancel");
    }
    // Cancel is added before Save in both rows, so the outcome depends on the text field alone:
    // with one, Enter submits through the filled button; without one, it takes the first button.
    void enterInADialog()
    {
        QFETCH(bool, withField);
        QFETCH(QString, pressed);
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        QLineEdit *field = nullptr;
        if (withField)
            column->addWidget(field = new QLineEdit);
        auto *cancel = ui::textButton(QStringLiteral("Cancel"));
        auto *save = ui::filledButton(QStringLiteral("Save"));
        column->addWidget(cancel);
        column->addWidget(save);
        QObject::connect(cancel, &QPushButton::clicked, content, [content] { ui::popDialog(content, QStringLiteral("cancel")); });
        QObject::connect(save, &QPushButton::clicked, content, [content] { ui::popDialog(content, QStringLiteral("save")); });
        auto shown = ui::showDialog(&window, content);
        QTRY_VERIFY(cancel->isVisible());
        // Without a field the key goes to the modal itself rather than to a button, so the dialog
        // has to choose which one to press.
        QWidget *target = field ? static_cast<QWidget *>(field) : ui::currentModal();
        if (field) {
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("typed"));
        }
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(run(shown)->toString(), pressed);
    }

    // Each callback adds a different amount, so the sum tells which of them ran: 1 after the first
    // frame, 11 after the second. A sum of 100 or more would mean that the callback of the deleted
    // context ran.
    void afterFrameRunsOnceAndSkipsGoneContexts()
    {
        int runs = 0;
        auto *context = new QObject;
        ui::afterFrame(nullptr, [&] {
            ++runs;
            ui::afterFrame(nullptr, [&] { runs += 10; });  // waits for the next frame
        });
        ui::afterFrame(context, [&] { runs += 100; });
        // Deleted before the event loop has turned, so its callback is still pending at this
        // point.
        delete context;
        QCOMPARE(runs, 0);  // never inside the current frame
        // Polled at every turn of the event loop (QTRY waits 50 ms between checks): the second
        // frame must not have run yet.
        QVERIFY(QTest::qWaitFor([&] { return runs >= 1; }));
        QCOMPARE(runs, 1);
        QTRY_COMPARE(runs, 11);
        // Gives a repeated callback time to show up; one would push the sum past 11.
        pump(20);
        QCOMPARE(runs, 11);
    }

    void scopeLookupFindsNearestProvider()
    {
        // Declared before the widgets, so the provided objects are destroyed after the tree that
        // refers to them.
        Counter outer, inner;
        Other other;
        QWidget root;
        auto *middle = new QWidget(&root);
        auto *leaf = new QWidget(middle);
        ui::provide<Counter>(&root, &outer);
        ui::provide<Other>(&root, &other);
        QCOMPARE(ui::lookup<Counter>(leaf), &outer);
        // A provider on a nearer ancestor hides the outer one for its own type only: the lookup of
        // Other still climbs past the middle widget to the root.
        ui::provide<Counter>(middle, &inner);
        QCOMPARE(ui::lookup<Counter>(leaf), &inner);
        QCOMPARE(ui::lookup<Other>(leaf), &other);
        QWidget stranger;
        QCOMPARE(ui::lookup<Counter>(&stranger), nullptr);
    }

    void sharedLoadJoinsCallers()
    {
        ui::SharedLoad<int> load;
        int started = 0;
        // A plain lambda that returns the coroutine's task, so the count goes up at the moment the
        // load calls it and shows how many loads were really begun.
        auto starter = [&]() -> QCoro::Task<int> {
            ++started;
            return slowValue(5, 30);
        };
        auto a = load.join(starter);
        // Joins while the first load is still waiting out its 30 ms, so both callers get 5 from a
        // single start.
        auto b = load.join(starter);
        QCOMPARE(run(a), 5);
        QCOMPARE(run(b), 5);
        QCOMPARE(started, 1);
        QVERIFY(!load.running());
        // A finished load is not kept as a cache: the next join starts a new one and the count
        // reaches 2.
        auto c = load.join(starter);
        QCOMPARE(run(c), 5);
        QCOMPARE(started, 2);
    }

    void compactLayout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        // The rows set the limit at 600 for either side: 400 wide is compact despite its height,
        // 599 high is compact despite its width, and exactly 600 by 600 is not.
        QTest::newRow("phone") << QSize(400, 800) << true;
        QTest::newRow("short wide") << QSize(1280, 599) << true;
        QTest::newRow("desktop") << QSize(1280, 720) << false;
        QTest::newRow("exactly 600") << QSize(600, 600) << false;
    }
    void compactLayout()
    {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        QCOMPARE(ui::isCompactLayout(size), compact);
    }
};

QV_TEST_CLASS(UiLayerTest)
#include "ui_layer_test.moc"
