/*
 * Runs the server region tile against fake region servers and a real ServerRegistry, in its full
 * and compact forms. A test calls loadRegions first, which points the backend at the first fake
 * server and loads the list from it, then addTile, then drives the picker by keyboard. Results are
 * read in three places: the picker's entries, the registry's state and the messages collected in
 * `shown`. Picker entry 0 is "Automatic", so region i of the fake servers is entry i + 1. Locale,
 * theme and API base address outlive a single test and are reset between tests.
 */
#include "support/fake_regions.h"
#include "support/screen_fixture.h"
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "core/endpoints.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/server_region_tile.h"
#include "shell/app_context.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;
using settings::RegionPicker;
using settings::ServerRegionSettingsTile;
using Form = ServerRegionSettingsTile::Form;
using Health = FakeRegions::Health;

namespace {

// The fake servers are built with this token and the signed-in tests put it in the session, so the
// session check passes unless a test changes what a server accepts.
const QString kToken = QStringLiteral("tok-1");

QStringList itemTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// The region picker in its full (settings) and compact (sign-in) forms.
class ServerRegionTileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Replaced by each loadRegions call; a server reference taken from it is only good until then.
    std::unique_ptr<FakeRegions> regions;
    ui::Messenger *messenger = nullptr;
    // Messages in the order they appeared. Tests compare the whole list, so a duplicate or an
    // extra message fails too.
    QStringList shown;

    // Belongs to the current fixture, so don't keep the reference past cleanup().
    api::ServerRegistry &registry() { return f->context->serverRegistry; }

    // `names` are matched to `codes` by position and may be fewer, but not more. The order of
    // steps matters: the servers must offer the registry and the backend override must point at
    // the first one before the list is loaded.
    void loadRegions(const QStringList &codes, const QStringList &names = {})
    {
        regions = std::make_unique<FakeRegions>(codes, kToken);
        for (int i = 0; i < names.size(); ++i)
            (*regions)[i].name = names[i];
        regions->serveRegistry();
        endpoints::setTestOverride(endpoints::Service::Backend, regions->baseUrl(0));
        api::ServerRegistry::Timing timing;
        timing.registryLimit = std::chrono::milliseconds(5000);
        timing.probeLimit = std::chrono::milliseconds(2000);
        registry().setTiming(timing);
        QVERIFY(run(registry().loadServerRegistry()));
        // Makes the first region current without recording it as the user's choice, so the
        // preference stays automatic.
        QVERIFY(registry().applyServerRegion(registry().regions().first()));
    }

    // With `token` the session is signed in with it (the settings screen's case).
    ServerRegionSettingsTile *addTile(Form form, const QString &token = {})
    {
        // Set before the tile is built, so the tile starts out signed in.
        if (!token.isEmpty())
            f->context->session.setToken(token);
        auto *tile = new ServerRegionSettingsTile(registry(), form);
        // Relies on the fixture's window having a QVBoxLayout; the cast isn't checked at run time.
        auto *column = static_cast<QVBoxLayout *>(f->window->layout());
        column->addWidget(tile);
        column->addStretch(1);
        tile->show();
        return tile;
    }

    // Chooses the entry `index` the way a keyboard user does: an arrow key opens the menu, the
    // arrows move in it and Enter chooses.
    void chooseWithKeys(QComboBox *picker, int index)
    {
        picker->setFocus();
        QTRY_VERIFY(picker->hasFocus());
        const int before = picker->currentIndex();
        QTest::keyClick(picker, Qt::Key_Down);
        QAbstractItemView *menu = picker->view();
        QTRY_VERIFY(menu->isVisible());
        // A stock QComboBox can step to the next entry on an arrow key without opening. Here that
        // would start a server switch the user hadn't asked for.
        QCOMPARE(picker->currentIndex(), before);  // opening the menu chooses nothing
        // At most one of the two loops runs, starting from the menu's current row. From row 0 to
        // index 2 that is two Down keys, then Return.
        for (int i = menu->currentIndex().row(); i < index; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        for (int i = menu->currentIndex().row(); i > index; --i)
            QTest::keyClick(menu, Qt::Key_Up);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, QSize(640, 240));
        settings::applyAppThemes();
        ui::theme().setTextScale(1.0);
        // Built after the fixture because it needs the window, and before any tile so that no
        // message is missed.
        messenger = new ui::Messenger(f->window.get());
        shown.clear();
        connect(messenger, &ui::Messenger::snackBarShown, this, [this](const QString &text) { shown << text; });
    }
    void cleanup()
    {
        // The catalogue is a shared instance, so a test that stopped halfway in another language
        // would otherwise change the texts the next one sees.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        // The window and the registry go before the fake servers they talk to.
        f.reset();
        regions.reset();
        // Applying a region changes the API address for the whole process; this undoes it.
        api::clearApiBaseUrlOverride();
    }

