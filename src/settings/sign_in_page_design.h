#pragma once
// A company's sign-in page design, read from its JSON form with a fall-back for every member.
#include "core/json.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <optional>
#include <utility>

namespace settings {

class CompanySiteSettings;

enum class SignInLayout { Centered, Split, FullImage, Minimal };
enum class SignInElementPosition { Top, AboveForm, BelowButton, Footer };
enum class SignInElementStyle { Link, Button, Text };

QString signInLayoutKey(SignInLayout layout);
QString authElementPositionKey(SignInElementPosition position);
QString authElementStyleKey(SignInElementStyle style);

struct SignInPageElement {
    QString key;
    bool visible = true;
    SignInElementPosition position = SignInElementPosition::BelowButton;
    SignInElementStyle style = SignInElementStyle::Link;

    // A copy with the given fields replaced; the key never changes.
    SignInPageElement copyWith(std::optional<bool> visible, std::optional<SignInElementPosition> position = {},
                               std::optional<SignInElementStyle> style = {}) const;
    bool operator==(const SignInPageElement &) const = default;
};

// {key, visible, position, style} with the wire names.
json::Object authElementToJson(const SignInPageElement &element);

// The ten elements in their standard order with their standard values.
const QList<SignInPageElement> &standardSignInElements();

struct SignInPageDesign;

// The fields an edit replaces; a field left empty keeps its value. `logo` and `backgroundImage`
// hold an empty inner value to clear the picture, which differs from not giving them.
struct SignInPageDesignChanges {
    std::optional<SignInLayout> layout;
    std::optional<std::optional<QString>> logo;
    std::optional<std::optional<QString>> backgroundImage;
    std::optional<QString> logoSize;
    std::optional<int> overlay;
    std::optional<QString> mode;
    std::optional<QList<std::pair<QString, QColor>>> colors;
    std::optional<QString> buttonStyle;
    std::optional<double> radius;
    std::optional<QList<SignInPageElement>> elements;
    std::optional<QMap<QString, QMap<QString, QString>>> texts;
};

struct SignInPageDesign {
    SignInLayout layout = SignInLayout::Centered;
    std::optional<QString> logo;
    std::optional<QString> backgroundImage;
    QString logoSize = QStringLiteral("medium");
    int overlay = 30;
    QString mode = QStringLiteral("system");
    // Colour role ("primary", "accent", "background", "card", "heading", "text", "link") to colour.
    QList<std::pair<QString, QColor>> colors;
    QString buttonStyle = QStringLiteral("filled");
    double radius = 12.0;
    QList<SignInPageElement> elements = standardSignInElements();
    // Language bucket ("en", "ms", "zh", "zh_Hant") to text key to text.
    QMap<QString, QMap<QString, QString>> texts;

    std::optional<QColor> color(const QString &role) const;
    // The element "google", or the standard one when the list has none.
    SignInPageElement googleButtonElement() const;
    SignInPageDesign copyWith(const SignInPageDesignChanges &changes) const;
    // The wire form: "version", "theme", "elements", "text", in that order.
    json::Object toJson() const;
    bool operator==(const SignInPageDesign &) const = default;
};

// The opaque colour of a "#RRGGBB" text (either case); nothing for any other value.
std::optional<QColor> parseHexColor(const json::Value *value);
std::optional<QColor> parseHexColor(const QString &text);
// "#" and six upper-case hexadecimal digits, without alpha.
QString hexColorText(const QColor &color);

// The language bucket of a locale tag ("zh-Hant-TW", "ms", "en_GB"): "zh_Hant" for Chinese with
// the script Hant or the region TW or HK, "zh" for other Chinese, else the part before the first
// "-" or "_".
QString authDesignTextBucket(const QString &localeTag);
// The design's text `key` for the language of `localeTag`: the bucket's own text, or the English
// one when the bucket has none; nothing when the text found is blank (a blank text in the bucket
// does not fall back to English).
std::optional<QString> authDesignText(const SignInPageDesign &design, const QString &localeTag, const QString &key);
// The address of a design picture: the backend base address in force, then
// "/public/auth-design-images/" and the picture id.
QString authDesignImageUrl(const QString &pictureId);
// 32 lower-case hexadecimal digits.
bool isAuthDesignPictureId(const QString &text);

// Never fails: every malformed member takes its standard value.
SignInPageDesign parseSignInPageDesign(const json::Value *value);
// The published design in the site information ("auth_design"); the standard design when absent or unreadable.
SignInPageDesign readSignInDesign(const CompanySiteSettings &site);
SignInPageDesign readSignInDesignText(const std::optional<QString> &jsonText);

} // namespace settings
