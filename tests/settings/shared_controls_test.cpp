/*
 * Drives the small controls shared by the settings screens, and the pagination bar, as real
 * widgets: they get mouse and key events, and their size, focus, colours and pixels are measured.
 * Tests that need a visible window add widgets to a ControlsHost first and then call show();
 * geometry and focus are read after that, once layout and styles have settled. The menu cases
 * share the entries of timeframes(), whose middle one is disabled. Theme, open menu and language
 * are state outside the tests, so they are set or reset around each one.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/test_doubles.h"
#include "l10n/catalogue.h"
#include "settings/widgets/pagination_bar.h"
#include "settings/widgets/timezone_dropdown.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"
#include "ui/widgets/themed_menu_frame.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

// Fixes the second argument of useBasicTheme at false for the control tests. PaginationBarTest
// calls useBasicTheme directly and takes the default of that argument instead.
void useControlsTheme(ui::ThemeMode mode = ui::ThemeMode::Light)
{
    testsupport::useBasicTheme(mode, false);
}

// A window with one vertical layout. The layout is installed on the window, so a widget passed to
// add() becomes the window's child and is deleted with the host; tests hand over plain new
// pointers and never delete them.
struct ControlsHost {
    QWidget window;
    QVBoxLayout *column;
    // The size matters to the tests: the controls scale and restyle by window size, so 900 x 700
    // gives the wide look and the compact cases pass or resize to something smaller.
    explicit ControlsHost(QSize size = QSize(900, 700))
    {
        column = new QVBoxLayout(&window);
        window.resize(size);
    }
    template<typename W>
    W *add(W *w, Qt::Alignment a = Qt::AlignLeft)
    {
        // With AlignLeft a widget keeps its own preferred width; passing {} as the alignment lets
        // it fill the column up to its maximum width.
        column->addWidget(w, 0, a);
        return w;
    }
    void show()
    {
        // The stretch takes the spare height, so the controls above it are not pulled taller. It
        // is appended here, so add() has to come before show(): a widget added later would land
        // below the stretch.
        column->addStretch();
        window.show();
        // On failure QVERIFY leaves the enclosing function with a bare return, so show() has to
        // stay void.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump();
    }
};

// Each entry holds the value, the label, whether it is enabled, and the object name its menu row
// is found by. Tests depend on "4h" being disabled and in the middle: arrow keys must skip it, and
// it can be the current value without being able to take the focus.
QList<ui::MenuEntry> timeframes()
{
    return {{QStringLiteral("1h"), QStringLiteral("1 hour"), true, QStringLiteral("tf-1h")},
            {QStringLiteral("4h"), QStringLiteral("4 hours"), false, QStringLiteral("tf-4h")},
            {QStringLiteral("1d"), QStringLiteral("1 day"), true, QStringLiteral("tf-1d")}};
}

} // namespace

class CompactControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function, and around each data row of
    // one, so a row starts from the light theme whatever ran before.
    void init() { useControlsTheme(); }
    void cleanup()
    {
        // A check that fails while a menu is open leaves the test early. Closing the menu here
        // keeps it from being found by currentAnchoredMenu() in the next test.
        if (QWidget *menu = ui::currentAnchoredMenu())
            menu->close();
        pump();
    }

    // The rows fix which text wins: the selected item's label, then the hint, then a dash, while a
    // builder replaces the label of the selected item. "5m" is not among timeframes(), so it
    // stands for a value without a match.
    void dropdownLabels_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("builder");
        QTest::addColumn<QString>("label");
        QTest::newRow("the selected item") << "1d" << "" << false << "1 day";
        QTest::newRow("no match, no hint") << "5m" << "" << false << "\u2014";
        QTest::newRow("no match, hint") << "5m" << "Timeframe" << false << "Timeframe";
        QTest::newRow("selected-item builder") << "1h" << "" << true << "TF 1H";
    }
    void dropdownLabels()
    {
        QFETCH(QString, value);
        QFETCH(QString, hint);
        QFETCH(bool, builder);
        QFETCH(QString, label);
        ui::CompactDropdown dropdown;
        dropdown.setItems(timeframes());
        dropdown.setValue(value);
        // The hint is set only when the row has one, so the other rows cover a drop-down on which
        // setHint() was never called.
        if (!hint.isEmpty())
            dropdown.setHint(hint);
        // The builder receives the index of the selected item, not its value. For "1h" that is 0,
        // and the value at 0 in upper case gives "TF 1H".
        if (builder)
            dropdown.setSelectedItemText([](int i) { return QStringLiteral("TF ") + timeframes().at(i).value.toString().toUpper(); });
        QCOMPARE(dropdown.labelText(), label);
    }

    // A drop-down opens only when it has both items and a change handler. Each of the first two
    // lacks one of them and must be disabled and muted; the third has both and shows the normal
    // text colour, even though no value is selected.
    void dropdownWithoutItemsOrHandlerIsMuted()
    {
        const QColor muted = ui::theme().colors().onSurfaceVariant;
        ui::CompactDropdown noHandler;
        noHandler.setItems(timeframes());
        noHandler.setValue(QStringLiteral("1h"));
        ui::CompactDropdown noItems;
        noItems.setOnChanged([](const QVariant &) {});
        ui::CompactDropdown ready;
        ready.setItems(timeframes());
        ready.setOnChanged([](const QVariant &) {});
        for (ui::CompactDropdown *d : {&noHandler, &noItems}) {
            QVERIFY(!d->isOpenable());
            QVERIFY(!d->isEnabled());
            QCOMPARE(d->labelTextPart()->effectiveColor(), muted);
        }
        QVERIFY(ready.isOpenable());
        QCOMPARE(ready.labelTextPart()->effectiveColor(), ui::theme().colors().onSurface);
        QCOMPARE(ready.minimumHeight(), 36);
    }

    // Opens the same drop-down three times: chosen by mouse, chosen by keyboard, and dismissed.
    // Each round starts from the value the previous one left, so the order of the three parts
    // matters.
    void anchoredMenuByMouseAndKeyboard()
    {
        ControlsHost host;
        QVariant chosen;
        auto *dropdown = host.add(new ui::CompactDropdown);
        dropdown->setObjectName(QStringLiteral("timeframe"));
        dropdown->setItems(timeframes());
        dropdown->setValue(QStringLiteral("1h"));
        // The handler records the value and also sets it on the drop-down, as the owner of the
        // setting would. The label check and the entry focused at the next opening rely on that
        // value.
        dropdown->setOnChanged([&](const QVariant &v) {
            chosen = v;
            dropdown->setValue(v);
        });
        dropdown->setFixedWidth(220);
        host.show();

        click(dropdown);
        QWidget *menu = nullptr;
        // The macro evaluates its expression again on each try, so the assignment inside it looks
        // the menu up afresh until one is open. After it, menu points at the open menu.
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        // A y equal to the drop-down's height is the first pixel row below it, so the menu touches
        // the lower edge without covering it.
        QCOMPARE(menu->geometry().topLeft(), dropdown->mapToGlobal(QPoint(0, dropdown->height())));
        QCOMPARE(menu->width(), dropdown->width());
        auto *hour = require<ui::TappableRow>(menu, QStringLiteral("tf-1h"));
        auto *fourHours = require<ui::TappableRow>(menu, QStringLiteral("tf-4h"));
        auto *day = require<ui::TappableRow>(menu, QStringLiteral("tf-1d"));
        QVERIFY(hour && fourHours && day);
        QCOMPARE(hour->height(), 48);
        // The entry of the current value, "1h", is both checked and focused, so the arrow keys
        // start from it.
        QVERIFY(hour->isChecked());
        QVERIFY(!fourHours->isEnabled());
        QVERIFY(hour->hasFocus());
        QTest::mouseClick(fourHours, Qt::LeftButton);  // disabled: nothing
        pump();
        // Clicking a disabled entry must not count as a choice or as a dismissal: the menu is
        // still open.
        QVERIFY(ui::currentAnchoredMenu());
        QTest::mouseClick(day, Qt::LeftButton);
        QTRY_COMPARE(chosen, QVariant(QStringLiteral("1d")));
        QCOMPARE(dropdown->labelText(), QStringLiteral("1 day"));
        QTRY_VERIFY(!ui::currentAnchoredMenu());

        // Keyboard: Enter opens, Up skips the disabled entry, Enter chooses.
        dropdown->setFocus();
        // Return goes to the drop-down itself, which is why it was given the focus just before.
        QTest::keyClick(dropdown, Qt::Key_Return);
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        // Rows are looked up again in the menu now open; pointers taken from the earlier, closed
        // menu must not be used.
        day = require<ui::TappableRow>(menu, QStringLiteral("tf-1d"));
        QVERIFY(day->hasFocus());
        // The focus starts on "1d" at index 2. Index 1 is the disabled "4h", so one press of Up
        // has to land on "1h" at index 0.
        QTest::keyClick(day, Qt::Key_Up);
        hour = require<ui::TappableRow>(menu, QStringLiteral("tf-1h"));
        QVERIFY(hour->hasFocus());
        QTest::keyClick(hour, Qt::Key_Return);
        QTRY_COMPARE(chosen, QVariant(QStringLiteral("1h")));

        // Escape dismisses without a change.
        chosen = QVariant();
        // Space opens the menu as Return does. The recorded value was emptied just before, so a
        // call of the handler from here on would show.
        QTest::keyClick(dropdown, Qt::Key_Space);
        QTRY_VERIFY((menu = ui::currentAnchoredMenu()) != nullptr);
        // The key is sent to whichever widget holds the focus, as a real key press would be,
        // rather than to a row picked by the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!ui::currentAnchoredMenu());
        // Nothing is expected to happen, so there is no condition to wait for. The short pump
        // gives a late handler call the time to arrive before the check.
        pump(20);
        QCOMPARE(chosen, QVariant());
    }

    // Calls showAnchoredMenu() without a drop-down: a plain button can be the anchor, and the
    // choice comes back through a future instead of a handler. The menu is already current when
    // the call returns, so it is read without polling.
    void anchoredMenuResult()
    {
        ControlsHost host;
        auto *anchor = host.add(new QPushButton(QStringLiteral("anchor")));
        anchor->setFixedWidth(150);
        host.show();
        auto future = ui::showAnchoredMenu(anchor, timeframes(), QStringLiteral("4h"));
        QWidget *menu = ui::currentAnchoredMenu();
        QVERIFY(menu);
        // Three rows of 48 px make 144 px, so the menu adds no padding or separators of its own to
        // the height.
        QCOMPARE(menu->height(), 3 * 48);
        QVERIFY(require<ui::TappableRow>(menu, QStringLiteral("tf-4h"))->isChecked());
        QVERIFY(require<ui::TappableRow>(menu, QStringLiteral("tf-1h"))->hasFocus());  // the checked one is disabled
        click(require<ui::TappableRow>(menu, QStringLiteral("tf-1h")));
        // The result is an optional that holds the value of the clicked entry, here "1h", not its
        // label or index.
        QCOMPARE(run(future), std::optional<QVariant>(QStringLiteral("1h")));
    }

    // The limits given to the field are 72 and 150. They are scaled by 1.3 in the wide window, and
    // 18 px for the insets is added unscaled: 72 x 1.3 is 93.6, plus 18 is 111.6, expected as 112.
    void fieldWidths_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("minWidth");
        QTest::newRow("wide") << QSize(1200, 800) << 213 << 112;   // 150 x 1.3 + 18, 72 x 1.3 + 18
        QTest::newRow("compact") << QSize(500, 800) << 168 << 90;  // 150 + 18, 72 + 18
    }
    // Puts two kinds of content into the same field type: a line edit, which gets a frame around
    // it, and a CompactDropdown, which does not.
    void fieldWidths()
    {
        QFETCH(QSize, window);
        QFETCH(int, maxWidth);
        QFETCH(int, minWidth);
        ControlsHost host(window);
        auto *edit = new QLineEdit;
        // Added with {} so the field may grow to its maximum width; only then do the insets
        // measured below describe a field at full size.
        auto *field = host.add(new ui::CompactDropdownField(edit, 72, 150, QStringLiteral("Search")), {});
        auto *dropdown = new ui::CompactDropdown;
        dropdown->setItems(timeframes());
        auto *wrapped = host.add(new ui::CompactDropdownField(dropdown, 72, 150, QStringLiteral("Timeframe")));
        host.show();
        QVERIFY(field->isFramed());
        QCOMPARE(field->maximumWidth(), maxWidth);
        QCOMPARE(field->minimumWidth(), minWidth);
        QVERIFY(field->height() >= 36);
        QCOMPARE(shownToolTip(field->toolTip()), QStringLiteral("Search"));
        QCOMPARE(edit->font().pixelSize(), ui::theme().font(window.width() < 600 ? 10 : 14).pixelSize());
        QCOMPARE(edit->geometry().left(), 12);
        // QRect::right() is left + width - 1, hence the extra 1. In a field 213 wide the editor
        // starts at 12 and is 195 wide, so right() is 206 and 213 - 206 - 1 leaves 6. The insets
        // 12 and 6 are the 18 px of the width limits.
        QCOMPARE(field->width() - edit->geometry().right() - 1, 6);
        // A drop-down keeps its own pill; its label is limited instead.
        QVERIFY(!wrapped->isFramed());
        QCOMPARE(shownToolTip(dropdown->toolTip()), QStringLiteral("Timeframe"));
        // The label gets the limit without the insets: 213 - 18 is 195 in the wide window, 168 -
        // 18 is 150 in the compact one.
        QCOMPARE(dropdown->labelTextPart()->maximumWidth(), maxWidth - 18);
    }

    // The frame carries a dynamic property, dataTheme, that the style sheet selects on. The test
    // checks both ends of that link: the property follows the window size, and the rules contain
    // the matching selector.
    void denseDataTheme()
    {
        ControlsHost host(QSize(1200, 800));
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        auto *edit = new QLineEdit;
        auto *button = new QPushButton(QStringLiteral("Apply"));
        column->addWidget(edit);
        column->addWidget(button);
        auto *frame = host.add(new ui::ThemedMenuFrame(inner), {});
        auto *outside = host.add(new QLineEdit, {});
        host.show();
        QCOMPARE(frame->property("dataTheme").toString(), QStringLiteral("wide"));
        QVERIFY(!frame->isCompact());
        QCOMPARE(edit->height(), 36);
        // A field outside the frame must differ in its height or in its minimum size hint.
        // Otherwise the 36 px above could come from the general theme and would say nothing about
        // the frame.
        QVERIFY(outside->height() != 36 || outside->minimumSizeHint() != edit->minimumSizeHint());
        QVERIFY(button->height() >= 36);
        // Underlined, unfilled: the middle of the field shows the window, not the input fill.
        const QImage shot = host.window.grab().toImage();
        // The sample lies 3 px in from the right and top edges, away from the underline at the
        // bottom and from the start of the text. The pixel at (1, 1) lies in the layout's margin,
        // where no control is drawn.
        const QColor middle = shot.pixelColor(edit->mapTo(&host.window, QPoint(edit->width() - 3, 3)));
        const QColor window = shot.pixelColor(QPoint(1, 1));
        QCOMPARE(middle, window);
        // The width stays at 1200, which was wide a moment ago, so the change to compact can only
        // come from the height of 560.
        host.window.resize(1200, 560);  // compact by its height
        pump();
        QCOMPARE(frame->property("dataTheme").toString(), QStringLiteral("compact"));
        QVERIFY(frame->isCompact());
        // The selector text has to match the property value exactly; renaming "compact" on one
        // side alone would leave the fields without their dense rules.
        QVERIFY(ui::sharedControlStyleRules(ui::theme().current(), 1.0).contains(QStringLiteral("QWidget[dataTheme=\"compact\"] QLineEdit")));
    }

    // Children polished before they were framed, and a frame moved to another parent once shown,
    // still wear the dense rules.
    void denseThemeAfterEarlyPolishAndAMove()
    {
        ControlsHost host(QSize(1200, 800));
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        auto *edit = new QLineEdit;
        column->addWidget(edit);
        // The editor is polished while no ThemedMenuFrame is above it. A height of 36 after show()
        // therefore means that the rules were applied again once it was framed.
        edit->ensurePolished();
        inner->ensurePolished();
        auto *first = host.add(new QWidget, {});
        auto *second = host.add(new QWidget, {});
        new QVBoxLayout(first);
        new QVBoxLayout(second);
        auto *frame = new ui::ThemedMenuFrame(inner);
        first->layout()->addWidget(frame);
        host.show();
        QCOMPARE(edit->height(), 36);
        // Adding the frame to the second layout takes it out of the first and changes its parent.
        // Qt hides a widget when its parent changes, so it is shown again explicitly.
        second->layout()->addWidget(frame);
        frame->show();
        pump();
        QCOMPARE(frame->parentWidget(), second);
        QCOMPARE(edit->height(), 36);
    }

    // The last argument selects the look: false gives plain coloured text, true a chip. Both parts
    // exist in either case and are told apart by visibility, which is why the checks follow
    // show(): children of an unshown window all report invisible.
    void toneBadge()
    {
        ControlsHost host;
        const QColor red(0xEF, 0x53, 0x50);
        auto *plain = host.add(new ui::ToneBadge(QStringLiteral("Bearish"), red, false));
        auto *strong = host.add(new ui::ToneBadge(QStringLiteral("Bearish"), red, true));
        host.show();
        QVERIFY(!plain->chip()->isVisible());
        QCOMPARE(plain->plainText()->effectiveColor(), red);
        QCOMPARE(plain->plainText()->textWeight(), int(QFont::DemiBold));
        QCOMPARE(plain->plainText()->textPx(), 12.0);  // 10 scaled for a wide window
        // No border or background: the badge's corner shows the window.
        const QImage shot = host.window.grab().toImage();
        QCOMPARE(shot.pixelColor(plain->mapTo(&host.window, QPoint(0, 0))), shot.pixelColor(QPoint(1, 1)));
        QVERIFY(strong->chip()->isVisible());
        QCOMPARE(strong->chip()->layout()->contentsMargins().left(), 6);
        QCOMPARE(strong->chip()->textPart()->effectiveColor(), red);
    }

    // Labels appear from the threshold on, the threshold included: 359 hides them and 360 shows
    // them. A threshold set on the control replaces the default rather than adding to it, so 420
    // with a threshold of 480 shows none although 420 is above 360.
    void segmentedChoice_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("labelsFrom");  // 0: the default
        QTest::addColumn<bool>("labels");
        QTest::newRow("359") << 359 << 0 << false;
        QTest::newRow("360") << 360 << 0 << true;
        QTest::newRow("own width 239") << 239 << 240 << false;
        QTest::newRow("own width 240") << 240 << 240 << true;
        QTest::newRow("own width above the default") << 420 << 480 << false;
    }
    void segmentedChoice()
    {
        QFETCH(int, width);
        QFETCH(int, labelsFrom);
        QFETCH(bool, labels);
        ControlsHost host(QSize(900, 400));
        host.column->setContentsMargins(0, 0, 0, 0);
        auto *choice = new ui::SegmentedChoice;
        choice->setOptions({{QStringLiteral("list"), QStringLiteral("view_list"), QStringLiteral("List")},
                            {QStringLiteral("grid"), QStringLiteral("grid_view"), QStringLiteral("Grid")},
                            {QStringLiteral("chart"), QStringLiteral("show_chart"), QStringLiteral("Chart")}});
        choice->setSelected(QStringLiteral("list"));
        if (labelsFrom > 0)
            choice->setLabelsFromWidth(labelsFrom);
        QCOMPARE(choice->labelsFromWidth(), labelsFrom > 0 ? labelsFrom : ui::kSegmentLabelsFromWidth);
        choice->setFixedWidth(width);
        host.add(choice);
        QVariant reported;
        connect(choice, &ui::SegmentedChoice::changed, this, [&](const QVariant &v) { reported = v; });
        host.show();
        QCOMPARE(choice->showsLabels(), labels);
        // The control's answer and that of each button are compared separately, so a single button
        // that missed the switch is caught.
        for (ui::SegmentButton *b : choice->segments())
            QCOMPARE(b->showsLabel(), labels);
        // The tooltip is checked in the rows without labels too, where it is the text that names
        // an icon-only segment.
        QCOMPARE(shownToolTip(choice->segments().at(1)->toolTip()), QStringLiteral("Grid"));
        QCOMPARE(choice->segments().at(0)->height(), 32);
        QVERIFY(choice->segments().at(0)->x() == 0);  // left-aligned
        // The signal carries the value of the segment, "chart", not its index 2, and choosing it
        // unchecks the segment selected before.
        click(choice->segments().at(2));
        QCOMPARE(reported, QVariant(QStringLiteral("chart")));
        QVERIFY(choice->segments().at(2)->isChecked());
        QVERIFY(!choice->segments().at(0)->isChecked());
        choice->segments().at(1)->setFocus();
        QTest::keyClick(choice->segments().at(1), Qt::Key_Space);
        QCOMPARE(reported, QVariant(QStringLiteral("grid")));
        // A refresh with the same options keeps the buttons and the focus on the chosen segment;
        // new options hand the focus to the new button of the same value.
        QTRY_VERIFY(choice->segments().at(1)->hasFocus());
        // The list holds pointers, so comparing it later compares identities: equal lists mean
        // that the same buttons were kept, not that similar ones were built.
        const QList<ui::SegmentButton *> before = choice->segments();
        choice->setOptions({{QStringLiteral("list"), QStringLiteral("view_list"), QStringLiteral("List")},
                            {QStringLiteral("grid"), QStringLiteral("grid_view"), QStringLiteral("Grid")},
                            {QStringLiteral("chart"), QStringLiteral("show_chart"), QStringLiteral("Chart")}});
        QCOMPARE(choice->segments(), before);
        QVERIFY(choice->segments().at(1)->hasFocus());
        // Without "list", "grid" moves from index 1 to index 0. Focus and check mark have to
        // follow the value; following the position would put them on "chart".
        choice->setOptions({{QStringLiteral("grid"), QStringLiteral("grid_view"), QStringLiteral("Grid")},
                            {QStringLiteral("chart"), QStringLiteral("show_chart"), QStringLiteral("Chart")}});
        QCOMPARE(choice->segments().size(), 2);
        QVERIFY(choice->segments().at(0)->hasFocus());
        QVERIFY(choice->segments().at(0)->isChecked());
    }

    // Covers the list of zone names, how the field treats values it is given, and a choice made by
    // typing. The platform doubles are installed first and removed at the end, so that later tests
    // do not run with them.
    void timeZoneSearch()
    {
        platform::uninstallAll();
        platform::installTestDoubles();
        const QStringList &zones = settings::timeZoneNames();
        // Addresses are compared, not contents: both calls have to return a reference to the same
        // list.
        QCOMPARE(&zones, &settings::timeZoneNames());  // built once
        QVERIFY(zones.contains(QStringLiteral("Asia/Kuala_Lumpur")));
        QVERIFY(zones.contains(QStringLiteral("UTC")));
        for (const QString &z : zones)
            QVERIFY2(!z.startsWith(QLatin1String("UTC+")), qPrintable(z));

        ControlsHost host;
        auto *field = host.add(new settings::TimezoneDropdown);
        field->setLabel(QStringLiteral("Timezone"));
        field->setValue(QStringLiteral("Etc/GMT"));
        QString chosen;
        field->setOnChanged([&](const QString &z) { chosen = z; });
        host.show();
        QCOMPARE(field->width(), 360);
        // The alias "Etc/GMT" is stored as "UTC". The next two values show the other rules: an
        // unknown name leaves the current value alone, and blanks around a known name are dropped.
        QCOMPARE(field->value(), QStringLiteral("UTC"));
        field->setValue(QStringLiteral("Nowhere/Atlantis"));
        QCOMPARE(field->value(), QStringLiteral("UTC"));
        field->setValue(QStringLiteral(" Europe/Berlin "));
        QCOMPARE(field->value(), QStringLiteral("Europe/Berlin"));

        QLineEdit *edit = field->field()->lineEdit();
        edit->clear();
        // The typed text is in lower case and sits after the slash in the zone name, so the search
        // has to ignore case and match inside the name, not just at its start.
        typeText(edit, QStringLiteral("kuala"));
        QTRY_VERIFY(field->completer()->popup()->isVisible());
        QCOMPARE(field->suggestions(), QStringList{QStringLiteral("Asia/Kuala_Lumpur")});
        // While suggestions are showing, the keys go to the completer's popup. Down moves to the
        // first suggestion and Return accepts it.
        QTest::keyClick(field->completer()->popup(), Qt::Key_Down);
        QTest::keyClick(field->completer()->popup(), Qt::Key_Return);
        QTRY_COMPARE(chosen, QStringLiteral("Asia/Kuala_Lumpur"));

        // Disabled, it ignores input.
        chosen.clear();
        field->setEnabled(false);
        typeText(edit, QStringLiteral("x"));
        QCOMPARE(edit->text(), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(chosen, QString());
        platform::uninstallAll();
    }
};

// The pagination bar's texts in each language: "Rows per page:" keeps one line while it is
// narrower than its room (a wrapping label was squeezed to a character a line in Chinese).
class PaginationBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The catalogue is one shared instance, so the language is put back after each row, also after
    // a row that failed.
    void cleanup() { l10n::CurrentCatalogue::instance().setLocale(u"en"); }

    // The line count is an upper limit, not an exact number. The widths differ per row because the
    // room left for the label depends on the window.
    void rowsPerPageLabel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");  // at most
        QTest::newRow("en") << "en" << 600 << 1;
        QTest::newRow("zh") << "zh" << 600 << 1;
        QTest::newRow("zh_Hant") << "zh_Hant" << 480 << 1;
        QTest::newRow("ms: wider than its room, two lines") << "ms" << 600 << 2;
    }
    void rowsPerPageLabel()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(int, lines);
        // This class has no init(), so the theme is set here. Theme and language come before the
        // bar is built, so it is created with both in place.
        useBasicTheme(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *bar = new settings::PaginationBar({QStringLiteral("bar"), QStringLiteral("size"), QStringLiteral("summary"),
                                                 QStringLiteral("previous"), QStringLiteral("next")},
                                                {10, 25, 50});
        column->addWidget(bar);
        column->addStretch();
        window.resize(width, 200);
        // The numbers agree with each other: 200 divided by 10 is 20.
        bar->setPaging(10, 1, 20, 200, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump(20);
        // The label is found by its text, taken from the bar's own catalogue, so the search works
        // in each language without an object name.
        const QString text = l10n::catalogueOf(bar).rowsPerPage();
        QLabel *label = nullptr;
        for (QLabel *l : bar->findChildren<QLabel *>())
            if (l->text() == text)
                label = l;
        QVERIFY(label);
        saveScreenshot(&window, QStringLiteral("pagination_bar_") + language);
        const QFontMetrics metrics = label->fontMetrics();
        const QRect box = label->contentsRect();
        // As many lines as allowed at the label's width, and every line inside the label.
        QTextLayout layout(text, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int shown = 0;
        double height = 0;
        // Lays the text out by hand to count its lines. Each line needs its width before its
        // height is read and the next line is created, since the width decides how much text it
        // takes; createLine() returns an invalid line once the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            height += line.height();
            ++shown;
        }
        layout.endLayout();
        QVERIFY2(shown <= lines, qPrintable(QStringLiteral("%1 lines at %2 px").arg(shown).arg(box.width())));
        // The heights are fractional while the label's box is in whole pixels, so one pixel of
        // rounding is allowed.
        QVERIFY(height <= box.height() + 1);
        // Word wrapping does not split a word, so a single word wider than the box would stick out
        // even with the right number of lines. The width of the wrapped text catches that.
        const QRect laidOut = metrics.boundingRect(box, Qt::TextWordWrap, text);
        QVERIFY2(laidOut.width() <= box.width(), qPrintable(QStringLiteral("%1 > %2").arg(laidOut.width()).arg(box.width())));
        // For one-line languages the unwrapped text has to fit as well. The Malay text is wider
        // than its room, so it is left out.
        if (lines == 1)
            QVERIFY(metrics.horizontalAdvance(text) <= box.width());
    }
};

// Both classes declare Q_OBJECT in a .cpp file, so the moc include has to stay below their
// definitions.
QV_TEST_CLASS(CompactControlsTest)
QV_TEST_CLASS(PaginationBarTest)

#include "shared_controls_test.moc"
