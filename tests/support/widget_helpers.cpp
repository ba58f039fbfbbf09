#include "support/widget_helpers.h"
#include "support/screenshot_checks.h"

#include "l10n/catalogue.h"

#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QLabel>
#include <QTextDocumentFragment>

#include <QApplication>
#include <QWheelEvent>
#include <QDir>

namespace testsupport {

namespace detail {

QWidget *findKeyed(QWidget *root, const QString &key, const QMetaObject &type)
{
    auto matches = [&](QWidget *w) { return w->objectName() == key && type.cast(w); };
    const QList<QWidget *> tops = root ? QList<QWidget *>{root} : QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (matches(top))
            return top;
        for (QWidget *w : top->findChildren<QWidget *>(key))
            if (matches(w))
                return w;
    }
    return nullptr;
}

void failMissing(QWidget *root, const QString &key, const char *type)
{
    const QString where = root ? QStringLiteral(" below \"%1\"").arg(root->objectName()) : QStringLiteral(" in any window");
    const QByteArray message = QStringLiteral("No %1 with the key \"%2\"%3").arg(QLatin1String(type), key, where).toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    throw MissingWidget{};
}

} // namespace detail

bool isShown(QWidget *root, const QString &key)
{
    QWidget *w = findOrNull(root, key);
    return w && w->isVisible();
}

QWidget *shownTopLevel(const QString &key)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == key && w->isVisible())
            return w;
    return nullptr;
}

void click(QWidget *w)
{
    if (!w)
        return;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->click();
    else
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
}

void typeText(QWidget *w, const QString &text)
{
    if (!w)
        return;
    w->setFocus();
    QTest::keyClicks(w, text);
}

QString shownToolTip(const QString &toolTip)
{
    return Qt::mightBeRichText(toolTip) ? QTextDocumentFragment::fromHtml(toolTip).toPlainText() : toolTip;
}

QString fieldErrorOf(QWidget *input)
{
    const QString text = input->accessibleDescription();
    if (text.isEmpty())
        return text;
    QWidget *window = input->window();
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->text() == text && label->isVisibleTo(window))
            return text;
    return QStringLiteral("<not shown: ") + text + QLatin1Char('>');
}

void pump(int ms)
{
    QCoreApplication::processEvents();
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::processEvents();
}

QString saveScreenshot(QWidget *w, const QString &name)
{
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    // The layouts settle first: a wrapped label's height follows its width one layout pass later,
    // and on a busy machine that pass may still be queued.
    settleForScreenshot(w, name);
    // The pictures are looked at and thrown away: quality 80 is zlib's fastest level, a few times
    // quicker to write than the default one for a slightly larger file.
    w->grab().save(path, "PNG", 80);
    // A picture that shows a cut text or a placeholder fails its test.
    checkScreenshot(w, name);
    return path;
}


void saveScreenshotAndMalay(QWidget *w, const QString &name)
{
    saveScreenshot(w, name);
    l10n::CurrentCatalogue &current = l10n::CurrentCatalogue::instance();
    const QString before = current.catalogue().localeTag();
    current.setLocale(u"ms");
    pump(50);
    saveScreenshot(w, name + QStringLiteral("_ms"));
    current.setLocale(before);
    pump(20);
}

bool activateWindowOf(QWidget *widget)
{
    QWidget *w = widget->window();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

void useBasicTheme(ui::ThemeMode mode, bool lightCardBorder)
{
    ui::Theme light;
    light.colors = ui::basicScheme(ui::Brightness::Light);
    light.cardBorder = lightCardBorder;
    ui::Theme dark;
    dark.colors = ui::basicScheme(ui::Brightness::Dark);
    ui::theme().setTextScale(1.0);
    ui::theme().setThemes(light, dark);
    ui::theme().setMode(mode);
}

void wheel(QWidget *w, int notches, QPoint pos)
{
    const QPoint at = pos.isNull() ? w->rect().center() : pos;
    QWidget *target = w->childAt(at);
    if (!target)
        target = w;
    const QPointF global = w->mapToGlobal(QPointF(at));
    QWheelEvent event(target->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would mark it as sent by the program, which Qt delivers to the target alone.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

} // namespace testsupport
