/*
 * Builds the window that shows one cell's whole text and puts cell texts on the clipboard. The
 * dialog's Copy button closes the window and then goes through copyCellText, so it gives the same
 * message as a direct copy. The future returned by showDialog is handed on to the caller.
 */
#include "signals/tables/signal_table_dialogs.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sig {

void copyCellText(QWidget *context, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    // The clipboard is already filled here: without a context or messenger only the message is
    // left out.
    if (ui::Messenger *messenger = context ? ui::messengerOf(context) : nullptr)
        messenger->showText(l10n::catalogueOf(context).tablesCopiedToClipboard(), 4000);
}

ui::Future<ui::RouteResult> showCellDetails(QWidget *context, const QString &text)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(context);
    auto *content = new QWidget;
    content->setMinimumSize(kDetailsDialogWidth, kDetailsDialogHeight);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.details()));
    // Plain text, read-only and selectable; it scrolls when long.
    auto *body = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kDetailsText));
    body->setReadOnly(true);
    body->setPlainText(text);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *copy = ui::keyed(ui::textButton(l.tablesCopy()), QString::fromLatin1(kDetailsCopy));
    // In a QDialog a focused auto-default button takes over Enter; switching that off leaves Enter
    // to Close.
    copy->setAutoDefault(false);
    QPushButton *close = ui::keyed(ui::filledButton(l.close()), QString::fromLatin1(kDetailsClose));
    close->setDefault(true);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // Becomes null if the widget is destroyed while the dialog is open; the text, captured by
    // value, can still be copied.
    QPointer<QWidget> from(context);
    // With `content` as the receiver, the connection ends when the dialog's content is destroyed.
    QObject::connect(copy, &QPushButton::clicked, content, [content, from, text] {
        ui::popDialog(content);
        copyCellText(from, text);
    });
    QObject::connect(close, &QPushButton::clicked, content, [content] { ui::popDialog(content); });
    ui::DialogOptions options;
    options.title = l.details();
    options.objectName = QString::fromLatin1(kDetailsDialog);
    return ui::showDialog(context, content, options);
}

} // namespace sig
