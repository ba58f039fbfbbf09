#pragma once
// Light and dark themes, the theme mode and the text scale, applied to the whole application.
#include "ui/notifier.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace ui {

enum class Brightness { Light, Dark };
enum class ThemeMode { System, Light, Dark };

// The colour roles of a scheme.
struct ColorScheme {
    Brightness brightness = Brightness::Dark;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim;
};

struct Theme {
    ColorScheme colors;
    bool cardBorder = false;        // flat cards with a 1 px faint border (light) or raised cards (dark)
    int cardElevation = 1;
    int filledButtonMinHeight = 50;
    double inputFillOpacity = 0.35; // input fields: highest surface colour at this opacity
    int cornerRadius = 12;
};

// A neutral scheme for code that runs before the application's themes exist.
ColorScheme basicScheme(Brightness b);

class ThemeController : public Notifier {
    Q_OBJECT
public:
    explicit ThemeController(QObject *parent = nullptr);

    static ThemeController &instance();

    void setThemes(const Theme &light, const Theme &dark);
    void setMode(ThemeMode mode);
    ThemeMode mode() const { return m_mode; }
    // What the desktop prefers when the mode follows the system.
    void setSystemPrefersDark(bool dark);
    bool systemPrefersDark() const { return m_systemDark; }
    // The scale applied to every text (the root sets it from the text size and the window).
    void setTextScale(double scale);
    double textScale() const { return m_textScale; }

    Brightness brightness() const;
    const Theme &current() const;
    const ColorScheme &colors() const { return current().colors; }

    // Font of `basePx` logical pixels at the current text scale.
    QFont font(double basePx, int weight = QFont::Normal) const;

private:
    void apply();

    Theme m_light, m_dark;
    ThemeMode m_mode = ThemeMode::Dark;
    bool m_systemDark = false;
    double m_textScale = 1.0;
};

inline ThemeController &theme() { return ThemeController::instance(); }

// The application style sheet for a theme at a text scale: every shared widget's look, chosen by
// the dynamic properties listed in ui/style.h. The controller applies it to the application.
QString buildStyleSheet(const Theme &theme, double textScale);

// The palette of a colour scheme (what the controller gives the application).
QPalette paletteFor(const ColorScheme &colors);
// Gives one subtree its own theme, over the application's: the palette of its colours and the
// style sheet of `theme` (body, input and plain-text action texts in `textColor` when given)
// followed by `extraRules`. Under it a text's own colour is a rule (by object name), never a
// palette. Re-applied by its owner on every theme change; the one other caller of setStyleSheet.
void applyScopedTheme(QWidget *root, const Theme &theme, const QString &extraRules = {},
                      std::optional<QColor> textColor = std::nullopt);
// A colour as a style-sheet value ("rgba(r, g, b, a)").
QString styleSheetColor(const QColor &color);

// The families every text uses: a Latin font with the CJK font behind it.
QStringList textFontFamilies();
// The icon font, served from the application's resources (":/fonts/").
QString materialIconFamily();
// A Material icon drawn by name ("report", "close").
QIcon materialIcon(const QString &name, const QColor &color, int px = 24);
QFont materialIconFont(int px);

} // namespace ui
