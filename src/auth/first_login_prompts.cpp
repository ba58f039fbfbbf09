/*
 * Runs a paged dialog that begins with the user agreement when one is required and continues with
 * tips. showPage() replaces the page widget and calls retranslate(), which fills in the texts and
 * goes on to restyle() and refreshButtons(); the page builders therefore leave most widgets empty.
 * Title and buttons outlive the pages, and their visibility is derived anew from the page index
 * and the tick and busy flags. Tick and error are kept in members, not only in the widgets,
 * because a page is deleted when another one is shown.
 */
#include "auth/first_login_prompts.h"

#include "api/error_texts.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QCheckBox>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace auth {

namespace {
// A label that runs `onClick` when it is clicked.
class ClickableText : public QLabel {
public:
    explicit ClickableText(std::function<void()> onClick) : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Only a left-button release inside the label counts, so dragging off the text before
        // letting go cancels the click. The base handler still runs afterwards, which means the
        // callback must not delete this label directly.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
            m_onClick();
        QLabel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onClick;
};
} // namespace

namespace first_login {

// Three dots, the current one wider.
class PageDots : public QWidget {
public:
    PageDots(int count, int current, QWidget *parent = nullptr) : QWidget(parent), m_count(count), m_current(current)
    {
        // Room for one wide dot, count - 1 round ones and the gaps between them: for three dots,
        // one wide, two round and two gaps. It has to match the steps of `x` in paintEvent().
        setFixedSize(kPageDotCurrentWidth + (count - 1) * kPageDotHeight + (count - 1) * ui::kSpacingXs, kPageDotHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ui::ColorScheme &c = ui::theme().colors();
        int x = 0;
        for (int i = 0; i < m_count; ++i) {
            const int w = i == m_current ? kPageDotCurrentWidth : kPageDotHeight;
            p.setBrush(i == m_current ? c.primary : c.outlineVariant);
            // A radius of half the height turns the narrow shapes into circles and the current one
            // into a pill.
            p.drawRoundedRect(QRectF(x, 0, w, kPageDotHeight), kPageDotHeight / 2.0, kPageDotHeight / 2.0);
            x += w + ui::kSpacingXs;
        }
    }

private:
    int m_count;
    int m_current;
};

// `icon` is a borrowed pointer, so it needs a string that lives on, such as the literals in
// tipTexts().
struct TipTexts {
    const char *icon;
    QString title;
    QString body;
    QString action;
};

TipTexts tipTexts(const l10n::AppLocalizations &l, int tip)
{
    switch (tip) {
    case 0: return {"security", l.tipSecurityTitle(), l.tipSecurityBody(), l.setUpAuthenticator()};
    case 1: return {"monetization_on", l.configureMyCoins(), l.tipCoinsBody(), l.configureMyCoins()};
    // Tip 2 lands here, and so would any index outside the expected range.
    default: return {"support_agent", l.contactUs(), l.tipContactBody(), l.openContactUs()};
    }
}

} // namespace first_login

using namespace first_login;

QString builtInAgreementText(const QWidget *context)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(context);
    const QStringList parts{l.agreementIntro(),   l.agreementClause1(), l.agreementClause2(), l.agreementClause3(),
                            l.agreementClause4(), l.agreementClause5(), l.agreementClause6(), l.agreementClosing()};
    // A blank line separates the paragraphs; the label shows them as plain text, so the line
    // breaks are kept.
    return parts.join(QStringLiteral("\n\n"));
}

