#pragma once
// The rig of the administration page tests (platform and company): a screen fixture with a navigator, a
// messenger whose snack bars are recorded, and a session holding an administrator's token.
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "shell/app_context.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace testsupport {

struct AdminPageRig {
    std::unique_ptr<ScreenFixture> f;
    ui::Navigator *navigator = nullptr;
    ui::Messenger *messenger = nullptr;
    std::unique_ptr<QSignalSpy> snacks;

    explicit AdminPageRig(bool isAdmin = true, bool subadmin = false)
    {
        f = std::make_unique<ScreenFixture>();
        navigator = new ui::Navigator;
        f->window->layout()->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("home"));
        messenger = new ui::Messenger(f->window.get());
        snacks = std::make_unique<QSignalSpy>(messenger, &ui::Messenger::snackBarShown);
        f->context->session.setToken(QStringLiteral("tk-admin"));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("root@quorvane.test");
        profile.isAdmin = isAdmin;
        profile.isSubadmin = subadmin;
        f->context->session.setProfile(profile);
    }

    FakeBackend &backend() { return f->backend; }
    QStringList snackTexts() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *snacks)
            out << args.first().toString();
        return out;
    }
    void push(QWidget *page) { navigator->push(page, page->objectName()); }
    // The screen of `T` in the topmost modal, or null.
    template<typename T>
    T *modal() const
    {
        QWidget *m = ui::currentModal(f->window.get());
        return m ? m->findChild<T *>() : nullptr;
    }
};

// The texts of the shown labels keyed `key` under `root`, in order.
inline QStringList shownLabelTexts(QWidget *root, const char *key)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(QString::fromLatin1(key)))
        if (label->isVisibleTo(root))
            out << label->text();
    return out;
}

} // namespace testsupport
