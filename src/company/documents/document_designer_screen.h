/*
 * Declares the page that ties one DocumentDesignerState, held by value, to the widgets that edit
 * and show it. The public coroutines talk to the backend side of the job, and state() and
 * preview() give outside code the draft and the painted sheet. Private builders create the
 * sections and the preview column, while showState() and placeForWidth() stand apart so that
 * content and arrangement can change separately. The session and the API client are only
 * referenced, so both must outlive the page.
 */
#pragma once
// "Document Designer": a company's owner or administrator shapes the one design of the members'
// invoices, receipts, credit notes and PnL workbook in four folding sections, beside (or above) an
// approximate invoice that follows every change; "Preview as PDF" saves the exact sample files the
// backend renders from the unsaved design. The draft is saved, published, reset to the standard
// look or replaced by an earlier published version.
#include "company/documents/document_designer_state.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QMap>

// Forward declarations are enough here because these types appear only as pointers; code that
// calls into them has to include their full headers.
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui {
class LoadingBody;
class SegmentedChoice;
}

namespace company {

// actionHost() returns this type by value. An incomplete type may stand in that declaration, but
// the definition and any call need the complete struct.
struct ActionHost;

class ApproximateDocumentPreview;
class DesignerActionBars;
class DesignerSection;

inline constexpr int kDocumentDesignerSideBySideWidth = 1000;

// Reference members make this an aggregate that must be filled when created and cannot be assigned
// later. Copying it copies the references, not the session or the client.
struct DocumentDesignerServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

class DocumentDesignerScreen : public ui::Screen {
    Q_OBJECT
public:
    // These names are compile-time arrays, so they need no run-time initialisation and can be used
    // from static code in any order.
    static constexpr char kScreen[] = "DocumentDesignerScreen";
    static constexpr char kTitle[] = "doc-design-title";
    static constexpr char kLoading[] = "doc-design-loading";
    static constexpr char kError[] = "doc-design-error";
    static constexpr char kUnpublished[] = "doc_design_unpublished";
    static constexpr char kHistory[] = "doc_design_history";
    static constexpr char kReset[] = "doc_design_reset";
    static constexpr char kSave[] = "doc_design_save";
    static constexpr char kPublish[] = "doc_design_publish";
    static constexpr char kBottomBar[] = "doc-design-bottom-bar";
    static constexpr char kSettings[] = "doc_design_settings";
    static constexpr char kPreviewArea[] = "doc-design-preview-area";
    static constexpr char kPreviewColumn[] = "doc-design-preview-column";
    static constexpr char kConfirm[] = "doc_design_confirm";
    static constexpr char kCancel[] = "doc-design-cancel";
    static constexpr char kHistoryList[] = "doc_design_history_list";
    static constexpr char kVersionPrefix[] = "doc_design_version_";
    static constexpr char kLoadPrefix[] = "doc_design_load_";
    static constexpr char kTemplate[] = "doc_design_template";
    static constexpr char kFont[] = "doc_design_font";
    static constexpr char kPaper[] = "doc_design_paper_size";
    static constexpr char kLogoPosition[] = "doc_design_logo_position";
    static constexpr char kLogoSize[] = "doc_design_logo_size";
    static constexpr char kShowName[] = "doc_design_show_name";
    static constexpr char kColorPrefix[] = "doc_design_color_";
    static constexpr char kShowPrefix[] = "doc_design_show_";
    static constexpr char kLanguage[] = "doc_design_language";
    static constexpr char kTextPrefix[] = "doc_design_text_";
    static constexpr char kPreviewPrefix[] = "doc_design_preview_";
    static constexpr char kTemplateSection[] = "doc-design-template-section";
    static constexpr char kColoursSection[] = "doc-design-colours-section";
    static constexpr char kShowsSection[] = "doc-design-shows-section";
    static constexpr char kTextsSection[] = "doc-design-texts-section";

