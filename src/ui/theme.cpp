/*
 * Holds a light and a dark theme and turns the one in force into a palette, a default font and a
 * style sheet for the whole application. The controller's setters store their value and, when the
 * look may change, go through apply(), which installs all three and then notifies the listeners.
 * buildStyleSheet() and paletteFor() work on whatever theme they are given, so applyScopedTheme()
 * can reuse them to give one widget subtree a look of its own. Icons stand apart: they are drawn
 * as font glyphs in the colour the caller passes, so a new theme reaches them only when the caller
 * asks for them again.
 */
#include "ui/theme.h"

#include "ui/style.h"
#include "ui/widgets/themed_menu_frame.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>

#include <algorithm>
#include <vector>

namespace ui {

// Both schemes are written side by side, so a role that is added here gets its light and its dark
// value in one line. The "on" colours are for text and icons over the role they name and have to
// be changed together with it, or the contrast between the two is lost.
ColorScheme basicScheme(Brightness b)
{
    ColorScheme s;
    s.brightness = b;
    const bool dark = b == Brightness::Dark;
    s.primary = dark ? QColor("#4FD8EB") : QColor("#006874");
    s.onPrimary = dark ? QColor("#00363D") : QColor("#FFFFFF");
    s.primaryContainer = dark ? QColor("#004F58") : QColor("#A7EDF5");
    s.onPrimaryContainer = dark ? QColor("#97F0FF") : QColor("#002023");
    s.secondary = dark ? QColor("#B1CBD0") : QColor("#3E6268");
    s.onSecondary = dark ? QColor("#1C3438") : QColor("#FFFFFF");
    s.secondaryContainer = dark ? QColor("#334B4F") : QColor("#CDE7EC");
    s.onSecondaryContainer = dark ? QColor("#CDE7EC") : QColor("#051F23");
    s.tertiary = dark ? QColor("#BAC6EA") : QColor("#525E7D");
    s.onTertiary = dark ? QColor("#24304D") : QColor("#FFFFFF");
    s.tertiaryContainer = dark ? QColor("#3B4664") : QColor("#DAE2FF");
    s.onTertiaryContainer = dark ? QColor("#DAE2FF") : QColor("#0E1B37");
    s.error = dark ? QColor("#FFB4AB") : QColor("#BA1A1A");
    s.onError = dark ? QColor("#690005") : QColor("#FFFFFF");
    s.errorContainer = dark ? QColor("#93000A") : QColor("#FFDAD6");
    s.onErrorContainer = dark ? QColor("#FFDAD6") : QColor("#410002");
    s.surface = dark ? QColor("#0E1415") : QColor("#FFFFFF");
    s.onSurface = dark ? QColor("#DEE3E5") : QColor("#172124");
    s.onSurfaceVariant = dark ? QColor("#BFC8CA") : QColor("#3F4F54");
    s.surfaceContainerLowest = dark ? QColor("#090F10") : QColor("#FFFFFF");
    s.surfaceContainerLow = dark ? QColor("#171D1E") : QColor("#F8FAFA");
    s.surfaceContainer = dark ? QColor("#1B2122") : QColor("#F2F5F6");
    s.surfaceContainerHigh = dark ? QColor("#252B2C") : QColor("#EDF1F2");
    s.surfaceContainerHighest = dark ? QColor("#303637") : QColor("#E3E9EB");
    s.outline = dark ? QColor("#899294") : QColor("#68787D");
    s.outlineVariant = dark ? QColor("#3F484A") : QColor("#C3CDD0");
    s.inverseSurface = dark ? QColor("#DEE3E5") : QColor("#2B3133");
    s.onInverseSurface = dark ? QColor("#2B3133") : QColor("#ECF2F3");
    // The schemes lend each other their primary here: light uses #4FD8EB, the dark primary, and
    // dark uses #006874, the light one. The colour lies on inverseSurface, which is dark in the
    // light scheme and light in the dark one.
    s.inversePrimary = dark ? QColor("#006874") : QColor("#4FD8EB");
    s.shadow = QColor("#000000");
    s.scrim = QColor("#000000");
    return s;
}

ThemeController::ThemeController(QObject *parent) : Notifier(parent)
{
    // Only the light theme gets its own card border, elevation and input opacity; the dark one
    // keeps the defaults of Theme for these. setThemes() later replaces both as a whole, including
    // these settings.
    m_light.colors = basicScheme(Brightness::Light);
    m_light.cardBorder = true;
    m_light.cardElevation = 0;
    m_light.inputFillOpacity = 0.55;
    m_dark.colors = basicScheme(Brightness::Dark);
    apply();  // the style sheet is in force from the moment the theme exists
}

ThemeController &ThemeController::instance()
{
    // Created on the first call, which should come after the QApplication exists: without one,
    // apply() skips the palette, font and sheet, and they stay unset until a setter runs apply()
    // again. The constructor runs apply() while this static is still being initialised, so nothing
    // that apply() reaches may call instance(), as re-entering the initialisation is undefined
    // behaviour.
    static ThemeController *controller = new ThemeController(QCoreApplication::instance());
    return *controller;
}

// Applies without comparing, unlike the other setters, so each call costs a full restyle of the
// application even when the themes are the same.
void ThemeController::setThemes(const Theme &light, const Theme &dark)
{
    m_light = light;
    m_dark = dark;
    apply();
}

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    apply();
}

