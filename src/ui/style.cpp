/*
 * Maps text roles and tones to pixel sizes, weights and the property strings that the style
 * sheet's selectors match, and puts those strings on widgets. The setters all go through
 * setStyleProperty(), which leaves a widget alone when nothing changed. The same textStyle() table
 * feeds font() here and the label rules of the style sheet, so painted texts and labels keep equal
 * sizes.
 */
#include "ui/style.h"

#include "ui/theme.h"

#include <QScrollBar>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace ui {

TextStyle textStyle(TextRole role)
{
    switch (role) {
    case TextRole::Body: return {14, QFont::Normal};
    case TextRole::BodyStrong: return {14, QFont::DemiBold};
    case TextRole::BodySmall: return {12, QFont::Normal};
    case TextRole::Caption: return {11, QFont::Normal};
    case TextRole::CaptionStrong: return {11, QFont::DemiBold};
    case TextRole::SectionTitle: return {16, QFont::DemiBold};
    case TextRole::Title: return {22, QFont::DemiBold};
    case TextRole::Headline: return {24, QFont::DemiBold};
    }
    return {14, QFont::Normal};
}

const char *textRoleName(TextRole role)
{
    switch (role) {
    case TextRole::Body: return "body";
    case TextRole::BodyStrong: return "body-strong";
    case TextRole::BodySmall: return "body-small";
    case TextRole::Caption: return "caption";
    case TextRole::CaptionStrong: return "caption-strong";
    case TextRole::SectionTitle: return "section-title";
    case TextRole::Title: return "title";
    case TextRole::Headline: return "headline";
    }
    return "body";
}

const char *toneName(Tone tone)
{
    switch (tone) {
    case Tone::Normal: return "";
    case Tone::Muted: return "muted";
    case Tone::Primary: return "primary";
    case Tone::Error: return "error";
    case Tone::Inverse: return "inverse";
    }
    return "";
}

QFont font(TextRole role)
{
    const TextStyle s = textStyle(role);
    return theme().font(s.px, s.weight);
}

void setStyleProperty(QWidget *w, const char *name, const QString &value)
{
    // An empty value becomes an invalid QVariant, which removes the dynamic property, so selectors
    // on it stop matching. If the property was never set, the two compare equal below and the call
    // ends there.
    const QVariant next = value.isEmpty() ? QVariant() : QVariant(value);
    if (w->property(name) == next)
        return;
    w->setProperty(name, next);
    // Qt matches property selectors when it polishes a widget, so one that is already polished
    // keeps its old rules until it is unpolished and polished again.
    if (w->testAttribute(Qt::WA_WState_Polished)) {
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
}

void setTextRole(QWidget *w, TextRole role) { setStyleProperty(w, "textRole", QString::fromLatin1(textRoleName(role))); }

void setTone(QWidget *w, Tone tone) { setStyleProperty(w, "tone", QString::fromLatin1(toneName(tone))); }

void setLinkTextStyle(QWidget *w)
{
    setTextRole(w, TextRole::Body);
    setStyleProperty(w, "textLink", QStringLiteral("true"));
}

void compactControlTheme(QScrollBar *bar, int thickness)
{
    if (bar->orientation() == Qt::Vertical)
        bar->setFixedWidth(thickness);
    else
        bar->setFixedHeight(thickness);
    setStyleProperty(bar, "role", QStringLiteral("compact"));
}

} // namespace ui
