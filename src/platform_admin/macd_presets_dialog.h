#pragma once
// The editor of one MACD profile preset: its texts, the two switches, the sort order and the
// periods of each role it edits. Every text field is required on Save; the dialog then closes with
// the request body as JSON text (nothing when cancelled).
#include "platform_admin/macd_presets_api.h"
#include "ui/screen.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ui { class FormField; }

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
    // The text fields are keyed "macd-preset-field-" and their key; a role's periods
    // "macd-preset-<role>-fast_period" and so on.
    static QString fieldKey(const char *key);
    static QString periodKey(const QString &role, const char *key);

    explicit MacdPresetEditDialog(const json::Object *preset, QWidget *parent = nullptr);
    MacdPresetEditState state() const;

protected:
    void retranslate() override;

private:
    void submit();

    MacdPresetEditState m_initial;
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
