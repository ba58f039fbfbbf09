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

    bool operator==(const SignInPageElement &) const = default;
};

// The ten elements in their standard order with their standard values.
const QList<SignInPageElement> &standardSignInElements();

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
    bool operator==(const SignInPageDesign &) const = default;
};

// Never fails: every malformed member takes its standard value.
SignInPageDesign parseSignInPageDesign(const json::Value *value);
// The published design in the site information ("auth_design"); the standard design when absent or unreadable.
SignInPageDesign readSignInDesign(const CompanySiteSettings &site);
SignInPageDesign readSignInDesignText(const std::optional<QString> &jsonText);

} // namespace settings
