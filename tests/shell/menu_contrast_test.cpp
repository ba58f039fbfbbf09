// Readable menus: the drop-downs of Settings (language, theme) and the application's menus, opened
// as a user opens them, in the application's light and dark themes. From the pixels of the open
// popup, the current item and the item under the pointer each show their text at a contrast of at
// least 4.5:1 against their own background.
#include "support/screen_fixture.h"
#include "support/test_metatypes.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "settings/app_theme.h"
#include "shell/app_context.h"
#include "shell/app_update_dialog.h"
#include "shell/settings_screen.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <map>

using namespace testsupport;

namespace {

// The relative luminance and contrast ratio of two colours, as the accessibility guidelines
// define them.
double menuLuminance(QRgb rgb)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double menuContrast(QRgb a, QRgb b)
{
    const double la = menuLuminance(a), lb = menuLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Inside `area` of a picture: the commonest colour is the item's background, the pixel that
// stands out most from it is the core of the glyphs.
struct ItemPixels {
    QRgb background = 0;
    double textContrast = 1;
};
ItemPixels itemPixels(const QImage &picture, QRect area)
{
    area &= picture.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    ItemPixels out;
    int most = -1;
    for (const auto &[colour, n] : counts)
        if (n > most) {
            most = n;
            out.background = colour;
        }
    for (const auto &[colour, n] : counts)
        out.textContrast = std::max(out.textContrast, menuContrast(colour, out.background));
    return out;
}

QWidget *openPopup()
{
    QWidget *popup = nullptr;
    QTest::qWaitFor([&] { return (popup = QApplication::activePopupWidget()) && popup->isVisible(); }, 3000);
    pump(30);
    return popup;
}

} // namespace

class MenuContrastTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    ui::Navigator *navigator = nullptr;

