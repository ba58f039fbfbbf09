/*
 * Builds a form screen, checks its input and sends it as one multipart request, staying open with
 * the reason when that fails. The constructor creates the widgets with almost no wording;
 * retranslate() and restyle() fill in texts and icons and run again when the site settings change
 * or sending starts and ends. A chosen file is kept as a path in m_attachment and is read only
 * when submit() runs. Both coroutines, pickAttachment() and submit(), turn away a call while
 * m_submitting is set, and after waiting they check that the screen still exists before touching
 * it.
 */
#include "shell/contact_us_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/file_choice.h"
#include "platform/services.h"
#include "settings/company_site_settings.h"
#include "ui/async.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace shell {
namespace {

constexpr int kContactSnackMs = 4000;
constexpr int kContactDescriptionLines = 12;
// The index in the drop-down picks both the code here and its wording in retranslate(): 0 is P0
// with severityCritical(), 3 is P3 with severityLow(). Reordering one list alone would send a
// severity the user did not choose.
const QStringList kContactSeverities{QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")};
// Paired by index with the categories list in retranslate() in the same way; these words are sent
// as they stand and are not translated.
const QStringList kContactCategories{QStringLiteral("feedback"), QStringLiteral("feature_request"),
                                     QStringLiteral("bug_report"), QStringLiteral("other")};
// Bare endings: pickAttachment() puts "*." before each and joins them with blanks for the dialog's
// filter.
const QStringList kContactExtensions{"pdf", "png", "jpg", "jpeg", "webp", "txt", "log", "csv", "json"};

// The name of a chosen file: the part after the last separator.
QString contactFileName(const QString &path)
{
    // QFileInfo splits only at separators the platform knows, so outside Windows a name like
    // "logs\app.log" comes back whole; the second cut then leaves "app.log". Without a backslash
    // lastIndexOf() gives -1 and the name stays as it is.
    QString name = QFileInfo(path).fileName();
    const qsizetype backslash = name.lastIndexOf(u'\\');
    return backslash >= 0 ? name.mid(backslash + 1) : name;
}

// Shared by the copy, pick and remove buttons. They start blank: restyle() sets the icon,
// retranslate() the tooltip and accessible name.
QToolButton *contactIconButton(const char *key)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    return button;
}

// Builds the one part that carries a file name; the text parts in submit() pass std::nullopt
// there.
net::MultipartField contactFilePart(const QByteArray &bytes, const QString &fileName)
{
    return net::MultipartField{QByteArray("attachment"), bytes, fileName, {}};
}

// Used length against the limit: 12 characters of 200 read "12/200".
QString contactCounter(qsizetype length, int max) { return QString::number(length) + u'/' + QString::number(max); }

} // namespace

