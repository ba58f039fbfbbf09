#pragma once
// The form that adds, edits or clones one application release. Fields are checked when Save is
// pressed, then the website step (checksum, https address); the dialog then sends the body through
// the opener's `send` and stays open, busy, until it succeeds (it then closes with true; nothing
// when cancelled). A refusal shows beside the field it names, or on the dialog's message line,
// and every field keeps what was typed.
#include "platform_admin/app_releases_api.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class FormField;
class FormSave;
}

namespace platform_admin {

class AppReleaseFormDialog : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "app-release-dialog";
    static constexpr char kCompany[] = "app-release-company";
    static constexpr char kPlatform[] = "app-release-platform";
    static constexpr char kMandatory[] = "app-release-mandatory";
    static constexpr char kNotePrefix[] = "app-release-note-";
    static constexpr char kSave[] = "app-release-save";
    static constexpr char kCancel[] = "app-release-cancel";
    static constexpr char kMessage[] = "app-release-message";
    // The text fields are keyed "app-release-field-" and their release key.
    static QString fieldKey(const char *releaseKey);

    // Sends the form (a create for a new or cloned release, else the release's update).
    using Send = std::function<QCoro::Task<void>(AppReleaseForm form)>;

    AppReleaseFormDialog(const AppRelease *release, bool clone, QList<AppReleaseCompany> companies, Send send,
                         QWidget *parent = nullptr);
    AppReleaseForm form() const;
    bool saving() const;

protected:
    void retranslate() override;

private:
    void submit();
    bool validate();

    bool m_editing = false;
    bool m_clone = false;
    Send m_send;
    ui::FormSave *m_saving = nullptr;
    QList<AppReleaseCompanyItem> m_companies;
    QLabel *m_title = nullptr;
    QComboBox *m_company = nullptr;
    QComboBox *m_platform = nullptr;
    QLabel *m_companyLabel = nullptr;
    QLabel *m_platformLabel = nullptr;
    ui::FormField *m_fields[6] = {};
    AppReleaseFieldError m_errors[6] = {};
    QCheckBox *m_mandatory = nullptr;
    QLabel *m_notesHeading = nullptr;
    QPlainTextEdit *m_notes[4] = {};
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace platform_admin
