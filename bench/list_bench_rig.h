#pragma once
// What the list benchmarks share: a signed-in company owner (and platform administrator) on the
// fake backend, a shown 1280 x 800 window, and the two figures of a list:
//   - the first frame: from the decoded reply handed over on the UI thread (the delivery of the
//     last finished decoding's result, which resumes the screen's load) to the window's painted
//     frame (Qt's repaint into the window's backing store), the screen having applied the reply
//     and built its rows in view;
//   - a scroll step: the list's scroll area moved by one wheel notch (three single steps), the
//     rows coming into view built and the window's repaint done.
// The reply itself is decoded on a worker thread by the backend client; that part is not timed.
#include "bench_events.h"
#include "bench_main.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "support/fake_backend.h"
#include "ui/widgets/virtual_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkReply>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace list_bench {

// Notes when the result of a background decoding is delivered on the UI thread. A decoding that
// finished before the screen awaited it (a busy machine can preempt the UI thread that long) is
// taken at once, inside the delivery of the network reply: then that delivery is the hand-over.
class HandOverWatch : public QObject {
public:
    HandOverWatch() { m_clock.start(); }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    qint64 lastHandOver() const { return m_last >= 0 ? m_last : m_lastReply; }
    void reset() { m_last = m_lastReply = -1; }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FutureCallOut)
            m_last = m_clock.nsecsElapsed();
        else if (event->type() == QEvent::MetaCall && qobject_cast<QNetworkReply *>(watched))
            m_lastReply = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_lastReply = -1;
};

struct Rig {
    testsupport::FakeBackend backend;
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
    std::unique_ptr<QWidget> window;
    HandOverWatch watch;
    const QSize size{1280, 800};

    bool start()
    {
        if (!backend.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        auth::SessionProfile profile;
        profile.email = QStringLiteral("owner@acme.test");
        profile.isAdmin = true;
        session.setProfile(profile);
        session.setToken(QStringLiteral("bench-token"));
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = QStringLiteral("OWNER");
        session.setWorkspace(workspace);
        qApp->installEventFilter(&watch);
        return true;
    }
    ~Rig()
    {
        qApp->removeEventFilter(&watch);
        window.reset();
        endpoints::clearTestOverrides();
    }

    // A fresh shown window holding `screen`.
    void show(QWidget *screen)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        window->show();
    }

    static bool spinUntil(const std::function<bool()> &done) { return benchsupport::spinUntil(done); }

    // The window's pending repaint (Qt's, into the window's backing store), delivered now.
    void paint()
    {
        QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
        benchmark::DoNotOptimize(window.get());
    }

    // The first frame of a screen made by `make` (its load starts when it is shown): the time from
    // the last decoded reply handed over to the painted frame, once `ready` holds. False (and the
    // benchmark skipped) when the rows did not come.
    bool firstFrame(benchmark::State &state, const std::function<QWidget *()> &make, const std::function<bool()> &ready)
    {
        window.reset();
        QCoreApplication::processEvents();
        watch.reset();
        show(make());
        if (!spinUntil(ready)) {
            state.SkipWithError("the rows were not shown within 20 s");
            return false;
        }
        // The layouts a turn later, then the frame.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        paint();
        const qint64 end = watch.now();
        if (watch.lastHandOver() < 0) {
            state.SkipWithError("no decoded reply was handed over");
            return false;
        }
        state.SetIterationTime(double(end - watch.lastHandOver()) / 1e9);
        return true;
    }

    // One wheel notch down the list's scroll area (from the top again at its end), then the frame.
    static QScrollBar *barOf(ui::VirtualList *list)
    {
        for (QWidget *w = list->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
                return area->verticalScrollBar();
        return nullptr;
    }
    void scrollStep(benchmark::State &state, ui::VirtualList *list)
    {
        QScrollBar *bar = barOf(list);
        if (!bar) {
            state.SkipWithError("the list is in no scroll area");
            return;
        }
        const int step = 3 * bar->singleStep();
        for (auto _ : state) {
            if (bar->value() + step > bar->maximum()) {
                state.PauseTiming();
                bar->setValue(0);
                QCoreApplication::processEvents();
                state.ResumeTiming();
            }
            bar->setValue(bar->value() + step);
            QCoreApplication::processEvents();
            paint();
        }
        if (list->builtCount() > 40)
            state.SkipWithError("more rows built than the view holds");
    }
};

} // namespace list_bench
