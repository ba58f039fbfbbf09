/*
 * Shows the colour preferences page in a real window and checks that user input, the stored
 * preferences and what the page displays stay in step. Each test gets a new store and preferences
 * from init(), and showPage() then builds a root window, installs the convention scope on it and
 * adds the page. Input goes through rows, buttons and the picker, and results are read from the
 * preferences or from the tiles. Other tests change the preferences directly and expect the open
 * page to follow. The scheme preview is tested on its own, without the page.
 */
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "settings/color_convention_scope.h"
#include "settings/color_picker_dialog.h"
#include "settings/color_preferences.h"
#include "settings/color_preferences_page.h"
#include "settings/color_preset_preview.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/tappable_row.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace settings;
using namespace testsupport;

namespace {

// Counts the writes and still carries them out, so a test can tell one save from several or from
// none.
class CountingStore : public platform::JsonFilePreferenceStore {
public:
    using platform::JsonFilePreferenceStore::JsonFilePreferenceStore;
    void setValue(const QString &key, json::Value v) override
    {
        ++writes;
        platform::JsonFilePreferenceStore::setValue(key, std::move(v));
    }
    int writes = 0;
};

void usePageTheme(ui::ThemeMode mode)
{
    testsupport::useBasicTheme(mode, true);
}

// fromRgba keeps the alpha byte, which the plain QColor constructor for a QRgb ignores.
QColor rgba(quint32 c) { return QColor::fromRgba(c); }

} // namespace

class ColorPreferencesPageTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The preferences are built on the store and the page on the preferences, so the declaration
    // order lets them be destroyed from the outside in.
    std::unique_ptr<CountingStore> store;
    std::unique_ptr<ColorPreferences> prefs;
    std::unique_ptr<QWidget> root;
    // Owned by the root window through its layout, so it is no longer valid once root is reset.
    ColorPreferencesPage *page = nullptr;

    // The root window with the convention scope and the page inside it.
    void showPage(bool withPreferences = true, QSize size = QSize(520, 900))
    {
        // Assigning a new root destroys the earlier window along with its page.
        root = std::make_unique<QWidget>();
        root->setAutoFillBackground(true);
        // Installed before the page is created, so the scope is in place when the page joins the
        // window. Without it the page has no preferences to find.
        if (withPreferences)
            ColorConventionScope::install(root.get(), prefs.get());
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        page = new ColorPreferencesPage;
        column->addWidget(page);
        root->resize(size);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        pump();
    }
    ui::TappableRow *presetRow(ColorPreset p) const { return require<ui::TappableRow>(page, presetRowKey(p)); }
    ui::TappableRow *roleRow(ChartColor r) const { return require<ui::TappableRow>(page, roleTileKey(r)); }
    QPushButton *groupReset(ChartColorGroup g) const { return require<QPushButton>(page, groupResetKey(g)); }
    // Waits for a picker that is visible, not merely created, and gives null if none appears
    // before the wait runs out.
    ColorPickerDialog *openPicker() const
    {
        ColorPickerDialog *d = nullptr;
        // The search runs again on each poll, and d keeps the last dialog found.
        const bool shown = QTest::qWaitFor([&] { return (d = root->findChild<ColorPickerDialog *>()) && d->isVisible(); });
        return shown ? d : nullptr;
    }

