#include "support/widget_helpers.h"

#include <QApplication>
#include <QDir>

namespace testsupport {

QWidget *waitForKey(QWidget *root, const QString &key, int timeoutMs)
{
    QWidget *found = nullptr;
    QTest::qWaitFor([&]() {
        found = find<QWidget>(root, key);
        return found && found->isVisible();
    }, timeoutMs);
    return found && found->isVisible() ? found : nullptr;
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

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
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
    w->grab().save(path);
    return path;
}

} // namespace testsupport