void ThemeController::setSystemPrefersDark(bool dark)
{
    if (dark == m_systemDark)
        return;
    // Stored in a fixed mode too, though nothing is applied then: a later switch to
    // ThemeMode::System finds the latest system preference in brightness().
    m_systemDark = dark;
    if (m_mode == ThemeMode::System)
        apply();
}

void ThemeController::setTextScale(double scale)
{
    // The comparison is relative, so rounding noise (1.0 against 1.0000000000001) does not set off
    // a restyle of every widget. The scale is not clamped here; font() and buildStyleSheet() only
    // make sure that a text size never falls below 1 px.
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    apply();
}

Brightness ThemeController::brightness() const
{
    switch (m_mode) {
    case ThemeMode::Light: return Brightness::Light;
    case ThemeMode::Dark: return Brightness::Dark;
    case ThemeMode::System: return m_systemDark ? Brightness::Dark : Brightness::Light;
    }
    // Reached only by a value outside the enumeration; each named mode returns from the switch.
    return Brightness::Dark;
}

// The reference points at a member, not at a copy. One that is kept across a mode change may name
// the theme that is no longer in force, and setThemes() overwrites its contents in place, so ask
// again after each notification.
const Theme &ThemeController::current() const { return brightness() == Brightness::Dark ? m_dark : m_light; }

QStringList textFontFamilies()
{
    // Qt tries the families in this order for a character that the first one lacks. Chinese
    // characters that both CJK fonts contain are therefore drawn in the SC forms, and TC serves
    // only what is left.
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC")};
}