private Q_SLOTS:
    // The theme comes first, so that widgets built later in the test already use it.
    void init()
    {
        usePageTheme(ui::ThemeMode::Light);
        store = std::make_unique<CountingStore>(dir.filePath(QStringLiteral("page.json")));
        prefs = std::make_unique<ColorPreferences>(*store);
    }
    // Takes the window down before the preferences and those before their store. Removing the file
    // keeps one test's colours out of the next, as they share its name.
    void cleanup()
    {
        root.reset();
        prefs.reset();
        store.reset();
        QFile::remove(dir.filePath(QStringLiteral("page.json")));
    }

    void withoutPreferencesShowsDefaultsAndIgnoresInput()
    {
        showPage(false);
        QCOMPARE(page->preferences(), nullptr);
        QCOMPARE(page->tile(ChartColor::Up)->swatch()->color(), rgba(kBaseGreen));
        QCOMPARE(page->tile(ChartColor::Caution)->swatch()->color(), rgba(0xFFFFC107));
        QCOMPARE(page->tile(ChartColor::Up)->subtitle()->text(), QStringLiteral("Default"));
        QVERIFY(presetRow(ColorPreset::GreenUp)->isChecked());
        // The row for own colours is on show only while the colours match none of the presets.
        QVERIFY(!presetRow(ColorPreset::Custom)->isVisible());
        click(presetRow(ColorPreset::RedUp));
        click(roleRow(ChartColor::PriceLine));
        click(require<QPushButton>(page, QString::fromLatin1(kColorResetAllKey)));
        // Leaves time for a picker to open, as a check made at once could pass merely because the
        // dialog was still on its way.
        pump(50);
        QVERIFY(presetRow(ColorPreset::GreenUp)->isChecked());
        QCOMPARE(root->findChild<ColorPickerDialog *>(), nullptr);
    }

    void presetsByMouseAndKeyboard()
    {
        showPage();
        QCOMPARE(page->preferences(), prefs.get());
        click(presetRow(ColorPreset::RedUp));
        QCOMPARE(prefs->risingColor(), RisingColor::Red);
        QVERIFY(presetRow(ColorPreset::RedUp)->isChecked());
        QVERIFY(!presetRow(ColorPreset::GreenUp)->isChecked());
        QCOMPARE(page->tile(ChartColor::Up)->swatch()->color(), rgba(kBaseRed));

        // Blue and orange are stored as custom up and down colours, so the red-rising convention
        // underneath stays as it was.
        presetRow(ColorPreset::BlueOrange)->setFocus();
        QTest::keyClick(presetRow(ColorPreset::BlueOrange), Qt::Key_Space);
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::BlueOrange);
        QCOMPARE(prefs->risingColor(), RisingColor::Red);
        QVERIFY(presetRow(ColorPreset::BlueOrange)->isChecked());
        QVERIFY(groupReset(ChartColorGroup::Direction)->isVisible());  // up and down are custom now

        // Shift+Tab steps back one row, which fixes the keyboard order: the red-up row comes
        // directly before blue and orange.
        QTest::keyClick(presetRow(ColorPreset::BlueOrange), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(presetRow(ColorPreset::RedUp)->hasFocus());
        // Choosing a convention preset drops the custom up and down colours, which is why the
        // group's reset button hides again.
        QTest::keyClick(presetRow(ColorPreset::RedUp), Qt::Key_Return);
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::RedUp);
        QVERIFY(!groupReset(ChartColorGroup::Direction)->isVisible());
    }

    void handSetBlueAndOrangeIsThePreset()
    {
        showPage();
        // Blue up with the default down matches no preset yet. Only the second colour completes
        // the pair.
        prefs->setCustomRoleColor(ChartColor::Up, rgba(kPresetBlue));
        QVERIFY(presetRow(ColorPreset::Custom)->isVisible());
        QVERIFY(presetRow(ColorPreset::Custom)->isChecked());
        prefs->setCustomRoleColor(ChartColor::Down, rgba(kPresetOrange));
        QVERIFY(presetRow(ColorPreset::BlueOrange)->isChecked());
        QVERIFY(!presetRow(ColorPreset::Custom)->isVisible());
    }

    void ownColoursShowTheConventionAndTheCustomDown()
    {
        showPage();
        prefs->setCustomRoleColor(ChartColor::Down, rgba(0xFF7C4DFF));
        QVERIFY(presetRow(ColorPreset::Custom)->isChecked());
        auto *up = require<ColorSampleChip>(page, QStringLiteral("color_preference_custom_up_sample"));
        auto *down = require<ColorSampleChip>(page, QStringLiteral("color_preference_custom_down_sample"));
        QVERIFY(up && down);
        // Up has no custom colour here, so its sample falls back to the green of the convention in
        // force.
        QCOMPARE(up->color(), rgba(kBaseGreen));
        QCOMPARE(down->color(), rgba(0xFF7C4DFF));
        QCOMPARE(up->text(), QStringLiteral("\u25B2 Up"));
        QVERIFY(require<ui::ColorSwatch>(page, QStringLiteral("color_preference_custom_down_sample_swatch")));
        // Clicking "Your own colours" changes nothing.
        click(presetRow(ColorPreset::Custom));
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::Custom);
    }

    void roleTileThroughThePicker()
    {
        showPage();
        // The pointer is used until the end of the test, so tiles have to be updated in place and
        // not rebuilt on a change.
        ColorRoleTile *tile = page->tile(ChartColor::PriceLine);
        QCOMPARE(tile->subtitle()->text(), QStringLiteral("Default"));
        QVERIFY(!tile->resetButton()->isVisible());
        QCOMPARE(tile->findChild<QLabel *>() != nullptr, true);

        // Saving the colour the role already has still makes it custom.
        click(roleRow(ChartColor::PriceLine));
        ColorPickerDialog *dialog = openPicker();
        QVERIFY(dialog);
        // The picker opens on the role's default, given here without its alpha.
        QCOMPARE(dialog->selectedRgb(), Argb(0x00BCD4));
        click(require<QPushButton>(dialog, QString::fromLatin1(kColorSaveKey)));
        // The colour is stored only after the dialog's task has finished, so the check has to wait
        // for it.
        QTRY_VERIFY(prefs->hasCustomColor(ChartColor::PriceLine));
        QCOMPARE(tile->subtitle()->text(), QStringLiteral("Changed"));
        QVERIFY(tile->resetButton()->isVisible());
        // Only the group that holds the changed role offers a reset.
        QVERIFY(groupReset(ChartColorGroup::Lines)->isVisible());
        QVERIFY(!groupReset(ChartColorGroup::Status)->isVisible());

        // By keyboard: Enter on the row, pick a swatch, Enter on Save.
        roleRow(ChartColor::Neutral)->setFocus();
        QTest::keyClick(roleRow(ChartColor::Neutral), Qt::Key_Return);
        dialog = openPicker();
        QVERIFY(dialog);
        // The number in the swatch's key is its palette index, so the colour expected below is
        // entry 15.
        auto *swatch = require<ui::ColorSwatch>(dialog, QStringLiteral("drawing-swatch-15"));
        swatch->setFocus();
        QTest::keyClick(swatch, Qt::Key_Return);
        // The key goes straight to the Save button, whatever has the focus, and Space presses it.
        QTest::keyClick(require<QPushButton>(dialog, QString::fromLatin1(kColorSaveKey)), Qt::Key_Space);
        QTRY_COMPARE(prefs->customRoleColor(ChartColor::Neutral), std::optional<QColor>(rgba(drawingColorPalette()[15])));
        QCOMPARE(page->tile(ChartColor::Neutral)->swatch()->color(), rgba(drawingColorPalette()[15]));

        // Cancelling changes nothing; the tile's reset button drops the custom colour.
        click(roleRow(ChartColor::Info));
        dialog = openPicker();
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Waits until the dialog is really gone, since openPicker() or a later search could
        // otherwise find the old one.
        QTRY_COMPARE(root->findChild<ColorPickerDialog *>(), nullptr);
        QVERIFY(!prefs->hasCustomColor(ChartColor::Info));
        // This is still the price line's tile from the start of the test, whose colour was saved
        // through the first picker.
        click(tile->resetButton());
        QVERIFY(!prefs->hasCustomColor(ChartColor::PriceLine));
        QCOMPARE(tile->subtitle()->text(), QStringLiteral("Default"));
        QVERIFY(!groupReset(ChartColorGroup::Lines)->isVisible());

        // A section's reset clears that section only.
        prefs->setCustomRoleColor(ChartColor::Rsi, rgba(0xFF010203));
        // Neutral still has its colour from the picker above, so the status group has something to
        // clear, while Rsi belongs to another group.
        click(groupReset(ChartColorGroup::Status));
        QVERIFY(!prefs->hasCustomColor(ChartColor::Neutral));
        QVERIFY(prefs->hasCustomColor(ChartColor::Rsi));
    }

    void resetAllSavesOnlyWhenSomethingChanges()
    {
        showPage();
        auto *resetAll = require<QPushButton>(page, QString::fromLatin1(kColorResetAllKey));
        // Starts the count after the page is up, so that only the click is measured.
        store->writes = 0;
        click(resetAll);
        QCOMPARE(store->writes, 0);
        prefs->applyColorPreset(ColorPreset::RedUp);
        prefs->setCustomRoleColor(ChartColor::Ema2, rgba(0xFF000000));
        store->writes = 0;
        click(resetAll);
        // Convention and colours go out in a single save of two keys. Saving once for the preset
        // and again for the Ema2 colour would give four.
        QCOMPARE(store->writes, 2);
        QCOMPARE(prefs->currentColorPreset(), ColorPreset::GreenUp);
        QCOMPARE(page->tile(ChartColor::Ema2)->subtitle()->text(), QStringLiteral("Default"));
    }

    void schemePreviewForTheSettingsHub()
    {
        // The convention is passed in, so the preview can show red rising while the preferences
        // themselves are still on green.
        MarketColorSchemePreview preview(MarketColorScheme(RisingColor::Red, prefs.get()));
        auto *up = require<ColorSampleChip>(&preview, QStringLiteral("color_preference_red_up_sample"));
        QVERIFY(up);
        QCOMPARE(up->color(), rgba(kBaseRed));
        QCOMPARE(require<ColorSampleChip>(&preview, QStringLiteral("color_preference_red_down_sample"))->color(), rgba(kBaseGreen));
        prefs->setCustomRoleColor(ChartColor::Up, rgba(kPresetBlue));
        // The preview shows the scheme it was given, so a changed colour needs a new one. The same
        // sample chip is then recoloured, and the pointer stays usable.
        preview.setScheme(prefs->scheme());
        QCOMPARE(up->color(), rgba(kPresetBlue));  // a custom up colour wins over the convention
    }

    void screenshots_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << ui::ThemeMode::Light << "color_preferences_light";
        QTest::newRow("dark") << ui::ThemeMode::Dark << "color_preferences_dark";
    }
    void screenshots()
    {
        QFETCH(ui::ThemeMode, mode);
        QFETCH(QString, name);
        // Replaces the light theme from init() and has to come before the page is built.
        usePageTheme(mode);
        prefs->applyColorPreset(ColorPreset::BlueOrange);
        // Changing the blue to another up colour breaks the preset pair, so the picture includes
        // the row for own colours.
        prefs->setCustomRoleColor(ChartColor::Up, rgba(0xFF26A69A));
        prefs->setCustomRoleColor(ChartColor::PriceLine, rgba(0xFFFFEB3B));
        showPage(true, QSize(520, 1100));
        QVERIFY(presetRow(ColorPreset::Custom)->isChecked());
        saveScreenshot(root.get(), name);
    }
};

QV_TEST_CLASS(ColorPreferencesPageTest)

#include "color_preferences_page_test.moc"