// Every widget has to exist before the closing calls, since retranslate(), restyle(),
// showAttachment() and updateCounters() use the pointers without a null check.
ContactUsScreen::ContactUsScreen(const auth::SessionState &session, api::ApiClient &backend,
                                 const settings::CompanySiteSettings &site, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_backend(backend), m_site(site)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    // Kept because the scaffold is a local object, while retranslate() sets the title again later.
    m_title = scaffold.bar()->titleLabel();

    auto *body = new QWidget;
    ui::setStyleProperty(body, "role", QStringLiteral("plain"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingL);
    // No sideways scroll bar appears, so wide content has to adapt: the intro and the file name
    // wrap, and resizeEvent() can stack the drop-downs.
    scaffold.addScrollBody(body)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Support e-mail card.
    m_supportCard = new ui::Card;
    auto *supportRow = new QHBoxLayout;
    supportRow->setSpacing(ui::kSpacingL);
    m_supportIcon = new QLabel;
    supportRow->addWidget(m_supportIcon);
    auto *supportTexts = new QVBoxLayout;
    m_supportTitle = ui::label(ui::TextRole::BodyStrong);
    m_supportAddress = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kSupportEmail));
    m_supportAddress->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    supportTexts->addWidget(m_supportTitle);
    supportTexts->addWidget(m_supportAddress);
    // The stretch of 1 gives the texts the spare width and keeps the copy button at the far edge.
    supportRow->addLayout(supportTexts, 1);
    m_copy = contactIconButton(kCopySupportEmail);
    supportRow->addWidget(m_copy);
    m_supportCard->body()->addLayout(supportRow);
    column->addWidget(m_supportCard);

    m_intro = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kIntro));
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);

    // Severity and request type.
    m_choices = ui::keyed(new QWidget, QString::fromLatin1(kChoices));
    // Starts stacked; resizeEvent() turns this same layout sideways once there is room, so the
    // boxes need not be rebuilt.
    m_choicesLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_choices);
    m_choicesLayout->setContentsMargins(0, 0, 0, 0);
    m_choicesLayout->setSpacing(ui::kSpacingL);
    const auto choice = [this](QLabel *&label, QComboBox *&combo, const char *key, int current) {
        auto *box = new QWidget;
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(ui::kSpacingXs);
        label = ui::label(ui::TextRole::BodySmall);
        combo = ui::keyed(new QComboBox, QString::fromLatin1(key));
        combo->setMinimumHeight(ui::kControlHeight);
        // The entries start blank because setItemText() in retranslate() can only change entries
        // that exist. Four is the length of both code lists; a new code needs this count and the
        // loop in retranslate() raised as well.
        for (int i = 0; i < 4; ++i)
            combo->addItem(QString());
        combo->setCurrentIndex(current);
        label->setBuddy(combo);
        boxColumn->addWidget(label);
        boxColumn->addWidget(combo);
        m_choicesLayout->addWidget(box, 1);
    };
    // Index 2 preselects P2, the value severity() also falls back to; index 0 on the next line is
    // feedback, the fallback of category().
    choice(m_severityLabel, m_severity, kSeverity, 2);
    choice(m_categoryLabel, m_category, kCategory, 0);
    column->addWidget(m_choices);

    // Text fields, filled once with who is signed in.
    const auto field = [column](ui::FormField *&f, QLabel *&counter, const char *key, int max) {
        f = new ui::FormField;
        ui::keyed(f->input(), QString::fromLatin1(key));
        // A max of 0 means no length limit and, further down, no counter either, so the pointer
        // passed for it stays null.
        if (max > 0)
            f->input()->setMaxLength(max);
        column->addWidget(f);
        if (max > 0) {
            counter = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
            counter->setAlignment(Qt::AlignRight);
            column->addWidget(counter);
        }
    };
    QLabel *noCounter = nullptr;
    field(m_name, m_nameCounter, kName, kContactNameMax);
    field(m_email, noCounter, kEmail, 0);
    field(m_subject, m_subjectCounter, kSubject, kContactSubjectMax);
    // The counters are not connected yet; the updateCounters() call at the end of the constructor
    // takes in a prefilled name. A value the session lacks leaves its field empty.
    m_name->input()->setText(session.displayName().value_or(QString()));
    m_email->input()->setText(session.email().value_or(QString()));

    m_descriptionLabel = ui::label(ui::TextRole::BodySmall);
    column->addWidget(m_descriptionLabel);
    m_description = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kDescription));
    // Tab moves on to the next control instead of putting a tab character into the text.
    m_description->setTabChangesFocus(true);
    // The height follows the font: at a line spacing of 18 the box is at least 12 * 18 = 216
    // pixels high, plus kSpacingL.
    const int lineHeight = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(lineHeight * kContactDescriptionLines + ui::kSpacingL);
    m_descriptionLabel->setBuddy(m_description);
    column->addWidget(m_description);
    m_descriptionCounter = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    m_descriptionCounter->setAlignment(Qt::AlignRight);
    column->addWidget(m_descriptionCounter);
    m_descriptionError = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error),
                                   QString::fromLatin1(kDescriptionError));
    // Hidden while empty, so it takes no room in the column; validate() and the refusal callback
    // below both show and hide it.
    m_descriptionError->hide();
    column->addWidget(m_descriptionError);

    // Attachment row.
    m_attachmentRow = ui::keyed(new ui::TappableRow, QString::fromLatin1(kAttachmentRow));
    auto *attachmentLine = new QHBoxLayout(m_attachmentRow);
    attachmentLine->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    attachmentLine->setSpacing(ui::kSpacingL);
    m_attachmentIcon = new QLabel;
    attachmentLine->addWidget(m_attachmentIcon);
    auto *attachmentTexts = new QVBoxLayout;
    m_attachmentTitle = ui::label(ui::TextRole::Body);
    m_attachmentName = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted),
                                 QString::fromLatin1(kAttachmentName));
    m_attachmentName->setWordWrap(true);
    // A long file name wraps once, and what goes past the second line is clipped, so the row stays
    // low.
    m_attachmentName->setMaximumHeight(m_attachmentName->fontMetrics().lineSpacing() * 2);
    attachmentTexts->addWidget(m_attachmentTitle);
    attachmentTexts->addWidget(m_attachmentName);
    attachmentLine->addLayout(attachmentTexts, 1);
    m_pick = contactIconButton(kPickAttachment);
    m_remove = contactIconButton(kRemoveAttachment);
    attachmentLine->addWidget(m_pick);
    attachmentLine->addWidget(m_remove);
    column->addWidget(m_attachmentRow);

    // A refused request keeps the form and says why: under the field it names, else here.
    m_form = new ui::FormSave(
        this,
        [](const QObject *form, std::exception_ptr failure) {
            // The exception becomes a field name and a text. A refusal for one of the four named
            // inputs keeps its text, since it appears right under that input; one for anything
            // else, such as the attachment, gets the general sentence in front. The names have to
            // match the addField() calls below.
            ui::FormRefusal refusal = api::formRefusal(form, std::move(failure));
            static const QStringList named{QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("subject"),
                                           QStringLiteral("description")};
            if (!named.contains(refusal.field)) {
                const l10n::AppLocalizations &l = l10n::catalogueOf(form);
                refusal.text = l.unableToSubmitContactRequest() + QStringLiteral(": ") + refusal.text;
            }
            return refusal;
        },
        "Contact request failed: ");
    // submit() leaves the screen itself, after checking that it is still the current page.
    m_form->setClosesOnSuccess(false);
    m_form->addField(QStringLiteral("name"), m_name);
    m_form->addField(QStringLiteral("email"), m_email);
    m_form->addField(QStringLiteral("subject"), m_subject);
    // The description is a plain text box and not a ui::FormField, so this callback does for it
    // what setError() does for the others. An empty text hides the line again.
    m_form->addField(QStringLiteral("description"), [this](const QString &text) {
        m_descriptionError->setText(text);
        m_descriptionError->setVisible(!text.isEmpty());
    });
    ui::keyed(m_form->message(), QString::fromLatin1(kMessage));
    column->addWidget(m_form->statusLine());
    auto *submitRow = new QHBoxLayout;
    m_submit = ui::keyed(ui::filledButton(), QString::fromLatin1(kSubmit));
    m_busy = new ui::BusyRing(ui::kSmallIconSize);
    m_busy->hide();
    submitRow->addWidget(m_submit, 1);
    submitRow->addWidget(m_busy);
    column->addLayout(submitRow);
    column->addStretch();

    connect(m_copy, &QToolButton::clicked, this, &ContactUsScreen::copySupportEmail);
    // Used by the pick button and the row alike. The row stays clickable after a file is chosen,
    // when the button is hidden, and a new choice then replaces the old one.
    const auto startPick = [this] { ui::startDetached(this, pickAttachment(), "Picking a contact attachment failed: "); };
    connect(m_pick, &QToolButton::clicked, this, startPick);
    connect(m_attachmentRow, &QAbstractButton::clicked, this, startPick);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // Only the stored path is dropped; the file on disk is left alone.
        m_attachment.reset();
        showAttachment();
    });
    connect(m_submit, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, submit(), "Contact request failed: "); });
    connect(m_name->input(), &QLineEdit::textChanged, this, &ContactUsScreen::updateCounters);
    connect(m_subject->input(), &QLineEdit::textChanged, this, &ContactUsScreen::updateCounters);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit has no maximum length of its own, so the limit is kept here.
        // setPlainText() raises this signal again from inside the handler; the nested call finds a
        // text that is no longer above 10000 characters and goes no deeper.
        const QString text = m_description->toPlainText();
        if (text.size() > kContactDescriptionMax) {
            // A hard limit: what goes past it (typed or pasted) is cut off.
            QTextCursor cursor = m_description->textCursor();
            m_description->setPlainText(text.left(kContactDescriptionMax));
            cursor.setPosition(qMin(cursor.position(), kContactDescriptionMax));
            m_description->setTextCursor(cursor);
        }
        updateCounters();
    });
    // The support address and the site's display name come from these settings, so a change has to
    // set the texts again and may show or hide the support card.
    connect(&site, &settings::CompanySiteSettings::changed, this, &ContactUsScreen::retranslate);
    applyTextsAndStyle();
    showAttachment();
    updateCounters();
}

