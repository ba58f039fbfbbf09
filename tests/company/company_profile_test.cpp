/*
 * Drives the company profile form against a fake backend and checks what it shows, what it sends
 * and how it lays itself out. A local Rig per test signs in as owner, serves one profile JSON for
 * the GET, opens the screen and waits for the load to end; the test then types, clicks Save and
 * inspects the recorded PUT, the messages and the field errors. The country list and the width
 * rule are also checked directly, without going through the form. Replies have to be registered
 * before the step that triggers their request.
 */
#include "company_setup_rig.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "company/setup/company_profile_screen.h"
#include "company/setup/country_list.h"
#include "company/setup/country_picker.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/loading_state.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

const QString kCompanyProfilePath = QStringLiteral("/company/profile");

} // namespace

class CompanyProfileTest : public QObject {
    Q_OBJECT
    using S = company::CompanyProfileScreen;
    // The screen names its inputs by a prefix plus the JSON key, so tests can address a field by
    // the key it is sent under.
    static QString fieldKey(const char *key) { return QString::fromLatin1(S::kFieldPrefix) + QString::fromLatin1(key); }

    // The null screen pointer is filled by start(), so input() and field() may be used only after
    // it.
    struct Rig : CompanyAccessRig {
        S *screen = nullptr;
        void start(const QByteArray &profile, QSize size = QSize(1280, 720))
        {
            prepare(QStringLiteral("OWNER"), size);
            // Registered before the screen is opened, because opening it starts the read that this
            // reply answers.
            backend().onJson("GET", kCompanyProfilePath, 200, profile);
            screen = open(new S({session(), client()}), QStringLiteral("company-profile"));
            // Values set while the load is still running could be overwritten by it, so the wait
            // comes before any test step.
            QTest::qWaitFor([this] { return !screen->loading(); }, 10000);
        }
        QLineEdit *input(const char *key) { return require<QLineEdit>(screen, fieldKey(key)); }
        // Relies on the line edit being a direct child of its FormField; with another widget in
        // between the cast gives null.
        ui::FormField *field(const char *key) { return qobject_cast<ui::FormField *>(input(key)->parentWidget()); }
        int puts() const { return countOf("PUT", kCompanyProfilePath); }
    };

private Q_SLOTS:
    // Checks both the size and the set of codes: 249 entries and 249 distinct codes together rule
    // out duplicates.
    void countryListHoldsTheAssignedCodesInNameOrder()
    {
        const auto list = company::countryList();
        QCOMPARE(int(list.size()), 249);
        QSet<QString> codes;
        for (const company::Country &c : list)
            codes << QString::fromLatin1(c.code);
        QCOMPARE(codes.size(), 249);
        QCOMPARE(QString::fromLatin1(list.front().code), QStringLiteral("AF"));
        // Second place shows that Å sorts as A; plain code point order would put it after
        // Zimbabwe.
        QCOMPARE(QString::fromUtf8(list[1].name), QString::fromUtf8("Åland Islands"));
        QCOMPARE(QString::fromLatin1(list.back().code), QStringLiteral("ZW"));
        // The lookup ignores case and surrounding blanks, so " my " counts as MY, while a null
        // string is not a code.
        QVERIFY(company::isKnownCountryCode(QStringLiteral(" my ")));
        QVERIFY(!company::isKnownCountryCode(QStringLiteral("XK")));
        QVERIFY(!company::isKnownCountryCode(QString()));
    }

