// The drawing toolbar as a widget: tool buttons and the position and range menu, loading, the
// colour menu and the colour dialog's late answer, clearing one timeframe, the help tip after a
// failed save, the compact button's sheet, the text dialog; the tool names, hints and icons.
#include "drawing_test_fixtures.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"
#include "ui/material_icon_names.h"

#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_tool_texts.h"
#include "chart/drawings/drawing_toolbar.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/future.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace drawingtest;
using namespace drawings;
using testsupport::findOrNull;
using testsupport::require;

namespace toolbar_test {


// Gives every drawing one point at kT0, so callers set their own points for a two-point tool such
// as Fibonacci. A timeframe of nullopt ties the drawing to no single timeframe: clearing the 15m
// chart removes it too.
ChartDrawing lineOn(const QString &id, std::optional<QString> timeframe, DrawingTool tool = DrawingTool::Horizontal)
{
    ChartDrawing d;
    d.id = id;
    d.tool = tool;
    d.points = {{kT0, 100.0}};
    // editTextReplacesTheText relies on this exact word: it is what the text prompt must be
    // offered.
    if (tool == DrawingTool::Text)
        d.text = QStringLiteral("note");
    d.timeframe = std::move(timeframe);
    return d;
}

// Starts the load and runs the event loop until the controller reports it is done. After 2 seconds
// the check records a failure and returns from this helper only, so the calling test still goes
// on.
void load(DrawingController &c, const QString &key, const QString &timeframe = QStringLiteral("15m"))
{
    QCoro::Task<void> task = c.loadDrawings(key, std::nullopt, timeframe, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!c.isLoading(), 2000);
}

// A window holding a toolbar of one controller.
struct ToolbarBench {
    // The order of the members matters: the controller is built from the store and the channel, so
    // both come first. The window comes after the controller and is destroyed before it, so the
    // toolbar it owns goes while its controller still exists.
    platform::MemoryPreferenceStore store;
    DrawingChangeChannel changes;
    DrawingController controller{store, changes};
    QWidget window;
    DrawingToolbar *toolbar = nullptr;
    int fibonacciOpened = 0;

    // With loaded = false the controller stays in its initial loading state, which
    // toolButtonsPickToolsAndWaitForLoading needs. Otherwise the guest document is loaded before
    // the toolbar is built.
    explicit ToolbarBench(DrawingToolbar::Form form = DrawingToolbar::Form::Strip, bool loaded = true)
    {
        if (loaded)
            load(controller, kGuestKey);
        window.resize(480, 720);
        auto *layout = new QVBoxLayout(&window);
        // Stands in for the Fibonacci settings dialog: it counts the request and finishes at once,
        // so no modal is left open.
        toolbar = new DrawingToolbar(controller, form, [this](ChartDrawing) -> QCoro::Task<void> {
            ++fibonacciOpened;
            co_return;
        });
        layout->addWidget(toolbar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Returns the popup that hangs under the button as a child, or null if none turns up before
    // the timeout. The caller has to open it first, by clicking the button.
    QMenu *menuOf(QWidget *button)
    {
        QMenu *menu = nullptr;
        // On failure QTRY_VERIFY expands to a bare return, which does not compile in a function
        // returning a pointer. The lambda takes that return, and menuOf then hands back null.
        [&] { QTRY_VERIFY((menu = button->findChild<QMenu *>(QStringLiteral("popup-menu")))); }();
        return menu;
    }
    // Picks an entry by its object name in a menu that is already open. A missing menu or action
    // fails the test and returns from here only.
    void choose(QWidget *button, const QString &action)
    {
        QMenu *menu = menuOf(button);
        QVERIFY(menu);
        auto *a = menu->findChild<QAction *>(action);
        QVERIFY2(a, qPrintable(action));
        a->trigger();
        // Triggering the action from code does not close the popup as a mouse click would, so it
        // is closed by hand. The short pump then lets queued work run before the caller checks the
        // result.
        menu->close();
        testsupport::pump(10);
    }
    QWidget *modal() { return ui::currentModal(&window); }
};

} // namespace toolbar_test

using namespace toolbar_test;

// Each test builds its own bench or window, so no drawings, undo steps or settings carry over from
// one test or data row to the next.
class DrawingToolbarTest : public QObject {
    Q_OBJECT
private slots:
    void toolButtonsPickToolsAndWaitForLoading()
    {
        ToolbarBench b(DrawingToolbar::Form::Strip, false);
        QVERIFY(b.controller.isLoading());
        require<QScrollArea>(&b.window, QString::fromLatin1(DrawingToolbar::kScroll));
        int tools = 0;
        for (int i = 0; i < kDrawingToolCount; ++i) {
            auto *button = findOrNull<QToolButton>(&b.window, DrawingToolbar::toolKey(DrawingTool(i)));
            // A tool has its own button in the strip exactly when it is not a position or range
            // tool; those are reached through the shared group button.
            QCOMPARE(button != nullptr, !isPositionRangeTool(DrawingTool(i)));
            if (button) {
                ++tools;
                QVERIFY(!button->isEnabled());
            }
        }
        QCOMPARE(tools, 10);
        auto *group = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kPositionRangeMenu));
        const DrawingTool initial = b.controller.tool();
        // The group button opens its menu even while loading, unlike the disabled tool buttons, so
        // the check is that choosing an entry leaves the tool unchanged.
        testsupport::click(group);
        b.choose(group, QStringLiteral("drawing-tool-priceRange"));
        QCOMPARE(b.controller.tool(), initial);  // ignored while loading

