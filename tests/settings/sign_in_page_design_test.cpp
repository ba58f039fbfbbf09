/*
 * Pins down how the JSON design of the sign-in page is read, written back and applied. Fixtures
 * are written with single quotes, converted by designJson() and read by parse() into a
 * SignInPageDesign, which the tests compare directly, write out with toJson(), or pass on to the
 * functions that derive a theme, texts and picture addresses. The common rule is leniency per
 * member: a member that cannot be used takes its standard value or is dropped, and the rest of the
 * design still counts. The expected output is put together by written(), writtenTheme() and
 * standardElementsJson().
 */
#include "support/test_registry.h"

#include "settings/sign_in_page_design.h"
#include "api/api_client.h"
#include "core/endpoints.h"
#include "settings/app_theme.h"
#include "settings/auth_design_theme.h"
#include "settings/tonal_palette.h"

#include <QTest>

using namespace settings;

namespace {
// JSON written with single quotes, to keep the texts readable.
QByteArray designJson(const char *text) { return QByteArray(text).replace('\'', '"'); }
} // namespace

namespace {
// Takes the same entry point as a stored text, so decoding the JSON is part of what is tested.
// There is no error result: unusable input comes back as the standard design.
SignInPageDesign parse(const QByteArray &json)
{
    return readSignInDesignText(QString::fromUtf8(json));
}
// Wraps members in a theme object: "radius":40 becomes {"theme":{"radius":40}}.
QString theme(const QByteArray &member) { return QStringLiteral("{\"theme\":{%1}}").arg(QString::fromUtf8(member)); }

// The standard element list as the writer puts it.
QByteArray standardElementsJson()
{
    // Order and defaults both matter here. The reader appends missing elements in this order, and
    // writerColoursAndCopies() expects "reset" at index 5. designJson() turns each single quote
    // into a double one, so no text in these fixtures may contain an apostrophe.
    return designJson("[{'key':'language','visible':true,'position':'top','style':'text'},"
             "{'key':'server','visible':true,'position':'above_form','style':'text'},"
             "{'key':'welcome','visible':false,'position':'above_form','style':'text'},"
             "{'key':'remember','visible':true,'position':'below_button','style':'text'},"
             "{'key':'google','visible':true,'position':'below_button','style':'button'},"
             "{'key':'reset','visible':true,'position':'below_button','style':'link'},"
             "{'key':'register','visible':true,'position':'below_button','style':'link'},"
             "{'key':'legal','visible':true,'position':'footer','style':'link'},"
             "{'key':'support','visible':false,'position':'footer','style':'link'},"
             "{'key':'telegram','visible':false,'position':'footer','style':'link'}]");
}
// The theme object of a standard design as it is written. The extra members go after the overlay
// and have to start with a comma; the radius is passed as text, so a row states exactly the digits
// it expects.
QByteArray writtenTheme(const char *extra = "", const char *radius = "12")
{
    return designJson("{'mode':'system','button_style':'filled','radius':") + radius +
           designJson(",'layout':'centered','logo_size':'medium','overlay':30") + designJson(extra) + "}";
}
// Joins the three parts into a full design with its version number. Theme and elements are
// complete objects or arrays of their own; a design without texts still has an empty text object.
QByteArray written(const QByteArray &theme, const QByteArray &elements, const QByteArray &text = "{}")
{
    return "{\"version\":1,\"theme\":" + theme + ",\"elements\":" + elements + ",\"text\":" + text + "}";
}
} // namespace

class SignInPageDesignTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Text that is no JSON, JSON that is no object, and an object without members all lead to the
    // same result, as does having no text at all.
    void standardWhenUnreadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not json") << "{theme:";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("number") << "42";
        QTest::newRow("empty object") << "{}";
    }
    void standardWhenUnreadable()
    {
        QFETCH(QString, text);
        // The whole design is compared with a default-constructed one, so the defaults of the
        // struct and those of the reader have to stay the same.
        QCOMPARE(readSignInDesignText(text), SignInPageDesign{});
        QCOMPARE(readSignInDesignText(std::nullopt), SignInPageDesign{});
    }

    // Numbers outside their range are pulled to its nearest end: a radius of 40 becomes 28, -3
    // becomes 0, an overlay of 95 becomes 80. A number given as text is not converted but replaced
    // by the standard value, 12 for the radius and 30 for the overlay.
    void themeMembers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("overlay");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("buttonStyle");
        QTest::newRow("radius above range") << theme(designJson("'radius':40")) << 28.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("radius below range") << theme(designJson("'radius':-3")) << 0.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("radius as text") << theme(designJson("'radius':'20'")) << 12.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("overlay 79.5") << theme(designJson("'overlay':79.5")) << 12.0 << 80 << "centered" << "system" << "filled";
        // A half is rounded up: 12.5 gives 13, where rounding to the even neighbour would give 12.
        // The row with 79.5 cannot show this, since 80 is the result either way.
        QTest::newRow("overlay 12.5") << theme(designJson("'overlay':12.5")) << 12.0 << 13 << "centered" << "system" << "filled";
        QTest::newRow("overlay 95") << theme(designJson("'overlay':95")) << 12.0 << 80 << "centered" << "system" << "filled";
        QTest::newRow("overlay as text") << theme(designJson("'overlay':'50'")) << 12.0 << 30 << "centered" << "system" << "filled";
        // Layouts are recognised by their wire name "full_image", not by the spelling of the
        // enumerator. Words are matched with their case, so "Dark" below is as unknown as "ghost".
        QTest::newRow("enumerator spelling") << theme(designJson("'layout':'fullImage'")) << 12.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("wire name") << theme(designJson("'layout':'full_image','mode':'dark','button_style':'tonal'")) << 12.0 << 30
                                   << "full_image" << "dark" << "tonal";
        QTest::newRow("unknown words") << theme(designJson("'mode':'Dark','button_style':'ghost'")) << 12.0 << 30 << "centered"
                                       << "system" << "filled";
    }
    void themeMembers()
    {
        QFETCH(QString, json);
        const SignInPageDesign d = parse(json.toUtf8());
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH. The radius stays a fractional number when read; it is rounded only when written.
        QTEST(d.radius, "radius");
        QTEST(d.overlay, "overlay");
        QTEST(signInLayoutKey(d.layout), "layout");
        QTEST(d.mode, "mode");
        QTEST(d.buttonStyle, "buttonStyle");
    }

    // Of five colours two survive: "accent" lacks the #, "card" has three digits and "text" has
    // eight. Colours that cannot be read are left out instead of being replaced by a default.
    void colorsAndPictures()
    {
        const auto d = parse(designJson("{'theme':{'link':'#00ff00','primary':'#abcdef','accent':'abcdef','card':'#abc', 'text':'#11223344','logo':'0123456789abcdef0123456789abcdef', 'background_image':'0123456789ABCDEF0123456789ABCDEF'}}"));
        QCOMPARE(d.colors.size(), 2);
        QCOMPARE(d.colors.at(0).first, QStringLiteral("primary"));  // role order, not the reply's
        QCOMPARE(d.colors.at(0).second, QColor(0xAB, 0xCD, 0xEF));
        QCOMPARE(d.colors.at(1).first, QStringLiteral("link"));
        QCOMPARE(d.logo, QStringLiteral("0123456789abcdef0123456789abcdef"));
        // A picture id is 32 hexadecimal digits in lower case. This one has the right length but
        // upper-case letters, and the logo in the next check has 31 digits; both count as no
        // picture.
        QVERIFY(!d.backgroundImage);
        QVERIFY(!parse(designJson("{'theme':{'logo':'0123456789abcdef0123456789abcde'}}")).logo);
    }

    // Six entries go in and three are kept, in the order given: "x" is no object, the second
    // "register" is a repeat and "banner" is no known key. The seven known elements that were not
    // named follow, so the list has ten again.
    void elements()
    {
        const auto d = parse(designJson("{'elements':[{'key':'reset','visible':false,'position':'top'},'x', {'key':'register','visible':false,'style':'button'},{'key':'register','visible':true}, {'key':'banner'},{'key':'support','visible':'yes','position':'side','style':'text'}]}"));
        QCOMPARE(d.elements.size(), 10);
        QCOMPARE(d.elements.at(0).key, QStringLiteral("reset"));
        QVERIFY(d.elements.at(0).visible);  // reset is always visible
        QCOMPARE(d.elements.at(0).position, SignInElementPosition::Top);
        QCOMPARE(d.elements.at(1).key, QStringLiteral("register"));
        QVERIFY(!d.elements.at(1).visible);  // the first occurrence wins
        QCOMPARE(d.elements.at(1).style, SignInElementStyle::Button);
        // "support" shows that the members of an entry are judged one by one: the text "yes" and
        // the position "side" give way to the standard values, while the valid style "text" is
        // kept instead of the standard link.
        QCOMPARE(d.elements.at(2).key, QStringLiteral("support"));
        QVERIFY(!d.elements.at(2).visible);  // not a boolean: standard
        QCOMPARE(d.elements.at(2).position, SignInElementPosition::Footer);
        QCOMPARE(d.elements.at(2).style, SignInElementStyle::Text);
        // The elements behind the three given ones have to come in the order of the standard list,
        // with the keys already used left out.
        QStringList rest;
        for (int i = 3; i < d.elements.size(); ++i)
            rest << d.elements.at(i).key;
        QCOMPARE(rest, (QStringList{"language", "server", "welcome", "remember", "google", "legal", "telegram"}));
    }

    // Applies three designs to the same light base theme: one that needs a new scheme, one that
    // follows the application, and one that asks for the brightness the base already has.
    void designTheme()
    {
        const ui::Theme light = settings::buildAppTheme(ui::Brightness::Light);
        // Dark on a light base: a dark scheme generated from red, black text on the red primary.
        auto t = settings::authDesignThemeData(parse(designJson("{'theme':{'mode':'dark','primary':'#FF0000','button_style':'tonal','radius':20}}")), light);
        // The expected scheme is generated here from the same seed and brightness. Surfaces have
        // to equal it, while the primary colour has to be the exact red from the design.
        const auto fromRed = settings::schemeFromSeed(QColor(0xFF, 0, 0), ui::Brightness::Dark);
        QCOMPARE(t.colors.brightness, ui::Brightness::Dark);
        QCOMPARE(t.colors.primary, QColor(0xFF, 0, 0));
        QCOMPARE(t.colors.onPrimary, QColor(Qt::black));
        QCOMPARE(t.colors.surface, fromRed.surface);
        QCOMPARE(t.pageBackground, fromRed.surface);
        // The tonal button is the primary colour at 16 % opacity: 0.16 x 255 is 40.8, rounded to
        // 41.
        QCOMPARE(t.filledButtonBackground.alpha(), 41);  // 16 % of 255
        QCOMPARE(t.filledButtonForeground, QColor(0xFF, 0, 0));
        // The radius of 20 reaches the card in full, while the input fields get 16.
        QCOMPARE(t.inputRadius, 16.0);
        QCOMPARE(t.cardRadius, 20.0);
        // Following the application keeps the base scheme; the outline style has a border.
        t = settings::authDesignThemeData(parse(designJson("{'theme':{'button_style':'outline','background':'#101010','link':'#00ff00'}}")), light);
        QCOMPARE(t.colors.primary, light.colors.primary);
        QCOMPARE(t.pageBackground, QColor(0x10, 0x10, 0x10));
        QCOMPARE(t.filledButtonBorder, light.colors.primary);
        QCOMPARE(t.linkColor, QColor(0, 0xFF, 0));
        // Light on a light base keeps the base scheme too.
        t = settings::authDesignThemeData(parse(designJson("{'theme':{'mode':'light'}}")), light);
        // A surface tone is compared as well as the button colour, because a scheme generated anew
        // could differ in its surfaces.
        QCOMPARE(t.colors.surfaceContainerHighest, light.colors.surfaceContainerHighest);
        QCOMPARE(t.filledButtonForeground, light.colors.onPrimary);
    }

    // A text with content is kept as written, with the blanks around it, while a text of blanks
    // alone is dropped. A language whose texts are all dropped keeps its empty entry; one that is
    // no object, like "zh" here, gets none.
    void texts()
    {
        const auto d = parse(designJson("{'text':{'en':{'title':' Welcome ','subtitle':'  '},'ms':{'title':''},'zh':'x'}}"));
        QCOMPARE(d.texts.value(QStringLiteral("en")).value(QStringLiteral("title")), QStringLiteral(" Welcome "));
        QVERIFY(!d.texts.value(QStringLiteral("en")).contains(QStringLiteral("subtitle")));
        QVERIFY(d.texts.contains(QStringLiteral("ms")));  // the bucket stays, empty
        QVERIFY(d.texts.value(QStringLiteral("ms")).isEmpty());
        QVERIFY(!d.texts.contains(QStringLiteral("zh")));
    }
    // Reading a reply and writing the design back: the members in their fixed order, the radius
    // rounded, colours in upper case and in role order; reading the written form gives the same
    // design (with the rounded radius).
    void writerRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray standard = standardElementsJson();
        // An empty object is written out in full, so a stored design always states the standard
        // values instead of leaving them out.
        QTest::newRow("standard design") << QByteArray("{}") << written(writtenTheme(), standard);
        QTest::newRow("radius 12.5 rounds away from zero") << designJson("{'theme':{'radius':12.5}}") << written(writtenTheme("", "13"), standard);
        // 7.49 tells rounding from rounding up, as 12.5 above tells rounding from cutting off.
        QTest::newRow("radius 7.49 rounds down") << designJson("{'theme':{'radius':7.49}}") << written(writtenTheme("", "7"), standard);
        QTest::newRow("radius above range") << designJson("{'theme':{'radius':40}}") << written(writtenTheme("", "28"), standard);
        QTest::newRow("colours in role order, upper case")
            << designJson("{'theme':{'link':'#00ff00','primary':'#abcdef','card':'#abc','text':'#11223344'}}")
            << written(writtenTheme(",'primary':'#ABCDEF','link':'#00FF00'"), standard);
        // The reply names the accent first. The written form puts the logo, the background picture
        // and then the colours after the fixed members, whatever order they came in.
        QTest::newRow("pictures before colours")
            << designJson("{'theme':{'accent':'#010203','background_image':'0123456789abcdef0123456789abcdef',"
                 "'logo':'ffffffffffffffffffffffffffffffff'}}")
            << written(writtenTheme(",'logo':'ffffffffffffffffffffffffffffffff',"
                                    "'background_image':'0123456789abcdef0123456789abcdef','accent':'#010203'"),
                       standard);
        QTest::newRow("upper-case picture id dropped") << designJson("{'theme':{'logo':'0123456789ABCDEF0123456789ABCDEF'}}")
                                                       << written(writtenTheme(), standard);
        QTest::newRow("layout and words")
            << designJson("{'theme':{'layout':'full_image','mode':'dark','button_style':'tonal','logo_size':'large','overlay':79.5}}")
            << written(designJson("{'mode':'dark','button_style':'tonal','radius':12,'layout':'full_image','logo_size':'large','overlay':80}"),
                       standard);
        // "telegram" and "reset" move to the front because they were given. "reset" asks to be
        // hidden and comes out visible, with the standard position and style it did not name.
        QTest::newRow("elements: given first, the rest in standard order")
            << designJson("{'elements':[{'key':'telegram','visible':true,'position':'top','style':'button'},"
                 "{'key':'reset','visible':false}]}")
            << written(writtenTheme(),
                       designJson("[{'key':'telegram','visible':true,'position':'top','style':'button'},"
                         "{'key':'reset','visible':true,'position':'below_button','style':'link'},"
                         "{'key':'language','visible':true,'position':'top','style':'text'},"
                         "{'key':'server','visible':true,'position':'above_form','style':'text'},"
                         "{'key':'welcome','visible':false,'position':'above_form','style':'text'},"
                         "{'key':'remember','visible':true,'position':'below_button','style':'text'},"
                         "{'key':'google','visible':true,'position':'below_button','style':'button'},"
                         "{'key':'register','visible':true,'position':'below_button','style':'link'},"
                         "{'key':'legal','visible':true,'position':'footer','style':'link'},"
                         "{'key':'support','visible':false,'position':'footer','style':'link'}]"));
        QTest::newRow("texts as held, blanks dropped")
            << designJson("{'text':{'en':{'title':' Hi ','subtitle':'  '},'ms':{'title':''},'zh':'x'}}")
            << written(writtenTheme(), standard, designJson("{'en':{'title':' Hi '},'ms':{}}"));
    }
    // Checks two things for each row: the written form equals the expected JSON, and reading that
    // form gives the design that was written.
    void writerRoundTrip()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const SignInPageDesign read = parse(input);
        const json::Value out(read.toJson());
        // The expected text is decoded and encoded again, so both sides go through the same
        // encoder and the way the fixture happens to be spelled does not count.
        QCOMPARE(json::encode(out), json::encode(json::decode(expected)));
        SignInPageDesignChanges rounded;
        // Writing rounds the radius but reading does not. With 7.49 the first design holds 7.49
        // and the one read back holds 7, so the comparison uses a copy with the rounded radius.
        rounded.radius = std::round(read.radius);
        QCOMPARE(parseSignInPageDesign(&out), read.copyWith(rounded));
    }

    // Builds a design in code instead of reading one, which allows values the reader would not
    // produce: a translucent colour, and colours outside role order.
    void writerColoursAndCopies()
    {
        // Colours come back opaque; a role set later goes after the others.
        SignInPageDesign d;
        SignInPageDesignChanges changes;
        // The list is taken over as it stands, "link" before "primary". The writer keeps that
        // order; it is the reader that sorts by role.
        changes.colors = QList<std::pair<QString, QColor>>{{QStringLiteral("link"), QColor(0x12, 0x34, 0x56, 0x80)},
                                                          {QStringLiteral("primary"), QColor(0xFE, 0xDC, 0xBA)}};
        changes.logo = QStringLiteral("0123456789abcdef0123456789abcdef");
        changes.backgroundImage = QStringLiteral("ffffffffffffffffffffffffffffffff");
        d = d.copyWith(changes);
        const json::Value out(d.toJson());
        const json::Object &theme = *json::object(out, QStringLiteral("theme"));
        QStringList keys;
        for (const auto &member : theme)
            keys << json::toQString(member.key());
        // Eight members come before the colours: mode, button style, radius, layout, logo size and
        // overlay, then the logo and the background picture, which are both set here. The colours
        // therefore start at index 8.
        QCOMPARE(keys.mid(8), (QStringList{"link", "primary"}));
        // The written form has six digits, so the alpha of 0x80 is lost, and reading it back gives
        // 255.
        QCOMPARE(json::stringOr(json::Value(theme), QStringLiteral("link")), QStringLiteral("#123456"));
        QCOMPARE(parseSignInPageDesign(&out).color(QStringLiteral("link"))->alpha(), 255);
        // Clearing a picture differs from not naming it.
        SignInPageDesignChanges clearLogo;
        // A change has three states: not named, named with a value, and named as empty. Assigning
        // an empty optional of the inner type names the logo and clears it; a member left
        // untouched, like the background picture here, keeps its value.
        clearLogo.logo = std::optional<QString>();
        const SignInPageDesign cleared = d.copyWith(clearLogo);
        QVERIFY(!cleared.logo);
        QCOMPARE(cleared.backgroundImage, d.backgroundImage);
        SignInPageDesignChanges layoutOnly;
        layoutOnly.layout = SignInLayout::Split;
        QCOMPARE(d.copyWith(layoutOnly).logo, d.logo);
        QCOMPARE(d.copyWith(layoutOnly).layout, SignInLayout::Split);
        // An element copy keeps its key.
        const SignInPageElement reset = standardSignInElements().at(5);
        // The arguments are visibility, position and style; the key cannot be changed. The rule
        // that "reset" is always visible belongs to the reader, so a copy made in code can be
        // hidden.
        const SignInPageElement moved = reset.copyWith(false, SignInElementPosition::Top, SignInElementStyle::Button);
        QCOMPARE(moved.key, QStringLiteral("reset"));
        QCOMPARE(moved, (SignInPageElement{QStringLiteral("reset"), false, SignInElementPosition::Top, SignInElementStyle::Button}));
        // An argument passed as nullopt keeps the current value, so "reset" is still visible after
        // a change of position.
        QCOMPARE(reset.copyWith(std::nullopt, SignInElementPosition::Footer).visible, true);
    }

    // The lookup returns the design's own entry, even a hidden one, and falls back to the standard
    // button if the list has none. The reader fills in missing elements, so the list has to be
    // emptied by hand to reach the fallback.
    void googleButtonElement()
    {
        SignInPageDesign d = parse(designJson("{'elements':[{'key':'google','visible':false,'position':'footer','style':'text'}]}"));
        QCOMPARE(d.googleButtonElement(),
                 (SignInPageElement{QStringLiteral("google"), false, SignInElementPosition::Footer, SignInElementStyle::Text}));
        d.elements.clear();
        QCOMPARE(d.googleButtonElement(), (SignInPageElement{QStringLiteral("google"), true,
                                                             SignInElementPosition::BelowButton, SignInElementStyle::Button}));
    }

    // Accepted is a # followed by exactly six hexadecimal digits in either case, with nothing
    // around them. QColor itself also reads the forms with three and eight digits, so these rows
    // keep the function stricter than QColor.
    void parseHexColor_data()
    {
        QTest::addColumn<QByteArray>("value");  // a JSON value, or empty for none
        QTest::addColumn<QString>("expected");  // "#AARRGGBB", or "-"
        QTest::newRow("lower case") << QByteArray("\"#abcdef\"") << "#ffabcdef";
        QTest::newRow("upper case") << QByteArray("\"#00FF7F\"") << "#ff00ff7f";
        QTest::newRow("without #") << QByteArray("\"abcdef\"") << "-";
        QTest::newRow("three digits") << QByteArray("\"#abc\"") << "-";
        QTest::newRow("seven digits") << QByteArray("\"#abcdef1\"") << "-";
        QTest::newRow("eight digits") << QByteArray("\"#11223344\"") << "-";
        QTest::newRow("not hexadecimal") << QByteArray("\"#abcdeg\"") << "-";
        QTest::newRow("leading blank") << QByteArray("\" #abcdef\"") << "-";
        QTest::newRow("a number") << QByteArray("123456") << "-";
        QTest::newRow("absent") << QByteArray() << "-";
    }
    void parseHexColor()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // The decoded value is held in a local because the function takes a pointer to it; the row
        // without a value passes a null pointer, the case of a missing member.
        const std::optional<json::Value> v = value.isEmpty() ? std::nullopt : std::optional(json::decode(value));
        const auto colour = settings::parseHexColor(v ? &*v : nullptr);
        // QColor::name() writes lower-case digits with the alpha first, so "#00FF7F" is expected
        // as "#ff00ff7f".
        QCOMPARE(colour ? colour->name(QColor::HexArgb) : QStringLiteral("-"), expected);
    }

    // The bucket is the key a language tag is looked up under, with - and _ both accepted as
    // separators. Chinese splits in two: the script Hant or the regions TW and HK give "zh_Hant",
    // the other Chinese tags here give "zh". Any other language in the rows uses its language part
    // alone.
    void designTexts_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("expected");  // "-" for none
        QTest::newRow("english") << "en" << "en" << "Hello";
        QTest::newRow("malay, own text") << "ms-MY" << "ms" << "Selamat";
        QTest::newRow("simplified, blank: no fall-back") << "zh-Hans-CN" << "zh" << "-";
        QTest::newRow("simplified by region") << "zh-CN" << "zh" << "-";
        QTest::newRow("traditional by script") << "zh-Hant" << "zh_Hant" << "Hello";
        QTest::newRow("traditional by script and region") << "zh-Hant-TW" << "zh_Hant" << "Hello";
        QTest::newRow("traditional by Taiwan") << "zh-TW" << "zh_Hant" << "Hello";
        QTest::newRow("traditional by Hong Kong") << "zh_HK" << "zh_Hant" << "Hello";
        QTest::newRow("another language: English") << "fr_FR" << "fr" << "Hello";
    }
    // A bucket that holds the text decides the result, even if the text is blank: "zh" has blanks
    // and yields nothing. Where the bucket has no such text, as with "zh_Hant" and "fr", the
    // English one is used.
    void designTexts()
    {
        QFETCH(QString, tag);
        QFETCH(QString, bucket);
        QFETCH(QString, expected);
        SignInPageDesign design;
        design.texts[QStringLiteral("en")][QStringLiteral("welcome")] = QStringLiteral("Hello");
        design.texts[QStringLiteral("ms")][QStringLiteral("welcome")] = QStringLiteral("Selamat");
        // Set directly, because the reader drops blank texts and would never deliver this one.
        design.texts[QStringLiteral("zh")][QStringLiteral("welcome")] = QStringLiteral("  ");
        QCOMPARE(authDesignTextBucket(tag), bucket);
        QCOMPARE(authDesignText(design, tag, QStringLiteral("welcome")).value_or(QStringLiteral("-")), expected);
        // A text that nobody wrote, not even in English: the screen's own wording.
        QVERIFY(!authDesignText(design, tag, QStringLiteral("title")));
    }

    // Only the address is built; no picture is requested. The backend is overridden so the result
    // does not depend on the configured server.
    void pictureAddress()
    {
        endpoints::setTestOverride(endpoints::Service::Backend, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(authDesignImageUrl(QStringLiteral("0123456789abcdef0123456789abcdef")),
                 api::currentApiBaseUrl() + QStringLiteral("/public/auth-design-images/0123456789abcdef0123456789abcdef"));
        // The address starts with the overridden server followed directly by the public path. A
        // two-character id gives an address too: the form of an id is checked when a design is
        // read, not here.
        QVERIFY(authDesignImageUrl(QStringLiteral("ab")).startsWith(QStringLiteral("http://127.0.0.1:9/public/")));
        endpoints::setTestOverride(endpoints::Service::Backend, QString());
    }
};

QV_TEST_CLASS(SignInPageDesignTest)
#include "sign_in_page_design_test.moc"
