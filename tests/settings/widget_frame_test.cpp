/*
 * Tests how the card grid, its layout toggle, the status header and the info chips react to window
 * width, stored preferences and input. Tests that need real geometry put the widget in a FrameHost
 * window, pump events so that layouts settle, and then read sizes, texts or pixels; the column
 * rule and the layout store are tested without a window. The layout store is the shared state: a
 * save through it, from a test or from a click on the toggle, must reach the card collection and
 * the preference file. Data-driven rows sit on both sides of a width limit, so moving a limit in
 * the widgets means changing the rows here as well.
 */
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace settings;
using namespace testsupport;

namespace {

void useFrameTheme()
{
    testsupport::useBasicTheme(ui::ThemeMode::Light, false);
}

// A shown window of a given size holding `content`.
struct FrameHost {
    QWidget window;
    // Adding the widget to the window's layout makes the window its parent, so tests create
    // content with new and leave its deletion to this struct. The stretch takes spare height below
    // the content, so a small widget need not fill the window. Sizes are read after the window is
    // exposed and events are pumped, because a layout that has not run yet would give stale
    // geometry.
    explicit FrameHost(QWidget *content, QSize size)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
        column->addStretch();
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump();
    }
};

// Builds the card for item i, counted from 0. The object name lets a test look for one card inside
// one cell, and the minimum height gives the rows a real height to measure.
QLabel *card(int i)
{
    auto *l = new QLabel(QStringLiteral("Card %1").arg(i));
    l->setObjectName(QStringLiteral("card-%1").arg(i));
    l->setMinimumHeight(60);
    return l;
}

// Reads the colour at a point given in w's own coordinates. It grabs the whole window rather than
// w, so a translucent fill comes out blended with what lies behind it; the point is mapped to the
// window to match.
QColor pixel(QWidget *w, QPoint at) { return w->window()->grab().toImage().pixelColor(w->mapTo(w->window(), at)); }

} // namespace

class WidgetFrameTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before the layout store, which is built on a reference to it, so that default
    // destruction also removes the dependent object first.
    std::unique_ptr<platform::JsonFilePreferenceStore> prefs;
    std::unique_ptr<CardLayoutStore> layouts;
    int files = 0;

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row. The counter
    // gives every run its own file name (frame-1.json, frame-2.json and so on), so a layout saved
    // by one row cannot become the starting state of the next.
    void init()
    {
        useFrameTheme();
        prefs = std::make_unique<platform::JsonFilePreferenceStore>(dir.filePath(QStringLiteral("frame-%1.json").arg(++files)));
        layouts = std::make_unique<CardLayoutStore>(*prefs);
    }
    // The layout store goes first because it was built on the preference store.
    void cleanup()
    {
        layouts.reset();
        prefs.reset();
    }

    // The horizontal padding comes off the width before columns are counted. With 12 px on each
    // side, 872 leaves 848 px and gives two columns, while 871 leaves 847 px and falls back to
    // one. The 4000 px row checks the upper bound, and 100 px with 40 + 40 of padding leaves 20
    // px, which must still give one column rather than zero.
    void columns_data()
    {
        QTest::addColumn<CardLayout>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("columns");
        QTest::newRow("list is one column") << CardLayout::List << 1900 << 0 << 1;
        QTest::newRow("1300 with 12 + 12") << CardLayout::Grid << 1300 << 12 << 3;
        QTest::newRow("880") << CardLayout::Grid << 880 << 12 << 2;
        QTest::newRow("872 with 12 + 12") << CardLayout::Grid << 872 << 12 << 2;
        QTest::newRow("871 falls back") << CardLayout::Grid << 871 << 12 << 1;
        QTest::newRow("at most four") << CardLayout::Grid << 4000 << 0 << 4;
        QTest::newRow("at least one") << CardLayout::Grid << 100 << 40 << 1;
    }
    void columns()
    {
        QFETCH(CardLayout, layout);
        QFETCH(int, width);
        QFETCH(int, padding);
        QFETCH(int, columns);
        QCOMPARE(CardCollection::columnsFor(layout, width, QMargins(padding, 0, padding, 0)), columns);
    }

    // Takes one collection from grid to list by two routes: first the window becomes too narrow
    // while grid stays stored, then the window is wide again and the stored layout changes. Both
    // must rebuild the cells of the live widget.
    void gridRowsAndEmptyCells()
    {
        // Saved before the collection is built, so its first build already uses the grid.
        layouts->saveCardViewMode(QStringLiteral("market_pulse"), CardLayout::Grid);
        auto *collection = new CardCollection(*layouts, QStringLiteral("market_pulse"));
        collection->setPadding(QMargins(12, 8, 12, 8));
        collection->setFramed(true);
        collection->setItemBuilder(card);
        collection->setItemCount(7);
        FrameHost host(collection, QSize(1300, 700));
        QCOMPARE(collection->columnCount(), 3);
        QCOMPARE(collection->rowCount(), 3);
        QCOMPARE(collection->scrollArea()->objectName(), QStringLiteral("card_grid_market_pulse"));
        const QList<QWidget *> cells = collection->cells();
        // Seven cards in three columns need three rows, and 3 x 3 gives nine cells. In the gap
        // check below, right() is the last pixel inside a cell, hence the extra 1: a cell from 0
        // to 419 followed by one at 428 gives 428 - 419 - 1 = 8.
        QCOMPARE(cells.size(), 9);
        // Equal cells 8 px apart; the last row has one card and two empty cells.
        QCOMPARE(cells[1]->x() - cells[0]->geometry().right() - 1, kCardSpacing);
        QCOMPARE(cells[0]->width(), cells[2]->width());
        QCOMPARE(cells[3]->y() - cells[0]->y(), cells[0]->height() + kCardSpacing);
        QVERIFY(qobject_cast<FramedCardCell *>(cells[6]));
        // An empty cell holds its place in the row but has neither a frame nor a label, so cell 7
        // must not look like a blank card.
        QVERIFY(!qobject_cast<FramedCardCell *>(cells[7]) && cells[7]->findChildren<QLabel *>().isEmpty());
        QVERIFY(require<QLabel>(cells[6], QStringLiteral("card-6")));
        // The frame's border: outline-variant at 60 %, corners rounded.
        const QColor border = pixel(cells[0], QPoint(cells[0]->width() / 2, 0));
        // Both points lie halfway along the cell, clear of the rounded corners: one on the top
        // edge, the other 4 px further in. Different colours there mean that an edge is drawn.
        QVERIFY2(border != pixel(cells[0], QPoint(cells[0]->width() / 2, 4)), "the cell has a border");

        // Narrower than 872 px: the list with the caller's separators.
        collection->setSeparatorBuilder([] {
            auto *line = new QFrame;
            line->setObjectName(QStringLiteral("separator"));
            line->setFrameShape(QFrame::HLine);
            return line;
        });
        // The padding of 24 px leaves 847 px, one short of what two columns need.
        host.window.resize(871, 700);
        pump();
        QCOMPARE(collection->columnCount(), 1);
        QCOMPARE(collection->scrollArea()->objectName(), QString());
        // Separators stand between cards, so seven cards have six. The exact count also fails if a
        // rebuild leaves old separators behind.
        QCOMPARE(collection->findChildren<QFrame *>(QStringLiteral("separator")).size(), 6);
        // The list has one cell for each card; the two fillers of the grid must be gone.
        QCOMPARE(collection->cells().size(), 7);

        // Switching the remembered layout to list rebuilds at once.
        host.window.resize(1300, 700);
        pump();
        QCOMPARE(collection->columnCount(), 3);
        layouts->saveCardViewMode(QStringLiteral("market_pulse"), CardLayout::List);
        // Read without pumping, so a rebuild left to the event loop would fail here. The window is
        // still 1300 px wide, which means the single column comes from the stored layout and not
        // from the width fallback.
        QCOMPARE(collection->columnCount(), 1);
    }

    // Covers how a preference key is put together, how a change of scope reloads a value that is
    // already in use, and what reaches the file.
    void layoutStoreKeysAndScopes()
    {
        QCOMPARE(dashboardLayoutKey(QStringLiteral("market_pulse")), QStringLiteral("dashboard_market_pulse_layout"));
        // A missing or blank scope leaves the key as it is. Any other scope is trimmed and
        // lower-cased before it is appended after an underscore, so different spellings of one
        // user share a key.
        QCOMPARE(withUserSuffix(QStringLiteral("k"), std::nullopt), QStringLiteral("k"));
        QCOMPARE(withUserSuffix(QStringLiteral("k"), QStringLiteral("  ")), QStringLiteral("k"));
        QCOMPARE(withUserSuffix(QStringLiteral("k"), QStringLiteral(" Ann@X.io.workspace.T1 ")), QStringLiteral("k_ann@x.io.workspace.t1"));

        const QString ann = QStringLiteral("dashboard_trend_tracker_layout_ann@x.io");
        const QString work = QStringLiteral("dashboard_trend_tracker_layout_ann@x.io.workspace.9");
        prefs->setString(ann, QStringLiteral("grid"));
        prefs->setString(work, QStringLiteral("GRID"));  // not the stored name: list
        prefs->setString(QStringLiteral("dashboard_trend_tracker_layout"), QStringLiteral("grid"));
        prefs->flush();

        CardLayoutValue *value = layouts->cardLayoutNotifier(QStringLiteral("trend_tracker"));
        // Compares pointers: a second request must return the same object, or widgets showing the
        // same collection would not hear of each other's changes.
        QCOMPARE(value, layouts->cardLayoutNotifier(QStringLiteral("trend_tracker")));  // one per collection
        QCOMPARE(value->layout(), CardLayout::Grid);  // no scope yet: the bare key
        // The spy starts after the first read, so it counts just the changes made by the reloads.
        QSignalSpy changed(value, &CardLayoutValue::changed);
        // Mixed case still finds the lower-case key. The value goes from grid to grid, so this
        // reload must not emit a change; the one signal counted below belongs to the workspace
        // reload, which goes from grid to list.
        layouts->reloadCardViewModes(QStringLiteral("Ann@X.io"));
        QCOMPARE(value->layout(), CardLayout::Grid);
        layouts->reloadCardViewModes(QStringLiteral("ann@x.io.workspace.9"));
        QCOMPARE(value->layout(), CardLayout::List);
        QCOMPARE(changed.count(), 1);

        // Saving goes under the current scope only, and survives a new store on the same file.
        layouts->saveCardViewMode(QStringLiteral("trend_tracker"), CardLayout::Grid);
        QCOMPARE(value->layout(), CardLayout::Grid);
        prefs->flush();
        // The second store reads the file itself, which is why the first one is flushed
        // beforehand.
        platform::JsonFilePreferenceStore reread(prefs->filePath());
        // This key held "GRID" before the save, so the lower-case value shows that the save
        // reached the workspace scope.
        QCOMPARE(*reread.getString(work), QStringLiteral("grid"));
        QCOMPARE(*reread.getString(ann), QStringLiteral("grid"));
        CardLayoutStore other(reread);
        other.reloadCardViewModes(QStringLiteral("ann@x.io.workspace.9"));
        QCOMPARE(other.cardLayoutNotifier(QStringLiteral("trend_tracker"))->layout(), CardLayout::Grid);
        // Nothing was stored for this collection, and a missing key reads as list.
        QCOMPARE(other.cardLayoutNotifier(QStringLiteral("scanner_intelligence"))->layout(), CardLayout::List);
    }

    // The limit lies between these two widths, and 880 itself counts as wide.
    void layoutToggle_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::newRow("879") << 879 << false;
        QTest::newRow("880") << 880 << true;
    }
    // The width that matters is the window's, since the toggle itself stays 32 px square. The wide
    // row clicks it once and follows the change into the shared value, the tooltip and the
    // preference, then narrows the window to see the toggle hide while in use.
    void layoutToggle()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        auto *toggle = new CardLayoutToggle(*layouts, QStringLiteral("breakout_feed"));
        FrameHost host(toggle, QSize(width, 600));
        QCOMPARE(toggle->isVisible(), shown);
        QCOMPARE(toggle->objectName(), QStringLiteral("card_layout_breakout_feed"));
        if (!shown)
            return;
        QCOMPARE(toggle->size(), QSize(32, 32));
        // The tooltip names the layout a click would switch to, not the current one. With nothing
        // stored the current layout is list, so it offers grid, and after the click it offers
        // list.
        QCOMPARE(toggle->toolTip(), QStringLiteral("Grid view (cards side by side)"));
        click(toggle);
        QCOMPARE(layouts->cardLayoutNotifier(QStringLiteral("breakout_feed"))->layout(), CardLayout::Grid);
        QCOMPARE(toggle->toolTip(), QStringLiteral("List view"));
        // No scope was loaded in this test, so the key has no user suffix.
        QCOMPARE(*prefs->getString(QStringLiteral("dashboard_breakout_feed_layout")), QStringLiteral("grid"));
        host.window.resize(879, 600);
        pump();
        QVERIFY(!toggle->isVisible());
    }

    // The iconOnly value is compared only when the header is shown and has a time; in the other
    // rows it has no effect. A time without a leading part is not enough to show the header at 500
    // px, though it is at 900 px.
    void statusHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("leading");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("iconOnly");
        QTest::newRow("no leading, narrow: nothing") << 500 << false << true << false << false << true;
        QTest::newRow("no leading, wide: only the time") << 900 << false << true << false << true << false;
        QTest::newRow("nothing to show") << 900 << false << false << false << false << false;
        QTest::newRow("busy only") << 900 << false << false << true << true << false;
        QTest::newRow("leading, narrow: icon-only time") << 500 << true << true << true << true << true;
    }
    void statusHeader()
    {
        QFETCH(int, width);
        QFETCH(bool, leading);
        QFETCH(bool, time);
        QFETCH(bool, busy);
        QFETCH(bool, shown);
        QFETCH(bool, iconOnly);
        auto *header = new WidgetStatusHeader;
        header->setShowLeading(leading);
        if (leading)
            header->setLeading(new QLabel(QStringLiteral("Filters")));
        if (time)
            header->setLastUpdatedText(QStringLiteral("12:30:05"));
        header->setBusy(busy);
        header->setPadding(QMargins(8, 4, 8, 4));
        FrameHost host(header, QSize(width, 700));
        QCOMPARE(header->isShown(), shown);
        // A header with nothing to show must take no height at all, even though its padding alone
        // would add 4 + 4 px.
        QCOMPARE(header->height() > 0, shown);
        if (!shown)
            return;
        QCOMPARE(header->busyRing()->isVisible(), busy);
        QCOMPARE(header->busyRing()->size(), QSize(13, 13));
        QCOMPARE(header->timeLabel()->isVisible(), time);
        if (time) {
            // The text stays complete in icon-only form too, so the label still carries the time
            // when just the icon is painted.
            QCOMPARE(header->timeLabel()->text(), QStringLiteral("Last refreshed: 12:30:05"));
            QCOMPARE(shownToolTip(header->timeLabel()->toolTip()), QStringLiteral("Last refreshed: 12:30:05"));
            QCOMPARE(header->timeLabel()->showsIconOnly(), iconOnly);
            // The time may take at most 45 % of the header, with 1 px allowed for rounding: at 500
            // px that is 225 + 1 = 226 px.
            QVERIFY(header->timeLabel()->width() <= int(header->width() * 0.45) + 1);
        }
    }

    // A leading part that wraps (a legend in a flow layout) gets the height its rows need at the
    // header's width: when the window first shows narrow, and after it narrows from wide.
    void wrappingLeadingRowsAreWhole_data()
    {
        QTest::addColumn<int>("firstWidth");
        QTest::newRow("narrow from the start") << 420;
        QTest::newRow("wide, then narrow") << 1280;
    }
    void wrappingLeadingRowsAreWhole()
    {
        QFETCH(int, firstWidth);
        auto *header = new WidgetStatusHeader;
        auto *legend = new QWidget;
        auto *flow = new ui::FlowLayout(legend, 12, 4);
        for (const char *entry : {"Bullish", "Bearish", "Mixed", "Confirmed setup", "Mega", "Up Coming"})
            flow->addWidget(new QLabel(QString::fromLatin1(entry)));
        header->setLeading(legend);
        header->setLastUpdatedText(QStringLiteral("12:30:05"));
        header->setPadding(QMargins(8, 4, 8, 4));
        FrameHost host(header, QSize(firstWidth, 700));
        // Changes nothing in the row that starts at 420; in the other row it is the step that
        // forces the legend to wrap again.
        host.window.resize(420, 700);
        pump();
        // A resize can reach the widgets late, so this waits for the width. The pump that follows
        // gives the layout time to turn the new width into a new height.
        QTRY_COMPARE(header->width(), 420);
        pump();
        const QList<QLabel *> entries = legend->findChildren<QLabel *>();
        // Guards the checks below: if the legend fitted on one line, they would pass without
        // testing any wrapping.
        QVERIFY(entries.last()->y() > entries.first()->y());  // the legend wraps at this width
        for (QLabel *entry : entries) {
            QVERIFY2(legend->rect().contains(entry->geometry()), qPrintable(entry->text()));
            // The legend may be tall enough for its rows while the header cuts it off, so each
            // entry is also checked against the header's own rectangle.
            const QRect inHeader(entry->mapTo(header, QPoint(0, 0)), entry->size());
            QVERIFY2(header->rect().contains(inHeader), qPrintable(entry->text()));
        }
    }

    void chips_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("emphasised");
        QTest::addColumn<int>("paddingH");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("px");
        QTest::newRow("small emphasised") << int(ui::AppChipSize::Small) << true << 6 << int(QFont::Bold) << 12.0;
        QTest::newRow("regular") << int(ui::AppChipSize::Regular) << false << 7 << int(QFont::Normal) << 14.0;
        QTest::newRow("large emphasised") << int(ui::AppChipSize::Large) << true << 12 << int(QFont::DemiBold) << 14.0;
    }
    void chips()
    {
        QFETCH(int, size);
        QFETCH(bool, emphasised);
        QFETCH(int, paddingH);
        QFETCH(int, weight);
        QFETCH(double, px);
        const QColor colour(0x21, 0x96, 0xF3);
        auto *chip = new ui::InfoChip(QStringLiteral("Breakout"), colour);
        chip->setChipSize(ui::AppChipSize(size));
        chip->setEmphasised(emphasised);
        // The stretch beside the chip takes the spare width, so the chip is not pulled across the
        // window.
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->addWidget(chip);
        row->addStretch();
        FrameHost host(holder, QSize(900, 700));
        QCOMPARE(chip->layout()->contentsMargins().left(), paddingH);
        // Emphasis puts the chip's own colour on the text; otherwise the text uses the theme's
        // normal colour for content on a surface.
        QCOMPARE(chip->textPart()->effectiveColor(), emphasised ? colour : ui::theme().colors().onSurface);
        QCOMPARE(chip->textPart()->textWeight(), weight);
        QCOMPARE(chip->textPart()->textPx(), px);  // the base size scaled for a wide window
        // Fill: the colour at 12 % over the window; a 1 px border at 60 %.
        const QColor bg = pixel(holder, QPoint(2, 2));
        const QColor inside = pixel(chip, QPoint(3, chip->height() / 2));  // inside the pill, before the text
        // Moves a channel from the background towards the chip colour. For example, red 33 at 12 %
        // over a background red of 255 gives 255 - 26.64, rounded to 228. The checks allow a
        // difference of 3 for rounding while painting.
        const auto blend = [&](double a, int from, int to) { return int(std::lround(from + (to - from) * a)); };
        QVERIFY2(std::abs(inside.blue() - blend(0.12, bg.blue(), colour.blue())) <= 3, qPrintable(inside.name()));
        QVERIFY2(std::abs(inside.red() - blend(0.12, bg.red(), colour.red())) <= 3, qPrintable(inside.name()));
    }

    void chipWidthAndShortLabel()
    {
        auto *chip = ui::newResponsiveInfoChip(QStringLiteral("bolt"), QStringLiteral("Strong momentum building"),
                                               QColor(0x4C, 0xAF, 0x50), QStringLiteral("Momentum"));
        auto *limited = new ui::InfoChip(QStringLiteral("A rather long label that has to wrap onto two lines and then stop"),
                                         QColor(0xFF, 0x98, 0x00));
        // Caps the width so that the long label must wrap; it has to stop after two lines with the
        // rest elided.
        limited->setMaxWidth(120);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->addWidget(chip, 0, Qt::AlignLeft);
        column->addWidget(limited, 0, Qt::AlignLeft);
        FrameHost host(holder, QSize(900, 700));
        QCOMPARE(chip->shownText(), QStringLiteral("Strong momentum building"));
        QCOMPARE(shownToolTip(chip->toolTip()), QStringLiteral("Strong momentum building"));
        QCOMPARE(chip->accessibleName(), QStringLiteral("Strong momentum building"));
        QVERIFY(limited->width() <= 120);
        QVERIFY(limited->textPart()->paintedLines().size() <= 2);
        QVERIFY(limited->textPart()->isElided());
        // At 599 px the responsive chip changes to its short label, but the tooltip keeps the full
        // wording so that nothing is lost.
        host.window.resize(599, 700);
        pump();
        QCOMPARE(chip->shownText(), QStringLiteral("Momentum"));
        QCOMPARE(shownToolTip(chip->toolTip()), QStringLiteral("Strong momentum building"));
    }

    void tappableChip()
    {
        auto *chip = new ui::InfoChip(QStringLiteral("BTC"), QColor(0x4C, 0xAF, 0x50));
        chip->setTappable(true);
        QSignalSpy taps(chip, &ui::InfoChip::tapped);
        FrameHost host(chip, QSize(900, 400));
        QTest::mouseClick(chip, Qt::LeftButton);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        // One tap from the mouse and one from the Space key: each must emit the signal exactly
        // once.
        QCOMPARE(taps.count(), 2);
    }
};

QV_TEST_CLASS(WidgetFrameTest)

#include "widget_frame_test.moc"