    // The fixture stores the country as "my ", so this covers the way in (shown as Malaysia, held
    // as MY) and the way out (sent as MY).
    void storedCodeIsShownByNameAndSentBackTrimmed()
    {
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/company_profile.json")));
        QCOMPARE(require<QLabel>(r.screen, S::kCompanyId)->text(), QStringLiteral("Company ID: acme-01"));
        QCOMPARE(require<QLineEdit>(r.screen, S::kCountry)->text(), QStringLiteral("Malaysia"));
        QCOMPARE(r.screen->countryCode(), QStringLiteral("MY"));
        QCOMPARE(r.input("address_line2")->text(), QString());
        // Surrounding blanks go; a blank second address line is not sent at all.
        r.input("name")->setText(QStringLiteral("  Acme Trading Sdn Bhd "));
        r.input("address_line2")->setText(QStringLiteral("   "));
        // This reply leaves out the city and other fields on purpose: the empty city at the end
        // can then come only from the reply, not from what the form held before.
        FakeResponse stored = FakeResponse::json(
            200, R"({"corp_id":"acme-01","name":"Acme Trading Sdn Bhd","registration_id":"202301234567","country_code":"MY"})");
        // The delay keeps the save in flight long enough to see the disabled button and to click
        // it a second time.
        stored.delayMs = 300;
        r.backend().on("PUT", kCompanyProfilePath, stored);
        auto *save = require<QPushButton>(r.screen, S::kSave);
        click(save);
        // One save at a time, the ring in the button meanwhile.
        QTRY_VERIFY(!save->isEnabled());
        auto *ring = save->findChild<ui::BusyRing *>();
        QVERIFY(ring && ring->isVisible());
        click(save);
        QTRY_COMPARE(r.puts(), 1);
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(!ring->isVisible());
        // Counted again after the save has ended, since the earlier wait passes as soon as the
        // first PUT arrives and would miss a second one.
        QCOMPARE(r.puts(), 1);
        const RecordedRequest put = r.backend().requestsTo(kCompanyProfilePath).last();
        QCOMPARE(put.header("Authorization"), QByteArray("Bearer tk-access"));
        // Compared byte for byte, so key order matters too. The name is trimmed, and address_line2
        // is absent because its three blanks trim to nothing.
        const QByteArray expected = R"({"name":"Acme Trading Sdn Bhd","registration_id":"202301234567","business_email":"office@acme.test",)"
                                    "\"website\":\"https://acme.test\",\"telephone\":\"+60 3 1234 5678\",\"address_line1\":\"1 Jalan Ampang\","
                                    R"("city":"Kuala Lumpur","state_region":"Wilayah Persekutuan","postal_code":"50450","country_code":"MY"})";
        QCOMPARE(put.body, expected);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Company information updated.")});
        // The form shows what the backend stored.
        QCOMPARE(r.input("city")->text(), QString());
        QCOMPARE(r.input("name")->text(), QStringLiteral("Acme Trading Sdn Bhd"));
    }

