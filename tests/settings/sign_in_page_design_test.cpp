#include "support/test_registry.h"

#include "settings/sign_in_page_design.h"
#include "settings/app_theme.h"
#include "settings/auth_design_theme.h"
#include "settings/tonal_palette.h"

#include <QTest>

using namespace settings;

namespace {
// JSON written with single quotes, to keep the texts readable.
QByteArray j(const char *text) { return QByteArray(text).replace('\'', '"'); }
} // namespace

namespace {
SignInPageDesign parse(const QByteArray &json)
{
    return readSignInDesignText(QString::fromUtf8(json));
}
QString theme(const QByteArray &member) { return QStringLiteral("{\"theme\":{%1}}").arg(QString::fromUtf8(member)); }
} // namespace

class SignInPageDesignTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QCOMPARE(readSignInDesignText(text), SignInPageDesign{});
        QCOMPARE(readSignInDesignText(std::nullopt), SignInPageDesign{});
    }

    void themeMembers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("overlay");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("buttonStyle");
        QTest::newRow("radius above range") << theme(j("'radius':40")) << 28.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("radius below range") << theme(j("'radius':-3")) << 0.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("radius as text") << theme(j("'radius':'20'")) << 12.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("overlay 79.5") << theme(j("'overlay':79.5")) << 12.0 << 80 << "centered" << "system" << "filled";
        QTest::newRow("overlay 12.5") << theme(j("'overlay':12.5")) << 12.0 << 13 << "centered" << "system" << "filled";
        QTest::newRow("overlay 95") << theme(j("'overlay':95")) << 12.0 << 80 << "centered" << "system" << "filled";
        QTest::newRow("overlay as text") << theme(j("'overlay':'50'")) << 12.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("enumerator spelling") << theme(j("'layout':'fullImage'")) << 12.0 << 30 << "centered" << "system" << "filled";
        QTest::newRow("wire name") << theme(j("'layout':'full_image','mode':'dark','button_style':'tonal'")) << 12.0 << 30
                                   << "full_image" << "dark" << "tonal";
        QTest::newRow("unknown words") << theme(j("'mode':'Dark','button_style':'ghost'")) << 12.0 << 30 << "centered"
                                       << "system" << "filled";
    }
    void themeMembers()
    {
        QFETCH(QString, json);
        const SignInPageDesign d = parse(json.toUtf8());
        QTEST(d.radius, "radius");
        QTEST(d.overlay, "overlay");
        QTEST(signInLayoutKey(d.layout), "layout");
        QTEST(d.mode, "mode");
        QTEST(d.buttonStyle, "buttonStyle");
    }

    void colorsAndPictures()
    {
        const auto d = parse(j("{'theme':{'link':'#00ff00','primary':'#abcdef','accent':'abcdef','card':'#abc', 'text':'#11223344','logo':'0123456789abcdef0123456789abcdef', 'background_image':'0123456789ABCDEF0123456789ABCDEF'}}"));
        QCOMPARE(d.colors.size(), 2);
        QCOMPARE(d.colors.at(0).first, QStringLiteral("primary"));  // role order, not the reply's
        QCOMPARE(d.colors.at(0).second, QColor(0xAB, 0xCD, 0xEF));
        QCOMPARE(d.colors.at(1).first, QStringLiteral("link"));
        QCOMPARE(d.logo, QStringLiteral("0123456789abcdef0123456789abcdef"));
        QVERIFY(!d.backgroundImage);
        QVERIFY(!parse(j("{'theme':{'logo':'0123456789abcdef0123456789abcde'}}")).logo);
    }

    void elements()
    {
        const auto d = parse(j("{'elements':[{'key':'reset','visible':false,'position':'top'},'x', {'key':'register','visible':false,'style':'button'},{'key':'register','visible':true}, {'key':'banner'},{'key':'support','visible':'yes','position':'side','style':'text'}]}"));
        QCOMPARE(d.elements.size(), 10);
        QCOMPARE(d.elements.at(0).key, QStringLiteral("reset"));
        QVERIFY(d.elements.at(0).visible);  // reset is always visible
        QCOMPARE(d.elements.at(0).position, SignInElementPosition::Top);
        QCOMPARE(d.elements.at(1).key, QStringLiteral("register"));
        QVERIFY(!d.elements.at(1).visible);  // the first occurrence wins
        QCOMPARE(d.elements.at(1).style, SignInElementStyle::Button);
        QCOMPARE(d.elements.at(2).key, QStringLiteral("support"));
        QVERIFY(!d.elements.at(2).visible);  // not a boolean: standard
        QCOMPARE(d.elements.at(2).position, SignInElementPosition::Footer);
        QCOMPARE(d.elements.at(2).style, SignInElementStyle::Text);
        QStringList rest;
        for (int i = 3; i < d.elements.size(); ++i)
            rest << d.elements.at(i).key;
        QCOMPARE(rest, (QStringList{"language", "server", "welcome", "remember", "google", "legal", "telegram"}));
    }

    void designTheme()
    {
        const ui::Theme light = settings::buildAppTheme(ui::Brightness::Light);
        // Dark on a light base: a dark scheme generated from red, black text on the red primary.
        auto t = settings::authDesignThemeData(parse(j("{'theme':{'mode':'dark','primary':'#FF0000','button_style':'tonal','radius':20}}")), light);
        const auto fromRed = settings::schemeFromSeed(QColor(0xFF, 0, 0), ui::Brightness::Dark);
        QCOMPARE(t.colors.brightness, ui::Brightness::Dark);
        QCOMPARE(t.colors.primary, QColor(0xFF, 0, 0));
        QCOMPARE(t.colors.onPrimary, QColor(Qt::black));
        QCOMPARE(t.colors.surface, fromRed.surface);
        QCOMPARE(t.pageBackground, fromRed.surface);
        QCOMPARE(t.filledButtonBackground.alpha(), 41);  // 16 % of 255
        QCOMPARE(t.filledButtonForeground, QColor(0xFF, 0, 0));
        QCOMPARE(t.inputRadius, 16.0);
        QCOMPARE(t.cardRadius, 20.0);
        // Following the application keeps the base scheme; the outline style has a border.
        t = settings::authDesignThemeData(parse(j("{'theme':{'button_style':'outline','background':'#101010','link':'#00ff00'}}")), light);
        QCOMPARE(t.colors.primary, light.colors.primary);
        QCOMPARE(t.pageBackground, QColor(0x10, 0x10, 0x10));
        QCOMPARE(t.filledButtonBorder, light.colors.primary);
        QCOMPARE(t.linkColor, QColor(0, 0xFF, 0));
        // Light on a light base keeps the base scheme too.
        t = settings::authDesignThemeData(parse(j("{'theme':{'mode':'light'}}")), light);
        QCOMPARE(t.colors.surfaceContainerHighest, light.colors.surfaceContainerHighest);
        QCOMPARE(t.filledButtonForeground, light.colors.onPrimary);
    }

    void texts()
    {
        const auto d = parse(j("{'text':{'en':{'title':' Welcome ','subtitle':'  '},'ms':{'title':''},'zh':'x'}}"));
        QCOMPARE(d.texts.value(QStringLiteral("en")).value(QStringLiteral("title")), QStringLiteral(" Welcome "));
        QVERIFY(!d.texts.value(QStringLiteral("en")).contains(QStringLiteral("subtitle")));
        QVERIFY(d.texts.contains(QStringLiteral("ms")));  // the bucket stays, empty
        QVERIFY(d.texts.value(QStringLiteral("ms")).isEmpty());
        QVERIFY(!d.texts.contains(QStringLiteral("zh")));
    }
};

QV_TEST_CLASS(SignInPageDesignTest)
#include "sign_in_page_design_test.moc"