    void hiddenWithFewerThanTwoRegions()
    {
        loadRegions({QStringLiteral("sg")});
        auto *full = addTile(Form::Full, kToken);
        auto *compact = addTile(Form::Compact);
        pump(20);
        for (ServerRegionSettingsTile *tile : {full, compact}) {
            QVERIFY(!tile->picker()->isVisible());
            // Hiding the picker alone isn't enough: the tile must also take up no room in the
            // screen's layout.
            QCOMPARE(tile->size(), QSize(0, 0));
        }
        // The list grows to two regions: both forms appear.
        regions = std::make_unique<FakeRegions>(QStringList{"sg", "eu"}, kToken);
        endpoints::setTestOverride(endpoints::Service::Backend, regions->baseUrl(0));
        api::clearApiBaseUrlOverride();
        QVERIFY(run(registry().revalidateServerChoice()));
        QTRY_VERIFY(isShown(f->window.get(), QString::fromLatin1(ServerRegionSettingsTile::kSelector)));
        QVERIFY(isShown(f->window.get(), QString::fromLatin1(ServerRegionSettingsTile::kCompactSelector)));
        // "Automatic" plus the two regions.
        QCOMPARE(full->picker()->count(), 3);
    }

    void optionsFollowTheRegistryAndTheLanguage()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")},
                    {QStringLiteral("Singapore"), QStringLiteral("<b>Frankfurt</b>"), QStringLiteral("Virginia")});
        // Has to come before the probe: a failing region gets no measurement, which is why the
        // last entry is a bare name below.
        regions->setHealth(2, Health::Failing);
        run(registry().probeAllServers());
        auto *tile = addTile(Form::Full, kToken);
        QComboBox *picker = require<QComboBox>(f->window.get(), QString::fromLatin1(ServerRegionSettingsTile::kSelector));
        QCOMPARE(picker, tile->picker());
        const QStringList texts = itemTexts(picker);
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts[0], QStringLiteral("Automatic"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Singapore · \\d+ms$")).match(texts[1]).hasMatch(), qPrintable(texts[1]));
        QVERIFY2(texts[2].startsWith(QStringLiteral("<b>Frankfurt</b> · ")), qPrintable(texts[2]));  // plain text
        QCOMPARE(texts[3], QStringLiteral("Virginia"));  // no measurement, no latency
        // A region is in use, but it wasn't chosen by the user, so the picker stays on
        // "Automatic".
        QCOMPARE(picker->currentIndex(), 0);
        // Entries carry the region code as data, so selection doesn't depend on the displayed name
        // or latency.
        QCOMPARE(picker->itemData(2).toString(), QStringLiteral("eu"));
        QVERIFY(picker->width() <= ServerRegionSettingsTile::kMaxPickerWidth);
        QCOMPARE(require<QLabel>(tile, QString::fromLatin1(ServerRegionSettingsTile::kTitle))->text(), QStringLiteral("Region"));

        // Another language: every text follows, the names stay.
        l10n::CurrentCatalogue::instance().setLocale(u"zh_Hant");
        QCOMPARE(picker->itemText(0), QStringLiteral("自動"));
        QCOMPARE(require<QLabel>(tile, QString::fromLatin1(ServerRegionSettingsTile::kTitle))->text(), QStringLiteral("區域"));
        QCOMPARE(picker->itemText(3), QStringLiteral("Virginia"));
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        QCOMPARE(picker->itemText(0), QStringLiteral("Automatik"));
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void choosingARegionSwitchesAndSaysSo()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")});
        regions->setHealth(1, Health::Ok, 250);
        auto *tile = addTile(Form::Full, kToken);
        RegionPicker *picker = tile->picker();
        auto *ring = require<ui::BusyRing>(tile, QString::fromLatin1(ServerRegionSettingsTile::kBusyRing));
        QVERIFY(!ring->isVisible());
        // Entry 2 is "eu", which is server 1 of the fake regions.
        chooseWithKeys(picker, 2);
        // While the selection runs: the ring instead of the globe, the picker disabled.
        QTRY_VERIFY(registry().switching());
        QVERIFY(ring->isVisible());
        QVERIFY(!require<QLabel>(tile, QString::fromLatin1(ServerRegionSettingsTile::kGlobe))->isVisible());
        // Qt takes the focus from a widget that gets disabled, so the tile has to hand it back
        // when the switch ends; the focus check below covers that.
        QVERIFY(!picker->isEnabled());
        QTRY_COMPARE(shown, QStringList{QStringLiteral("Server region changed successfully.")});
        QVERIFY(picker->isEnabled());
        // The keyboard user goes on where they were (the window's focus; here the closed menu leaves
        // no window active).
        QCOMPARE(picker->window()->focusWidget(), picker);
        QVERIFY(!ring->isVisible());
        QCOMPARE(picker->currentData().toString(), QStringLiteral("eu"));
        QCOMPARE(registry().preference(), QStringLiteral("eu"));
        // The new server was asked for the profile with the session's own token.
        QCOMPARE(regions->server(1).requestsTo(QStringLiteral("/profile")).first().header("Authorization"),
                 QByteArray("Bearer tok-1"));

        // Choosing the preference again does nothing.
        run(tile->onServerRegionChosen(QStringLiteral("eu")));
        QCOMPARE(regions->healthChecks(1), 1);
    }

    // Two ways for a switch to fail, each with its own message: the server is up but turns down
    // the session, or its health check fails.
    void failuresLeaveTheChoice_data()
    {
        QTest::addColumn<bool>("refusesSession");
        QTest::addColumn<QString>("message");
        QTest::newRow("session refused") << true
            << "Your session could not be validated on that server. Your current server has not changed.";
        QTest::newRow("server down") << false << "The selected server is unavailable. Your current server has not changed.";
    }
    void failuresLeaveTheChoice()
    {
        QFETCH(bool, refusesSession);
        QFETCH(QString, message);
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        if (refusesSession)
            regions->setAcceptedToken(1, QString());
        else
            regions->setHealth(1, Health::Failing);
        auto *tile = addTile(Form::Full, kToken);
        // Entry 2 is "eu", the server that was just set up to fail.
        chooseWithKeys(tile->picker(), 2);
        QTRY_COMPARE(shown, QStringList{message});
        // The picker had "eu" selected when the switch began, so it must go back to the old
        // preference, while the registry keeps using "sg".
        QCOMPARE(tile->picker()->currentData().toString(), QStringLiteral("automatic"));
        QCOMPARE(registry().currentRegionCode(), std::optional<QString>(QStringLiteral("sg")));
    }

    void compactFormSignedOut()
    {
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu")});
        regions->setAcceptedToken(1, QString());  // no session is checked without a token
        auto *tile = addTile(Form::Compact);
        QWidget *row = require(f->window.get(), QString::fromLatin1(ServerRegionSettingsTile::kCompactSelector));
        QVERIFY(row->isVisible());
        chooseWithKeys(tile->picker(), 2);
        QTRY_COMPARE(shown, QStringList{QStringLiteral("Server region changed successfully.")});
        // Signed out there is no session to validate, so the switch succeeds without a single
        // profile request.
        QCOMPARE(regions->profileChecks(1), 0);
        QCOMPARE(api::currentApiBaseUrl(), regions->baseUrl(1));
        // Centred, and never wider than the tile.
        f->window->resize(200, 240);
        QTRY_VERIFY(tile->picker()->geometry().right() <= row->width());
        QVERIFY(row->geometry().right() <= tile->width());
    }

    void screenshots_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::newRow("light") << ui::ThemeMode::Light;
        QTest::newRow("dark") << ui::ThemeMode::Dark;
    }
    void screenshots()
    {
        QFETCH(ui::ThemeMode, mode);
        // Set before the tiles exist, so they are built in the colours of the row being shot.
        ui::theme().setMode(mode);
        loadRegions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")},
                    {QStringLiteral("Singapore"), QStringLiteral("Frankfurt"), QStringLiteral("Virginia")});
        run(registry().probeAllServers());
        // Done before the token is set, so the switch needs no session check. The token then gives
        // the full form its signed-in state.
        QVERIFY(run(registry().selectServer(QStringLiteral("eu"))));  // signed out
        f->context->session.setToken(kToken);
        auto *column = static_cast<QVBoxLayout *>(f->window->layout());
        column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
        column->setSpacing(ui::kSpacingXl);
        // Built by hand instead of with addTile, because the compact tile later takes this one's
        // place in the column.
        auto *full = new ServerRegionSettingsTile(registry(), Form::Full);
        auto *compact = new ServerRegionSettingsTile(registry(), Form::Compact);
        column->addWidget(full);
        column->addStretch(1);
        pump(50);
        saveScreenshot(f->window.get(), QStringLiteral("region_tile_full_") + QString::fromLatin1(QTest::currentDataTag()));
        delete column->replaceWidget(full, compact);  // the replaced layout item is the caller's
        // replaceWidget only takes the tile out of the layout. It is still a child of the window
        // and would be drawn over the compact one.
        full->hide();
        pump(50);
        saveScreenshot(f->window.get(), QStringLiteral("region_tile_compact_") + QString::fromLatin1(QTest::currentDataTag()));
        // The theme is shared by the whole program, so both rows leave it in the same mode for
        // whatever runs next.
        ui::theme().setMode(ui::ThemeMode::Dark);
    }
};

QV_TEST_CLASS(ServerRegionTileTest)
#include "server_region_tile_test.moc"
