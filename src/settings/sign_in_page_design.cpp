/*
 * Turns the stored JSON of a sign-in page design into a checked SignInPageDesign and back.
 * readSignInDesign takes the text from the site settings, readSignInDesignText decodes it, and
 * parseSignInPageDesign checks it field by field, so one bad value costs that field and not the
 * whole design. The parser and toJson share the key functions of the enums and must agree on the
 * member names. Text and picture helpers then serve the page from the finished design.
 */
#include "settings/sign_in_page_design.h"

#include "api/api_client.h"
#include "core/json_coercion.h"
#include "settings/company_site_settings.h"

#include <QRegularExpression>

#include <cmath>

namespace settings {
namespace {

// These names are members of the "theme" object, next to "mode", "radius" and the others. A new
// role must not reuse one of those names, because toJson writes the colours last and would
// overwrite that member.
const QStringList kColorRoles{QStringLiteral("primary"), QStringLiteral("accent"), QStringLiteral("background"),
                              QStringLiteral("card"),    QStringLiteral("heading"), QStringLiteral("text"),
                              QStringLiteral("link")};

// Reads an enum by comparing the text with the key of each listed value, so the spelling lives in
// the key function alone. Missing or unknown text gives nullopt, and the caller supplies the
// default.
template<typename E, size_t N>
std::optional<E> byKey(const std::optional<QString> &text, const E (&values)[N], QString (*key)(E))
{
    if (!text)
        return std::nullopt;
    for (E e : values)
        if (key(e) == *text)
            return e;
    return std::nullopt;
}

// A new enum value needs an entry in its array as well as in its key function; without the entry
// it is written but reads back as the default.
constexpr SignInLayout kLayouts[] = {SignInLayout::Centered, SignInLayout::Split, SignInLayout::FullImage,
                                     SignInLayout::Minimal};
constexpr SignInElementPosition kPositions[] = {SignInElementPosition::Top, SignInElementPosition::AboveForm,
                                                SignInElementPosition::BelowButton, SignInElementPosition::Footer};
constexpr SignInElementStyle kStyles[] = {SignInElementStyle::Link, SignInElementStyle::Button,
                                          SignInElementStyle::Text};

} // namespace

QString signInLayoutKey(SignInLayout layout)
{
    switch (layout) {
    case SignInLayout::Centered: return QStringLiteral("centered");
    case SignInLayout::Split: return QStringLiteral("split");
    case SignInLayout::FullImage: return QStringLiteral("full_image");
    case SignInLayout::Minimal: return QStringLiteral("minimal");
    }
    // Reached for a value outside the enum; it matches the layout the parser falls back to.
    return QStringLiteral("centered");
}

QString authElementPositionKey(SignInElementPosition position)
{
    switch (position) {
    case SignInElementPosition::Top: return QStringLiteral("top");
    case SignInElementPosition::AboveForm: return QStringLiteral("above_form");
    case SignInElementPosition::BelowButton: return QStringLiteral("below_button");
    case SignInElementPosition::Footer: return QStringLiteral("footer");
    }
    return QStringLiteral("top");
}

QString authElementStyleKey(SignInElementStyle style)
{
    switch (style) {
    case SignInElementStyle::Link: return QStringLiteral("link");
    case SignInElementStyle::Button: return QStringLiteral("button");
    case SignInElementStyle::Text: return QStringLiteral("text");
    }
    return QStringLiteral("link");
}

// Serves the parser in three ways: as the list of accepted keys, as the source of defaults for
// fields left out, and as the supply of elements the stored design does not mention. The order
// counts, since those elements are appended in it.
const QList<SignInPageElement> &standardSignInElements()
{
    using P = SignInElementPosition;
    using S = SignInElementStyle;
    static const QList<SignInPageElement> list{
        {QStringLiteral("language"), true, P::Top, S::Text},
        {QStringLiteral("server"), true, P::AboveForm, S::Text},
        {QStringLiteral("welcome"), false, P::AboveForm, S::Text},
        {QStringLiteral("remember"), true, P::BelowButton, S::Text},
        {QStringLiteral("google"), true, P::BelowButton, S::Button},
        {QStringLiteral("reset"), true, P::BelowButton, S::Link},
        {QStringLiteral("register"), true, P::BelowButton, S::Link},
        {QStringLiteral("legal"), true, P::Footer, S::Link},
        {QStringLiteral("support"), false, P::Footer, S::Link},
        {QStringLiteral("telegram"), false, P::Footer, S::Link},
    };
    return list;
}

// An argument left empty keeps the current value. The key cannot be changed, as it ties the
// element to its standard entry.
SignInPageElement SignInPageElement::copyWith(std::optional<bool> visible_, std::optional<SignInElementPosition> position_,
                                              std::optional<SignInElementStyle> style_) const
{
    SignInPageElement e = *this;
    if (visible_)
        e.visible = *visible_;
    if (position_)
        e.position = *position_;
    if (style_)
        e.style = *style_;
    return e;
}

json::Object authElementToJson(const SignInPageElement &element)
{
    json::Object o;
    o["key"] = json::str(element.key);
    o["visible"] = element.visible;
    o["position"] = json::str(authElementPositionKey(element.position));
    o["style"] = json::str(authElementStyleKey(element.style));
    return o;
}

// Nullopt means that the design does not set the role, so the caller needs a colour of its own.
std::optional<QColor> SignInPageDesign::color(const QString &role) const
{
    for (const auto &[r, c] : colors)
        if (r == role)
            return c;
    return std::nullopt;
}

SignInPageElement SignInPageDesign::googleButtonElement() const
{
    for (const SignInPageElement &e : elements)
        if (e.key == u"google")
            return e;
    // A design put together in code may lack the element, so the standard one stands in. Parsed
    // designs have it already.
    for (const SignInPageElement &e : standardSignInElements())
        if (e.key == u"google")
            return e;
    return {};
}

// The colours, elements and texts are replaced whole, not merged: a change with one element leaves
// a design with that one element.
SignInPageDesign SignInPageDesign::copyWith(const SignInPageDesignChanges &c) const
{
    SignInPageDesign d = *this;
    if (c.layout)
        d.layout = *c.layout;
    if (c.logo)
        d.logo = *c.logo;
    if (c.backgroundImage)
        d.backgroundImage = *c.backgroundImage;
    if (c.logoSize)
        d.logoSize = *c.logoSize;
    if (c.overlay)
        d.overlay = *c.overlay;
    if (c.mode)
        d.mode = *c.mode;
    if (c.colors)
        d.colors = *c.colors;
    if (c.buttonStyle)
        d.buttonStyle = *c.buttonStyle;
    if (c.radius)
        d.radius = *c.radius;
    if (c.elements)
        d.elements = *c.elements;
    if (c.texts)
        d.texts = *c.texts;
    return d;
}

// Writes the shape that parseSignInPageDesign reads. A picture that is not set is left out rather
// than written as null. The parser does not look at "version".
json::Object SignInPageDesign::toJson() const
{
    json::Object theme;
    theme["mode"] = json::str(mode);
    theme["button_style"] = json::str(buttonStyle);
    // A fraction does not survive saving: a radius of 12.5 is stored as 13.
    theme["radius"] = std::int64_t(std::round(radius));  // halves away from zero
    theme["layout"] = json::str(signInLayoutKey(layout));
    theme["logo_size"] = json::str(logoSize);
    theme["overlay"] = std::int64_t(overlay);
    if (logo)
        theme["logo"] = json::str(*logo);
    if (backgroundImage)
        theme["background_image"] = json::str(*backgroundImage);
    for (const auto &[role, colour] : colors) {
        QByteArray storage;
        theme[json::sv(role, storage)] = json::str(hexColorText(colour));
    }
    // The array keeps the order of the elements, which is part of the design and is restored on
    // reading.
    json::Array list;
    for (const SignInPageElement &e : elements)
        list.push_back(authElementToJson(e));
    json::Object text;
    // Two levels: the language bucket, such as "zh_Hant", then the text key within it.
    for (auto bucket = texts.cbegin(); bucket != texts.cend(); ++bucket) {
        json::Object entries;
        for (auto entry = bucket->cbegin(); entry != bucket->cend(); ++entry) {
            QByteArray storage;
            entries[json::sv(entry.key(), storage)] = json::str(entry.value());
        }
        QByteArray storage;
        text[json::sv(bucket.key(), storage)] = std::move(entries);
    }
    json::Object o;
    o["version"] = 1;
    o["theme"] = std::move(theme);
    o["elements"] = std::move(list);
    o["text"] = std::move(text);
    return o;
}

// Needs "#" and six digits, so the short form "#FFF", colour names and values with alpha give
// nullopt.
std::optional<QColor> parseHexColor(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    // "#1E88E5" loses its "#", is read in base 16 as 0x1E88E5 and gets full alpha on top.
    return QColor::fromRgb(QRgb(0xFF000000u | text.mid(1).toUInt(nullptr, 16)));
}

std::optional<QColor> parseHexColor(const json::Value *value)
{
    const auto text = json::textOf(value);
    return text ? parseHexColor(*text) : std::nullopt;
}

QString hexColorText(const QColor &color)
{
    // The mask drops alpha, and the padding keeps leading zeros: pure blue gives "#0000FF" instead
    // of "#FF". parseHexColor can read the result.
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// Chooses the key into the texts of a design: "zh-Hant" and "zh_HK" give "zh_Hant", "zh-CN" gives
// "zh", and "en_US" gives "en". The comparison is case-sensitive.
QString authDesignTextBucket(const QString &localeTag)
{
    if (localeTag.startsWith(u"zh")) {
        if (localeTag.contains(u"Hant") || localeTag.endsWith(u"TW") || localeTag.endsWith(u"HK"))
            return QStringLiteral("zh_Hant");
        return QStringLiteral("zh");
    }
    const qsizetype dash = localeTag.indexOf(u'-');
    const qsizetype underscore = localeTag.indexOf(u'_');
    // Cuts at the first separator of either kind. An absent one has index -1, which qMin would
    // pick, so that case is settled first.
    const qsizetype cut = dash < 0 ? underscore : underscore < 0 ? dash : qMin(dash, underscore);
    return cut < 0 ? localeTag : localeTag.left(cut);
}

// Looks in the bucket of the locale, then in the English one. A blank entry in the own bucket
// gives nullopt without a look at the English text; the parser drops blank entries, so this
// concerns designs filled in by code.
std::optional<QString> authDesignText(const SignInPageDesign &design, const QString &localeTag, const QString &key)
{
    std::optional<QString> text;
    const auto own = design.texts.constFind(authDesignTextBucket(localeTag));
    if (own != design.texts.cend() && own->contains(key))
        text = own->value(key);
    if (!text) {
        const auto english = design.texts.constFind(QStringLiteral("en"));
        if (english != design.texts.cend() && english->contains(key))
            text = english->value(key);
    }
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// The id goes into the path without escaping, so it should have passed isAuthDesignPictureId.
QString authDesignImageUrl(const QString &pictureId)
{
    return api::currentApiBaseUrl() + QStringLiteral("/public/auth-design-images/") + pictureId;
}

// Asks for 32 lower-case hex digits, which rules out whole addresses and ids with slashes or dots.
bool isAuthDesignPictureId(const QString &text)
{
    static const QRegularExpression pictureId(QStringLiteral("^[0-9a-f]{32}$"));
    return pictureId.match(text).hasMatch();
}

SignInPageDesign parseSignInPageDesign(const json::Value *value)
{
    SignInPageDesign d;
    if (!value)
        return d;
    static const json::Object empty;
    // A missing theme is treated as an empty object, so the lookups below find nothing and the
    // defaults apply without further null checks. It is static so that the reference stays valid.
    const json::Object *themePtr = json::object(json::find(*value, QStringLiteral("theme")));
    const json::Object &theme = themePtr ? *themePtr : empty;
    auto member = [&theme](const char *key) { return json::find(theme, QString::fromLatin1(key)); };

    // A colour that does not parse is skipped, and color() then reports the role as not set.
    for (const QString &role : kColorRoles)
        if (const auto colour = parseHexColor(json::find(theme, role)))
            d.colors.append({role, *colour});
    // Out-of-range numbers are pulled in, so 40 becomes 28; a missing or non-numeric radius keeps
    // the default of the design.
    if (const json::Value *r = member("radius"); r && r->is_number())
        d.radius = std::clamp(r->to_number<double>(), 0.0, 28.0);
    // 45.6 becomes 46 and 95 becomes 80. Clamping comes before the cast, because a huge number
    // would not fit an int.
    if (const json::Value *o = member("overlay"); o && o->is_number())
        d.overlay = int(std::clamp<double>(std::round(o->to_number<double>()), 0.0, 80.0));
    d.layout = byKey(json::textOf(member("layout")), kLayouts, signInLayoutKey).value_or(SignInLayout::Centered);
    // Both pictures pass the same test; an id that fails leaves the field unset.
    for (auto [key, field] : {std::pair{"logo", &d.logo}, std::pair{"background_image", &d.backgroundImage}}) {
        const json::Value *v = member(key);
        if (v && v->is_string() && isAuthDesignPictureId(json::toQString(v->get_string())))
            *field = json::toQString(v->get_string());
    }
    // Missing text becomes an empty string, which matches none of the accepted words and so ends
    // in the default. The mode and the button style below work the same way.
    const QString logoSize = json::textOf(member("logo_size")).value_or(QString());
    d.logoSize = logoSize == QLatin1String("small") || logoSize == QLatin1String("large") ? logoSize
                                                                                          : QStringLiteral("medium");
    const QString mode = json::textOf(member("mode")).value_or(QString());
    d.mode = mode == QLatin1String("light") || mode == QLatin1String("dark") ? mode : QStringLiteral("system");
    const QString buttonStyle = json::textOf(member("button_style")).value_or(QString());
    d.buttonStyle = buttonStyle == QLatin1String("outline") || buttonStyle == QLatin1String("tonal")
                        ? buttonStyle
                        : QStringLiteral("filled");

    // Starts from an empty list so that the stored order comes first and no element is there
    // twice.
    d.elements.clear();
    QStringList seen;
    if (const json::Array *items = json::array(json::find(*value, QStringLiteral("elements")))) {
        for (const json::Value &item : *items) {
            if (!item.is_object())
                continue;
            const QString key = json::textOf(json::find(item, QStringLiteral("key"))).value_or(QString());
            auto standard = std::find_if(standardSignInElements().begin(), standardSignInElements().end(),
                                         [&key](const SignInPageElement &e) { return e.key == key; });
            // Unknown keys are dropped, and of several entries with one key the first wins.
            if (standard == standardSignInElements().end() || seen.contains(key))
                continue;
            seen << key;
            SignInPageElement e = *standard;
            const json::Value *visible = json::find(item, QStringLiteral("visible"));
            // This element stays visible whatever the stored flag says, so a design cannot hide
            // it.
            if (key == QLatin1String("reset"))
                e.visible = true;
            else if (visible && visible->is_bool())
                e.visible = visible->get_bool();
            e.position = byKey(json::textOf(json::find(item, QStringLiteral("position"))), kPositions, authElementPositionKey)
                             .value_or(standard->position);
            e.style = byKey(json::textOf(json::find(item, QStringLiteral("style"))), kStyles, authElementStyleKey)
                          .value_or(standard->style);
            d.elements.append(e);
        }
    }
    // Adds the elements the design left out, with their standard values: a stored list of "legal"
    // and "google" is followed by "language", "server" and the rest. An element added to the
    // standard list thus also appears in designs stored earlier.
    for (const SignInPageElement &e : standardSignInElements())
        if (!seen.contains(e.key))
            d.elements.append(e);

    if (const json::Object *texts = json::object(json::find(*value, QStringLiteral("text")))) {
        for (const auto &kv : *texts) {
            if (!kv.value().is_object())
                continue;
            QMap<QString, QString> &bucket = d.texts[json::toQString(kv.key())];
            for (const auto &entry : kv.value().get_object()) {
                const auto text = json::textOf(&entry.value());
                // Blank texts are left out so that authDesignText can fall back to English. The
                // others keep their surrounding spaces.
                if (text && !text->trimmed().isEmpty())
                    bucket.insert(json::toQString(entry.key()), *text);
            }
        }
    }
    return d;
}

// Missing, empty, malformed or non-object text all lead to the default design, so callers need no
// error handling of their own for bad JSON.
SignInPageDesign readSignInDesignText(const std::optional<QString> &jsonText)
{
    if (!jsonText || jsonText->isEmpty())
        return {};
    try {
        const json::Value v = json::decode(jsonText->toUtf8());
        if (!v.is_object())
            return {};
        return parseSignInPageDesign(&v);
    } catch (const std::exception &) {
        return {};
    }
}

SignInPageDesign readSignInDesign(const CompanySiteSettings &site)
{
    return readSignInDesignText(site.storedSiteInfo().value(QStringLiteral("auth_design")));
}

} // namespace settings
