/*
 * Builds the recovery-codes dialog and suspends the caller until it has closed. The note and the
 * codes sit in a scrolling body, while the title and the button row stay outside it, so the button
 * remains in view however long the list is.
 */
#include "auth/recovery_codes_dialog.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/dialog_scroll_body.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace auth {

QCoro::Task<void> showRecoveryCodes(QWidget *context, QStringList codes)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(context);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *title = ui::label(ui::TextRole::Title, l.recoveryCodes());
    column->addWidget(title);
    column->addSpacing(ui::kSpacingL);

    const ui::DialogScrollBody middle = ui::dialogScrollBody();
    QScrollArea *scroll = middle.scroll;
    QWidget *body = middle.body;
    QVBoxLayout *bodyColumn = middle.column;
    QLabel *note = ui::label(ui::TextRole::Body, l.recoveryCodesNote());
    note->setWordWrap(true);
    bodyColumn->addWidget(note);
    bodyColumn->addSpacing(ui::kSpacingL);
    // A single label holds the whole list, so one selection can span several codes; "a" and "b"
    // become two lines of the same text.
    QLabel *list = ui::keyed(ui::label(ui::TextRole::BodyStrong, codes.join(u'\n')), QString::fromLatin1(kRecoveryCodesText));
    list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    list->setFocusPolicy(Qt::StrongFocus);
    bodyColumn->addWidget(list);
    bodyColumn->addStretch();
    scroll->setWidget(body);
    scroll->setFixedWidth(kRecoveryCodesWidth);
    // The minimum height follows the content up to 400 pixels: a body hint of 250 gives 250, a
    // hint of 900 gives 400 and the rest scrolls.
    scroll->setMinimumHeight(qMin(body->sizeHint().height(), 400));
    column->addWidget(scroll);
    column->addSpacing(ui::kSpacingXl);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *saved = ui::keyed(ui::filledButton(l.savedTheseCodes()), QString::fromLatin1(kRecoveryCodesSaved));
    actions->addWidget(saved);
    column->addLayout(actions);
    QObject::connect(saved, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(true)); });

    ui::DialogOptions options;
    options.barrierDismissible = false;
    options.objectName = QString::fromLatin1(kRecoveryCodesDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(context, content, options);
    // Focus is set only after showDialog, once the button is part of the dialog on display.
    saved->setFocus();
    // The route's result is not read; the await only holds the caller back.
    co_await shown;
}

} // namespace auth