FirstLoginPromptsScreen::FirstLoginPromptsScreen(FirstLoginPromptsInputs inputs, QWidget *parent)
    : ui::Screen(parent), m_inputs(std::move(inputs))
{
    setObjectName(QString::fromLatin1(kDialog) + QStringLiteral("-content"));
    setFixedWidth(kFirstLoginDialogWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);

    auto *titleRow = new QHBoxLayout;
    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
    titleRow->addWidget(m_title, 1);
    m_close = ui::keyed(new QToolButton, QString::fromLatin1(kClose));
    m_close->setAutoRaise(true);
    m_close->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    m_pageHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_pageHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pageHolder, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_disagree = ui::keyed(ui::textButton(), QString::fromLatin1(kDisagree));
    m_agree = ui::keyed(ui::filledButton(), QString::fromLatin1(kAgree));
    // The ring stands beside the agree button in the row, and refreshButtons() shows at most one
    // of the two, so the ring appears in the button's place.
    m_agreeBusy = new ui::BusyRing(ui::kSmallIconSize);
    m_back = ui::keyed(ui::textButton(), QString::fromLatin1(kBack));
    m_next = ui::keyed(ui::filledButton(), QString::fromLatin1(kNext));
    // Push buttons in a QDialog are auto-default, so Enter pressed elsewhere in the dialog could
    // otherwise trigger one of them, for instance the agreement.
    for (QPushButton *b : {m_disagree, m_agree, m_back, m_next})
        b->setAutoDefault(false);
    buttons->addWidget(m_disagree);
    buttons->addWidget(m_agreeBusy);
    buttons->addWidget(m_agree);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    column->addLayout(buttons);

    connect(m_close, &QToolButton::clicked, this, [this] { ui::popDialog(this); });
    connect(m_disagree, &QPushButton::clicked, this, &FirstLoginPromptsScreen::onDisagreePressed);
    connect(m_agree, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, onAgreePressed(), "Agreement acceptance failed: "); });
    connect(m_back, &QPushButton::clicked, this, [this] { showPage(m_pageIndex - 1); });
    // The same button ends the dialog on the last page: with four pages, index 3 gives 4 >= 4 and
    // closes. retranslate() uses the same condition to label it as done.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_pageIndex + 1 >= pageCount())
            ui::popDialog(this);
        else
            showPage(m_pageIndex + 1);
    });
    // The system back action (Escape) closes the dialog on a tip page only.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is handled only while the focus is in this screen or its children. On the agreement
    // page the shortcut still takes the key and does nothing with it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (!onAgreementPage())
            ui::popDialog(this);
    });
    // Comes after the widgets are created, since retranslate() and restyle() use the title and the
    // buttons without null checks.
    applyTextsAndStyle();
}

