/*
 * Checks how a collapsible filter bar presents one set of controls: inline from 600 px, folded
 * behind a toggle below that, and in a bottom sheet once the toggle is used. The tests put a bar
 * in a BarHost window, hand it controls through setControls, then resize, click or pop the sheet
 * and look at where the controls ended up. The bar owns the controls and lends them to the open
 * sheet, so much of the checking is about who holds them and when they are deleted. Sheets open
 * and close through the event loop, which is why those steps are waited for.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/tappable_row.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

void useBarTheme(ui::ThemeMode mode = ui::ThemeMode::Light)
{
    testsupport::useBasicTheme(mode, false);
}

// The callback keeps the raw `selected` pointer, so the caller's QVariant has to outlive every
// pick that can still be made from the spec.
ui::QuickPickSpec symbolPick(QVariant *selected)
{
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.value = QStringLiteral("BTC");
    spec.options = {{QStringLiteral("BTC"), QStringLiteral("BTC/USDT")}, {QStringLiteral("ETH"), QStringLiteral("ETH/USDT")}};
    spec.onSelected = [selected](const QVariant &v) { *selected = v; };
    spec.label = QStringLiteral("Symbol");
    return spec;
}

// A widget's filters: a "longs only" switch that updates the bar's summary, and a quick pick.
struct Filters {
    // QPointers turn null when the bar deletes the controls, so a test can check for deletion
    // without touching a dangling pointer.
    QPointer<QWidget> widget;
    QPointer<QCheckBox> longsOnly;
    QPointer<ui::QuickPickDropdown> quick;
};

// The returned widget has no parent, so the caller has to pass it to setControls for the bar to
// take ownership. A positive `extraHeight` adds a label of at least that height, which makes the
// controls taller than a sheet can show.
Filters makeFilters(ui::CollapsibleFilterBar *bar, QVariant *selected, int extraHeight = 0)
{
    Filters f;
    f.widget = new QWidget;
    f.widget->setObjectName(QStringLiteral("filters"));
    auto *column = new QVBoxLayout(f.widget);
    f.longsOnly = new QCheckBox(QStringLiteral("Longs only"));
    f.longsOnly->setObjectName(QStringLiteral("longs-only"));
    column->addWidget(f.longsOnly);
    f.quick = new ui::QuickPickDropdown(symbolPick(selected));
    column->addWidget(f.quick);
    if (extraHeight > 0) {
        auto *tall = new QLabel(QStringLiteral("More filters"));
        tall->setMinimumHeight(extraHeight);
        column->addWidget(tall);
    }
    // `bar` is the connection's context object: Qt drops the connection when the bar dies, so the
    // lambda can't run with a dangling pointer.
    QObject::connect(f.longsOnly, &QCheckBox::toggled, bar, [bar](bool on) {
        bar->setSummary(on ? QStringLiteral("Longs only · 4h") : QStringLiteral("All · 4h"));
    });
    return f;
}

// The filter sheet shown over `window`, or null.
QWidget *shownSheet(QWidget *window)
{
    // A window can hold more than one sheet with this name while one replaces another, so the
    // search goes on until it finds a visible one.
    for (QWidget *w : window->findChildren<QWidget *>(QString::fromLatin1(ui::kFilterSheetKey)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// With zero margins the bar is exactly as wide as the window, so the constructor's width tests the
// bar's breakpoint directly. The stretch below keeps the bar at its own height at the top.
struct BarHost {
    QWidget window;
    // Owned by `window` through the layout. It dangles once a test deletes the bar.
    ui::CollapsibleFilterBar *bar;
    BarHost(int width, int height = 700)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        bar = new ui::CollapsibleFilterBar;
        bar->setTitle(QStringLiteral("Filter and sort"));
        bar->setSummary(QStringLiteral("All · 4h"));
        column->addWidget(bar);
        column->addStretch();
        window.resize(width, height);
    }
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump(10);
    }
    // Asks the bar again on each poll, because the sheet only exists some time after the click.
    // Returns null on timeout, for the caller to verify.
    ui::FilterBarSheet *waitForSheet()
    {
        const bool shown = QTest::qWaitFor([&] { return bar->openSheet() && bar->openSheet()->isVisible(); });
        return shown ? bar->openSheet() : nullptr;
    }
};

} // namespace

class FilterBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a theme set elsewhere
    // doesn't carry over.
    void init() { useBarTheme(); }

    void widthDecides_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inlineShown");
        // The two rows sit on either side of the breakpoint: 600 is the first inline width and 599
        // the last folded one.
        QTest::newRow("600 inline") << 600 << true;
        QTest::newRow("599 folded") << 599 << false;
    }
    void widthDecides()
    {
        QFETCH(int, width);
        QFETCH(bool, inlineShown);
        BarHost host(width);
        QVariant selected;
        Filters f = makeFilters(host.bar, &selected);
        host.bar->setControls(f.widget);
        host.show();
        // The rows differ by a single pixel, so a window that didn't get its requested size would
        // make the mode checks below meaningless.
        QCOMPARE(host.bar->width(), width);
        QCOMPARE(host.bar->mode() == ui::CollapsibleFilterBar::Mode::Inline, inlineShown);
        QCOMPARE(f.widget->isVisible(), inlineShown);
        auto *toggle = findOrNull<ui::TappableRow>(&host.window, QString::fromLatin1(ui::kFilterToggleKey));
        // Inline, the toggle may be missing or merely hidden; both pass.
        QCOMPARE(toggle != nullptr && toggle->isVisible(), !inlineShown);
        if (inlineShown)
            return;
        QVERIFY(toggle->height() >= 40);
        // findChildren returns children in their order under the parent, so the comparison also
        // requires the title to come before the summary.
        const QList<ui::PaintedText *> texts = toggle->findChildren<ui::PaintedText *>();
        QStringList shown;
        for (auto *t : texts)
            shown << t->text();
        QCOMPARE(shown, (QStringList{QStringLiteral("Filter and sort"), QStringLiteral("All · 4h")}));
        // The bar sits inside its padding: 12 left, 6 top.
        QCOMPARE(toggle->mapTo(host.bar, QPoint(0, 0)), QPoint(12, 6));
        // Wider again: inline at once.
        host.window.resize(600, 700);
        pump();
        QVERIFY(f.widget->isVisible());
    }

    // Follows one sheet from opening to closing at 599 px: a change made inside it, a new set of
    // controls while it is open, and the return of those controls to the bar.
    void sheetStaysLive()
    {
        BarHost host(599, 800);
        QVariant selected;
        Filters f = makeFilters(host.bar, &selected);
        host.bar->setControls(f.widget);
        host.show();
        click(host.bar->toggle());
        ui::FilterBarSheet *sheet = host.waitForSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->holdsControls());
        // Visible although the bar is folded, because the widget now sits in the sheet.
        QVERIFY(f.widget->isVisible());
        QCOMPARE(sheet->summaryText(), QStringLiteral("All · 4h"));
        // Quick picks among the controls draw nothing in the sheet.
        QVERIFY(!f.quick->isDrawn());
        QCOMPARE(f.quick->size(), QSize(0, 0));

        // The click emits toggled(true), the lambda from makeFilters sets the bar's summary, and
        // the open sheet has to repeat the new text. No new sheet is opened for it.
        click(f.longsOnly);  // changed inside the sheet
        pump();
        QCOMPARE(sheet->summaryText(), QStringLiteral("Longs only · 4h"));
        QCOMPARE(host.bar->summary(), QStringLiteral("Longs only · 4h"));
        QVERIFY(shownSheet(&host.window));
        saveScreenshot(&host.window, QStringLiteral("filter_bar_sheet"));

        // New controls from the widget show in the open sheet; the old ones are gone.
        auto *replacement = new QLabel(QStringLiteral("New filters"));
        host.bar->setControls(replacement);
        pump();
        // Replacing the controls deletes the old set even though the sheet was holding it, not the
        // bar.
        QVERIFY(f.widget.isNull());
        QCOMPARE(sheet->controls(), replacement);
        QVERIFY(replacement->isVisible());

        ui::popDialog(sheet);
        // Closing is asynchronous: the bar first lets go of the sheet, then the sheet disappears
        // from the window.
        QTRY_VERIFY(!host.bar->openSheet());
        QTRY_VERIFY(!shownSheet(&host.window));
        // Two levels up, because the controls sit in a container that is itself the bar's child.
        QCOMPARE(replacement->parentWidget()->parentWidget(), host.bar);  // given back, hidden while folded
        QVERIFY(!replacement->isVisible());
        host.window.resize(800, 800);
        pump();
        QVERIFY(replacement->isVisible());
    }

    // Opening again while a sheet is up moves the controls to the newer sheet. The older one's
    // late close must neither clear openSheet() nor pull the controls back.
    void secondOpenReplacesTheFirst()
    {
        BarHost host(500, 800);
        QVariant selected;
        Filters f = makeFilters(host.bar, &selected);
        host.bar->setControls(f.widget);
        host.show();
        auto first = host.bar->openFilterSheet();
        ui::FilterBarSheet *firstSheet = host.waitForSheet();
        auto second = host.bar->openFilterSheet();
        // Waiting for any sheet would succeed at once with the first one, so this waits for the
        // pointer to change.
        QTRY_VERIFY(host.bar->openSheet() != firstSheet);
        ui::FilterBarSheet *secondSheet = host.bar->openSheet();
        QVERIFY(secondSheet->holdsControls());
        QVERIFY(!firstSheet->holdsControls());

        ui::popDialog(firstSheet);  // the first sheet's close leaves the newer one alone
        // Runs the first open to its end, so whatever it does after closing has happened before
        // the checks below.
        run(std::move(first));
        pump(10);
        QCOMPARE(host.bar->openSheet(), secondSheet);
        QVERIFY(secondSheet->holdsControls());
        QVERIFY(f.widget->isVisible());
        QVERIFY(!f.widget.isNull());

        ui::popDialog(secondSheet);
        run(std::move(second));
        QTRY_VERIFY(!host.bar->openSheet());
        // The controls have been in two sheets and must come back to the bar undeleted.
        QVERIFY(!f.widget.isNull());
        QCOMPARE(host.bar->controls(), f.widget.data());
    }

    // A handler set with setOnOpen takes the place of the built-in sheet, and the toggle answers
    // to the Return key as well as to clicks.
    void ownOpenActionReplacesTheSheet()
    {
        BarHost host(400);
        host.bar->setControls(new QLabel(QStringLiteral("filters")));
        int opened = 0;
        host.bar->setOnOpen([&] { ++opened; });
        host.bar->setToggleKey(QStringLiteral("scanner-filters-toggle"));
        host.show();
        auto *toggle = require<ui::TappableRow>(&host.window, QStringLiteral("scanner-filters-toggle"));
        QVERIFY(toggle);
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Return);
        pump(10);
        QCOMPARE(opened, 1);
        QVERIFY(!host.bar->openSheet());
        QVERIFY(!shownSheet(&host.window));
    }

    // With quick items set, a 500 px bar shows a row of picks, the trailing widget and an icon
    // button instead of the wide toggle row.
    void quickPickRow()
    {
        BarHost host(500, 800);
        QVariant selected;
        // The picks in the row and in the folded controls share one object name. Separate result
        // variables reveal a choice that reached the wrong one.
        QVariant inSheet;
        Filters f = makeFilters(host.bar, &inSheet);
        host.bar->setControls(f.widget);
        host.bar->setQuickItems({symbolPick(&selected)});
        auto *trailing = new QToolButton;
        trailing->setObjectName(QStringLiteral("refresh"));
        host.bar->setTrailing(trailing);
        host.show();
        QCOMPARE(host.bar->mode(), ui::CollapsibleFilterBar::Mode::QuickRow);
        auto *button = require<QToolButton>(&host.window, QString::fromLatin1(ui::kFilterToggleKey));
        QVERIFY(button && button->isVisible());
        QCOMPARE(shownToolTip(button->toolTip()), QStringLiteral("Filter and sort"));
        QVERIFY(trailing->isVisible());
        // Compared in global coordinates, so the check holds whatever parents the two widgets
        // have: the trailing widget must end before the button starts.
        QVERIFY(trailing->mapToGlobal(QPoint(trailing->width(), 0)).x() <= button->mapToGlobal(QPoint(0, 0)).x());
        ui::CompactDropdown *pick = nullptr;  // the quick row's, not the one among the folded controls
        for (auto *d : host.bar->findChildren<ui::CompactDropdown *>(QStringLiteral("quick-pick-symbol")))
            if (d->isVisible())
                pick = d;
        QVERIFY(pick && pick->isVisible());
        QCOMPARE(pick->height(), 36);
        click(pick);
        QWidget *menu = nullptr;
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        click(require<ui::TappableRow>(menu, QStringLiteral("quick-pick-symbol-ETH")));
        // The callback gets the option's value, "ETH", not its label "ETH/USDT".
        QTRY_COMPARE(selected, QVariant(QStringLiteral("ETH")));

        click(button);
        ui::FilterBarSheet *sheet = host.waitForSheet();
        QVERIFY(sheet && sheet->holdsControls());
        QVERIFY(!f.quick->isDrawn());
        ui::popDialog(sheet);
        QTRY_VERIFY(!host.bar->openSheet());
        // 700 px is past the breakpoint, so the controls return inline, their quick pick draws
        // again and the trailing widget goes.
        host.window.resize(700, 800);
        pump();
        QVERIFY(f.quick->isDrawn());
        QVERIFY(!trailing->isVisible());
    }

    void sheetIsAtMostMostOfTheWindow()
    {
        BarHost host(500, 600);
        QVariant selected;
        // 2000 px of extra controls can't fit in a 600 px window, so the sheet has to stop at its
        // limit: 600 * 0.85 = 510.
        Filters f = makeFilters(host.bar, &selected, 2000);
        host.bar->setControls(f.widget);
        host.show();
        click(host.bar->toggle());
        QVERIFY(host.waitForSheet());
        QWidget *panel = require<QWidget>(&host.window, QStringLiteral("bottom-sheet-panel"));
        QVERIFY(panel);
        QVERIFY2(panel->height() <= int(600 * 0.85), qPrintable(QString::number(panel->height())));
        // QRect::bottom() is top + height - 1, so 599 means flush with the lower edge of a 600 px
        // window.
        QCOMPARE(panel->geometry().bottom(), 599);
        ui::popDialog(host.bar->openSheet());
        QTRY_VERIFY(!host.bar->openSheet());
    }

    void barGoneWhileTheSheetIsOpen()
    {
        auto host = std::make_unique<BarHost>(500);
        QVariant selected;
        Filters f = makeFilters(host->bar, &selected);
        host->bar->setControls(f.widget);
        host->show();
        click(host->bar->toggle());
        QPointer<ui::FilterBarSheet> sheet = host->waitForSheet();
        QVERIFY(sheet);
        // The QObject destructor removes the bar from its window, so the host won't delete it a
        // second time.
        delete host->bar;
        // Checked with no event processing in between: the controls have to die with the bar
        // itself, although the sheet is showing them. The sheet may follow later.
        QVERIFY(f.widget.isNull());  // the controls belonged to the bar
        QTRY_VERIFY(sheet.isNull());
        QTRY_VERIFY(!shownSheet(&host->window));
    }
};

QV_TEST_CLASS(FilterBarTest)

#include "filter_bar_test.moc"
