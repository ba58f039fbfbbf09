#pragma once
// The application's colour dialog: a colour and an opacity chosen from a fixed palette, by a
// six-digit hexadecimal code and with an opacity slider. pickColor() opens it and gives the
// chosen ARGB colour, or nothing when the user cancels.
#include "settings/market_colors.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QSlider;

namespace ui { class ColorSwatch; }

namespace settings {

inline constexpr char kColorPreviewKey[] = "drawing-color-preview";
inline constexpr char kColorGridKey[] = "drawing-color-grid";
inline constexpr char kColorOpacityKey[] = "drawing-color-opacity";
inline constexpr char kColorHexKey[] = "fib-hex";
inline constexpr char kColorSaveKey[] = "drawing-color-save";
inline constexpr char kColorCancelKey[] = "drawing-color-cancel";
inline constexpr char kColorSwatchKeyPrefix[] = "drawing-swatch-";

inline constexpr int kColorDialogWidth = 340;
inline constexpr int kSwatchPitch = 34;  // one grid column per 34 px of width
inline constexpr int kSwatchGap = 3;

// Ten greys, then six rows of ten hues at fixed saturation and value: 70 opaque colours.
const std::vector<Argb> &drawingColorPalette();
// Red, green and blue as six upper-case hexadecimal digits, without "#".
QString colorToHexRgb(Argb c);
// floor(width / 34), between 4 and 10.
int swatchColumnsFor(int width);

class SwatchGrid;

class ColorPickerDialog : public ui::Screen {
    Q_OBJECT
public:
    explicit ColorPickerDialog(Argb initial, QWidget *parent = nullptr);

    Argb selectedRgb() const { return m_selected; }
    double opacity() const { return m_opacity; }
    // The colour Save would give now (alpha from the opacity).
    Argb resultArgb() const;
    // The swatches shown: the palette, and the selected colour when the palette lacks it.
    int swatchCount() const;
    int columns() const;
    QString selectedColourText() const;
    QString hexError() const;

    // Save: closes with the colour when the hex code is valid, else shows the field's error.
    void save();

Q_SIGNALS:
    // Emitted instead of closing when the dialog is not inside a modal route.
    void colorSaved(quint32 argb);

protected:
    void retranslate() override;
    void restyle() override;
    bool event(QEvent *event) override;

private:
    void refresh();
    bool validate();
    void onHexChanged(const QString &text);
    void onSwatch(Argb rgb);

    Argb m_selected;
    double m_opacity;
    QLabel *m_title;
    QWidget *m_preview;
    QLabel *m_selectedLine;
    SwatchGrid *m_grid;
    QLabel *m_opacityLine;
    QSlider *m_slider;
    QLabel *m_hexLabel;
    QLineEdit *m_hex;
    QLabel *m_hexError;
    QLabel *m_counter;
    QWidget *m_cancel;
    QWidget *m_save;
    bool m_errorShown = false;
};

// Opens the dialog over the window of `context` and gives the chosen colour, or nothing.
QCoro::Task<std::optional<Argb>> pickColor(QWidget *context, Argb initialArgb);

} // namespace settings