    // A save can be stopped in two ways: an unknown country gives a message, a short name gives an
    // error on the field. The name needs two letters after trimming, so six blanks fail although
    // they are longer than two, and " AB " passes.
    void unknownCodeOrShortFieldSendsNothing_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("refused");
        QTest::newRow("unknown code") << "XK" << "Acme" << "Choose a country from the list." << false;
        QTest::newRow("one letter") << "MY" << "A" << "" << true;
        QTest::newRow("blanks") << "MY" << "      " << "" << true;
        QTest::newRow("two letters after trimming") << "MY" << " AB " << "" << false;
    }
    void unknownCodeOrShortFieldSendsNothing()
    {
        QFETCH(QString, country);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, refused);
        QByteArray profile = FakeBackend::fixture(QStringLiteral("company/company_profile.json"));
        // The quotes are part of the search text, so just the whole stored value "my " is swapped
        // for the row's code.
        profile.replace("\"my \"", "\"" + country.toUtf8() + "\"");
        Rig r;
        r.start(profile);
        // An unknown code such as XK leaves the country input empty; a known one shows its name.
        QCOMPARE(require<QLineEdit>(r.screen, S::kCountry)->text().isEmpty(), !company::isKnownCountryCode(country));
        r.input("name")->setText(name);
        // Answered in every row, so a count of zero means that the screen held the request back.
        r.backend().onJson("PUT", kCompanyProfilePath, 200, profile);
        // No check before Save.
        QVERIFY(!r.field("name")->hasError());
        click(require<QPushButton>(r.screen, S::kSave));
        // Sending is expected when neither kind of refusal is: true for " AB " with MY, false for
        // XK because its message is set.
        const bool sends = message.isEmpty() && !refused;
        // An absent request gives nothing to wait for, so the other branch runs the event loop for
        // 100 ms to let a wrong one show up.
        if (sends)
            QTRY_COMPARE(r.puts(), 1);
        else
            pump(100);
        QCOMPARE(r.puts(), sends ? 1 : 0);
        QCOMPARE(r.field("name")->error(), refused ? QStringLiteral("Validation failed") : QString());
        // The optional line carries no check.
        QVERIFY(!r.field("address_line2")->hasError());
        if (!message.isEmpty())
            QTRY_COMPARE(r.messages(), QStringList{message});
    }

    // The rows sit on both sides of the limit: at 699 a field takes the full width, at 700 two
    // columns of 340 leave 20 between them.
    void fieldsStandInTwoColumnsFrom700_data()
    {
        QTest::addColumn<int>("formWidth");
        QTest::addColumn<int>("fieldWidth");
        QTest::newRow("699") << 699 << 699;
        QTest::newRow("700") << 700 << 340;
    }
    void fieldsStandInTwoColumnsFrom700()
    {
        QFETCH(int, formWidth);
        QFETCH(int, fieldWidth);
        QCOMPARE(company::profileFieldWidth(formWidth), fieldWidth);
        Rig r;
        // Tall enough that neither layout scrolls.
        r.start(FakeBackend::fixture(QStringLiteral("company/company_profile.json")), QSize(1000, 1400));
        QWidget *form = require<QWidget>(r.screen, S::kForm);
        QTRY_VERIFY(form->width() > 0);
        // The window is wider than the form by this amount, so adding it to the wanted form width
        // gives the window width to set. It holds as long as the surroundings keep their width.
        const int margin = r.window()->width() - form->width();
        r.window()->resize(formWidth + margin, 1400);
        QTRY_COMPARE(form->width(), formWidth);
        QTRY_COMPARE(r.field("name")->width(), fieldWidth);
        QCOMPARE(r.screen->countryPicker()->width(), fieldWidth);
        const bool twoColumns = formWidth >= company::kProfileTwoColumnWidth;
        // Equal y means that the two fields share a row, which must be so in the two-column layout
        // and must not be in the single column.
        QCOMPARE(r.field("registration_id")->y() == r.field("name")->y(), twoColumns);
        if (twoColumns)
            QCOMPARE(r.field("registration_id")->x() - r.field("name")->x(), fieldWidth + company::kProfileColumnGap);
    }

    void countryMenuFiltersAndPicksByKeyboard()
    {
        useBasicTheme();
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/company_profile.json")));
        company::CountryPicker *picker = r.screen->countryPicker();
        auto *field = require<QLineEdit>(r.screen, S::kCountry);
        // Key events and focus depend on an active window, so this comes before setFocus().
        QVERIFY(activateWindowOf(field));
        field->setFocus();
        // With the old name selected, the typed letters replace "Malaysia" instead of being added
        // to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("kor"));
        QTRY_VERIFY(picker->isMenuOpen());
        QCOMPARE(picker->menuNames(), (QStringList{QStringLiteral("Korea, North"), QStringLiteral("Korea, South")}));
        QAbstractItemView *menu = picker->completer()->popup();
        QCOMPARE(menu->objectName(), QString::fromLatin1(company::CountryPicker::kMenu));
        QVERIFY(menu->height() <= company::kCountryMenuMaxHeight);
        QCOMPARE(menu->currentIndex().row(), 0);
        // Typing alone changes nothing.
        QCOMPARE(r.screen->countryCode(), QStringLiteral("MY"));
        QCOMPARE(field->text(), QStringLiteral("kor"));
        // Row 0, Korea, North, is current, so one Down moves to row 1 and Return picks Korea,
        // South, code KR. The keys go to the menu, as it is the open popup.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!picker->isMenuOpen());
        QCOMPARE(r.screen->countryCode(), QStringLiteral("KR"));
        QCOMPARE(field->text(), QStringLiteral("Korea, South"));
        // A click opens the whole list; a letter case of its own is no obstacle.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("MALAY"));
        QTRY_COMPARE(picker->menuNames(), QStringList{QStringLiteral("Malaysia")});
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!picker->isMenuOpen());
        QTest::keyClick(field, Qt::Key_F4);
        QTRY_VERIFY(picker->isMenuOpen());
        // F4 ignores the filter: all 249 names are listed, not just the one that matched the last
        // typing.
        QCOMPARE(picker->menuNames().size(), 249);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!picker->isMenuOpen());
        field->clear();
        QTest::keyClicks(field, QStringLiteral("united"));
        QTRY_VERIFY(picker->isMenuOpen());
        pump(50);
        // The menu is a window of its own and missing from a grab of the main one, so the helper
        // paints it below the field. It does so only while the menu is visible, hence the wait
        // above.
        saveScreenshotWithPopup(r.window(), field, menu, QStringLiteral("country_picker"));
    }

    // A 600 wide window cannot hold a 700 wide form, so that picture shows the single column.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("600") << 600;
    }
    void screenshots()
    {
        QFETCH(int, width);
        useBasicTheme();
        Rig r;
        r.start(FakeBackend::fixture(QStringLiteral("company/company_profile.json")), QSize(width, 720));
        // The emptied name makes Save fail its check, which puts the error state into the picture
        // and sends no PUT, so no reply is registered for one.
        r.input("name")->clear();
        click(require<QPushButton>(r.screen, S::kSave));
        QTRY_VERIFY(r.field("name")->hasError());
        pump(50);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_profile_%1").arg(width));
    }
};

// The .moc include below is needed because a Q_OBJECT class is defined in a .cpp file.
QV_TEST_CLASS(CompanyProfileTest)
#include "company_profile_test.moc"