void FirstLoginPromptsScreen::showPage(int index)
{
    // Once left, a required agreement page cannot be reached again: from index 1, going back asks
    // for 0, which is below the minimum of 1. The limits are skipped while there is no page, so
    // that the first showPage(0) can build the agreement.
    const int minimum = m_inputs.agreementRequired ? 1 : 0;
    if (m_page && (index < minimum || index >= pageCount()))
        return;
    m_pageIndex = index;
    // The old page goes at once (no button inside it leads here), so nothing finds it afterwards.
    delete m_page;
    m_page = nullptr;
    // Both were children of the deleted page. Null tells refreshButtons() to leave them alone on a
    // tip page.
    m_checkbox = nullptr;
    m_errorLabel = nullptr;
    // A required agreement shifts the tips by one: page 1 is tip 0 and page 3 is tip 2. Without
    // it, page and tip numbers are the same.
    m_page = onAgreementPage() ? buildAgreementPage() : buildTipPage(m_inputs.agreementRequired ? index - 1 : index);
    m_pageHolder->layout()->addWidget(m_page);
    // The page owns the effect and is the parent of the animation, so deleting the page in the
    // middle of a fade removes both.
    auto *fade = new QGraphicsOpacityEffect(m_page);
    m_page->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", m_page);
    animation->setDuration(kPageFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Removing the effect also deletes it and lets the page paint directly again, instead of
    // through an offscreen image. The animation deletes itself when it stops.
    connect(animation, &QPropertyAnimation::finished, m_page, [page = QPointer<QWidget>(m_page)] {
        if (page)
            page->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The builders left the texts blank, so this has to follow each page change; it also updates
    // icons and buttons.
    retranslate();
    (onAgreementPage() ? static_cast<QWidget *>(m_checkbox) : static_cast<QWidget *>(m_next))->setFocus();
}

QWidget *FirstLoginPromptsScreen::buildAgreementPage()
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(kAgreementPage));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // Equal minimum and maximum fix the height of the box, so a short text does not shrink the
    // dialog and a long one scrolls.
    scroll->setMaximumHeight(kAgreementBoxMaxHeight);
    scroll->setMinimumHeight(kAgreementBoxMaxHeight);
    QLabel *text = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kAgreementText));
    text->setWordWrap(true);
    // Keeps markup characters in a supplied agreement text literal instead of having them read as
    // rich text.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    scroll->setWidget(text);
    column->addWidget(scroll);
    m_checkbox = ui::keyed(new QCheckBox, QString::fromLatin1(kCheckbox));
    // Restored before toggled is connected, so that refreshButtons() does not run while the page
    // is half built.
    m_checkbox->setChecked(m_ticked);
    connect(m_checkbox, &QCheckBox::toggled, this, [this](bool on) {
        m_ticked = on;
        refreshButtons();
    });
    // The box's text is a wrapped label beside it (a check box's own text never wraps); clicking
    // the text ticks the box, as with the box's own text.
    auto *checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(0, 0, 0, 0);
    checkRow->setSpacing(ui::kSpacingXs);
    checkRow->addWidget(m_checkbox, 0, Qt::AlignTop);
    // click() takes the same route as a click on the box itself, so toggled updates m_ticked. The
    // QPointer covers a box that is destroyed before its text.
    auto *checkText = new ClickableText([box = QPointer<QCheckBox>(m_checkbox)] {
        if (box && box->isEnabled())
            box->click();
    });
    // retranslate() finds this label and the note below by object name and uses the result without
    // a null check, so the names must be changed in both places.
    checkText->setObjectName(QStringLiteral("first_login_agreement_checkbox_text"));
    checkText->setFont(m_checkbox->font());
    checkText->setWordWrap(true);
    checkText->setTextFormat(Qt::PlainText);
    checkText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    checkRow->addWidget(checkText, 1);
    column->addLayout(checkRow);
    QLabel *note = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    note->setObjectName(QStringLiteral("first_login_agreement_note"));
    note->setWordWrap(true);
    column->addWidget(note);
    m_errorLabel = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kAgreementError));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    return page;
}

QWidget *FirstLoginPromptsScreen::buildTipPage(int tip)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("first_login_tip_") + QString::number(tip));
    // retranslate() and restyle() read the tip number back from this property instead of working
    // it out from the page index.
    page->setProperty("tip", tip);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    auto *badge = new QLabel;
    badge->setObjectName(QStringLiteral("first_login_tip_icon"));
    badge->setFixedSize(kTipBadgeRadius * 2, kTipBadgeRadius * 2);
    badge->setAlignment(Qt::AlignCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTipTitle));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *body = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kTipBody));
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body);
    // The address line exists only for the contact tip with an address that is not blank.
    // retranslate() relies on this: it reads supportEmail only when it finds the label.
    if (tip == 2 && m_inputs.supportEmail && !m_inputs.supportEmail->trimmed().isEmpty()) {
        QLabel *detail = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kTipDetail));
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        detail->setAlignment(Qt::AlignCenter);
        column->addWidget(detail);
    }
    // The tip number is part of the key, and both retranslate() and restyle() put it together in
    // the same way to find the button.
    QPushButton *action = ui::keyed(ui::filledButton(), QString::fromLatin1(kActionPrefix) + QString::number(tip));
    action->setAutoDefault(false);
    // Copied into the click handler. A callback that was not supplied stays empty, and then the
    // button just closes the dialog.
    const std::function<void()> run = tip == 0 ? m_inputs.onSetUpAuthenticator
                                      : tip == 1 ? m_inputs.onConfigureCoins
                                                 : m_inputs.onContactUs;
    connect(action, &QPushButton::clicked, this, [this, run] { closeThenRun(run); });
    column->addWidget(action, 0, Qt::AlignHCenter);
    // The dots count the tips alone, so the first tip lights the first dot even when an agreement
    // page came before it.
    column->addWidget(new PageDots(3, tip), 0, Qt::AlignHCenter);
    return page;
}