    explicit DocumentDesignerScreen(DocumentDesignerServices services, QWidget *parent = nullptr);
    ~DocumentDesignerScreen() override;

    // The reference is mutable: a change made through it reaches the state's listeners just like
    // an edit made on the page.
    DocumentDesignerState &state() { return m_state; }
    ApproximateDocumentPreview *preview() const { return m_preview; }
    bool actionsInTopBar() const;
    bool previewBeside() const { return m_previewBeside; }

    QCoro::Task<void> loadDesign();
    QCoro::Task<void> saveDesign(bool publish);
    QCoro::Task<void> resetToStandardLook();
    QCoro::Task<void> openHistory();
    // The kind is taken by value because a coroutine's reference parameter may dangle once the
    // caller's temporary is gone after the first suspension. chooseColor() takes its role by value
    // for the same reason.
    QCoro::Task<void> previewAsPdf(QString kind);
    // Opens the colour picker for a role and writes the chosen colour.
    QCoro::Task<void> chooseColor(QString role);

protected:
    void retranslate() override;
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTemplateSection(QVBoxLayout *body);
    void buildColoursSection(QVBoxLayout *body);
    void buildShowsSection(QVBoxLayout *body);
    void buildTextsSection(QVBoxLayout *body);
    QWidget *buildPreviewColumn();
    void rebuildTextBoxes();
    void showState();
    void placeForWidth();
    bool titleFitsBesideActions() const;
    void edit(json::Object design);
    ActionHost actionHost();
    void applyDesignReply(const json::Object &reply);
    // The answer arrives only through co_await; calling this without awaiting it yields a task,
    // not a yes or no.
    QCoro::Task<bool> confirm(QString question);
    // The prefix is a bare pointer, so it must stay valid as long as the task may still use it. A
    // string literal does.
    void start(QCoro::Task<void> task, const char *failurePrefix);

    DocumentDesignerServices m_services;
    ui::Mount m_mount;
    // As a member, the state is destroyed before the QWidget base deletes the remaining child
    // widgets, so a child's destructor must not reach back into it.
    DocumentDesignerState m_state;
    // previewBeside() returns this directly and therefore answers false until a placement has set
    // it.
    bool m_previewBeside = false;
    bool m_placed = false;
    QString m_textsBuiltFor;
    // Starts true because no text boxes exist before the first rebuild.
    bool m_textsStale = true;

    // The widget pointers start as null so that a handler running early can test them instead of
    // reading an indeterminate value.
    QLabel *m_title = nullptr;
    DesignerActionBars *m_actions = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_editor = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QScrollArea *m_previewScroll = nullptr;
    QWidget *m_previewColumn = nullptr;
    QLabel *m_intro = nullptr;
    QList<DesignerSection *> m_sections;

    QLabel *m_templateLabel = nullptr;
    ui::SegmentedChoice *m_template = nullptr;
    QLabel *m_fontLabel = nullptr;
    QLabel *m_fontHint = nullptr;
    QComboBox *m_font = nullptr;
    QLabel *m_paperLabel = nullptr;
    ui::SegmentedChoice *m_paper = nullptr;
    QLabel *m_logoLabel = nullptr;
    ui::SegmentedChoice *m_logoPosition = nullptr;
    ui::SegmentedChoice *m_logoSize = nullptr;
    QCheckBox *m_showName = nullptr;
    // QMap iterates in key order, not in the order of insertion, and operator[] with an unknown
    // key inserts a null pointer; value() looks up without inserting.
    QMap<QString, QWidget *> m_colorRows;
    QMap<QString, QCheckBox *> m_flags;
    QLabel *m_textsHint = nullptr;
    QComboBox *m_language = nullptr;
    QWidget *m_textBoxes = nullptr;

    QLabel *m_previewAsPdf = nullptr;
    QMap<QString, QPushButton *> m_previewButtons;
    QLabel *m_previewNote = nullptr;
    ApproximateDocumentPreview *m_preview = nullptr;
};

} // namespace company
