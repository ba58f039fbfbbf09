#pragma once
// The form that adds or edits one API server region. Fields are checked when Save is pressed;
// the dialog then sends the request body through the opener's `send` and stays open, busy, until
// it succeeds (the dialog then closes with true; nothing when cancelled). A refusal shows beside
// the field it names, or on the dialog's message line, and every field keeps what was typed.
#include "platform_admin/api_servers_api.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ui {
class FormField;
class FormSave;
}

namespace platform_admin {

class ApiServerFormDialog : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "api-servers-dialog";
    static constexpr char kRegionCode[] = "api-servers-region-code";
    static constexpr char kNameEn[] = "api-servers-name-en";
    static constexpr char kNameMs[] = "api-servers-name-ms";
    static constexpr char kNameZh[] = "api-servers-name-zh";
    static constexpr char kNameZhHant[] = "api-servers-name-zh-hant";
    static constexpr char kBaseUrl[] = "api-servers-base-url";
    static constexpr char kSortOrder[] = "api-servers-sort-order";
    static constexpr char kEnabled[] = "api-servers-enabled";
    static constexpr char kDefault[] = "api-servers-default";
    static constexpr char kSave[] = "api-servers-save";
    static constexpr char kCancel[] = "api-servers-cancel";
    static constexpr char kMessage[] = "api-servers-message";

    // Sends the form (a create, or the row's update).
    using Send = std::function<QCoro::Task<void>(ApiServerForm form)>;

    ApiServerFormDialog(const ApiServerForm *initial, Send send, QWidget *parent = nullptr);
    bool editing() const { return m_editing; }
    bool saving() const;
    // The form as typed now.
    ApiServerForm form() const;
    // Checks every field; shows the messages and returns false when one fails.
    bool validate();

protected:
    void retranslate() override;

private:
    void submit();
    void syncDefault();

    bool m_editing = false;
    Send m_send;
    ui::FormSave *m_saving = nullptr;
    QLabel *m_title = nullptr;
    ui::FormField *m_fields[7] = {};
    QCheckBox *m_enabled = nullptr;
    QCheckBox *m_default = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    ApiServerFieldError m_errors[7] = {};
};

} // namespace platform_admin