void FirstLoginPromptsScreen::closeThenRun(const std::function<void()> &action)
{
    // `action` refers to the copy held by the button's click handler, which can be destroyed along
    // with the dialog. The local copy keeps the callable alive until it has run.
    const std::function<void()> run = action;
    // Closed first, so that whatever the action opens does not lie on top of this dialog.
    ui::popDialog(this);
    if (run)
        run();
}

// Sets the state of the button row from the members alone, so it can be called after any change
// and in any order. On the agreement page there is no close button and no next, which leaves
// agreeing or disagreeing; while a request runs, both are blocked.
void FirstLoginPromptsScreen::refreshButtons()
{
    const bool agreement = onAgreementPage();
    m_close->setVisible(!agreement);
    m_disagree->setVisible(agreement);
    m_agree->setVisible(agreement && !m_busy);
    m_agreeBusy->setVisible(agreement && m_busy);
    m_disagree->setEnabled(!m_busy);
    m_agree->setEnabled(m_ticked && !m_busy);
    if (m_checkbox && agreement)
        m_checkbox->setEnabled(!m_busy);
    const int firstTip = m_inputs.agreementRequired ? 1 : 0;
    // Hidden on the first tip, where the page before is either the agreement, which showPage()
    // would refuse, or none at all.
    m_back->setVisible(!agreement && m_pageIndex > firstTip);
    m_next->setVisible(!agreement);
    if (m_errorLabel && agreement) {
        m_errorLabel->setVisible(m_error.has_value());
        m_errorLabel->setText(m_error.value_or(QString()));
    }
}

QCoro::Task<void> FirstLoginPromptsScreen::onAgreePressed()
{
    // Repeats the conditions of the button, since the click starts a coroutine and a second run
    // must not begin while one is waiting.
    if (!m_ticked || m_busy || !onAgreementPage())
        co_return;
    QPointer<FirstLoginPromptsScreen> self(this);
    m_busy = true;
    m_error.reset();
    refreshButtons();
    try {
        if (m_inputs.onAgree) {
            // The local copy lives in the coroutine frame. If `onAgree` is a lambda coroutine, its
            // captures belong to the callable, and m_inputs may be destroyed with the screen while
            // the call is suspended.
            const std::function<QCoro::Task<void>()> agree = m_inputs.onAgree;
            co_await agree();
        }
    } catch (const std::exception &e) {
        // Logged before the check of `self`, so a failure leaves a trace even when the dialog is
        // already gone.
        qDebug().noquote() << QStringLiteral("Agreement acceptance failed: ") + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        // The page stays and the tick is kept, so agreeing can be tried again; the next attempt
        // clears the message first.
        m_busy = false;
        const l10n::AppLocalizations &l = l10n::catalogueOf(this);
        m_error = l.error() + QStringLiteral(": ") + api::localizedErrorMessage(l, e);
        refreshButtons();
        co_return;
    }
    if (!self)
        co_return;
    // Cleared before the page change, because showPage() ends up in refreshButtons(), which reads
    // it. A missing `onAgree` also arrives here and counts as accepted.
    m_busy = false;
    showPage(m_pageIndex + 1);
}

void FirstLoginPromptsScreen::onDisagreePressed()
{
    // While an acceptance is under way the answer can no longer be turned into a refusal.
    if (m_busy)
        return;
    // Copied out for the same reason as in closeThenRun(): closing may destroy m_inputs.
    const std::function<void()> disagree = m_inputs.onDisagree;
    ui::popDialog(this);
    if (disagree)
        disagree();
}

void FirstLoginPromptsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The first pass has no page yet. showPage(0) builds one and calls back into this method,
    // which then finds it and sets the texts; returning here avoids doing that work twice.
    if (!m_page) {
        showPage(0);
        return;
    }
    const bool agreement = onAgreementPage();
    m_title->setText(agreement ? l.userAgreement() : l.tipsOfTheDay());
    m_close->setToolTip(l.close());
    m_close->setAccessibleName(l.close());
    m_disagree->setText(l.disagree());
    // "&" is a mnemonic marker in a button's text.
    m_agree->setText(QString(l.agreeAndContinue()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_back->setText(l.back());
    m_next->setText(m_pageIndex + 1 >= pageCount() ? l.done() : l.next());
    if (agreement) {
        // Only an absent text falls back to the built-in one; a supplied empty text is shown as it
        // is.
        m_page->findChild<QLabel *>(QString::fromLatin1(kAgreementText))->setText(m_inputs.agreementText.value_or(builtInAgreementText(this)));
        m_checkbox->setAccessibleName(l.agreeCheckbox());
        m_page->findChild<QLabel *>(QStringLiteral("first_login_agreement_checkbox_text"))->setText(l.agreeCheckbox());
        m_page->findChild<QLabel *>(QStringLiteral("first_login_agreement_note"))->setText(l.agreementRequiredNote());
    } else {
        const int tip = m_page->property("tip").toInt();
        const TipTexts texts = tipTexts(l, tip);
        m_page->findChild<QLabel *>(QString::fromLatin1(kTipTitle))->setText(texts.title);
        m_page->findChild<QLabel *>(QString::fromLatin1(kTipBody))->setText(texts.body);
        if (QLabel *detail = m_page->findChild<QLabel *>(QString::fromLatin1(kTipDetail)))
            detail->setText(l.supportEmailLine(m_inputs.supportEmail->trimmed()));
        m_page->findChild<QPushButton *>(QString::fromLatin1(kActionPrefix) + QString::number(tip))->setText(texts.action);
    }
    restyle();
    refreshButtons();
}

void FirstLoginPromptsScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_close->setIcon(ui::materialIcon(QStringLiteral("close"), c.onSurfaceVariant));
    // The agreement page has no coloured icons of its own, so only the close button needs the
    // theme there.
    if (!m_page || onAgreementPage())
        return;
    const int tip = m_page->property("tip").toInt();
    const TipTexts texts = tipTexts(l10n::catalogueOf(this), tip);
    if (auto *badge = m_page->findChild<QLabel *>(QStringLiteral("first_login_tip_icon"))) {
        // The pixmap is sized in device pixels but painted in logical units. At a ratio of 1.5, a
        // badge 40 units wide gets 60 pixels and is still drawn as 40, which keeps the circle
        // sharp.
        QPixmap round(badge->size() * badge->devicePixelRatioF());
        round.setDevicePixelRatio(badge->devicePixelRatioF());
        round.fill(Qt::transparent);
        QPainter p(&round);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.primaryContainer);
        p.drawEllipse(QRectF(0, 0, badge->width(), badge->height()));
        const QPixmap icon = ui::materialIcon(QString::fromLatin1(texts.icon), c.onPrimaryContainer).pixmap(kTipIconSize);
        p.drawPixmap((badge->width() - kTipIconSize) / 2, (badge->height() - kTipIconSize) / 2, icon);
        // Painting has to end before the pixmap is handed to the label, as a pixmap should not be
        // copied while a painter is active on it.
        p.end();
        badge->setPixmap(round);
    }
    if (auto *action = m_page->findChild<QPushButton *>(QString::fromLatin1(kActionPrefix) + QString::number(tip)))
        action->setIcon(ui::materialIcon(QString::fromLatin1(texts.icon), c.onPrimary));
}

ui::Future<ui::RouteResult> showFirstLoginPrompts(QWidget *context, FirstLoginPromptsInputs inputs)
{
    auto *content = new FirstLoginPromptsScreen(std::move(inputs));
    ui::DialogOptions options;
    // A click outside must not close the dialog, or the agreement could be passed over without an
    // answer.
    options.barrierDismissible = false;
    options.objectName = QString::fromLatin1(FirstLoginPromptsScreen::kDialog);
    // This screen closes itself without a value on each of its roads, so the result does not tell
    // agreement from refusal; callers learn that through the callbacks in `inputs`.
    return ui::showDialog(context, content, options);
}

} // namespace auth
