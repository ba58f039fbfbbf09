#pragma once
// The pieces the company administration pages build the same way: the page bar of a hosted page,
// the loading stack with its ring page, the plain padded column of a page's content, a muted intro
// line, a flat icon button, the search field row, and emptying a layout that is filled again.
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/layout_reset.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QString>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace company {

// Names `page` by `pageKey` and lays it out with its bar (title `titleKey`); `onBack`, when set,
// replaces the back button's pop (a page hosted in a dashboard). The bar's title goes to `title`.
inline ui::PageScaffold hostedPageScaffold(QWidget *page, const char *pageKey, const char *titleKey,
                                           const std::function<void()> &onBack, QLabel *&title)
{
    page->setObjectName(QString::fromLatin1(pageKey));
    ui::PageScaffold scaffold(page, titleKey);
    title = scaffold.bar()->titleLabel();
    if (onBack)
        scaffold.bar()->setOnBack(onBack);
    return scaffold;
}

// A stack whose first page holds the busy ring (key `ringKey`) in its centre.
inline QStackedWidget *loadingStack(const char *ringKey, ui::BusyRing *&ring)
{
    auto *stack = new QStackedWidget;
    auto *ringPlace = new QWidget;
    auto *ringColumn = new QVBoxLayout(ringPlace);
    ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(ringKey));
    ringColumn->addWidget(ring, 0, Qt::AlignCenter);
    stack->addWidget(ringPlace);
    return stack;
}

// A plain content widget with the page's padding and the column that lays it out.
inline QWidget *plainPageContent(QVBoxLayout *&column)
{
    auto *content = new QWidget;
    ui::setStyleProperty(content, "role", QStringLiteral("plain"));
    column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    return content;
}

// A muted, wrapping body text at the end of `column` (its text set later).
inline QLabel *addMutedIntro(QVBoxLayout *column)
{
    QLabel *intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    intro->setWordWrap(true);
    column->addWidget(intro);
    return intro;
}

// A flat icon button of the standard icon size that takes the keyboard focus; with
// `pointingHand`, the hand cursor over it.
inline QToolButton *flatIconButton(const QString &key, bool pointingHand = true)
{
    auto *button = ui::keyed(new QToolButton, key);
    button->setAutoRaise(true);
    button->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    if (pointingHand)
        button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A row with a search field (key `fieldKey`, the search icon before it, stretching) and the flat
// button after it that clears it (key `clearKey`).
inline QHBoxLayout *searchFieldRow(const char *fieldKey, QLineEdit *&field, const char *clearKey, QToolButton *&clear,
                                   bool pointingHand = true)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingXs);
    field = ui::keyed(new QLineEdit, QString::fromLatin1(fieldKey));
    field->setMinimumHeight(ui::kControlHeight);
    ui::setLeadingIcon(field, QStringLiteral("search"));
    row->addWidget(field, 1);
    clear = flatIconButton(QString::fromLatin1(clearKey), pointingHand);
    row->addWidget(clear);
    return row;
}

} // namespace company
