/*
 * Opens the settings screen in a test window, works it with keys, wheel and clicks, and checks the
 * entries, stored preferences, backend requests and snack bars that follow. Slots share one
 * fixture, rebuilt for each run, whose context holds the session, site settings and preference
 * controllers; the screen works on those same objects, so a slot can change them from outside and
 * read back what the screen did. The usual path is to prepare the context, call openScreen() and
 * act on a row found by its key. The account menu slot instead goes through the complete
 * application root.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/authenticator_app_screen.h"
#include "auth/session_state.h"
#include "company/announcements/announcements_page.h"
#include "dashboard/account_page.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/my_chart_phone_preference.h"
#include "dashboard/my_coins_screen.h"
#include "dashboard/signed_in_home.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/app_update_dialog.h"
#include "shell/contact_us_screen.h"
#include "shell/settings_screen.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "update_dialog_probe.h"
#include "widget_kit/widget_kinds.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QScrollArea>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using shell::SettingsScreen;

namespace {

// The order counts, because the lists are compared with the screen's titles position by position.
// Language is left out: the slot that uses these lists allows a single language, which hides that
// entry.
const QStringList kDisplay{"Themes", "Text size", "Colour preferences"};
const QStringList kApp{"Check for updates", "Logout"};

// Joins the groups in the order given, which must be their order on the screen. For example,
// kDisplay, widgets, narrowAccount and kApp give 3 + 1 + 2 + 2 = 8 titles.
QStringList titles(std::initializer_list<QStringList> parts)
{
    QStringList all;
    for (const QStringList &part : parts)
        all << part;
    return all;
}

// The rows fill this by position, so the order of the fields matters: Role{false, true} is a
// sub-administrator in a personal workspace. Role{} is a plain user there.
struct Role {
    bool admin = false;
    bool subadmin = false;
    QString tenantType = QStringLiteral("PERSONAL");
    QString tenantRole;
};

} // namespace

// QFETCH and addColumn carry these types through QVariant. The macro has to stand outside any
// namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(json::Object)

class SettingsScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Set anew by init(). Adding it to the window's layout makes the window its parent, so it goes
    // with the fixture and the pointer must not be used after cleanup().
    ui::Navigator *navigator = nullptr;
    ui::Messenger *messenger = nullptr;

    QWidget *window() { return f->window.get(); }
    auth::SessionState &session() { return f->context->session; }
    QString snackBar() const { return messenger->currentText(); }

    // Writes both flags, false ones too, and replaces the whole workspace, so a second call within
    // a slot leaves nothing of the earlier role behind.
    void applyRole(const Role &role)
    {
        session().setIsAdmin(role.admin);
        session().setIsSubadmin(role.subadmin);
        auth::Workspace workspace;
        workspace.tenantType = role.tenantType;
        // An empty role leaves the field at its default, so a personal workspace has no role set.
        if (!role.tenantRole.isEmpty())
            workspace.tenantRole = role.tenantRole;
        // Only a company workspace gets an id. No check in this class depends on the number.
        if (role.tenantType == QLatin1String("COMPANY"))
            workspace.tenantId = 7;
        session().setWorkspace(workspace);
    }
    // The token comes back in choosingALanguage() as the header "Bearer tok-1". A slot that does
    // not call this runs signed out.
    void signIn()
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        session().setProfile(profile);
        session().setToken(QStringLiteral("tok-1"));
    }
    // The screen on its own, in a navigator of the test window, with titled pages behind the rows.
    SettingsScreen *openScreen()
    {
        shell::AppContext &c = *f->context;
        shell::SettingsPages pages;
        // Makes a factory for an empty page. The object name is how a slot recognises which page a
        // row opened. The lambda keeps only the pointer, which is enough because the names are
        // string literals and outlive it.
        const auto page = [](const char *name) {
            return [name] {
                auto *w = new QWidget;
                w->setObjectName(QString::fromLatin1(name));
                return w;
            };
        };
        pages.systems = page("SystemsHub");
        pages.contactUs = page("ContactUsScreen");
        auto *screen = new SettingsScreen(
            shell::SettingsServices{c.session, c.backend, c.serverRegistry, c.locale, c.themeMode, c.textSize,
                                    c.siteSettings, c.colorPreferences, c.myChartPhone},
            std::move(pages), shell::AppUpdateChecker(nullptr, QStringLiteral("website")));
        navigator->push(screen, QStringLiteral("settings"));
        // Lets the pending show and layout events run, so that visibility and geometry can be read
        // by the caller.
        pump(20);
        return screen;
    }
    template<typename W = QWidget>
    W *rowControl(SettingsScreen *screen, const char *key) { return require<W>(screen, key); }
    // All titles share one object name, so the row is found by its text. Hidden rows are passed
    // over, and the result is the label's parent, which makes a click land on the row and not on
    // the label. Null means that no visible row has this title.
    QWidget *rowTitled(SettingsScreen *screen, const QString &title)
    {
        for (QLabel *label : screen->findChildren<QLabel *>(QString::fromLatin1(SettingsScreen::kRowTitle)))
            if (label->text() == title && label->isVisible())
                return label->parentWidget();
        return nullptr;
    }
    // Divider frames can exist while hidden, so only the visible ones count. Rows without site
    // links expect two; the link group brings a third.
    int visibleDividers(SettingsScreen *screen)
    {
        int n = 0;
        for (QFrame *frame : screen->findChildren<QFrame *>(QString::fromLatin1(SettingsScreen::kDivider)))
            n += frame->isVisible() ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        // A page beneath the settings screen, so that the screen is not the only one on the
        // navigator's stack.
        navigator->push(new QWidget, QStringLiteral("home"));
        messenger = new ui::Messenger(window());
        // The snack bars that snackBar() reads arrive through this application-wide key, so it has
        // to point at this run's messenger before a screen is opened.
        ui::appMessengerKey().set(messenger);
    }
    void cleanup()
    {
        // The theme and the catalogue outlive the fixture. Left at light or Chinese, they would
        // break the next slot, which expects "Dark Theme" and English texts.
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
        f.reset();
    }

    // ---- Which entries appear --------------------------------------------------------------------

    void entriesPerWindowAndRole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Role>("role");
        QTest::addColumn<json::Object>("site");
        QTest::addColumn<QStringList>("entries");
        // The narrow and the wide list differ in Profiles, My Coins and Contact Us, which need a
        // window at least 700 wide.
        const QStringList narrowAccount{"Authenticator App", "Active Devices"};
        const QStringList wideAccount{"Profiles", "Authenticator App", "Active Devices", "My Coins", "Contact Us"};
        const QStringList myChart{"Open Va Zerud full screen"};
        const QStringList widgets{"Dashboard widgets"};
        // The width 650 is below 700, so the shortcuts are missing. The shorter side is also 650,
        // not below 600, so the full-screen switch is missing too.
        QTest::newRow("650 x 800: neither the shortcuts nor the switch")
            << QSize(650, 800) << Role{} << json::Object{} << titles({kDisplay, widgets, narrowAccount, kApp});
        // One pixel under the limit of the switch: the shorter side is 599.
        QTest::newRow("599 x 800: the switch only")
            << QSize(599, 800) << Role{} << json::Object{} << titles({kDisplay, myChart, widgets, narrowAccount, kApp});
        // The height is the shorter side here. 560 is below 600 and brings the switch, while the
        // width of 1280 keeps the shortcuts.
        QTest::newRow("1280 x 560: both")
            << QSize(1280, 560) << Role{} << json::Object{} << titles({kDisplay, myChart, widgets, wideAccount, kApp});
        // Exactly 700 already counts as wide, and as the shorter side it is too large for the
        // switch.
        QTest::newRow("700 x 800: the shortcuts only")
            << QSize(700, 800) << Role{} << json::Object{} << titles({kDisplay, widgets, wideAccount, kApp});
        QTest::newRow("personal sub-administrator: Systems and Announcements, no Users")
            << QSize(1280, 800) << Role{false, true} << json::Object{}
            << titles({kDisplay, widgets, {"Systems", "Announcements"}, wideAccount, kApp});
        // The administrator flag brings Users, Companies and Systems. Announcements stays away
        // although the sub-administrator of the row above has it, because this user is a mere
        // member of a company workspace.
        QTest::newRow("company member who is a platform administrator: no Announcements")
            << QSize(1280, 800) << Role{true, false, "COMPANY", "MEMBER"} << json::Object{}
            << titles({kDisplay, widgets, {"Users", "Companies", "Systems"},
                       {"Profiles", "Authenticator App", "Active Devices", "My Coins", "Telegram Trend Info", "Contact Us"}, kApp});
        // Telegram Trend Info appears without a telegram_url in the site settings: a company
        // workspace is enough.
        QTest::newRow("company owner: Companies and Announcements")
            << QSize(1280, 800) << Role{false, false, "COMPANY", "OWNER"} << json::Object{}
            << titles({kDisplay, widgets, {"Companies", "Announcements"},
                       {"Profiles", "Authenticator App", "Active Devices", "My Coins", "Telegram Trend Info", "Contact Us"}, kApp});
        // In a personal workspace it is the address that brings the Telegram entry; the plain wide
        // rows above lack both.
        QTest::newRow("personal workspace with a Telegram address")
            << QSize(1280, 800) << Role{} << json::Object{{"telegram_url", "https://t.me/acme"}}
            << titles({kDisplay, widgets,
                       {"Profiles", "Authenticator App", "Active Devices", "My Coins", "Telegram Trend Info", "Contact Us"}, kApp});
        // The address does not help here, since the Telegram entry needs the wide window as well.
        QTest::newRow("narrow window with a Telegram address")
            << QSize(650, 800) << Role{} << json::Object{{"telegram_url", "https://t.me/acme"}}
            << titles({kDisplay, widgets, narrowAccount, kApp});
        // Each address brings one entry: site_url gives Share, and the other three give the legal
        // and help links. They stand between the account group and the application group.
        QTest::newRow("the site's links")
            << QSize(650, 800) << Role{}
            << json::Object{{"site_url", "https://acme.example"}, {"privacy_url", "https://acme.example/p"},
                            {"terms_url", "https://acme.example/t"}, {"account_deletion_url", "https://acme.example/d"}}
            << titles({kDisplay, widgets, narrowAccount, {"Share", "Privacy Policy", "Terms of Service", "Account Deletion Help"}, kApp});
    }
    void entriesPerWindowAndRole()
    {
        QFETCH(QSize, size);
        QFETCH(Role, role);
        QFETCH(json::Object, site);
        QFETCH(QStringList, entries);
        window()->resize(size);
        // With a single language allowed, the Language entry is hidden and the expected lists can
        // begin with Themes.
        f->context->locale.setCompanyLanguages({"en"}, QStringLiteral("en"));
        // Role and site settings are in place before the screen is built, so this slot tests the
        // first build of the list. Later changes are the subject of entriesFollowTheirSources().
        applyRole(role);
        f->context->siteSettings.saveCompanySiteInfo(site);
        SettingsScreen *screen = openScreen();
        // The screen's own list is checked first; the labels below prove that what it reports is
        // also what can be seen.
        QCOMPARE(screen->entryTitles(), entries);
        // Visible rows are exactly those entries, in that order on the screen.
        QStringList shown;
        for (QLabel *label : screen->findChildren<QLabel *>(QString::fromLatin1(SettingsScreen::kRowTitle)))
            if (label->isVisible())
                shown << label->text();
        QCOMPARE(shown, entries);
        // A divider between the groups; none stands twice in a row when the links are absent.
        QCOMPARE(visibleDividers(screen), site.contains("privacy_url") ? 3 : 2);
        QCOMPARE(isShown(screen, SettingsScreen::kProfiles), size.width() >= 700);
        // The limit applies to the shorter side and not to the width, so a phone held sideways
        // counts as well.
        QCOMPARE(isShown(screen, SettingsScreen::kMyChartFullScreen), std::min(size.width(), size.height()) < 600);
    }

    // A change of the role flags, the workspace, the site settings or the window shows at once.
    void entriesFollowTheirSources()
    {
        window()->resize(1280, 800);
        f->context->locale.setCompanyLanguages({"en"}, QStringLiteral("en"));
        SettingsScreen *screen = openScreen();
        QVERIFY(!screen->entryTitles().contains("Users"));
        // Nothing waits between this change and the checks, so the screen has to renew its list
        // while the setter is running. The same holds for the workspace and the site settings
        // below.
        session().setIsAdmin(true);
        QVERIFY(screen->entryTitles().contains("Users"));
        QVERIFY(screen->entryTitles().contains("Systems"));
        applyRole(Role{false, false, "COMPANY", "ADMIN"});
        // Positions 0 to 3 hold the three display titles and Dashboard widgets, because neither
        // Language nor the full-screen switch shows here. The administration group therefore
        // starts at 4. The new role also cleared the administrator flag, so Users no longer leads
        // it.
        QCOMPARE(screen->entryTitles().mid(4, 2), (QStringList{"Companies", "Announcements"}));
        f->context->siteSettings.saveCompanySiteInfo(json::Object{{"privacy_url", "https://acme.example/p"}});
        QVERIFY(screen->entryTitles().contains("Privacy Policy"));
        window()->resize(599, 800);
        // A resize reaches the nested screen through layout events, so unlike the setters above it
        // needs a turn of the event loop.
        pump(20);
        QVERIFY(!screen->entryTitles().contains("Profiles"));
        QVERIFY(screen->entryTitles().contains("Open Va Zerud full screen"));
        // One allowed language hides the entry; two show it first.
        QVERIFY(!screen->entryTitles().contains("Language"));
        f->context->locale.setCompanyLanguages({QStringLiteral("en"), QStringLiteral("ms")}, QStringLiteral("en"));
        // value(0) gives an empty string on an empty list, so a missing entry fails the comparison
        // instead of stopping the program.
        QCOMPARE(screen->entryTitles().value(0), QStringLiteral("Language"));
    }

    // ---- Display preferences ---------------------------------------------------------------------

    void languageLabelsFollowTheDisplayLanguage_data()
    {
        // Every row names the same four languages in the display language and not each in its own:
        // under Malay, English reads "Bahasa Inggeris".
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("labels");
        // In the order of the allowed languages.
        QTest::newRow("English") << "en" << QStringList{"English", "Simplified Chinese", "Traditional Chinese", "Bahasa Malaysia"};
        QTest::newRow("Malay") << "ms" << QStringList{"Bahasa Inggeris", "Bahasa Cina Ringkas", "Bahasa Cina Tradisional", "Bahasa Malaysia"};
        QTest::newRow("Simplified") << "zh" << QStringList{"英文", "简体中文", "繁体中文", "马来文"};
        QTest::newRow("Traditional") << "zh_Hant" << QStringList{"英文", "簡體中文", "繁體中文", "馬來文"};
    }
    void languageLabelsFollowTheDisplayLanguage()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, labels);
        settings::LocaleController &locale = f->context->locale;
        // The allowed languages come first, so that the tag chosen next is already one of them.
        locale.setCompanyLanguages({"en", "ms", "zh", "zh_Hant"}, QStringLiteral("en"));
        locale.setLocale(settings::AppLocale::ofTag(display));
        // The controller decides which item is current and the catalogue supplies the labels, so
        // both are set before the screen is built.
        l10n::CurrentCatalogue::instance().setLocale(display);
        SettingsScreen *screen = openScreen();
        auto *box = rowControl<QComboBox>(screen, SettingsScreen::kLanguageChoice);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        QCOMPARE(shown, labels);
        // Each item carries its language tag as data, which makes this check independent of the
        // translated label.
        QCOMPARE(box->currentData().toString(), display);
    }

    // Signed out the choice stays on the device; signed in it goes to the profile, and a failure
    // says so while the language stays.
    void choosingALanguage_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The status has no effect in this row, since no request may be sent while signed out.
        QTest::newRow("signed out") << false << 200 << QString();
        QTest::newRow("signed in") << true << 200 << QString();
        QTest::newRow("refused") << true << 400 << QStringLiteral("Error: Locale not supported");
    }
    void choosingALanguage()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, message);
        if (signedIn)
            signIn();
        f->backend.onJson("PUT", "/profile/locale", status,
                          status == 200 ? QByteArray("{\"locale\":\"ms\"}") : QByteArray("{\"detail\":\"Locale not supported\"}"));
        settings::LocaleController &locale = f->context->locale;
        locale.setCompanyLanguages({"en", "ms"}, QStringLiteral("en"));
        SettingsScreen *screen = openScreen();
        auto *box = rowControl<QComboBox>(screen, SettingsScreen::kLanguageChoice);
        box->setFocus();
        // On the closed drop-down with the focus, Down moves from en at row 0 to ms at row 1
        // without opening the list.
        QTest::keyClick(box, Qt::Key_Down);
        // Language and stored preference are checked before the request is awaited: the change on
        // the device does not depend on the server's answer.
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("ms"));
        QCOMPARE(platform::preferences().getString("locale_tag").value_or(QString()), QStringLiteral("ms"));
        if (!signedIn) {
            // An unwanted request needs time to arrive before a count of zero means anything.
            pump(100);
            QCOMPARE(f->backend.countOf("/profile/locale"), 0);
            return;
        }
        QVERIFY(f->backend.waitForRequest("/profile/locale"));
        const RecordedRequest sent = f->backend.requestsTo("/profile/locale").first();
        QCOMPARE(sent.method, QByteArray("PUT"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.body, QByteArray("{\"locale\":\"ms\"}"));
        if (message.isEmpty()) {
            // The absence of a message cannot be awaited, so the reply gets a fixed time to cause
            // one. In the refused row the text can be polled for instead.
            pump(50);
            QCOMPARE(snackBar(), QString());
        } else {
            // The text is "Error: " followed by the detail of the reply, so the user reads the
            // server's own reason.
            QTRY_COMPARE(snackBar(), message);
        }
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("ms"));
    }

    // The wheel turned over the language drop-down while scrolling the page scrolls the page and
    // leaves the language alone (nothing is sent); once the drop-down has the focus it takes the
    // wheel.
    void wheelOverTheLanguageScrollsThePage()
    {
        // Being signed in makes the later count of zero meaningful: a language changed by accident
        // would send a request.
        signIn();
        f->backend.onJson("PUT", "/profile/locale", 200, "{\"locale\":\"ms\"}");
        settings::LocaleController &locale = f->context->locale;
        locale.setCompanyLanguages({"en", "ms"}, QStringLiteral("en"));
        // So low a window leaves the page taller than its view, which gives the scroll bar a range
        // to move in.
        window()->resize(700, 360);
        SettingsScreen *screen = openScreen();
        auto *box = rowControl<QComboBox>(screen, SettingsScreen::kLanguageChoice);
        QScrollArea *page = nullptr;
        // Climbs from the drop-down to the nearest scroll area around it and stops there, or at
        // the top with null.
        for (QWidget *w = box->parentWidget(); w && !page; w = w->parentWidget())
            page = qobject_cast<QScrollArea *>(w);
        QVERIFY(page);
        QScrollBar *bar = page->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        // Bring the drop-down under the pointer at the top of the page, unfocused.
        page->ensureWidgetVisible(box);
        const int start = bar->value();
        QVERIFY(!box->hasFocus());
        // The same turn selects ms at the end of this slot, so here only the missing focus can
        // keep the language as it is.
        wheel(box, -1);
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("en"));
        QCOMPARE(box->currentData().toString(), QStringLiteral("en"));
        // If bringing the drop-down into view has already moved the page to its end, it cannot
        // scroll further, so resting at the maximum passes too.
        QVERIFY(bar->value() > start || bar->value() == bar->maximum());
        pump(50);
        QCOMPARE(f->backend.countOf("/profile/locale"), 0);
        box->setFocus();
        // Focus may arrive only once the window is active, and the wheel must not turn before
        // that.
        QTRY_VERIFY(box->hasFocus());
        wheel(box, -1);
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("ms"));
        QVERIFY(f->backend.waitForRequest("/profile/locale"));
    }

    void themeTextSizeAndVaZerudSwitch()
    {
        // The shorter side has to be below 600, or the full-screen switch used further down would
        // not be shown.
        window()->resize(599, 800);
        SettingsScreen *screen = openScreen();
        auto *theme = rowControl<QComboBox>(screen, SettingsScreen::kThemeChoice);
        QCOMPARE(theme->currentText(), QStringLiteral("Dark Theme"));
        theme->setFocus();
        // Light stands directly above Dark in the list, so one step up selects it.
        QTest::keyClick(theme, Qt::Key_Up);
        QCOMPARE(f->context->themeMode.mode(), ui::ThemeMode::Light);
        // Each choice is checked twice, in its controller and in the stored preference, because
        // the stored one is what a later start can read.
        QCOMPARE(platform::preferences().getString("theme_mode").value_or(QString()), QStringLiteral("light"));
        auto *size = rowControl<QComboBox>(screen, SettingsScreen::kTextSizeChoice);
        QCOMPARE(size->currentText(), QStringLiteral("Medium"));
        size->setFocus();
        QTest::keyClick(size, Qt::Key_Down);
        QCOMPARE(f->context->textSize.size(), settings::TextSize::Large);
        QCOMPARE(platform::preferences().getString("text_size").value_or(QString()), QStringLiteral("large"));

        dashboard::MyChartPhonePreference &phone = f->context->myChartPhone;
        // The switch shows the stored choice, so that must have been loaded before the box is
        // read. With nothing stored it is on.
        QVERIFY(phone.loaded());
        auto *on = rowControl<QCheckBox>(screen, SettingsScreen::kMyChartSwitch);
        QVERIFY(on->isChecked());
        click(on);
        QVERIFY(!phone.openFullScreen());
        // Comparing with an optional tells a stored false from a value that was never written.
        QCOMPARE(platform::preferences().getBool(dashboard::kMyChartFullScreenOnPhonePref), std::optional<bool>(false));
        // The row itself toggles it too.
        click(require<QWidget>(screen, SettingsScreen::kMyChartFullScreen));
        // One click on the row must toggle exactly once. Were row and box both to react, the value
        // would end at false again.
        QVERIFY(phone.openFullScreen());
        QVERIFY(on->isChecked());
    }

    // ---- Support, sharing and links --------------------------------------------------------------

    void supportEmailIsCopied()
    {
        // The copy button belongs to the Contact Us row, which is missing below a width of 700.
        window()->resize(1280, 800);
        SettingsScreen *screen = openScreen();
        QVERIFY(!isShown(screen, SettingsScreen::kCopySupportEmail));
        // Saved while the screen is open: the button has to appear at once, without reopening the
        // page.
        f->context->siteSettings.saveCompanySiteInfo(json::Object{{"support_email", "help@acme.example"}});
        QVERIFY(isShown(screen, SettingsScreen::kCopySupportEmail));
        QCOMPARE(require<QToolButton>(screen, SettingsScreen::kCopySupportEmail)->toolTip(), QStringLiteral("Copy support email"));
        click(require<QWidget>(screen, SettingsScreen::kCopySupportEmail));
        QCOMPARE(f->doubles.clipboard->value, QStringLiteral("help@acme.example"));
        QCOMPARE(snackBar(), QStringLiteral("Support email copied: help@acme.example"));
        // The row still opens the contact form.
        click(require<QWidget>(screen, SettingsScreen::kContactUs));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("ContactUsScreen"));
    }

    // The desktop has no share sheet: the site's address is copied instead.
    void shareFallsBackToCopyingTheAddress_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<json::Object>("site");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("shared");
        QTest::newRow("named") << "en" << json::Object{{"site_url", "https://acme.example"}, {"company_name", "Acme"}}
                               << "Share the Acme app." << "Acme: https://acme.example";
        // A missing name is filled in as empty text. That leaves two spaces in the subtitle and a
        // bare colon at the start of the shared text.
        QTest::newRow("no company name") << "en" << json::Object{{"site_url", "https://acme.example"}}
                                         << "Share the  app." << ": https://acme.example";
        // The separator comes from the catalogue: Chinese uses the full-width colon, with no space
        // after it.
        QTest::newRow("full-width colon") << "zh" << json::Object{{"site_url", "https://acme.example"}, {"company_name", "Acme"}}
                                          << "分享 Acme 应用。" << "Acme：https://acme.example";
    }
    void shareFallsBackToCopyingTheAddress()
    {
        QFETCH(QString, display);
        QFETCH(json::Object, site);
        QFETCH(QString, subtitle);
        QFETCH(QString, shared);
        l10n::CurrentCatalogue::instance().setLocale(display);
        f->context->siteSettings.saveCompanySiteInfo(site);
        SettingsScreen *screen = openScreen();
        QWidget *row = require<QWidget>(screen, SettingsScreen::kShare);
        // Searched within the row, because subtitles of other rows have the same object name.
        QCOMPARE(require<QLabel>(row, SettingsScreen::kRowSubtitle)->text(), subtitle);
        click(row);
        // The share sheet is asked first, with name and address together. Only after it declines
        // is the clipboard filled, and then with the address alone.
        QCOMPARE(f->doubles.clipboard->shared, QStringList{shared});
        QCOMPARE(f->doubles.clipboard->value, QStringLiteral("https://acme.example"));
        QCOMPARE(snackBar(), l10n::catalogueOf(screen).websiteLinkCopied());
        // The check above takes its text from the catalogue and so works in any language. This one
        // pins the English wording itself.
        if (display == QLatin1String("en"))
            QCOMPARE(snackBar(), QStringLiteral("Website link copied."));
    }

    void aWorkingShareSheetCopiesNothing()
    {
        f->doubles.clipboard->shareAvailable = true;
        f->context->siteSettings.saveCompanySiteInfo(json::Object{{"site_url", "https://acme.example"}});
        SettingsScreen *screen = openScreen();
        click(require<QWidget>(screen, SettingsScreen::kShare));
        // One request to the sheet, and then an untouched clipboard and no snack bar: the fallback
        // must not run after a success.
        QCOMPARE(f->doubles.clipboard->shared.size(), 1);
        QCOMPARE(f->doubles.clipboard->value, QString());
        QCOMPARE(snackBar(), QString());
    }

    void legalLinksOpenOnlyHttps_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("launcherWorks");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://acme.example/privacy" << true << true;
        QTest::newRow("http is refused") << "http://acme.example/privacy" << true << false;
        QTest::newRow("a file is refused") << "file:///etc/passwd" << true << false;
        // This address passes the scheme check, so the launcher is called once and reports
        // failure. The refused rows end before any call.
        QTest::newRow("the browser fails") << "https://acme.example/privacy" << false << false;
    }
    void legalLinksOpenOnlyHttps()
    {
        QFETCH(QString, address);
        QFETCH(bool, launcherWorks);
        QFETCH(bool, opened);
        f->doubles.launcher->succeed = launcherWorks;
        f->context->siteSettings.saveCompanySiteInfo(json::Object{{"privacy_url", json::str(address)}});
        SettingsScreen *screen = openScreen();
        click(require<QWidget>(screen, SettingsScreen::kPrivacy));
        // A refused scheme never reaches the system.
        QCOMPARE(f->doubles.launcher->opened.size(), address.startsWith(QLatin1String("https:")) ? 1 : 0);
        // The user reads the same sentence whether the scheme was refused or the browser failed;
        // only the launcher's record tells the two apart.
        QCOMPARE(snackBar(), opened ? QString() : QStringLiteral("Unable to open this link."));
    }

    // ---- The manual update check -----------------------------------------------------------------

    void updateCheckOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("message");
        // Build 22 is above the installed build 21, which the row's subtitle shows, so the dialog
        // is due.
        QTest::newRow("newer build, offered even when skipped")
            << 200
            << QByteArray("{\"build_number\":22,\"minimum_build_number\":0,\"mandatory\":false,\"version_name\":\"2.1.0\","
                          "\"download_url\":\"https://acme.example/q.msi\",\"release_notes\":{\"en\":\"Faster charts\"}}")
            << true << QString();
        // A 404 means that there is no newer build and counts as a good answer. Only the 500 below
        // is reported as a failed check.
        QTest::newRow("none") << 404 << QByteArray("{\"detail\":\"none\"}") << false
                              << QStringLiteral("You are using the latest available version.");
        QTest::newRow("failure") << 500 << QByteArray("{\"detail\":\"boom\"}") << false
                                 << QStringLiteral("Unable to check for updates. Please try again.");
    }
    void updateCheckOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, dialog);
        QFETCH(QString, message);
        // This is the very build that the reply offers. A check that respected the skipped build
        // would show no dialog, so the first row proves that the manual one ignores it.
        platform::preferences().setInt(QString::fromLatin1(shell::kUpdateSkippedBuildKey), 22);
        f->backend.onJson("GET", "/app-releases/latest", status, reply);
        SettingsScreen *screen = openScreen();
        QWidget *row = require<QWidget>(screen, SettingsScreen::kCheckForUpdates);
        QCOMPARE(require<QLabel>(row, SettingsScreen::kRowSubtitle)->text(), QStringLiteral("Installed version: 2.0.2 (21)"));
        // Two taps start one check; the row is busy meanwhile.
        click(row);
        QVERIFY(screen->checking());
        QVERIFY(isShown(screen, SettingsScreen::kUpdateBusy));
        QVERIFY(!row->isEnabled());
        click(row);
        // The second click meets a disabled row. This call goes past the row straight to the
        // method, so the screen itself has to turn away a check while one is running.
        ui::startDetached(screen, screen->checkForUpdates(), "Update check failed: ");
        if (dialog) {
            QTRY_VERIFY(shownUpdateDialog());
            // The check lasts until the dialog is answered, so the row stays busy and no second
            // dialog can be started from it.
            QVERIFY(screen->checking());
            click(require<QWidget>(shownUpdateDialog(), shell::AppUpdateDialog::kLater));
            QTRY_VERIFY(!shownUpdateDialog());
        } else {
            QTRY_COMPARE(snackBar(), message);
        }
        QTRY_VERIFY(!screen->checking());
        QVERIFY(row->isEnabled());
        QVERIFY(!isShown(screen, SettingsScreen::kUpdateBusy));
        // Counted after the check has ended: the two clicks and the direct call together made one
        // request.
        QCOMPARE(f->backend.countOf("/app-releases/latest"), 1);
    }

    // ---- Through the root: the dashboard's account page and app bar, the pages and sign-out --------

    void accountMenuPagesAndSignOut()
    {
        // The root brings its own navigator, so the one from init() plays no part in this slot.
        // Signing in after the root is shown makes it replace the sign-in page with the dashboard,
        // which is awaited below.
        shell::AppRoot &root = f->showRoot();
        signIn();
        // The Users entry depends on this flag; without it the list of pages below would fail at
        // that row.
        session().setIsAdmin(true);
        ui::Navigator *nav = root.navigator();
        QTRY_VERIFY(isShown(nav, dashboard::DashboardPage::kSettings));
        auto *dashboardPage = nav->findChild<dashboard::DashboardPage *>();
        QVERIFY(dashboardPage);
        // Runs the section change to its end before the account page is looked for.
        run(dashboardPage->state().selectSection(QStringLiteral("me")));
        QTRY_VERIFY(isShown(nav, dashboard::AccountPage::kProfiles));
        click(require<QWidget>(nav, dashboard::AccountPage::kProfiles));
        QTRY_COMPARE(nav->currentPage()->objectName(), QStringLiteral("ProfileHubScreen"));
        nav->pop();
        QTRY_VERIFY(isShown(nav, dashboard::DashboardPage::kSettings));
        click(require<QWidget>(nav, dashboard::DashboardPage::kSettings));
        QTRY_COMPARE(nav->currentPage()->objectName(), QString::fromLatin1(SettingsScreen::kScreen));
        // The pointer stays good for the whole slot, because the pages below are pushed above this
        // screen and popped again.
        auto *screen = qobject_cast<SettingsScreen *>(nav->currentPage());

        // Opens a page by its row title and comes back. A failed check leaves only this lambda:
        // the slot is marked as failed, but the calls after it still run.
        const auto opens = [&](const QString &title, const QString &page) {
            QWidget *row = rowTitled(screen, title);
            QVERIFY2(row, qPrintable(title));
            click(row);
            QTRY_COMPARE(nav->currentPage()->objectName(), page);
            nav->pop();
            // The settings screen has to be on top again before the next row can be clicked.
            QTRY_COMPARE(nav->currentPage(), screen);
        };
        opens(QStringLiteral("Systems"), QStringLiteral("SystemsHub"));
        opens(QStringLiteral("Users"), QStringLiteral("UsersAdminScreen"));
        opens(QStringLiteral("Dashboard widgets"), QStringLiteral("DashboardWidgetsScreen"));
        opens(QStringLiteral("My Coins"), QString::fromLatin1(dashboard::MyCoinsScreen::kScreen));
        opens(QStringLiteral("Authenticator App"), QString::fromLatin1(auth::AuthenticatorAppScreen::kScreen));
        opens(QStringLiteral("Contact Us"), QString::fromLatin1(shell::ContactUsScreen::kScreen));
        opens(QStringLiteral("Announcements"), QString::fromLatin1(company::AnnouncementsScreen::kScreen));

        f->backend.onJson("POST", "/logout", 200, "{}");
        click(require<QWidget>(screen, SettingsScreen::kLogout));
        // The sign-in route must be the only one left, so that going back cannot reach a page of
        // the ended session.
        QTRY_COMPARE(nav->routeNames(), QStringList{QString::fromLatin1(shell::AppRoot::kSignInRoute)});
        QVERIFY(!session().hasToken());
    }

    // ---- Screenshots -----------------------------------------------------------------------------

    void screenshots_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("light");
        // Two roles, two widths and two themes give eight rows. The tag, such as admin_1280_dark,
        // becomes part of the picture's file name and so has to be unique.
        for (bool admin : {true, false})
            for (int width : {1280, 420})
                for (bool light : {false, true})
                    QTest::newRow(qPrintable(QStringLiteral("%1_%2_%3").arg(admin ? "admin" : "member").arg(width).arg(light ? "light" : "dark")))
                        << admin << width << light;
    }
    void screenshots()
    {
        QFETCH(bool, admin);
        QFETCH(int, width);
        QFETCH(bool, light);
        // The two widths fall on opposite sides of both limits: 420 hides the shortcuts and shows
        // the full-screen switch, 1280 by 1180 does the reverse.
        window()->resize(width, 1180);
        applyRole(admin ? Role{true, false, "COMPANY", "OWNER"} : Role{});
        // Four allowed languages make the Language entry appear in the pictures, which the slots
        // with one language never show.
        f->context->locale.setCompanyLanguages({"en", "ms", "zh", "zh_Hant"}, QStringLiteral("en"));
        f->context->siteSettings.saveCompanySiteInfo(json::Object{{"site_url", "https://acme.example"},
                                                                   {"company_name", "Acme"},
                                                                   {"support_email", "help@acme.example"},
                                                                   {"privacy_url", "https://acme.example/p"},
                                                                   {"terms_url", "https://acme.example/t"}});
        const ui::ThemeMode mode = light ? ui::ThemeMode::Light : ui::ThemeMode::Dark;
        // The controller supplies the choice shown in the theme drop-down and ui::theme() the
        // colours, so both are set to keep the picture consistent.
        f->context->themeMode.setThemeMode(mode);
        ui::theme().setMode(mode);
        openScreen();
        pump(50);
        // The slot compares nothing; the saved picture is meant to be looked at.
        saveScreenshot(window(), QStringLiteral("settings_") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(SettingsScreenTest)
#include "settings_screen_test.moc"