// value() gives P2 when the index is outside the list, for example -1 with nothing selected.
QString ContactUsScreen::severity() const { return kContactSeverities.value(m_severity->currentIndex(), QStringLiteral("P2")); }

QString ContactUsScreen::category() const
{
    return kContactCategories.value(m_category->currentIndex(), QStringLiteral("feedback"));
}

void ContactUsScreen::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    // The column's side margins come off first, so the drop-downs stand side by side from a screen
    // width of 560 plus twice kSpacingL.
    const int available = width() - 2 * ui::kSpacingL;
    m_choicesLayout->setDirection(available >= kContactChoicesSideBySideWidth ? QBoxLayout::LeftToRight
                                                                              : QBoxLayout::TopToBottom);
}

// Counts the text as typed, outer blanks included, whereas submit() sends it trimmed, so a counter
// can show more than is sent. Sizes are UTF-16 units, in which many emoji count as two.
void ContactUsScreen::updateCounters()
{
    m_nameCounter->setText(contactCounter(m_name->input()->text().size(), kContactNameMax));
    m_subjectCounter->setText(contactCounter(m_subject->input()->text().size(), kContactSubjectMax));
    m_descriptionCounter->setText(contactCounter(m_description->toPlainText().size(), kContactDescriptionMax));
}

// Derives the row from m_attachment alone, so it has to run after each change to it. Pick and
// remove take turns: one shows without a file, the other with one.
void ContactUsScreen::showAttachment()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_attachmentName->setText(m_attachment ? contactFileName(*m_attachment) : l.attachmentHint());
    m_pick->setVisible(!m_attachment);
    m_remove->setVisible(m_attachment.has_value());
}

