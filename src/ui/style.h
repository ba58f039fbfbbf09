#pragma once
// Named sizes, text roles and colour tones: screens take every length, text size and colour
// from here (or from the theme's colour roles), never a number of their own.
//
// Widgets are styled by the application style sheet that the theme controller builds; a widget
// chooses its look through dynamic properties:
//   "role"     on a QPushButton: "filled", "text", "outlined" or "plainText"; on a QWidget: "card",
//              "plain" (transparent)
//   "textRole" on a QLabel: one of the text roles below, by textRoleName()
//   "tone"     on a QLabel (or a card): "muted", "primary", "error", "inverse"
//   "invalid"  on an input: true while its form field shows an error
//   "textLink" on a QLabel: "true" for a link text (the primary colour, bold, underlined)
class QFont;
class QString;
class QWidget;

class QScrollBar;

namespace ui {

// Gaps between controls and paddings inside them.
// The "Plus" steps lie half-way to the next one, for the denser cards.
inline constexpr int kSpacingXxs = 2;
inline constexpr int kSpacingXs = 4;
inline constexpr int kSpacingXsPlus = 6;
inline constexpr int kSpacingS = 8;
inline constexpr int kSpacingSPlus = 10;
inline constexpr int kSpacingM = 12;
inline constexpr int kSpacingMPlus = 14;
inline constexpr int kSpacingL = 16;
inline constexpr int kSpacingLPlus = 20;
inline constexpr int kSpacingXl = 24;
inline constexpr int kSpacingXxl = 32;

// Corner radii (cards take the theme's `cornerRadius`).
inline constexpr int kRadiusS = 4;
inline constexpr int kRadiusM = 8;
inline constexpr int kRadiusL = 12;
inline constexpr int kRadiusXl = 16;

// Control sizes.
inline constexpr int kBorderWidth = 1;
inline constexpr int kControlHeight = 40;      // text fields, dropdowns, text buttons
inline constexpr int kTopBarHeight = 56;       // a page's top bar
inline constexpr int kIconSize = 24;
inline constexpr int kSmallIconSize = 18;
inline constexpr int kLargeIconSize = 48;      // the icon of an empty state
inline constexpr int kBusyRingSize = 22;
inline constexpr int kSmallBusyRingSize = 14;
inline constexpr int kFormWidth = 400;         // a centred form (sign-in, registration)
inline constexpr int kActionWidth = 280;       // a centred single action button
inline constexpr int kAdminDialogWidth = 520;  // an administration form dialog
inline constexpr int kMaxContentWidth = 640;   // snack bars, messages, empty states

enum class TextRole {
    Body,         // 14, the application's default
    BodyStrong,   // 14, semi-bold
    BodySmall,    // 12
    Caption,      // 11: hints and error lines under fields
    CaptionStrong, // 11, semi-bold: the upper-cased captions inside dashboard cards
    SectionTitle, // 16, semi-bold
    Title,        // 22, semi-bold
    Headline,     // 24, semi-bold
};

enum class Tone { Normal, Muted, Primary, Error, Inverse };

struct TextStyle {
    double px;  // before the theme's text scale
    int weight; // QFont::Weight
};

TextStyle textStyle(TextRole role);
// The value of the "textRole" property ("body", "section-title", ...).
const char *textRoleName(TextRole role);
const char *toneName(Tone tone);
// The font of a text role at the current text scale, for painted texts.
QFont font(TextRole role);

// Sets a style property and re-polishes the widget, so the application style sheet applies the
// change at once (a property set before the widget is first shown needs no re-polish).
void setStyleProperty(QWidget *w, const char *name, const QString &value);
// Makes a scroll bar the thin bar of a narrow strip: `thickness` across in every state, no
// track, no margins, the style's minimum thumb length.
void compactControlTheme(QScrollBar *bar, int thickness);
void setTextRole(QWidget *w, TextRole role);
void setTone(QWidget *w, Tone tone);
// The link text style: the body text in the primary colour, weight 700, underlined.
void setLinkTextStyle(QWidget *w);

} // namespace ui