QFont ThemeController::font(double basePx, int weight) const
{
    QFont f;
    f.setFamilies(textFontFamilies());
    // Qt wants a pixel size above zero, hence the lower bound of 1. The size is rounded to a whole
    // pixel: 11 at a scale of 1.25 is 13.75 and becomes 14. buildStyleSheet() rounds label sizes
    // in the same way, so change both together.
    f.setPixelSize(std::max(1, int(std::lround(basePx * m_textScale))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString styleSheetColor(const QColor &c)
{
    // name() writes #rrggbb and drops the alpha, so it serves opaque colours only. A translucent
    // one is written with its alpha from 0 to 255: an opacity of 0.4 gives 102 as the last number.
    if (c.alpha() == 255)
        return c.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

namespace {

// Takes the colour by value, so the scheme's own entry stays opaque.
QColor styleSheetWithAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

// Takes the theme and the scale as arguments instead of asking the controller, so
// applyScopedTheme() can build a sheet for a theme that is not in force. Colours, radii and
// heights enter the rules through the named values; the label sizes per text role are written by a
// loop of their own further down.
QString buildStyleSheet(const Theme &t, double textScale)
{
    // Values are complete pieces of style sheet text, not only colours: @cardBorder becomes "1px
    // solid #c3cdd0" with the built-in light scheme, or "none" when the theme wants no border.
    // Hover and pressed tints are the primary colour at low opacity, so the surface beneath shows
    // through.
    const ColorScheme &c = t.colors;
    // The rules name their values (@primary, @radiusM): the sheet reads like the look it describes.
    std::vector<std::pair<QString, QString>> values = {
        {QStringLiteral("@primaryContainer"), styleSheetColor(c.primaryContainer)},
        {QStringLiteral("@onPrimaryContainer"), styleSheetColor(c.onPrimaryContainer)},
        {QStringLiteral("@onPrimary"), styleSheetColor(c.onPrimary)},
        {QStringLiteral("@primary"), styleSheetColor(c.primary)},
        {QStringLiteral("@secondaryContainer"), styleSheetColor(c.secondaryContainer)},
        {QStringLiteral("@onSecondaryContainer"), styleSheetColor(c.onSecondaryContainer)},
        {QStringLiteral("@onSurfaceVariant"), styleSheetColor(c.onSurfaceVariant)},
        {QStringLiteral("@onSurface"), styleSheetColor(c.onSurface)},
        {QStringLiteral("@surfaceContainerLow"), styleSheetColor(c.surfaceContainerLow)},
        {QStringLiteral("@surfaceContainerHigh"), styleSheetColor(c.surfaceContainerHigh)},
        {QStringLiteral("@outlineVariant"), styleSheetColor(c.outlineVariant)},
        {QStringLiteral("@outline"), styleSheetColor(c.outline)},
        {QStringLiteral("@onError"), styleSheetColor(c.onError)},
        {QStringLiteral("@errorTint"), styleSheetColor(styleSheetWithAlpha(c.errorContainer, 0.4))},
        {QStringLiteral("@error"), styleSheetColor(c.error)},
        {QStringLiteral("@onInverseSurface"), styleSheetColor(c.onInverseSurface)},
        {QStringLiteral("@inversePrimary"), styleSheetColor(c.inversePrimary)},
        {QStringLiteral("@input"), styleSheetColor(styleSheetWithAlpha(c.surfaceContainerHighest, t.inputFillOpacity))},
        {QStringLiteral("@primaryHover"), styleSheetColor(styleSheetWithAlpha(c.primary, 0.08))},
        {QStringLiteral("@primaryPressed"), styleSheetColor(styleSheetWithAlpha(c.primary, 0.14))},
        {QStringLiteral("@cardBorder"), t.cardBorder ? QStringLiteral("%1px solid %2").arg(kBorderWidth).arg(c.outlineVariant.name())
                                     : QStringLiteral("none")},
        {QStringLiteral("@cardRadius"), QString::number(t.cornerRadius)},
        {QStringLiteral("@filledHeight"), QString::number(t.filledButtonMinHeight)},
        {QStringLiteral("@radiusM"), QString::number(kRadiusM)},
        {QStringLiteral("@radiusL"), QString::number(kRadiusL)},
        {QStringLiteral("@radiusXl"), QString::number(kRadiusXl)},
        {QStringLiteral("@border"), QString::number(kBorderWidth)},
        {QStringLiteral("@bodyPx"), QString::number(std::max(1, int(std::lround(textStyle(TextRole::Body).px * textScale))))},
    };
    // Longer names first, so "@primary" never eats the start of "@primaryHover".
    std::sort(values.begin(), values.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    // Replaces names as plain text, and a unit follows its name directly: "@radiusXlpx" becomes
    // "16px". Only listed names work. @surfaceContainerHighest, for example, has no entry and
    // would turn into the @surfaceContainerHigh colour followed by "est". No value contains an
    // "@", so a replaced text is never replaced again.
    const auto fill = [&](QString rule) {
        for (const auto &[name, value] : values)
            rule.replace(name, value);
        return rule;
    };
    // Between selectors of equal specificity the later rule wins, so the order of the rules below
    // is part of the look. A disabled text button with the error tone matches both [tone="error"]
    // and :disabled, each with one type and two conditions; :disabled stands later and gives it
    // the muted colour.
    QString css;
    css += fill(QStringLiteral(
        "QWidget#bottom-sheet-panel { background: @surfaceContainerLow;"
        " border-top-left-radius: @radiusXlpx; border-top-right-radius: @radiusXlpx; }"));
    // Inputs.
    css += fill(QStringLiteral(
        "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox { background: @input; border: @borderpx solid @outlineVariant;"
        " border-radius: @radiusMpx; padding: 6px 8px; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border-color: @primary; }"
        "QLineEdit[invalid=\"true\"], QPlainTextEdit[invalid=\"true\"], QTextEdit[invalid=\"true\"],"
        " QComboBox[invalid=\"true\"] { border-color: @error; }"
        // A dense drop-down without a frame (a trailing picker in a list row).
        "QComboBox[role=\"plain\"] { background: transparent; border: none; padding: 2px 4px; }"
        "QComboBox[role=\"plain\"]:focus { background: @primaryHover; }"));
    // Menus and the lists of drop-downs: on-surface text on a raised surface; the item under the
    // pointer or the keyboard in the container colours (their text pair keeps 4.5:1 in both themes).
    css += fill(QStringLiteral(
        "QMenu { background: @surfaceContainerHigh; color: @onSurface; border: @borderpx solid @outlineVariant; padding: 4px 0px; }"
        "QMenu::item { background: transparent; color: @onSurface; padding: 7px 24px 7px 28px; }"
        "QMenu::item:selected { background: @primaryContainer; color: @onPrimaryContainer; }"
        "QMenu::item:disabled { color: @onSurfaceVariant; }"
        "QMenu::indicator { width: 14px; height: 14px; left: 8px; }"
        "QMenu::separator { height: @borderpx; background: @outlineVariant; margin: 4px 0px; }"
        // A drop-down list below the box, as on the desktop, drawn item by item by these rules.
        "QComboBox { combobox-popup: 0; }"
        "QComboBox QAbstractItemView { background: @surfaceContainerHigh; color: @onSurface;"
        " border: @borderpx solid @outlineVariant; outline: none;"
        " selection-background-color: @primaryContainer; selection-color: @onPrimaryContainer; }"
        "QComboBox QAbstractItemView::item { min-height: 28px; padding: 0px 8px; color: @onSurface; }"
        "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"
        " { background: @primaryContainer; color: @onPrimaryContainer; }"));
    // Check boxes: an outlined box that fills with the primary colour when checked, so it shows on
    // dark surfaces too.
    css += fill(QStringLiteral(
        "QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid @onSurfaceVariant; border-radius: 3px;"
        " background: transparent; }"
        "QCheckBox::indicator:checked { background: @primary; border-color: @primary; }"
        "QCheckBox::indicator:indeterminate { background: @primaryContainer; border-color: @primary; }"
        "QCheckBox:focus { color: @primary; }"));
    // Buttons.
    css += fill(QStringLiteral(
        "QPushButton[role=\"filled\"] { background: @primary; color: @onPrimary; border: none; border-radius: @radiusLpx;"
        " min-height: @filledHeightpx; padding: 0 16px; font-weight: 600; }"
        "QPushButton[role=\"filled\"]:focus { border: 2px solid @onSurface; }"
        "QPushButton[role=\"filled\"]:disabled { background: @outlineVariant; color: @onSurfaceVariant; }"
        "QPushButton[role=\"filled\"][tone=\"error\"] { background: @error; color: @onError; }"
        "QToolButton[role=\"chip\"] { border: @borderpx solid @outline; border-radius: @radiusMpx; padding: 2px 8px; }"
        "QToolButton[role=\"chip\"]:checked { background: @secondaryContainer; color: @onSecondaryContainer; border-color: @secondaryContainer; }"
        "QPushButton[role=\"text\"] { background: transparent; color: @primary; border: none; border-radius: @radiusMpx;"
        " padding: 6px 10px; font-weight: 600; }"
        "QPushButton[role=\"text\"]:hover, QPushButton[role=\"text\"]:focus { background: @primaryHover; }"
        "QPushButton[role=\"text\"]:pressed { background: @primaryPressed; }"
        "QPushButton[role=\"text\"][tone=\"error\"] { color: @error; }"
        "QPushButton[role=\"text\"]:disabled { color: @onSurfaceVariant; }"
        "QPushButton[role=\"text\"][density=\"compact\"] { padding: 2px 5px; min-height: 0; min-width: 0; }"
        // A tab made of a checkable text button: muted, the chosen one primary and underlined.
        "QPushButton[role=\"text\"][tab=\"true\"] { color: @onSurfaceVariant; border-radius: 0;"
        " border-bottom: 2px solid @outlineVariant; padding: 6px 4px; }"
        "QPushButton[role=\"text\"][tab=\"true\"]:checked { color: @primary; border-bottom: 2px solid @primary; }"
        // A secondary action in a frame: primary text inside a 1 px primary outline.
        "QPushButton[role=\"outlined\"] { background: transparent; color: @primary; border: @borderpx solid @primary;"
        " border-radius: @radiusLpx; padding: 6px 14px; font-weight: 600; }"
        "QPushButton[role=\"outlined\"][spaced=\"true\"] { margin: 4px 0; }"
        "QPushButton[role=\"outlined\"]:hover, QPushButton[role=\"outlined\"]:focus { background: @primaryHover; }"
        "QPushButton[role=\"outlined\"]:pressed { background: @primaryPressed; }"
        "QPushButton[role=\"outlined\"]:disabled { color: @onSurfaceVariant; border-color: @outlineVariant; }"
        // An action that reads as plain body text, highlighted as a rectangle while hovered or focused.
        "QPushButton[role=\"plainText\"] { background: transparent; color: @onSurface; border: none;"
        " border-radius: 0; padding: 10px 8px; font-weight: 400; font-size: @bodyPxpx; }"
        "QPushButton[role=\"plainText\"]:hover, QPushButton[role=\"plainText\"]:focus { background: @primaryHover; }"
        "QPushButton[role=\"plainText\"]:pressed { background: @primaryPressed; }"
        "QPushButton[role=\"plainText\"]:disabled { color: @onSurfaceVariant; }"
        // A prominent secondary action: the secondary container colours without a frame.
        "QPushButton[role=\"tonal\"] { background: @secondaryContainer; color: @onSecondaryContainer; border: none;"
        " border-radius: @radiusLpx; padding: 8px 16px; font-weight: 600; }"
        "QPushButton[role=\"tonal\"]:focus { border: 2px solid @onSurface; }"
        "QPushButton[role=\"tonal\"]:disabled { background: @outlineVariant; color: @onSurfaceVariant; }"
        // A drop-down that reads as a field: its label over a thin outline.
        "QToolButton[role=\"underlined\"] { border: none; border-bottom: @borderpx solid @outline; padding: 2px 4px; }"));
    // Surfaces.
    css += fill(QStringLiteral(
        "QWidget[role=\"card\"] { background: @surfaceContainerLow; border-radius: @cardRadiuspx; border: @cardBorder; }"
        "QWidget[role=\"card\"][tone=\"error\"] { background: @errorTint; border: none; }"
        "QWidget[role=\"card\"][tone=\"primary\"] { background: @primaryContainer; }"
        "QFrame[role=\"divider\"] { background: @outlineVariant; border: none; }"
        // A thin determinate bar: the primary colour over the secondary container.
        "QProgressBar[role=\"linear\"] { background: @secondaryContainer; border: none; border-radius: 2px;"
        " min-height: 4px; max-height: 4px; }"
        "QProgressBar[role=\"linear\"]::chunk { background: @primary; border-radius: 2px; }"
        // A small bar of actions floating over a chart (the selected drawing's bar): a raised
        // surface in a thin outline.
        "QFrame[role=\"floatingBar\"] { background: @surfaceContainerHigh; border: @borderpx solid @outlineVariant;"
        " border-radius: @radiusMpx; }"
        "QScrollArea[role=\"plain\"], QScrollArea[role=\"plain\"] > QWidget,"
        " QScrollArea[role=\"plain\"] > QWidget > QWidget { background: transparent; }"
        // A thin strip's scroll bar: no track, no arrows, no margins, only the thumb.
        "QScrollBar[role=\"compact\"] { background: transparent; border: none; margin: 0px; }"
        "QScrollBar[role=\"compact\"]::handle { background: @outlineVariant; border-radius: 1px; }"
        "QScrollBar[role=\"compact\"]::add-line, QScrollBar[role=\"compact\"]::sub-line { width: 0px; height: 0px; border: none; }"
        "QScrollBar[role=\"compact\"]::add-page, QScrollBar[role=\"compact\"]::sub-page { background: transparent; }"));
    // Texts.
    for (TextRole role : {TextRole::Body, TextRole::BodyStrong, TextRole::BodySmall, TextRole::Caption,
                          TextRole::CaptionStrong, TextRole::SectionTitle, TextRole::Title, TextRole::Headline}) {
        // One rule per role, from the table that ui::font() reads too. Title at a scale of 1.5
        // gives 22 * 1.5 = 33 px. A role added to TextRole has to be added to this list as well,
        // or labels with that role match no size rule.
        const TextStyle s = textStyle(role);
        css += QStringLiteral("QLabel[textRole=\"%1\"] { font-size: %2px; font-weight: %3; }")
                   .arg(QLatin1String(textRoleName(role)))
                   .arg(std::max(1, int(std::lround(s.px * textScale))))
                   .arg(s.weight);
    }
    // The tone rules set only the colour, so a label can combine a tone with any text role. The
    // link rule has to stay behind the role rules: setLinkTextStyle() also sets the body role,
    // whose weight is 400, and at equal specificity the 700 wins only because it comes later. The
    // size still comes from the body role.
    css += fill(QStringLiteral(
        "QLabel[tone=\"muted\"] { color: @onSurfaceVariant; }"
        "QLabel[tone=\"primary\"] { color: @primary; }"
        "QLabel[tone=\"error\"] { color: @error; }"
        "QLabel[tone=\"inverse\"] { color: @onInverseSurface; }"
        "QLabel[textLink=\"true\"] { color: @primary; font-weight: 700; text-decoration: underline; }"));
    // The snack bar: inverse colours.
    css += fill(QStringLiteral(
        "QWidget#snackbar QLabel { color: @onInverseSurface; }"
        "QWidget#snackbar QPushButton { background: transparent; color: @inversePrimary; border: none;"
        " font-weight: 600; padding: 6px 10px; }"));
    // Appended last, so these rules win over the ones above wherever the selectors are equally
    // specific.
    css += sharedControlStyleRules(t, textScale);
    return css;
}

// Covers what is drawn from the palette and not by a rule of the sheet. It uses the same scheme as
// the sheet, so both kinds of widget match.
QPalette paletteFor(const ColorScheme &c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surfaceContainerLow);
    p.setColor(QPalette::AlternateBase, c.surfaceContainer);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::Button, c.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::Mid, c.outlineVariant);
    p.setColor(QPalette::Dark, c.outline);
    // setColor() without a group writes the active, inactive and disabled groups at once. The
    // disabled colours must therefore come after the general ones, which would overwrite them
    // otherwise.
    p.setColor(QPalette::Disabled, QPalette::Text, c.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.onSurfaceVariant);
    return p;
}

// Gives `root` and its children a theme of their own through a palette and a complete sheet. The
// text scale is read from the controller at the time of the call and nothing here follows later
// changes, so call it again when the scale or the theme changes. Without `textColor` the texts
// take the theme's onSurface.
void applyScopedTheme(QWidget *root, const Theme &theme, const QString &extraRules, std::optional<QColor> textColor)
{
    const QPalette p = paletteFor(theme.colors);
    // A palette does not reach the children of a widget with a style sheet: the texts take their
    // colour from a rule (the least specific one, so every rule of the sheet still wins).
    const QColor ink = textColor.value_or(theme.colors.onSurface);
    QString sheet = QStringLiteral("* { color: %1; selection-background-color: %2; selection-color: %3; }")
                        .arg(styleSheetColor(ink), styleSheetColor(theme.colors.primary),
                             styleSheetColor(theme.colors.onPrimary));
    sheet += buildStyleSheet(theme, ThemeController::instance().textScale());
    // The plain text button's own rule sets onSurface and beats the "*" rule, so the wanted colour
    // is repeated with the same selector, later in the sheet. Its :disabled rule is more specific
    // and keeps the muted colour.
    if (textColor)
        sheet += QStringLiteral("QPushButton[role=\"plainText\"] { color: %1; }").arg(styleSheetColor(*textColor));
    // The caller's rules come last, so they win over the built sheet at equal specificity.
    sheet += extraRules;
    if (root->palette() != p)
        root->setPalette(p);
    // Setting a sheet re-polishes the whole subtree: only when it changed.
    if (root->styleSheet() != sheet)
        root->setStyleSheet(sheet);
}

// Installs the look first and notifies last, so a listener that reads colours or fonts in its
// callback finds the new theme already in force. Everything runs synchronously inside the setter
// that was called.
void ThemeController::apply()
{
    // Null when there is no application object or it is not a QApplication; the widget settings
    // are skipped then, but the listeners are still told.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app) {
        const QPalette p = paletteFor(colors());
        app->setPalette(p);
        // The 14 repeats the size of TextRole::Body in textStyle(). Change both together, or
        // controls with the default font and body labels no longer match. At a scale of 1.25 both
        // come to 17.5 and round to 18 px.
        app->setFont(font(14));
        // Makes Qt restyle every widget of the application, which is the costly step that the
        // early returns in the setters avoid.
        app->setStyleSheet(buildStyleSheet(current(), m_textScale));
    }
    // The painted shapes of the old colours would only wait for eviction.
    QPixmapCache::clear();
    notifyListeners();
}

QString materialIconFamily()
{
    // The initialiser runs once, so the font is registered a single time and a missing font is
    // logged only once. The family name is asked of the loaded font rather than assumed.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A failed load yields the id -1, for which Qt lists no families. The fixed name returned
        // then still finds the font if it is installed on the system.
        if (families.isEmpty()) {
            qWarning("The icon font is missing from the resources");
            return QStringLiteral("Material Icons");
        }
        return families.first();
    }();
    return family;
}

QFont materialIconFont(int px)
{
    QFont f(materialIconFamily());
    // The size is used as given, without the text scale: a caller whose icons should grow with the
    // text scales `px` itself. It must be above zero.
    f.setPixelSize(px);
    return f;
}

// Draws `name` as text in the icon font, whose ligatures turn a whole word such as "close" into
// one glyph. The colour is painted into the pixmap, so the icon does not follow a later theme
// change.
QIcon materialIcon(const QString &name, const QColor &color, int px)
{
    // The same glyph, colour and size give the same icon, so a button that sets its icon again on
    // every update keeps hitting the scaled pixmaps Qt caches for it instead of adding new ones.
    static QHash<QString, QIcon> made;
    constexpr qsizetype kMaxMadeIcons = 512;
    // The store has no lock, so only the application's own thread reads or fills it. A call from
    // another thread draws a new icon each time.
    const bool onUiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // The colour goes in with its alpha, so two opacities of one colour are kept apart. "close" in
    // #BA1A1A at 24 gives "close|ffba1a1a|24".
    const QString key = name + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(px);
    if (onUiThread) {
        const auto it = made.constFind(key);
        if (it != made.constEnd())
            return *it;
    }
    // Twice the pixels in each direction keep the glyph sharp on high-density screens. A size of
    // 24 makes a 48 x 48 pixmap, and with the ratio of 2 the painter still works in 24 x 24 units,
    // so the text rectangle uses plain `px`.
    QPixmap pm(px * 2, px * 2);
    pm.setDevicePixelRatio(2.0);
    // A new pixmap has undefined contents, so it is cleared before the glyph is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(materialIconFont(px));
    p.setPen(color);
    p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, name);
    // Ends painting before the icon takes the pixmap: copying a pixmap with an active painter
    // makes a deep copy instead of sharing the data.
    p.end();
    QIcon icon(pm);
    if (onUiThread) {
        // Each new colour or size adds entries, so the store is emptied as a whole at 512 instead
        // of tracking which are in use. Icons already handed out stay valid, because a QIcon
        // shares its data with its copies.
        if (made.size() >= kMaxMadeIcons)
            made.clear();
        made.insert(key, icon);
    }
    return icon;
}

} // namespace ui