void ContactUsScreen::showSnack(const QString &text)
{
    // When no messenger is found the text is dropped and the caller carries on.
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, kContactSnackMs);
}

void ContactUsScreen::copySupportEmail()
{
    // Read again at the click, so the copied address is the current setting and not the label's
    // text. Without one there is nothing to copy, and retranslate() hides the card.
    const std::optional<QString> address = m_site.siteSetting(QStringLiteral("support_email"));
    if (!address)
        return;
    platform::clipboard().setText(*address);
    showSnack(l10n::catalogueOf(this).supportEmailCopied(*address));
}

// Keeps the path of a file once it passes the checks. Cancelling, or choosing a file that is
// refused, leaves an earlier choice in place because m_attachment is written only at the end.
QCoro::Task<void> ContactUsScreen::pickAttachment()
{
    if (m_submitting)
        co_return;
    // The screen may be destroyed while the dialog is open; the pointer then turns null and the
    // coroutine stops before using a member.
    QPointer<ContactUsScreen> self(this);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QStringList patterns;
    for (const QString &extension : kContactExtensions)
        patterns << QStringLiteral("*.") + extension;
    QStringList filters;
    // Gives a single filter in Qt's form, a text followed by "(*.pdf *.png ...)".
    filters << l.contactAttachmentFilter() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    const std::optional<QString> path = co_await platform::chooseFileToOpen(l.attachment(), filters);
    if (!self || !path)
        co_return;
    const QFileInfo info(*path);
    // A file of exactly 5242880 bytes passes; one byte more is refused here, before the user fills
    // in the rest.
    if (!info.isFile() || info.size() > kContactAttachmentMaxBytes) {
        showSnack(l10n::catalogueOf(this).contactAttachmentTooLarge());
        co_return;
    }
    m_attachment = *path;
    showAttachment();
}

