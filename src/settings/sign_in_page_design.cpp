#include "settings/sign_in_page_design.h"

#include "core/json_coercion.h"
#include "settings/company_site_settings.h"

#include <QRegularExpression>

#include <cmath>

namespace settings {
namespace {

const QStringList kColorRoles{QStringLiteral("primary"), QStringLiteral("accent"), QStringLiteral("background"),
                              QStringLiteral("card"),    QStringLiteral("heading"), QStringLiteral("text"),
                              QStringLiteral("link")};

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

std::optional<QColor> SignInPageDesign::color(const QString &role) const
{
    for (const auto &[r, c] : colors)
        if (r == role)
            return c;
    return std::nullopt;
}

SignInPageDesign parseSignInPageDesign(const json::Value *value)
{
    SignInPageDesign d;
    if (!value)
        return d;
    static const json::Object empty;
    const json::Object *themePtr = json::object(json::find(*value, QStringLiteral("theme")));
    const json::Object &theme = themePtr ? *themePtr : empty;
    auto member = [&theme](const char *key) { return json::find(theme, QString::fromLatin1(key)); };

    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    for (const QString &role : kColorRoles) {
        const auto text = json::textOf(json::find(theme, role));
        if (text && hex.match(*text).hasMatch())
            d.colors.append({role, QColor(QStringLiteral("#") + text->mid(1))});
    }
    if (const json::Value *r = member("radius"); r && r->is_number())
        d.radius = std::clamp(r->to_number<double>(), 0.0, 28.0);
    if (const json::Value *o = member("overlay"); o && o->is_number())
        d.overlay = int(std::clamp<double>(std::round(o->to_number<double>()), 0.0, 80.0));
    d.layout = byKey(json::textOf(member("layout")), kLayouts, signInLayoutKey).value_or(SignInLayout::Centered);
    static const QRegularExpression pictureId(QStringLiteral("^[0-9a-f]{32}$"));
    for (auto [key, field] : {std::pair{"logo", &d.logo}, std::pair{"background_image", &d.backgroundImage}}) {
        const json::Value *v = member(key);
        if (v && v->is_string() && pictureId.match(json::toQString(v->get_string())).hasMatch())
            *field = json::toQString(v->get_string());
    }
    const QString logoSize = json::textOf(member("logo_size")).value_or(QString());
    d.logoSize = logoSize == QLatin1String("small") || logoSize == QLatin1String("large") ? logoSize
                                                                                          : QStringLiteral("medium");
    const QString mode = json::textOf(member("mode")).value_or(QString());
    d.mode = mode == QLatin1String("light") || mode == QLatin1String("dark") ? mode : QStringLiteral("system");
    const QString buttonStyle = json::textOf(member("button_style")).value_or(QString());
    d.buttonStyle = buttonStyle == QLatin1String("outline") || buttonStyle == QLatin1String("tonal")
                        ? buttonStyle
                        : QStringLiteral("filled");

    d.elements.clear();
    QStringList seen;
    if (const json::Array *items = json::array(json::find(*value, QStringLiteral("elements")))) {
        for (const json::Value &item : *items) {
            if (!item.is_object())
                continue;
            const QString key = json::textOf(json::find(item, QStringLiteral("key"))).value_or(QString());
            auto standard = std::find_if(standardSignInElements().begin(), standardSignInElements().end(),
                                         [&key](const SignInPageElement &e) { return e.key == key; });
            if (standard == standardSignInElements().end() || seen.contains(key))
                continue;
            seen << key;
            SignInPageElement e = *standard;
            const json::Value *visible = json::find(item, QStringLiteral("visible"));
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
                if (text && !text->trimmed().isEmpty())
                    bucket.insert(json::toQString(entry.key()), *text);
            }
        }
    }
    return d;
}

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
