#include "ui/widgets/themed_menu_frame.h"

#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/window_watch.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace ui {
namespace {

QString denseCss(const QColor &c) { return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb); }

int densePx(double px, double scale) { return std::max(1, int(std::lround(px * scale))); }

struct DenseSizes {
    double body, bodySmall, caption, labelLarge, labelMedium, titleMedium, titleSmall;
};

} // namespace

QString compactDataTheme(const Theme &theme, bool compact, double textScale)
{
    const ColorScheme &c = theme.colors;
    const DenseSizes s = compact ? DenseSizes{11, 11, 10, 12, 11, 16, 12} : DenseSizes{14, 12, 12, 14, 12, 16, 14};
    const QString scope = QStringLiteral("QWidget[dataTheme=\"%1\"] ").arg(compact ? QStringLiteral("compact") : QStringLiteral("wide"));
    const auto px = [&](double v) { return QString::number(densePx(v, textScale)); };
    QString css;
    const auto rule = [&](const QString &selectors, const QString &body) {
        QStringList scoped;
        for (const QString &sel : selectors.split(QLatin1Char(',')))
            scoped << scope + sel.trimmed();
        css += scoped.join(QStringLiteral(", ")) + QStringLiteral(" { ") + body + QStringLiteral(" }");
    };
    // Text roles.
    rule(QStringLiteral("QLabel[textRole=\"body\"]"), QStringLiteral("font-size: %1px;").arg(px(s.body)));
    rule(QStringLiteral("QLabel[textRole=\"body-small\"]"), QStringLiteral("font-size: %1px;").arg(px(s.bodySmall)));
    rule(QStringLiteral("QLabel[textRole=\"caption\"]"), QStringLiteral("font-size: %1px;").arg(px(s.caption)));
    rule(QStringLiteral("QLabel[textRole=\"body-strong\"]"), QStringLiteral("font-size: %1px; font-weight: 600;").arg(px(s.labelLarge)));
    rule(QStringLiteral("QLabel[textRole=\"section-title\"]"), QStringLiteral("font-size: %1px; font-weight: 500;").arg(px(s.titleMedium)));
    // Inputs: dense, unfilled, underlined.
    rule(QStringLiteral("QLineEdit, QComboBox"),
         QStringLiteral("background: transparent; border: none; border-bottom: 1px solid %1; border-radius: 0px;"
                        " border-top-left-radius: %2px; border-top-right-radius: %2px; padding: 8px 4px 6px 0px;"
                        " min-height: %3px; font-size: %4px;")
             .arg(denseCss(c.outline))
             .arg(kRadiusS)
             .arg(36 - 8 - 6 - 1)
             .arg(px(s.body)));
    rule(QStringLiteral("QLineEdit:disabled, QComboBox:disabled"), QStringLiteral("border-bottom: 1px solid %1;").arg(denseCss(c.outlineVariant)));
    rule(QStringLiteral("QLineEdit:focus, QComboBox:focus"), QStringLiteral("border-bottom: 2px solid %1;").arg(denseCss(c.primary)));
    // Buttons.
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("min-width: 40px; min-height: 36px; font-size: %1px; font-weight: 600;").arg(px(s.labelLarge)));
    // Tables and tab bars.
    rule(QStringLiteral("QHeaderView::section"),
         QStringLiteral("min-height: %1px; font-size: %2px; font-weight: 600;").arg(compact ? 40 : 48).arg(px(s.labelLarge)));
    rule(QStringLiteral("QTableView"), QStringLiteral("font-size: %1px;").arg(px(compact ? s.bodySmall : s.body)));
    rule(QStringLiteral("QTabBar::tab"), QStringLiteral("font-size: %1px;").arg(px(s.labelMedium)));
    rule(QStringLiteral("QTabBar::tab:selected"), QStringLiteral("font-size: %1px; font-weight: 600;").arg(px(s.labelLarge)));
    Q_UNUSED(s.titleSmall);
    return css;
}

QString sharedControlStyleRules(const Theme &theme, double textScale)
{
    QString css = compactDataTheme(theme, true, textScale) + compactDataTheme(theme, false, textScale);
    // A control inside a compact field: the field's pill is its frame.
    css += QStringLiteral(
        "QWidget[compactField=\"true\"] QLineEdit, QWidget[compactField=\"true\"] QComboBox,"
        " QWidget[compactField=\"true\"] QSpinBox { background: transparent; border: none; padding: 0px; }");
    return css;
}

ThemedMenuFrame::ThemedMenuFrame(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setChild(child);
    m_watch = new WindowSizeWatch(this, [this](QSize) { apply(); });
    apply();
}

void ThemedMenuFrame::setChild(QWidget *child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (!child)
        return;
    // A child built under the frame was polished (or will be, when it shows) with the frame's data
    // theme in place; one built elsewhere is styled again for it.
    const bool builtHere = child->parentWidget() == this;
    layout()->addWidget(child);
    if (builtHere) {
        sizeTableRows();
    } else {
        m_applied = false;
        apply();
    }
}

bool ThemedMenuFrame::event(QEvent *event)
{
    // A new parent or window may change the layout's width class. When it does not, the children
    // need no second styling: Qt polishes a widget again when it moves under another parent, and a
    // widget not yet polished is polished when it shows, under the frame's property.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        apply();
    return QWidget::event(event);
}

void ThemedMenuFrame::apply()
{
    const bool compact = isCompactLayout(this);
    if (m_applied && compact == m_compact)
        return;
    m_applied = true;
    m_compact = compact;
    setProperty("dataTheme", compact ? QStringLiteral("compact") : QStringLiteral("wide"));
    // Rules that depend on an ancestor's property apply to a widget when it is polished again.
    for (QWidget *w : findChildren<QWidget *>()) {
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
    sizeTableRows();
    style()->unpolish(this);
    style()->polish(this);
}

void ThemedMenuFrame::sizeTableRows()
{
    for (QTableView *table : findChildren<QTableView *>())
        table->verticalHeader()->setDefaultSectionSize(m_compact ? kDenseRowHeightCompact : kDenseRowHeightWide);
}

} // namespace ui