        load(b.controller, kGuestKey);
        auto *trend = require<QToolButton>(&b.window, DrawingToolbar::toolKey(DrawingTool::TrendLine));
        QTRY_VERIFY(trend->isEnabled());
        testsupport::click(trend);
        QCOMPARE(b.controller.tool(), DrawingTool::TrendLine);
        QVERIFY(trend->isChecked());
        testsupport::click(group);
        b.choose(group, QStringLiteral("drawing-tool-priceRange"));
        QCOMPARE(b.controller.tool(), DrawingTool::PriceRange);
        // The group button shows as checked for a tool picked from its menu, and the button of the
        // previous tool must be released.
        QVERIFY(group->isChecked());
        QVERIFY(!trend->isChecked());
    }

    // Follows the buttons through an empty chart, a selected Fibonacci, a selected text, a
    // deletion and its undo.
    void actionsFollowTheSelection()
    {
        ToolbarBench b;
        auto *undo = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kUndo));
        auto *del = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kDeleteSelected));
        auto *fib = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kFibonacciSettings));
        auto *edit = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kEditText));
        auto *clear = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kClearAll));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!del->isEnabled());
        QVERIFY(!clear->isEnabled());
        // isHidden() reads the button's own hidden state, so the result does not depend on whether
        // the button is scrolled into view.
        QVERIFY(fib->isHidden() && edit->isHidden());
        ChartDrawing fibonacci = lineOn(QStringLiteral("f"), QStringLiteral("15m"), DrawingTool::Fibonacci);
        fibonacci.points = {{kT0, 100.0}, {kT0 + 60000, 120.0}};
        b.controller.replaceDrawings({fibonacci, lineOn(QStringLiteral("t"), std::nullopt, DrawingTool::Text)});
        b.controller.selectDrawing(QStringLiteral("f"));
        // Replacing the drawings is itself an undo step, which is why undo is already enabled
        // here.
        QVERIFY(undo->isEnabled() && del->isEnabled() && clear->isEnabled());
        QVERIFY(!fib->isHidden());
        QVERIFY(edit->isHidden());
        testsupport::click(fib);
        QTRY_COMPARE(b.fibonacciOpened, 1);
        b.controller.selectDrawing(QStringLiteral("t"));
        QVERIFY(fib->isHidden());
        QVERIFY(!edit->isHidden());
        testsupport::click(del);
        // The text was selected, so the Fibonacci remains. One undo takes back only the deletion,
        // not the replacement before it, and the count returns to 2.
        QCOMPARE(b.controller.drawings().size(), size_t(1));
        testsupport::click(undo);
        QCOMPARE(b.controller.drawings().size(), size_t(2));
    }

    void editTextReplacesTheText()
    {
        ToolbarBench b;
        b.controller.replaceDrawings({lineOn(QStringLiteral("t"), std::nullopt, DrawingTool::Text)});
        b.controller.selectDrawing(QStringLiteral("t"));
        QString asked;
        // Replaces the real dialog: it notes the text it was offered and answers at once, so the
        // test needs no modal.
        b.toolbar->setTextPrompt([&asked](QWidget *, QString text) -> QCoro::Task<std::optional<QString>> {
            asked = text;
            co_return QStringLiteral("edited");
        });
        testsupport::click(require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kEditText)));
        QTRY_COMPARE(b.controller.drawings().front().text, QStringLiteral("edited"));
        QCOMPARE(asked, QStringLiteral("note"));
    }

    // The object name of a preset is built from the six colour digits without the alpha:
    // 0xFF42A5F5 is drawing-colour-42A5F5. An empty name means no preset may be marked.
    void colourMenuMarksTheCurrentColour_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<quint32>("drawingColour");
        QTest::addColumn<QString>("marked");
        QTest::newRow("selected drawing") << true << quint32(0xFF42A5F5) << QStringLiteral("drawing-colour-42A5F5");
        QTest::newRow("default colour") << false << quint32(0xFF42A5F5) << QStringLiteral("drawing-colour-26A69A");
        QTest::newRow("outside the presets") << true << quint32(0xFF123456) << QString();
    }
    void colourMenuMarksTheCurrentColour()
    {
        QFETCH(bool, select);
        QFETCH(quint32, drawingColour);
        QFETCH(QString, marked);
        ToolbarBench b;
        // Differs from the colour of every drawing in the rows, so the mark shows whether the menu
        // read the selected drawing or the default.
        b.controller.setColour(0xFF26A69A);
        ChartDrawing d = lineOn(QStringLiteral("a"), std::nullopt);
        d.color = drawingColour;
        b.controller.replaceDrawings({d});
        if (select)
            b.controller.selectDrawing(QStringLiteral("a"));
        auto *colour = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kColourMenu));
        QCOMPARE(colour->toolTip(), l10n::catalogueOf(colour).drawingColourHint());
        testsupport::click(colour);
        QMenu *menu = b.menuOf(colour);
        QVERIFY(menu);
        QStringList checked;
        for (QAction *a : menu->actions())
            if (a->isChecked())
                checked << a->objectName();
        QCOMPARE(checked, marked.isEmpty() ? QStringList{} : QStringList{marked});
        // The hint is an entry of the menu but cannot be chosen.
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("drawing-colour-hint"))->isEnabled());
        menu->findChild<QAction *>(QStringLiteral("drawing-colour-EF5350"))->trigger();
        menu->close();
        // A chosen colour goes to the selected drawing, or to the default for new drawings when
        // nothing is selected.
        QTRY_COMPARE(select ? b.controller.drawings().front().color : b.controller.defaultColor(), quint32(0xFFEF5350));
    }

    void paletteColourAppliesOnlyToTheSameDocument_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("applied");
        QTest::newRow("nothing changed") << QString() << true;
        QTest::newRow("another symbol") << QStringLiteral("symbol") << false;
        QTest::newRow("selection changed") << QStringLiteral("selection") << false;
    }
    // The picker is held open while the symbol or the selection changes under it; an answer that
    // arrives after such a change must be dropped.
    void paletteColourAppliesOnlyToTheSameDocument()
    {
        QFETCH(QString, change);
        QFETCH(bool, applied);
        ToolbarBench b;
        b.controller.replaceDrawings({lineOn(QStringLiteral("a"), std::nullopt)});
        const quint32 before = b.controller.defaultColor();
        // Keeps the picker waiting: its coroutine stays suspended on the future until the test
        // completes it, which leaves room for the change in between.
        ui::Completer<std::optional<quint32>> answer;
        quint32 offered = 0;
        b.toolbar->setColourPicker([&](QWidget *, quint32 initial) -> QCoro::Task<std::optional<quint32>> {
            offered = initial;
            co_return co_await answer.future();
        });
        auto *colour = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kColourMenu));
        testsupport::click(colour);
        b.choose(colour, QStringLiteral("drawing-colour-palette"));
        // Nothing is selected yet, so the picker starts from the default colour.
        QCOMPARE(offered, before);
        if (change == QLatin1String("symbol"))
            load(b.controller, QStringLiteral("price_drawings_v2_ETHUSDT"));
        else if (change == QLatin1String("selection"))
            b.controller.selectDrawing(QStringLiteral("a"));
        answer.complete(quint32(0xFF010203));
        // A dropped answer gives no signal to wait for, so the test pumps for a fixed time before
        // it looks.
        testsupport::pump(10);
        QCOMPARE(b.controller.defaultColor() == 0xFF010203, applied);
        // Neither the default nor the drawing may take the late colour. The drawing was made
        // without a colour of its own, so it still has the starting default; the other symbol has
        // no drawings to compare.
        if (!applied)
            QCOMPARE(b.controller.drawings().empty() ? before : b.controller.drawings().front().color, before);
    }

    void clearAllRemovesOnlyThisTimeframeInOneStep()
    {
        ToolbarBench b;
        // Belongs to 1h but is shared with the unit of 15m, so clearing the 15m chart must remove
        // it as well. Of the four drawings only "other", on 1h and not shared, is left.
        ChartDrawing shared = lineOn(QStringLiteral("fib"), QStringLiteral("1h"), DrawingTool::Fibonacci);
        shared.points = {{kT0, 100.0}, {kT0 + 60000, 120.0}};
        FibSettings fs;
        fs.shared = true;
        fs.groups = {*timeframeUnit(QStringLiteral("15m"))};
        shared.fib = fs;
        b.controller.replaceDrawings({lineOn(QStringLiteral("here"), QStringLiteral("15m")), lineOn(QStringLiteral("all"), std::nullopt),
                                      lineOn(QStringLiteral("other"), QStringLiteral("1h")), shared});
        b.controller.selectDrawing(QStringLiteral("here"));
        // Read after the replacement, which added a step of its own, so the later difference of 1
        // counts the clearing alone.
        const int undoBefore = b.controller.undoDepth();
        auto *clear = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kClearAll));

        testsupport::click(clear);
        QTRY_VERIFY(b.modal());
        testsupport::click(require<QPushButton>(b.modal(), QString::fromLatin1(DrawingToolbar::kClearCancel)));
        // The first dialog has to be gone before the next click, or the wait below could find it
        // instead of the new one.
        QTRY_VERIFY(!b.modal());
        QCOMPARE(b.controller.drawings().size(), size_t(4));

        testsupport::click(clear);
        QTRY_VERIFY(b.modal());
        testsupport::click(require<QPushButton>(b.modal(), QString::fromLatin1(DrawingToolbar::kClearConfirm)));
        QTRY_COMPARE(b.controller.drawings().size(), size_t(1));
        QCOMPARE(b.controller.drawings().front().id, QStringLiteral("other"));
        QCOMPARE(b.controller.selectedId(), std::nullopt);
        QCOMPARE(b.controller.undoDepth(), undoBefore + 1);
        // One drawing is left, but it is not on this timeframe, so there is nothing here to clear.
        QVERIFY(!clear->isEnabled());
        b.controller.undo();
        QCOMPARE(b.controller.drawings().size(), size_t(4));
    }

    void helpTipTurnsIntoTheSaveFailure()
    {
        ToolbarBench b;
        auto *help = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kHelp));
        const l10n::AppLocalizations &t = l10n::catalogueOf(help);
        QCOMPARE(help->toolTip(), t.drawingHelpStorage() + QLatin1Char('\n') + t.drawingHelpFibonacci());
        // Set only now, so loading and the normal tip are checked with a working store.
        b.store.failWrites = true;
        b.controller.replaceDrawings({lineOn(QStringLiteral("a"), std::nullopt)});
        // The failure is reported some time after the edit, hence the wait. The drawing itself
        // stays on the chart although it was not stored.
        QTRY_COMPARE(help->toolTip(), t.drawingSaveFailed());
        QCOMPARE(b.controller.drawings().size(), size_t(1));
    }

    void compactButtonOpensTheSheet()
    {
        ToolbarBench b(DrawingToolbar::Form::Compact);
        QVERIFY(!findOrNull<QScrollArea>(&b.window, QString::fromLatin1(DrawingToolbar::kScroll)));
        auto *open = require<QToolButton>(&b.window, QString::fromLatin1(DrawingToolbar::kOpenSheet));
        QCOMPARE(open->toolTip(), l10n::catalogueOf(open).drawingToolsTitle());
        testsupport::click(open);
        QWidget *sheet = nullptr;
        QTRY_VERIFY((sheet = b.modal()));
        // The sheet lists every tool as a button of its own, including the position and range
        // tools that the strip keeps in a menu.
        for (int i = 0; i < kDrawingToolCount; ++i)
            require<QPushButton>(sheet, DrawingToolbar::toolKey(DrawingTool(i)));
        require<QToolButton>(sheet, QString::fromLatin1(DrawingToolbar::kClearAll));
        testsupport::pump(20);
        testsupport::saveScreenshot(&b.window, QStringLiteral("drawing_toolbar_sheet_480"));
        // Picking a tool both sets it on the controller and closes the sheet.
        testsupport::click(require<QPushButton>(sheet, DrawingToolbar::toolKey(DrawingTool::Measure)));
        QCOMPARE(b.controller.tool(), DrawingTool::Measure);
        QTRY_VERIFY(!b.modal());
    }

    void textDialogTrimsAndRefusesBlankText()
    {
        QWidget window;
        window.resize(480, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Turns the dialog's coroutine into a future the test can poll. The callback holds a copy
        // of the completer, and completing that copy makes the returned future ready.
        ui::Future<std::optional<QString>> result = [&]() -> ui::Future<std::optional<QString>> {
            ui::Completer<std::optional<QString>> done;
            ui::startDetached(&window, showDrawingTextDialog(&window, QStringLiteral("  \n")),
                              "text dialog", [done](std::optional<QString> text) mutable { done.complete(text); });
            return done.future();
        }();
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = ui::currentModal(&window)));
        auto *field = require<QPlainTextEdit>(dialog, QStringLiteral("drawing-text-field"));
        // Accepts any of three signs of focus, because a window that the platform has not
        // activated may hold no application focus while still remembering its focused child.
        QTRY_VERIFY(field->hasFocus() || window.focusWidget() == field || QApplication::focusWidget() == field);
        auto *save = require<QPushButton>(dialog, QStringLiteral("drawing-text-save"));
        testsupport::click(save);
        testsupport::pump(10);
        QVERIFY(ui::currentModal(&window));  // blank: stays open
        field->setPlainText(QString(250, QLatin1Char('x')));
        // The field itself cuts the text: of 250 characters 200 remain.
        QCOMPARE(field->toPlainText().size(), 200);
        field->setPlainText(QStringLiteral("\t  Breakout zone \n"));
        testsupport::click(save);
        QTRY_VERIFY(result.isReady());
        // Only the blanks around the text go; the space between the words stays.
        QCOMPARE(result.result(), std::optional<QString>(QStringLiteral("Breakout zone")));
    }

    void namesHintsAndIcons_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("glyph");
        // Held in a local for as long as t is used, since t is only a reference into this
        // catalogue.
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        const l10n::AppLocalizations &t = *en;
        QTest::newRow("cursor") << int(DrawingTool::Cursor) << t.drawingHintStartEnd() << QStringLiteral("near_me");
        QTest::newRow("text") << int(DrawingTool::Text) << t.drawingHintPlaceOnce() << QStringLiteral("text_fields");
        QTest::newRow("horizontal") << int(DrawingTool::Horizontal) << t.drawingHintPlaceOnce() << QStringLiteral("horizontal_rule");
        QTest::newRow("channel") << int(DrawingTool::Channel) << t.drawingHintChannel() << QStringLiteral("view_week");
        QTest::newRow("trend line") << int(DrawingTool::TrendLine) << t.drawingHintStartEnd() << QStringLiteral("north_east");
        QTest::newRow("measure") << int(DrawingTool::Measure) << t.drawingHintMeasure() << QStringLiteral("straighten");
        QTest::newRow("short") << int(DrawingTool::ShortPosition) << t.drawingHintShortPosition() << QStringLiteral("trending_down");
    }
    void namesHintsAndIcons()
    {
        QFETCH(int, tool);
        QFETCH(QString, hint);
        QFETCH(QString, glyph);
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        const l10n::AppLocalizations &t = *en;
        // Hint and icon are compared with the row; the label only has to be non-empty. The two
        // translated labels below are fixed and do not depend on the row.
        QCOMPARE(drawingToolHint(t, DrawingTool(tool)), hint);
        QCOMPARE(ui::materialGlyphName(drawingToolIconName(DrawingTool(tool))), glyph);
        QVERIFY(!drawingToolLabel(t, DrawingTool(tool)).isEmpty());
        QCOMPARE(drawingToolLabel(*l10n::lookupAppLocalizations(u"zh_Hant"), DrawingTool::Cursor), QStringLiteral("游標"));
        QCOMPARE(drawingToolLabel(*l10n::lookupAppLocalizations(u"ms"), DrawingTool::Measure), QStringLiteral("Ukur"));
    }
};

QV_TEST_CLASS(DrawingToolbarTest)
#include "drawing_toolbar_test.moc"
