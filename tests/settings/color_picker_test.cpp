/*
 * Opens the colour picker over a real window, drives it by mouse and keyboard, and checks both the
 * dialog's state and the colour its task yields. PickerRun shows the host, starts pickColor over
 * it, and keeps the pending task together with the dialog it finds there. A test that wants the
 * outcome closes the dialog, waits for closed(), and then takes result(), which uses up the task.
 * The palette and column tests need no dialog and call the free functions directly.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/color_picker_dialog.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/color_swatch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace settings;
using namespace testsupport;

namespace {

// Padding to eight digits keeps the alpha and leading zeros visible: 0x00123456 gives "00123456",
// not "123456".
QString hex8(quint32 c) { return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')).toUpper(); }

void usePickerTheme(ui::ThemeMode mode)
{
    testsupport::useBasicTheme(mode, true);
}

// A window to open the dialog over, and the dialog's task.
struct PickerRun {
    // Declared before the task, so it is destroyed after it: members go in reverse order, and the
    // dialog was opened over this window.
    QWidget host;
    std::optional<QCoro::Task<std::optional<Argb>>> task;
    ColorPickerDialog *dialog = nullptr;

    // Must run before the accessors below, which go through the dialog pointer that it sets.
    void open(Argb initial)
    {
        host.resize(800, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The task is kept rather than run here, because it has a result only after the dialog has
        // been closed.
        task.emplace(pickColor(&host, initial));
        // The assignment sits inside the polled condition, so the search is repeated until a
        // dialog turns up and the last hit is the one stored.
        QTRY_VERIFY((dialog = host.window()->findChild<ColorPickerDialog *>()) != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        pump();
    }
    ui::ColorSwatch *swatch(int i) const { return require<ui::ColorSwatch>(dialog, QStringLiteral("drawing-swatch-%1").arg(i)); }
    QLineEdit *hexField() const { return require<QLineEdit>(dialog, QString::fromLatin1(kColorHexKey)); }
    QPushButton *saveButton() const { return require<QPushButton>(dialog, QString::fromLatin1(kColorSaveKey)); }
    // Searches afresh instead of using the stored pointer, which may dangle once the dialog is
    // deleted. A hidden dialog counts as closed too.
    bool closed() const
    {
        auto *d = host.findChild<ColorPickerDialog *>();
        return !d || !d->isVisible();
    }
    // Moves the task out, so call it once per run. The inner optional is empty when the user gave
    // up on the dialog.
    std::optional<Argb> result() { return run(std::move(*task)); }
    // Gives the first selected index, or -1 when no swatch is selected.
    int selectedSwatch() const
    {
        for (int i = 0; i < dialog->swatchCount(); ++i)
            if (swatch(i)->isSelected())
                return i;
        return -1;
    }
};

} // namespace

class ColorPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { usePickerTheme(ui::ThemeMode::Light); }

    void palette()
    {
        const std::vector<Argb> &p = drawingColorPalette();
        QCOMPARE(int(p.size()), 70);
        // Comparing addresses proves that both calls return the same vector, so references into
        // the palette stay good between calls.
        QCOMPARE(&p, &drawingColorPalette());
        QCOMPARE(hex8(p[0]), QStringLiteral("FF000000"));
        QCOMPARE(hex8(p[1]), QStringLiteral("FF303030"));
        QCOMPARE(hex8(p[9]), QStringLiteral("FFFFFFFF"));
        // The two lower channels are 255 * (1 - 0.4) = 153, which is 99 in hex.
        QCOMPARE(hex8(p[10]), QStringLiteral("FFFF9999"));  // hue 0 at (0.4, 1.0)
        QCOMPARE(hex8(p[13]), QStringLiteral("FFFFFF99"));  // hue 60
        // Green is 127.5 * 5/6 = 106.25, hence 6A, as hue 190 lies a sixth of the way from cyan to
        // blue.
        QCOMPARE(hex8(p[66]), QStringLiteral("FF006A80"));  // hue 190 at (1.0, 0.5): 127.5 rounds up
        QCOMPARE(hex8(p[69]), QStringLiteral("FF80006A"));  // hue 310 at (1.0, 0.5)
        // The alpha is dropped whatever its value, but the zeros at the front of the RGB part must
        // stay.
        QCOMPARE(colorToHexRgb(0xFF00000A), QStringLiteral("00000A"));
        QCOMPARE(colorToHexRgb(0x00FFFFFF), QStringLiteral("FFFFFF"));
    }

    // The count moves in steps: 135 still gives 4 and 170 gives 5, while 340 and 400 both give 10.
    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("100") << 100 << 4;
        QTest::newRow("135") << 135 << 4;
        QTest::newRow("170") << 170 << 5;
        QTest::newRow("200") << 200 << 5;
        QTest::newRow("340") << 340 << 10;
        QTest::newRow("400") << 400 << 10;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(swatchColumnsFor(width), columns);
    }

    void opensWithAColourOutsideThePalette()
    {
        PickerRun r;
        // Alpha 0x80 is 128 of 255, about 50.2%, which the dialog shows as 50%.
        r.open(0x8026A69A);
        QCOMPARE(r.dialog->selectedColourText(), QStringLiteral("Selected colour: #26A69A \u00B7 50%"));
        // A colour that the palette lacks gets a swatch of its own after the 70 palette ones, at
        // index 70.
        QCOMPARE(r.dialog->swatchCount(), 71);
        QCOMPARE(r.selectedSwatch(), 70);
        QCOMPARE(r.hexField()->text(), QStringLiteral("26A69A"));
        QCOMPARE(r.dialog->columns(), 10);
        QCOMPARE(r.swatch(70)->toolTip(), QStringLiteral("#26A69A"));
        saveScreenshot(r.dialog->window(), QStringLiteral("color_picker_custom"));
        click(r.saveButton());
        QTRY_VERIFY(r.closed());
        QCOMPARE(hex8(*r.result()), QStringLiteral("8026A69A"));
    }

    void opensWithAPaletteColour()
    {
        PickerRun r;
        r.open(drawingColorPalette()[25]);
        QCOMPARE(r.dialog->swatchCount(), 70);
        QCOMPARE(r.selectedSwatch(), 25);
        QCOMPARE(r.dialog->selectedColourText().right(6), QStringLiteral("\u00B7 100%"));
    }

    void hexField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("swatches");
        QTest::newRow("six digits") << "ff0000" << "FF0000" << 71;
        QTest::newRow("with a hash") << "#ff0000" << "FF0000" << 71;
        // The spaces are ignored, and 303030 is palette entry 1, so the extra swatch of the
        // opening colour disappears and 70 remain.
        QTest::newRow("a palette colour") << " 303030 " << "303030" << 70;
        QTest::newRow("too short leaves the selection") << "ff00" << "26A69A" << 71;
    }
    void hexField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        QFETCH(int, swatches);
        PickerRun r;
        r.open(0xFF26A69A);
        // Emptying the field must not disturb the selection either: the "too short" row still
        // expects the opening colour afterwards.
        r.hexField()->clear();
        typeText(r.hexField(), typed);
        QCOMPARE(colorToHexRgb(r.dialog->selectedRgb()), selected);
        QCOMPARE(r.dialog->swatchCount(), swatches);
        QCOMPARE(r.dialog->hexError(), QString());  // validated only on Save
    }

    void invalidCodeKeepsTheDialogOpen()
    {
        PickerRun r;
        r.open(0xFF26A69A);
        r.hexField()->clear();
        typeText(r.hexField(), QStringLiteral("ff00"));
        click(r.saveButton());
        pump();
        QVERIFY(!r.closed());
        QCOMPARE(r.dialog->hexError(), QStringLiteral("Enter six hexadecimal digits, such as 26A69A."));
        QCOMPARE(r.hexField()->property("invalid").toString(), QStringLiteral("true"));
        // Enter in the field saves (the default button) once the code is valid again.
        typeText(r.hexField(), QStringLiteral("11"));
        // Editing alone takes the error away, without another Save.
        QCOMPARE(r.dialog->hexError(), QString());
        // The new digits went in behind the "ff00" left from the failed attempt.
        QCOMPARE(r.hexField()->text(), QStringLiteral("ff0011"));
        QTest::keyClick(r.hexField(), Qt::Key_Return);
        QTRY_VERIFY(r.closed());
        // The field holds RGB only, so the FF alpha comes from the opening colour.
        QCOMPARE(hex8(*r.result()), QStringLiteral("FFFF0011"));
    }

    // The slider counts in thousandths: 200 is 0.2 * 255 = 51, which is 33 in hex.
    void opacityGivesAlpha_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("argb");
        QTest::newRow("none") << 0 << "00123456";
        QTest::newRow("full") << 1000 << "FF123456";
        QTest::newRow("a fifth") << 200 << "33123456";
    }
    void opacityGivesAlpha()
    {
        QFETCH(int, slider);
        QFETCH(QString, argb);
        PickerRun r;
        // The opening alpha differs from that of each row, so a slider that was ignored would show
        // up.
        r.open(0x80123456);
        require<QSlider>(r.dialog, QString::fromLatin1(kColorOpacityKey))->setValue(slider);
        click(r.saveButton());
        QTRY_VERIFY(r.closed());
        QCOMPARE(hex8(*r.result()), argb);
    }

    void swatchesByMouseAndKeyboard()
    {
        PickerRun r;
        r.open(0xFF26A69A);
        QTest::mouseClick(r.swatch(12), Qt::LeftButton);
        // selectedRgb() carries no alpha, so the palette entry's FF has to be masked off.
        QCOMPARE(r.dialog->selectedRgb(), drawingColorPalette()[12] & 0xFFFFFF);
        QCOMPARE(r.hexField()->text(), colorToHexRgb(drawingColorPalette()[12]));
        QCOMPARE(r.dialog->swatchCount(), 70);  // the old colour's swatch is gone

        r.swatch(12)->setFocus();
        // With ten columns, one row down from 12 is 22.
        QTest::keyClick(r.swatch(12), Qt::Key_Down);  // one row further down
        QVERIFY(r.swatch(22)->hasFocus());
        QTest::keyClick(r.swatch(22), Qt::Key_Right);
        QTest::keyClick(r.swatch(23), Qt::Key_Space);
        QCOMPARE(r.selectedSwatch(), 23);
        // Escape discards the choice even though a swatch has just been picked.
        QTest::keyClick(r.swatch(23), Qt::Key_Escape);
        QTRY_VERIFY(r.closed());
        QCOMPARE(r.result(), std::nullopt);
    }

    void cancelGivesNothing()
    {
        PickerRun r;
        r.open(0xFF26A69A);
        click(require<QPushButton>(r.dialog, QString::fromLatin1(kColorCancelKey)));
        QTRY_VERIFY(r.closed());
        QCOMPARE(r.result(), std::nullopt);
    }
};

QV_TEST_CLASS(ColorPickerTest)

#include "color_picker_test.moc"