    shell::SettingsScreen *openSettings()
    {
        shell::AppContext &c = *f->context;
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        c.session.setProfile(profile);
        c.session.setToken(QStringLiteral("tok-menus"));
        shell::SettingsPages pages;
        auto *screen = new shell::SettingsScreen(
            shell::SettingsServices{c.session, c.backend, c.serverRegistry, c.locale, c.themeMode, c.textSize, c.siteSettings,
                                    c.colorPreferences, c.myChartPhone},
            std::move(pages), shell::AppUpdateChecker(nullptr, QStringLiteral("website")));
        navigator->push(screen, QStringLiteral("settings"));
        pump(30);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, QSize(1280, 800));
        navigator = new ui::Navigator(f->window.get());
        f->window->layout()->addWidget(navigator);
        settings::applyAppThemes();
    }
    void cleanup()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        navigator = nullptr;
        f.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    void settingsDropDowns_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::addColumn<QString>("box");
        for (const auto &[mode, name] : {std::pair{ui::ThemeMode::Dark, "dark"}, std::pair{ui::ThemeMode::Light, "light"}}) {
            QTest::addRow("language, %s", name) << mode << QString::fromLatin1(shell::SettingsScreen::kLanguageChoice);
            QTest::addRow("theme, %s", name) << mode << QString::fromLatin1(shell::SettingsScreen::kThemeChoice);
        }
    }
    void settingsDropDowns()
    {
        QFETCH(ui::ThemeMode, mode);
        QFETCH(QString, box);
        ui::theme().setMode(mode);
        shell::SettingsScreen *screen = openSettings();
        auto *combo = require<QComboBox>(screen, box);
        QVERIFY(combo->count() >= 2);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Space);  // opens the list, as a keyboard user does
        QWidget *popup = openPopup();
        QVERIFY(popup);
        QAbstractItemView *view = combo->view();
        QVERIFY(view->isVisible());
        const QModelIndex current = view->currentIndex();
        QVERIFY(current.isValid());
        // The pointer rests on another item: it is the hovered one.
        const QModelIndex other = view->model()->index(current.row() == 0 ? 1 : 0, 0);
        const QPoint over = view->visualRect(other).center();
        QMouseEvent move(QEvent::MouseMove, over, view->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        pump(30);
        const QImage picture = view->viewport()->grab().toImage();
        const qreal dpr = picture.devicePixelRatio();
        const auto scaled = [dpr](QRect r) { return QRect((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize()); };
        const QModelIndex hovered = view->currentIndex();
        QCOMPARE(hovered, other);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            const double ratio = itemPixels(picture, scaled(view->visualRect(index))).textContrast;
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("row %1: %2:1").arg(row).arg(ratio, 0, 'f', 2)));
        }
        // The hovered item stands out from the others by its background.
        const int plainRow = hovered.row() == 0 ? 1 : 0;
        const QModelIndex plain = view->model()->index(plainRow == current.row() && view->model()->rowCount() > 2 ? 2 : plainRow, 0);
        QVERIFY(itemPixels(picture, scaled(view->visualRect(hovered))).background !=
                itemPixels(picture, scaled(view->visualRect(plain))).background);
        saveScreenshot(popup, QStringLiteral("menus_settings_%1_%2").arg(box.section(QLatin1Char('-'), 1, 1),
                                                                        mode == ui::ThemeMode::Dark ? "dark" : "light"));
        popup->close();
    }

    void applicationMenus_data()
    {
        QTest::addColumn<ui::ThemeMode>("mode");
        QTest::newRow("dark") << ui::ThemeMode::Dark;
        QTest::newRow("light") << ui::ThemeMode::Light;
    }
    void applicationMenus()
    {
        QFETCH(ui::ThemeMode, mode);
        ui::theme().setMode(mode);
        auto *anchor = new QWidget;
        f->window->layout()->addWidget(anchor);
        anchor->show();
        pump(10);
        QList<ui::MenuItem> items;
        for (const char *name : {"15 minutes", "30 minutes", "1 hour"})
            items.append(ui::MenuItem{QString::fromLatin1(name), QString::fromLatin1(name)});
        items[1].checked = true;  // the current choice
        auto chosen = ui::showMenu(anchor, items);
        auto *menu = qobject_cast<QMenu *>(openPopup());
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        menu->setActiveAction(actions[2]);  // under the pointer or the keyboard
        pump(30);
        const QImage picture = menu->grab().toImage();
        const qreal dpr = picture.devicePixelRatio();
        std::vector<ItemPixels> shown;
        for (QAction *action : actions) {
            const QRect r = menu->actionGeometry(action);
            const QRect area((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize());
            shown.push_back(itemPixels(picture, area));
            QVERIFY2(shown.back().textContrast >= 4.5,
                     qPrintable(action->text() + QStringLiteral(": %1:1").arg(shown.back().textContrast, 0, 'f', 2)));
        }
        QVERIFY(shown[2].background != shown[0].background);  // the active item stands out
        saveScreenshot(menu, QStringLiteral("menus_application_%1").arg(mode == ui::ThemeMode::Dark ? "dark" : "light"));
        menu->close();
        pump(10);
    }

    // The painted menu of the compact drop-downs (the chart header's timeframe pick on a narrow
    // window), opened from the foot of the window: every row shows, and the chosen row and the
    // row under the keyboard read as well as the others.
    void anchoredMenus_data() { applicationMenus_data(); }
    void anchoredMenus()
    {
        QFETCH(ui::ThemeMode, mode);
        ui::theme().setMode(mode);
        auto *anchor = new QWidget;
        anchor->setFixedSize(200, 36);
        f->window->layout()->addWidget(anchor);
        anchor->show();
        pump(10);
        QList<ui::MenuEntry> items;
        for (const char *name : {"15m", "1h", "4h"})
            items.append(ui::MenuEntry{QString::fromLatin1(name), QString::fromLatin1(name)});
        auto chosen = ui::showAnchoredMenu(anchor, items, QStringLiteral("1h"));
        QWidget *menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (menu = ui::currentAnchoredMenu()) && menu->isVisible(); }, 3000));
        auto *other = require<QWidget>(menu, QStringLiteral("4h"));
        other->setFocus();  // under the keyboard
        pump(30);
        QVERIFY(other->hasFocus());
        saveScreenshot(menu, QStringLiteral("menus_anchored_%1").arg(mode == ui::ThemeMode::Dark ? "dark" : "light"));
        const QImage picture = menu->grab().toImage();
        const qreal dpr = picture.devicePixelRatio();
        std::vector<ItemPixels> shown;
        for (const char *name : {"15m", "1h", "4h"}) {
            auto *row = require<QWidget>(menu, QString::fromLatin1(name));
            const QRect r(row->mapTo(menu, QPoint(0, 0)), row->size());
            // Whole, though the anchor sits low in the window: the menu opens above it then.
            QVERIFY2(menu->rect().contains(r), name);
            shown.push_back(itemPixels(picture, QRect((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize())));
            QVERIFY2(shown.back().textContrast >= 4.5,
                     qPrintable(QString::fromLatin1(name) + QStringLiteral(": %1:1").arg(shown.back().textContrast, 0, 'f', 2)));
        }
        QVERIFY(shown[2].background != shown[0].background);  // the row under the keyboard stands out
        saveScreenshot(menu, QStringLiteral("menus_anchored_%1").arg(mode == ui::ThemeMode::Dark ? "dark" : "light"));
        menu->close();
        pump(10);
    }
};

QV_TEST_CLASS(MenuContrastTest)
#include "menu_contrast_test.moc"
