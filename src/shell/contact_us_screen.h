/*
 * Declares the screen together with the limits that its input fields, counters and checks share.
 * One object holds the services it talks to, the chosen path, the busy flag and pointers to its
 * widgets. The two public coroutines do the work behind the attach and submit clicks, and the
 * small read-only methods let a caller see the choices and whether a request is under way.
 */
#pragma once
// The contact form: a signed-in user sends feedback, a problem report or an improvement request,
// with an optional file, to the site's support team (multipart POST /contact-requests).
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// Forward declarations are enough, since only pointers and references to these types appear below.
class QBoxLayout;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class CompanySiteSettings; }
namespace ui {
class BusyRing;
class Card;
class FormField;
class FormSave;
class TappableRow;
}

namespace shell {

// 5242880 bytes, and a file of just this size is still accepted. The LL makes the multiplication
// run in 64 bits, in line with qint64.
inline constexpr qint64 kContactAttachmentMaxBytes = 5LL * 1024 * 1024;
// A request with a file may take this long: 5 MB over a slow uplink takes far more than a plain call.
inline constexpr std::chrono::milliseconds kContactUploadTimeLimit{120000};
// The maxima hold for the raw input and are also the second number in the counters.
inline constexpr int kContactNameMax = 200;
inline constexpr int kContactSubjectMax = 320;
inline constexpr int kContactDescriptionMax = 10000;
// Compared after trimming, unlike the maximum, so outer blanks do not help to reach it.
inline constexpr int kContactDescriptionMin = 10;
// From this available width on, the two drop-downs stand side by side.
inline constexpr int kContactChoicesSideBySideWidth = 560;

// A failed attempt leaves the input in place, so one screen can serve several tries; a successful
// one closes it if it is still the current page.
class ContactUsScreen : public ui::Screen {
    Q_OBJECT
public:
    // Fixed, untranslated names given to the screen and its widgets, so they stay the same in each
    // language.
    static constexpr char kScreen[] = "ContactUsScreen";
    static constexpr char kTitle[] = "contact_title";
    static constexpr char kSupportEmail[] = "contact_support_email";
    static constexpr char kCopySupportEmail[] = "contact_copy_support_email";
    static constexpr char kIntro[] = "contact_intro";
    static constexpr char kChoices[] = "contact_choices";
    static constexpr char kSeverity[] = "contact_severity_field";
    static constexpr char kCategory[] = "contact_category_field";
    static constexpr char kName[] = "contact_name_field";
    static constexpr char kEmail[] = "contact_email_field";
    static constexpr char kSubject[] = "contact_subject_field";
    static constexpr char kDescription[] = "contact_description_field";
    static constexpr char kDescriptionError[] = "contact_description_error";
    static constexpr char kAttachmentRow[] = "contact_attachment_row";
    static constexpr char kAttachmentName[] = "contact_attachment_name";
    static constexpr char kPickAttachment[] = "contact_attachment_pick";
    static constexpr char kRemoveAttachment[] = "contact_attachment_remove";
    static constexpr char kSubmit[] = "contact_submit";
    // A refused request: under the field it names, else above Submit.
    static constexpr char kMessage[] = "contact_message";

    ContactUsScreen(const auth::SessionState &session, api::ApiClient &backend,
                    const settings::CompanySiteSettings &site, QWidget *parent = nullptr);

    bool submitting() const { return m_submitting; }
    // Empty until a file has passed the size check. This is the full path, whereas the row shows
    // only the name.
    std::optional<QString> attachmentPath() const { return m_attachment; }
    QString severity() const;
    QString category() const;

    QCoro::Task<void> pickAttachment();
    QCoro::Task<void> submit();

protected:
    // Both have to stay repeatable: retranslate() also answers changed site settings, and
    // restyle() runs whenever the busy state is switched.
    void retranslate() override;
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool validate();
    void setSubmitting(bool submitting);
    void showAttachment();
    void showSnack(const QString &text);
    void copySupportEmail();
    void updateCounters();

    // Held by reference, so all three have to outlive the screen.
    const auth::SessionState &m_session;
    api::ApiClient &m_backend;
    const settings::CompanySiteSettings &m_site;
    // A path and not the contents: the file still has to be there when submit() reads it.
    std::optional<QString> m_attachment;
    // Written only by setSubmitting(), which keeps the controls in step with it.
    bool m_submitting = false;

    // Plain pointers for access only: widgets placed in the screen's layouts belong to their Qt
    // parent and must not be deleted through these.
    QLabel *m_title = nullptr;
    ui::Card *m_supportCard = nullptr;
    QLabel *m_supportIcon = nullptr;
    QLabel *m_supportTitle = nullptr;
    QLabel *m_supportAddress = nullptr;
    QToolButton *m_copy = nullptr;
    QLabel *m_intro = nullptr;
    QWidget *m_choices = nullptr;
    QBoxLayout *m_choicesLayout = nullptr;
    QLabel *m_severityLabel = nullptr;
    QLabel *m_categoryLabel = nullptr;
    QComboBox *m_severity = nullptr;
    QComboBox *m_category = nullptr;
    ui::FormField *m_name = nullptr;
    ui::FormField *m_email = nullptr;
    ui::FormField *m_subject = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLabel *m_subjectCounter = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionCounter = nullptr;
    QLabel *m_descriptionError = nullptr;
    ui::TappableRow *m_attachmentRow = nullptr;
    QLabel *m_attachmentIcon = nullptr;
    QLabel *m_attachmentTitle = nullptr;
    QLabel *m_attachmentName = nullptr;
    QToolButton *m_pick = nullptr;
    QToolButton *m_remove = nullptr;
    ui::FormSave *m_form = nullptr;
    QPushButton *m_submit = nullptr;
    ui::BusyRing *m_busy = nullptr;
};

} // namespace shell
