/*
 * Ties one sign-in design draft to the widgets that edit and preview it, and to the asynchronous
 * calls that load, save, reset and replace it. The screen owns its SignInDesignerState by value
 * and hands it out by reference through state(). The long operations are QCoro tasks, so the event
 * loop keeps running while they wait. Where the actions and the preview sit is layout state that
 * actionsInTopBar() and previewBeside() report.
 */
#pragma once
// "Sign-in Designer": the company administrator edits the draft of the members' sign-in pages in
// four sections beside (or above) a live preview, and saves, publishes, resets or loads an earlier
// published version. Members see only the published design.
#include "company/common/designer_kit.h"
#include "company/sign_in_designer/sign_in_designer_state.h"
#include "core/json.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class CompanySiteSettings; }
namespace ui { class LoadingBody; }

namespace company {

class DesignerPreview;
class DesignerSections;

inline constexpr int kDesignerSideBySideWidth = 1000;
inline constexpr int kDesignerListWidth = 440;

// Holds references and owns nothing: the session, client and site settings must outlive every
// screen made from it.
struct SignInDesignerServices {
    auth::SessionState &session;
    api::ApiClient &client;
    settings::CompanySiteSettings &site;
};

class SignInDesignerScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "SignInDesignerScreen";
    static constexpr char kTitle[] = "auth-design-title";
    static constexpr char kLoading[] = "auth-design-loading";
    static constexpr char kError[] = "auth-design-error";
    static constexpr char kUnpublished[] = "auth_design_unpublished";
    static constexpr char kHistory[] = "auth_design_history";
    static constexpr char kReset[] = "auth_design_reset";
    static constexpr char kSave[] = "auth_design_save";
    static constexpr char kPublish[] = "auth_design_publish";
    static constexpr char kBottomBar[] = "auth-design-bottom-bar";
    static constexpr char kSettings[] = "auth_design_settings";
    static constexpr char kPreviewArea[] = "auth-design-preview-area";
    static constexpr char kConfirm[] = "auth_design_confirm";
    static constexpr char kCancel[] = "auth-design-cancel";
    static constexpr char kHistoryList[] = "auth_design_history_list";
    static constexpr char kVersionPrefix[] = "auth_design_version_";
    static constexpr char kLoadPrefix[] = "auth_design_load_";

    explicit SignInDesignerScreen(SignInDesignerServices services, QWidget *parent = nullptr);
    ~SignInDesignerScreen() override;

    SignInDesignerState &state() { return m_state; }
    DesignerSections *sections() const { return m_sections; }
    DesignerPreview *preview() const { return m_preview; }
    // Dereferences m_actions, which starts as null, so the bars must exist before this is called.
    // The inline call also needs the full DesignerActionBars type here; a forward declaration
    // would not do.
    bool actionsInTopBar() const { return m_actions->inTopBar(); }
    bool previewBeside() const { return m_previewBeside; }

    QCoro::Task<void> loadDesign();
    QCoro::Task<void> saveDesign(bool publish);
    QCoro::Task<void> resetToDefault();
    QCoro::Task<void> openHistory();
    // `kind` is taken by value because a coroutine keeps its own copy of such a parameter; a
    // reference could dangle after the first suspension.
    QCoro::Task<void> uploadPicture(QString kind);

    // A 4 s notice while the screen is shown.
    ActionHost actionHost();
    QCoro::Task<bool> confirmDesignAction(QString question);

protected:
    void retranslate() override;
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showState();
    void placeForWidth();
    void start(QCoro::Task<void> task, const char *failurePrefix);

    SignInDesignerServices m_services;
    ui::Mount m_mount;
    // As a direct member this is destroyed before QWidget's destructor deletes the child widgets,
    // so a child's destructor must not reach back into the state.
    SignInDesignerState m_state;
    bool m_previewBeside = false;
    bool m_placed = false;

    // Plain pointers that start as null and delete nothing themselves.
    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_editor = nullptr;
    QHBoxLayout *m_editorRow = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QWidget *m_listContent = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_previewScroll = nullptr;
    QWidget *m_previewHolder = nullptr;
    QLabel *m_previewHeading = nullptr;
    DesignerSections *m_sections = nullptr;
    DesignerPreview *m_preview = nullptr;

    DesignerActionBars *m_actions = nullptr;
};

} // namespace company
