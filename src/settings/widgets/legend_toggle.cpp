/*
 * Provides a tool button for a chart's legends and an upper-cased caption label. A press only
 * calls the owner's callback; the flag changes through setLegendsShown, which redraws the button.
 * Language and theme changes run the same refresh, so tip, accessible name and icon stay in step.
 */
#include "settings/widgets/legend_toggle.h"

#include "l10n/catalogue.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QLocale>

namespace settings {

LegendToggleButton::LegendToggleButton(bool legendsShown, std::function<void()> onPressed, QWidget *parent)
    : QToolButton(parent), m_shown(legendsShown), m_onPressed(std::move(onPressed))
{
    setAutoRaise(true);
    setFixedSize(kLegendToggleSize, kLegendToggleSize);
    setIconSize(QSize(kLegendToggleIcon, kLegendToggleIcon));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a button without a callback does nothing.
        if (m_onPressed)
            m_onPressed();
    });
    ui::followLanguageAndTheme(this, [this] { refresh(); }, [this] { refresh(); });
    refresh();
}

void LegendToggleButton::setLegendsShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    refresh();
}

void LegendToggleButton::refresh()
{
    const auto &l = l10n::catalogueOf(this);
    const QString tip = m_shown ? l.hideLegends() : l.showLegends();
    setToolTip(tip);
    setAccessibleName(tip);
    // The colour is fixed when the icon is requested, which is why a theme change has to come back
    // through here.
    setIcon(ui::materialIcon(m_shown ? QStringLiteral("label_off") : QStringLiteral("label_outline"),
                             ui::theme().colors().onSurfaceVariant, kLegendToggleIcon));
}

QString captionText(const QWidget *context, const QString &text)
{
    // Upper-casing depends on the language: under a Turkish tag "i" can become a dotted "İ", which
    // QString::toUpper would not give.
    return QLocale(l10n::catalogueOf(context).localeTag()).toUpper(text);
}

QLabel *buildCaptionText(const QWidget *context, const QString &text)
{
    // The label receives finished text, so a caption that should follow a language change must be
    // set or built again.
    return ui::label(ui::TextRole::CaptionStrong, captionText(context, text), ui::Tone::Muted);
}

} // namespace settings
