/*
 * Puts the shared widgets together in one window and renders it in light and dark themes at a wide
 * and a narrow width. Each row sets up the platform doubles, themes and stored layout before it
 * creates a widget, then fills a column from top to bottom, shows the window and pumps events. A
 * few checks confirm that the widgets chose the form meant for that width, and the window then
 * goes to the screenshot helper. The toggle in the header and the cards at the bottom share one
 * layout store and one collection name.
 */
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "platform/test_doubles.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/widgets/timezone_dropdown.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/themed_menu_frame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

// Lines up widgets at their own widths from the left, with the stretch taking the rest. The layout
// makes the new row their parent, and the row gets its own parent when the caller adds it
// somewhere.
QWidget *galleryRow(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget *w : widgets)
        line->addWidget(w, 0, Qt::AlignVCenter);
    line->addStretch();
    return row;
}

QList<ui::MenuEntry> galleryTimeframes()
{
    return {{QStringLiteral("1h"), QStringLiteral("1 hour"), true, QString()},
            {QStringLiteral("4h"), QStringLiteral("4 hours"), true, QString()}};
}

} // namespace

class WidgetsGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The two widths lie on either side of the 600 px limit used in the checks, so each theme is
    // drawn in both the inline and the compact form.
    void gallery_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << ui::ThemeMode::Light << 1000;
        QTest::newRow("light narrow") << ui::ThemeMode::Light << 520;
        QTest::newRow("dark wide") << ui::ThemeMode::Dark << 1000;
        QTest::newRow("dark narrow") << ui::ThemeMode::Dark << 520;
    }
    void gallery()
    {
        QFETCH(ui::ThemeMode, mode);
        QFETCH(int, width);
        // A failed check leaves the function before its last line, so doubles from an earlier row
        // may still be installed. Clearing them first gives each row the same start.
        platform::uninstallAll();
        platform::installTestDoubles();
        // The light theme turns card borders on and the dark theme leaves that setting at its
        // default, so the two differ in more than colour.
        ui::Theme light;
        light.colors = ui::basicScheme(ui::Brightness::Light);
        light.cardBorder = true;
        ui::Theme dark;
        dark.colors = ui::basicScheme(ui::Brightness::Dark);
        // The theme object is shared by the whole process. Setting the scale here keeps a value
        // left by another test from changing text widths and line breaks.
        ui::theme().setTextScale(1.0);
        ui::theme().setThemes(light, dark);
        ui::theme().setMode(mode);
        // The preferences and the layout store are declared before the window, so they are
        // destroyed after it and outlive the widgets that were given a reference to the store.
        platform::MemoryPreferenceStore prefs;
        settings::CardLayoutStore layouts(prefs);
        // Stored under the name that the toggle and the cards use below, so both start in grid
        // layout.
        layouts.saveCardViewMode(QStringLiteral("strategy_signals"), settings::CardLayout::Grid);

        QWidget window;
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setSpacing(10);

        auto *header = new settings::WidgetStatusHeader;
        // With a leading part the header has something to show at the narrow width too; a time
        // alone would not be enough there.
        header->setLeading(galleryRow({new settings::CardLayoutToggle(layouts, QStringLiteral("strategy_signals")),
                                       ui::label(ui::TextRole::BodyStrong, QStringLiteral("Strategy signals"))}));
        header->setBusy(true);
        header->setLastUpdatedText(QStringLiteral("14:05:12"));
        column->addWidget(header);

        auto *bar = new ui::CollapsibleFilterBar;
        bar->setTitle(QStringLiteral("Filter and sort"));
        bar->setSummary(QStringLiteral("All sides · 4h · newest first"));
        auto *dropdown = new ui::CompactDropdown;
        dropdown->setItems(galleryTimeframes());
        // Matches the value of the second entry rather than its label, "4 hours".
        dropdown->setValue(QStringLiteral("4h"));
        dropdown->setOnChanged([](const QVariant &) {});
        auto *search = new QLineEdit;
        search->setPlaceholderText(QStringLiteral("Search"));
        bar->setControls(galleryRow({new QCheckBox(QStringLiteral("Longs only")), dropdown,
                                     new ui::CompactDropdownField(search, 72, 150)}));
        column->addWidget(bar);

        const QColor green(0x4C, 0xAF, 0x50), red(0xEF, 0x53, 0x50), blue(0x21, 0x96, 0xF3);
        // The three chips cover the three sizes. The regular one is the responsive kind, with a
        // short label for narrow windows, and is the one whose text is checked at the end.
        auto *small = new ui::InfoChip(QStringLiteral("LONG"), green);
        small->setChipSize(ui::AppChipSize::Small);
        small->setEmphasised(true);
        auto *regular = ui::newResponsiveInfoChip(QStringLiteral("bolt"), QStringLiteral("Momentum building"), blue,
                                                  QStringLiteral("Momentum"));
        auto *large = new ui::InfoChip(QStringLiteral("Breakout confirmed"), red);
        large->setChipSize(ui::AppChipSize::Large);
        large->setEmphasised(true);
        large->setTrailingIcon(QStringLiteral("arrow_forward"));
        column->addWidget(galleryRow({small, regular, large}));
        column->addWidget(galleryRow({new ui::ToneBadge(QStringLiteral("Bearish"), red, false),
                                      new ui::ToneBadge(QStringLiteral("Bullish"), green, true)}));

        auto *picker = new ui::CompactPickerButton;
        picker->setLabelText(QStringLiteral("BTC/USDT"));
        picker->setLeadingIcon(QStringLiteral("link"));
        picker->setOnTap([] {});
        // Gets neither entries nor a change handler, unlike the dropdown in the filter bar, so the
        // picture also has one with nothing to choose from.
        auto *disabled = new ui::CompactDropdown;
        disabled->setValue(QStringLiteral("none"));
        column->addWidget(galleryRow({picker, disabled}));

        auto *choice = new ui::SegmentedChoice;
        choice->setOptions({{QStringLiteral("list"), QStringLiteral("view_list"), QStringLiteral("List")},
                            {QStringLiteral("grid"), QStringLiteral("grid_view"), QStringLiteral("Grid")},
                            {QStringLiteral("chart"), QStringLiteral("show_chart"), QStringLiteral("Chart")}});
        choice->setSelected(QStringLiteral("grid"));
        column->addWidget(choice);

        auto *zone = new settings::TimezoneDropdown;
        zone->setLabel(QStringLiteral("Timezone"));
        zone->setValue(QStringLiteral("Asia/Kuala_Lumpur"));
        column->addWidget(zone);

        // Ordinary controls placed inside the menu frame, so that the picture shows how they look
        // there.
        auto *dense = new QWidget;
        auto *denseRow = new QHBoxLayout(dense);
        auto *denseEdit = new QLineEdit(QStringLiteral("0.25"));
        denseRow->addWidget(denseEdit);
        denseRow->addWidget(new QPushButton(QStringLiteral("Apply")));
        column->addWidget(new ui::ThemedMenuFrame(dense));

        auto *cards = new settings::CardCollection(layouts, QStringLiteral("strategy_signals"));
        cards->setFramed(true);
        // The index counts from 0 and the title from 1, so three items read Signal 1 to Signal 3.
        cards->setItemBuilder([](int i) {
            auto *c = new ui::Card;
            c->body()->addWidget(ui::label(ui::TextRole::BodyStrong, QStringLiteral("Signal %1").arg(i + 1)));
            c->body()->addWidget(ui::label(ui::TextRole::BodySmall, QStringLiteral("ETH/USDT · 4h"), ui::Tone::Muted));
            return static_cast<QWidget *>(c);
        });
        cards->setItemCount(3);
        // The cards sit in a scroll area, which can shrink below its content when the column is
        // short of height; the minimum keeps part of them in the picture.
        cards->setMinimumHeight(130);
        column->addWidget(cards);
        column->addStretch();

        window.resize(width, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The widgets settle their form after the window has its real width, so events are pumped
        // before that form is checked or drawn.
        pump(30);
        const QString theme = mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Compares two conditions, so one line covers both widths: inline at 1000 px, and not
        // inline at 520 px.
        QCOMPARE(bar->mode() == ui::CollapsibleFilterBar::Mode::Inline, width >= 600);
        QCOMPARE(regular->shownText(), width < 600 ? QStringLiteral("Momentum") : QStringLiteral("Momentum building"));
        // Expects one painted line with the full text, which fails if the button wraps or shortens
        // its label at either width.
        QCOMPARE(picker->labelTextPart()->paintedLines(), QStringList{QStringLiteral("BTC/USDT")});
        // Theme and width go into the name, for example widgets_gallery_dark_520, so the four rows
        // do not overwrite each other. It comes after the checks, so a row that fails one of them
        // produces no picture.
        saveScreenshot(&window, QStringLiteral("widgets_gallery_%1_%2").arg(theme).arg(width));
        platform::uninstallAll();
    }
};

QV_TEST_CLASS(WidgetsGalleryTest)

#include "widgets_gallery_test.moc"
