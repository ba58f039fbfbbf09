#pragma once
// The theme mode and the text size the user chose, the text scale the root applies, and the
// contrast helpers.
#include "ui/notifier.h"
#include "ui/theme.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

namespace settings {

class ThemeModeSetting : public ui::Notifier {
    Q_OBJECT
public:
    // Loads the stored mode at once; dark when none is stored.
    explicit ThemeModeSetting(QObject *parent = nullptr);
    ui::ThemeMode mode() const { return m_mode; }
    void load();
    void setThemeMode(ui::ThemeMode mode);

private:
    ui::ThemeMode m_mode = ui::ThemeMode::Dark;
};

enum class TextSize { Small, Medium, Large, ExtraLarge };
QString textSizeName(TextSize size);

class TextSizeSetting : public ui::Notifier {
    Q_OBJECT
public:
    explicit TextSizeSetting(QObject *parent = nullptr);
    TextSize size() const { return m_size; }
    void load();
    void setTextSize(TextSize size);

private:
    TextSize m_size = TextSize::Medium;
};

QString themeModeName(ui::ThemeMode mode);

// The scale factor of a text size step for a window size.
double textScaleFor(QSize window, TextSize size);
// clamp(textScaleFor x systemScaledFontPx / 14, 0.8, 2.0): `systemScaledFontPx` is what the
// system's text scaler makes of a 14 px font (14 when it does not scale).
double effectiveTextScale(TextSize size, QSize window, double systemScaledFontPx = 14.0);

double relativeLuminance(const QColor &c);
double contrastRatio(const QColor &a, const QColor &b);
// White when white contrasts at least as much as black, else black.
QColor contrastTextColor(const QColor &c);

} // namespace settings
