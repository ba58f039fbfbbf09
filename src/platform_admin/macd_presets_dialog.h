#pragma once
// The editor of one MACD profile preset: its texts, the two switches, the sort order and the
// periods of each role it edits. Every text field is required on Save; the dialog then sends the
// edit through the opener's `send` and stays open, busy, until it succeeds: it then closes with
// the saved preset (a `MacdPreset` in the result; nothing when cancelled). A refusal shows beside the field it
// names, or on the dialog's message line, and every field keeps what was typed.
#include "platform_admin/macd_presets_api.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ui {
class FormField;
class FormSave;
}

namespace platform_admin {

class MacdPresetEditDialog : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "macd-preset-dialog";
    static constexpr char kTitle[] = "macd-preset-title";
    static constexpr char kEnabled[] = "macd-preset-enabled";
    static constexpr char kDefault[] = "macd-preset-default";
    static constexpr char kSortOrder[] = "macd-preset-sort-order";
    static constexpr char kRoleLabel[] = "macd-preset-role";
    static constexpr char kSave[] = "macd-preset-save";
    static constexpr char kCancel[] = "macd-preset-cancel";
    static constexpr char kMessage[] = "macd-preset-message";
    // The text fields are keyed "macd-preset-field-" and their key; a role's periods
    // "macd-preset-<role>-fast_period" and so on.
    static QString fieldKey(const char *key);
    static QString periodKey(const QString &role, const char *key);

    // Sends the edit (a create, or the preset's update) and gives the saved preset.
    using Send = std::function<QCoro::Task<MacdPreset>(MacdPresetEditState edit)>;

    MacdPresetEditDialog(const MacdPreset *preset, Send send, QWidget *parent = nullptr);
    MacdPresetEditState state() const;
    bool saving() const;

protected:
    void retranslate() override;

private:
    void submit();

    MacdPresetEditState m_initial;
    Send m_send;
    ui::FormSave *m_saving = nullptr;
    QLabel *m_title = nullptr;
    QList<ui::FormField *> m_texts;          // preset_key (new only), name, description, noise_level, suggested_use
    QList<ui::FormField *> m_periods;        // three per role
    QList<QLabel *> m_roleLabels;
    QCheckBox *m_enabled = nullptr;
    QCheckBox *m_default = nullptr;
    QLabel *m_sortLabel = nullptr;
    QComboBox *m_sortOrder = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_checked = false;
};

} // namespace platform_admin
