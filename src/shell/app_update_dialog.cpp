/*
 * Builds the contents of the update prompt, shows them as a dialog and resumes the caller when
 * that dialog closes. showAppUpdateDialog creates the widget and then waits on the route, and the
 * widget's buttons end the wait by popping the dialog. The offer's required flag sets the title in
 * both places, and decides whether the skip and later buttons exist and whether the barrier can
 * dismiss the prompt.
 */
#include "shell/app_update_dialog.h"

#include "l10n/catalogue.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/dialog_scroll_body.h"
#include "ui/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shell {

namespace {
constexpr int kUpdatePageMessageMs = 4000;
}

AppUpdateDialog::AppUpdateDialog(AppUpdateOffer offer, const QString &releaseNotes, QWidget *parent)
    : QWidget(parent), m_offer(std::move(offer))
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ui::label(ui::TextRole::Title, m_offer.required ? l.updateRequired() : l.updateAvailable()));
    column->addSpacing(ui::kSpacingL);

    // Versions and notes go into the scrolling body, while the title and the buttons belong to the
    // outer column, so long notes never scroll the buttons out of reach.
    const ui::DialogScrollBody middle = ui::dialogScrollBody();
    QScrollArea *scroll = middle.scroll;
    QWidget *body = middle.body;
    QVBoxLayout *bodyColumn = middle.column;
    QLabel *versions = ui::keyed(
        ui::label(ui::TextRole::Body, l.updateVersions(formatVersionLabel(m_offer.currentVersion, m_offer.installedBuild),
                                                       formatVersionLabel(m_offer.versionName, m_offer.buildNumber))),
        QString::fromLatin1(kVersions));
    versions->setWordWrap(true);
    bodyColumn->addWidget(versions);
    if (!releaseNotes.isEmpty()) {
        bodyColumn->addSpacing(ui::kSpacingL);
        bodyColumn->addWidget(ui::label(ui::TextRole::SectionTitle, l.whatsNew()));
        bodyColumn->addSpacing(ui::kSpacingXs);
        QLabel *notes = ui::keyed(ui::label(ui::TextRole::Body, releaseNotes), QString::fromLatin1(kNotes));
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        bodyColumn->addWidget(notes);
    }
    bodyColumn->addStretch();
    scroll->setWidget(body);
    scroll->setMinimumWidth(ui::kFormWidth);
    // Measured after the body is filled, because the size hint depends on its labels. A hint of
    // 250 gives a minimum of 250; a hint of 900 is capped at 400 and the rest scrolls.
    scroll->setMinimumHeight(qMin(body->sizeHint().height(), 400));
    column->addWidget(scroll);
    column->addSpacing(ui::kSpacingXl);

    const ui::ColorScheme &colors = ui::theme().colors();
    auto *actions = new QHBoxLayout;
    actions->setSpacing(ui::kSpacingS);
    actions->addStretch();
    if (!m_offer.required) {
        QPushButton *skip = ui::keyed(ui::textButton(l.skipThisVersion()), QString::fromLatin1(kSkip));
        skip->setIcon(ui::materialIcon(QStringLiteral("skip_next"), colors.primary));
        QPushButton *later = ui::keyed(ui::textButton(l.later()), QString::fromLatin1(kLater));
        actions->addWidget(skip);
        actions->addWidget(later);
        // Skipping hands the offer to skipAppUpdate before closing; "later" only closes and passes
        // nothing on.
        connect(skip, &QPushButton::clicked, this, [this] {
            skipAppUpdate(m_offer);
            ui::popDialog(this);
        });
        connect(later, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    }
    QPushButton *now = ui::keyed(ui::filledButton(l.updateNow()), QString::fromLatin1(kUpdateNow));
    now->setIcon(ui::materialIcon(QStringLiteral("system_update"), colors.onPrimary));
    now->setDefault(true);
    actions->addWidget(now);
    column->addLayout(actions);
    connect(now, &QPushButton::clicked, this, &AppUpdateDialog::updateNow);
    // Focus given to the whole widget lands on the update button; showAppUpdateDialog relies on
    // this when it calls setFocus() on the content.
    setFocusProxy(now);
}

void AppUpdateDialog::updateNow()
{
    // The prompt closes only when the update could be opened. On failure it stays up with a
    // message, so the user can press the button again.
    if (openAppUpdate(m_offer)) {
        ui::popDialog(this);
        return;
    }
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(l10n::catalogueOf(this).unableToOpenUpdatePage(), kUpdatePageMessageMs);
}

QCoro::Task<void> showAppUpdateDialog(QWidget *context, AppUpdateOffer offer, QString releaseNotes)
{
    // Read before the offer is moved into the widget, since the options and the title below still
    // need it.
    const bool required = offer.required;
    auto *content = new AppUpdateDialog(std::move(offer), releaseNotes);
    ui::DialogOptions options;
    options.barrierDismissible = !required;
    const l10n::AppLocalizations &l = l10n::catalogueOf(context);
    options.title = required ? l.updateRequired() : l.updateAvailable();
    options.objectName = QString::fromLatin1(AppUpdateDialog::kDialog);
    ui::Future<ui::RouteResult> shown = ui::showDialog(context, content, options);
    content->setFocus();
    // The context is not used after this point; the coroutine only waits for the route to finish.
    co_await shown;
}

} // namespace shell