// Sets or clears the error of each text field before it answers, so all problems show at once
// instead of one per attempt. The checks use trimmed text, the same form submit() sends, so a
// subject of blanks counts as empty.
bool ContactUsScreen::validate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString name = m_name->text().trimmed();
    const QString email = m_email->text().trimmed();
    const QString subject = m_subject->text().trimmed();
    const QString description = m_description->toPlainText().trimmed();
    m_name->setError(name.isEmpty() ? l.nameRequired() : QString());
    // The empty case comes first, so a blank field asks for an address instead of calling it
    // invalid. Beyond that only an '@' is required here; the server can still refuse the address
    // through m_form.
    m_email->setError(email.isEmpty() ? l.emailRequired() : (!email.contains(u'@') ? l.invalidEmailAddress() : QString()));
    m_subject->setError(subject.isEmpty() ? l.subjectRequired() : QString());
    // The minimum counts trimmed characters: "  too short  " has 9 and is refused, while 10 pass.
    const QString descriptionError = description.isEmpty() ? l.descriptionRequired()
        : description.size() < kContactDescriptionMin    ? l.descriptionTooShort()
                                                         : QString();
    m_descriptionError->setText(descriptionError);
    m_descriptionError->setVisible(!descriptionError.isEmpty());
    return !m_name->hasError() && !m_email->hasError() && !m_subject->hasError() && descriptionError.isEmpty();
}

// Locks the controls that would change the request under way; the copy button is not among them
// and keeps working. The flag has to be set before restyle(), which reads it to choose the submit
// button's icon.
void ContactUsScreen::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    for (QWidget *w : std::initializer_list<QWidget *>{m_severity, m_category, m_name->input(), m_email->input(),
                                                       m_subject->input(), m_description, m_attachmentRow, m_pick,
                                                       m_remove, m_submit})
        w->setEnabled(!submitting);
    m_busy->setVisible(submitting);
    restyle();
}

QCoro::Task<void> ContactUsScreen::submit()
{
    if (m_submitting)
        co_return;
    // validate() stands first so that its messages appear even when there is no token.
    if (!validate() || !m_session.hasToken())
        co_return;
    QPointer<ContactUsScreen> self(this);
    // No return path below resets the busy state by hand; that is left to this scope object, which
    // holds setSubmitting() as its switch.
    const ui::BusyScope submitting(this, [this](bool on) { setSubmitting(on); });

    QList<net::MultipartField> fields;
    const auto text = [&fields](const char *name, const QString &value) {
        fields << net::MultipartField{QByteArray(name), value.toUtf8(), std::nullopt, {}};
    };
    text("name", m_name->text().trimmed());
    text("email", m_email->text().trimmed());
    text("severity", severity());
    text("category", category());
    text("subject", m_subject->text().trimmed());
    text("description", m_description->toPlainText().trimmed());
    if (m_attachment) {
        // The limit holds for the bytes that are sent, whatever the file became since it was picked.
        QFile file(*m_attachment);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(kContactAttachmentMaxBytes + 1);
        // One byte beyond the limit was asked for, so 5242881 bytes mean "too large" without
        // loading a huge file whole. A file that cannot be opened ends the attempt here too,
        // before anything is sent.
        if (!file.isOpen() || bytes.size() > kContactAttachmentMaxBytes) {
            showSnack(l10n::catalogueOf(this).contactAttachmentTooLarge());
            co_return;
        }
        fields << contactFilePart(bytes, contactFileName(*m_attachment));
    }
    api::Call call;
    call.method = "POST";
    call.path = QStringLiteral("/contact-requests");
    call.auth = api::Auth::Bearer;
    call.multipart = std::move(fields);
    call.siteHeaders = true;
    if (m_attachment)
        call.timeLimit = kContactUploadTimeLimit;
    // The old reason has to go before the new attempt, or it would still stand there while the
    // form is being sent again.
    m_form->clearRefusal();
    std::exception_ptr failure;
    try {
        co_await m_backend.fetchObject(std::move(call));
    } catch (const std::exception &) {
        // The handler only stores the exception; the check for a destroyed screen and the display
        // follow outside it.
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            m_form->showFailure(failure);
        co_return;
    }
    if (!self)
        co_return;
    // Shown before pop(), while this page is still in place to look up the messenger from.
    showSnack(l10n::catalogueOf(this).contactRequestSubmitted());
    // Another page may lie on top by now, and pop() would then close that one instead of this
    // form.
    if (ui::Navigator *navigator = ui::navigatorOf(this); navigator && navigator->currentPage() == this)
        navigator->pop();
}

void ContactUsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.contactUs());
    const std::optional<QString> support = m_site.siteSetting(QStringLiteral("support_email"));
    m_supportCard->setVisible(support.has_value());
    m_supportTitle->setText(l.supportEmail());
    m_supportAddress->setText(support.value_or(QString()));
    m_copy->setToolTip(l.copySupportEmail());
    m_copy->setAccessibleName(l.copySupportEmail());
    m_intro->setText(l.contactIntro(m_site.appDisplayName()));
    m_severityLabel->setText(l.severity());
    m_categoryLabel->setText(l.requestType());
    const QStringList severities{l.severityCritical(), l.severityHigh(), l.severityMedium(), l.severityLow()};
    const QStringList categories{l.categoryFeedback(), l.categoryFeatureRequest(), l.categoryBugReport(), l.categoryOther()};
    // Renaming the entries in place keeps the user's selection, which clearing and refilling the
    // drop-downs would lose.
    for (int i = 0; i < 4; ++i) {
        m_severity->setItemText(i, severities[i]);
        m_category->setItemText(i, categories[i]);
    }
    m_severity->setAccessibleName(l.severity());
    m_category->setAccessibleName(l.requestType());
    m_name->setLabel(l.name());
    m_email->setLabel(l.email());
    m_subject->setLabel(l.subject());
    m_descriptionLabel->setText(l.description());
    m_description->setAccessibleName(l.description());
    m_attachmentTitle->setText(l.attachment());
    m_attachmentRow->setAccessibleName(l.attachment());
    m_pick->setToolTip(l.attachment());
    m_pick->setAccessibleName(l.attachment());
    m_remove->setToolTip(l.removeAttachment());
    m_remove->setAccessibleName(l.removeAttachment());
    m_submit->setText(l.submit());
    // The hint shown without a file is translated too, so the row has to be set again.
    showAttachment();
}

// The colour is passed in when an icon is made, so a changed colour scheme needs new icons and not
// just a repaint.
void ContactUsScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_supportIcon->setPixmap(ui::materialIcon(QStringLiteral("alternate_email"), c.primary).pixmap(ui::kIconSize));
    m_copy->setIcon(ui::materialIcon(QStringLiteral("content_copy"), c.onSurfaceVariant));
    m_attachmentIcon->setPixmap(ui::materialIcon(QStringLiteral("attach_file"), c.primary).pixmap(ui::kIconSize));
    m_pick->setIcon(ui::materialIcon(QStringLiteral("upload_file"), c.onSurfaceVariant));
    m_remove->setIcon(ui::materialIcon(QStringLiteral("close"), c.onSurfaceVariant));
    // While sending, the button has no icon and the busy ring beside it shows instead.
    m_submit->setIcon(m_submitting ? QIcon() : ui::materialIcon(QStringLiteral("send"), c.onPrimary));
}

} // namespace shell
