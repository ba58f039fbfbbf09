#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace ui {

ColorScheme basicScheme(Brightness b)
{
    ColorScheme s;
    s.brightness = b;
    const bool dark = b == Brightness::Dark;
    s.primary = dark ? QColor("#4FD8EB") : QColor("#006874");
    s.onPrimary = dark ? QColor("#00363D") : QColor("#FFFFFF");
    s.primaryContainer = dark ? QColor("#004F58") : QColor("#A7EDF5");
    s.onPrimaryContainer = dark ? QColor("#97F0FF") : QColor("#002023");
    s.secondary = dark ? QColor("#B1CBD0") : QColor("#3E6268");
    s.onSecondary = dark ? QColor("#1C3438") : QColor("#FFFFFF");
    s.secondaryContainer = dark ? QColor("#334B4F") : QColor("#CDE7EC");
    s.onSecondaryContainer = dark ? QColor("#CDE7EC") : QColor("#051F23");
    s.tertiary = dark ? QColor("#BAC6EA") : QColor("#525E7D");
    s.onTertiary = dark ? QColor("#24304D") : QColor("#FFFFFF");
    s.tertiaryContainer = dark ? QColor("#3B4664") : QColor("#DAE2FF");
    s.onTertiaryContainer = dark ? QColor("#DAE2FF") : QColor("#0E1B37");
    s.error = dark ? QColor("#FFB4AB") : QColor("#BA1A1A");
    s.onError = dark ? QColor("#690005") : QColor("#FFFFFF");
    s.errorContainer = dark ? QColor("#93000A") : QColor("#FFDAD6");
    s.onErrorContainer = dark ? QColor("#FFDAD6") : QColor("#410002");
    s.surface = dark ? QColor("#0E1415") : QColor("#FFFFFF");
    s.onSurface = dark ? QColor("#DEE3E5") : QColor("#172124");
    s.onSurfaceVariant = dark ? QColor("#BFC8CA") : QColor("#3F4F54");
    s.surfaceContainerLowest = dark ? QColor("#090F10") : QColor("#FFFFFF");
    s.surfaceContainerLow = dark ? QColor("#171D1E") : QColor("#F8FAFA");
    s.surfaceContainer = dark ? QColor("#1B2122") : QColor("#F2F5F6");
    s.surfaceContainerHigh = dark ? QColor("#252B2C") : QColor("#EDF1F2");
    s.surfaceContainerHighest = dark ? QColor("#303637") : QColor("#E3E9EB");
    s.outline = dark ? QColor("#899294") : QColor("#68787D");
    s.outlineVariant = dark ? QColor("#3F484A") : QColor("#C3CDD0");
    s.inverseSurface = dark ? QColor("#DEE3E5") : QColor("#2B3133");
    s.onInverseSurface = dark ? QColor("#2B3133") : QColor("#ECF2F3");
    s.inversePrimary = dark ? QColor("#006874") : QColor("#4FD8EB");
    s.shadow = QColor("#000000");
    s.scrim = QColor("#000000");
    return s;
}

ThemeController::ThemeController(QObject *parent) : Notifier(parent)
{
    m_light.colors = basicScheme(Brightness::Light);
    m_light.cardBorder = true;
    m_light.cardElevation = 0;
    m_light.inputFillOpacity = 0.55;
    m_dark.colors = basicScheme(Brightness::Dark);
}

ThemeController &ThemeController::instance()
{
    static ThemeController *controller = new ThemeController(QCoreApplication::instance());
    return *controller;
}

void ThemeController::setThemes(const Theme &light, const Theme &dark)
{
    m_light = light;
    m_dark = dark;
    apply();
}

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    apply();
}

void ThemeController::setSystemPrefersDark(bool dark)
{
    if (dark == m_systemDark)
        return;
    m_systemDark = dark;
    if (m_mode == ThemeMode::System)
        apply();
}

void ThemeController::setTextScale(double scale)
{
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    apply();
}

Brightness ThemeController::brightness() const
{
    switch (m_mode) {
    case ThemeMode::Light: return Brightness::Light;
    case ThemeMode::Dark: return Brightness::Dark;
    case ThemeMode::System: return m_systemDark ? Brightness::Dark : Brightness::Light;
    }
    return Brightness::Dark;
}

const Theme &ThemeController::current() const { return brightness() == Brightness::Dark ? m_dark : m_light; }

QStringList textFontFamilies()
{
    return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC")};
}

QFont ThemeController::font(double basePx, int weight) const
{
    QFont f;
    f.setFamilies(textFontFamilies());
    f.setPixelSize(std::max(1, int(std::lround(basePx * m_textScale))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

void ThemeController::apply()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app) {
        const ColorScheme &c = colors();
        QPalette p;
        p.setColor(QPalette::Window, c.surface);
        p.setColor(QPalette::WindowText, c.onSurface);
        p.setColor(QPalette::Base, c.surfaceContainerLow);
        p.setColor(QPalette::AlternateBase, c.surfaceContainer);
        p.setColor(QPalette::Text, c.onSurface);
        p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
        p.setColor(QPalette::Button, c.surfaceContainerHigh);
        p.setColor(QPalette::ButtonText, c.onSurface);
        p.setColor(QPalette::Highlight, c.primary);
        p.setColor(QPalette::HighlightedText, c.onPrimary);
        p.setColor(QPalette::ToolTipBase, c.inverseSurface);
        p.setColor(QPalette::ToolTipText, c.onInverseSurface);
        p.setColor(QPalette::Link, c.primary);
        p.setColor(QPalette::Mid, c.outlineVariant);
        p.setColor(QPalette::Dark, c.outline);
        p.setColor(QPalette::Disabled, QPalette::Text, c.onSurfaceVariant);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, c.onSurfaceVariant);
        p.setColor(QPalette::Disabled, QPalette::WindowText, c.onSurfaceVariant);
        app->setPalette(p);
        app->setFont(font(14));
        const Theme &t = current();
        QColor input = c.surfaceContainerHighest;
        input.setAlphaF(float(t.inputFillOpacity));
        const QString border = t.cardBorder ? QStringLiteral("1px solid ") + c.outlineVariant.name() : QStringLiteral("none");
        QString css;
        css += QStringLiteral("QWidget#bottom-sheet-panel { background: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; }")
                   .arg(c.surfaceContainerLow.name());
        css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 8px; }")
                   .arg(input.name(QColor::HexArgb), c.outlineVariant.name());
        css += QStringLiteral("QPushButton[filled=\"true\"] { background: %1; color: %2; border: none; border-radius: 12px; min-height: %3px; font-weight: 600; }")
                   .arg(c.primary.name(), c.onPrimary.name())
                   .arg(t.filledButtonMinHeight);
        css += QStringLiteral("QPushButton[filled=\"true\"]:disabled { background: %1; color: %2; }")
                   .arg(c.outlineVariant.name(), c.onSurfaceVariant.name());
        css += QStringLiteral("QFrame[card=\"true\"] { background: %1; border-radius: 12px; border: %2; }")
                   .arg(c.surfaceContainerLow.name(), border);
        app->setStyleSheet(css);
    }
    notifyListeners();
}

QFont materialIconFont(int px)
{
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
        return true;
    }();
    Q_UNUSED(loaded);
    QFont f(QStringLiteral("Material Icons"));
    f.setPixelSize(px);
    return f;
}

QIcon materialIcon(const QString &name, const QColor &color, int px)
{
    QPixmap pm(px * 2, px * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(materialIconFont(px));
    p.setPen(color);
    p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, name);
    return QIcon(pm);
}

} // namespace ui
