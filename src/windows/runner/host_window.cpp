/*
 * Ties the engine's life to the native window. OnCreate() builds the view controller, registers
 * the plug-ins and the store channel with its engine and embeds the view. HandleMessage() then
 * serves the store channel first, the engine second and the base window last. Teardown removes the
 * channel before the controller.
 */
#include "windows/runner/host_window.h"

#include "windows/runner/plugin_registrant.h"
#include "windows/runner/store_update_channel.h"

namespace {

const char kAssetsFolder[] = "assets";
const char kIcuDataFile[] = "icudtl.dat";
const char kAppLibrary[] = "app.so";

// Adds a separator only where one is lacking: "app" and "data" give "app/data", and "app/" gives
// the same. An empty folder yields the bare name, not a path from the root.
std::string joinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

void showWhenDrawn(void *window) { static_cast<Win32Window *>(window)->ShowNormal(); }

} // namespace

EngineProject EngineProjectFromDataFolder(const std::string &programFolder)
{
    const std::string data = joinPath(programFolder, "data");
    EngineProject project;
    project.assetsPath = joinPath(data, kAssetsFolder);
    project.icuDataPath = joinPath(data, kIcuDataFile);
    project.appLibraryPath = joinPath(data, kAppLibrary);
    return project;
}

EngineViewController::EngineViewController(int width, int height, const EngineProject &project)
{
    std::vector<const char *> argv;
    // Borrowed pointers: they hold only while the strings in `project` are left unchanged.
    for (const std::string &arg : project.entrypointArguments)
        argv.push_back(arg.c_str());
    QvEngineProject p{sizeof(QvEngineProject), project.assetsPath.c_str(), project.icuDataPath.c_str(),
                      project.appLibraryPath.c_str(), int(argv.size()), argv.data()};
    // If either step fails, m_controller stays null, which the destructor and
    // HandleTopLevelWindowProc() check.
    if (QvEngineRef engine = QvEngineCreate(&p))
        m_controller = QvViewControllerCreate(width, height, engine);
}

EngineViewController::~EngineViewController()
{
    if (m_controller)
        QvViewControllerDestroy(m_controller);
}

QvEngineRef EngineViewController::engine() const { return QvViewControllerGetEngine(m_controller); }

QvViewRef EngineViewController::view() const { return QvViewControllerGetView(m_controller); }

void EngineViewController::ForceRedraw() { QvViewControllerForceRedraw(m_controller); }

bool EngineViewController::HandleTopLevelWindowProc(sys::WindowHandle window, unsigned message, sys::WParam wparam,
                                                    sys::LParam lparam, sys::LResult *result)
{
    intptr_t r = 0;
    // False leaves *result untouched, and the caller goes on handling the message itself.
    if (!m_controller || !QvViewControllerHandleTopLevelWindowProc(m_controller, window, message, wparam, lparam, &r))
        return false;
    *result = sys::LResult(r);
    return true;
}

HostWindow::HostWindow(const EngineProject &project) : m_project(project) {}

HostWindow::~HostWindow()
{
    // The channel answers through this window's engine: it cannot outlive it.
    if (m_viewController)
        ResetStoreUpdateChannel();
    m_viewController.reset();
}

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const sys::Rect frame = ClientArea();
    auto controller = std::make_unique<EngineViewController>(frame.width(), frame.height(), m_project);
    std::swap(m_viewController, controller);
    controller.reset();
    if (!m_viewController->engine() || !m_viewController->view())
        return false;
    RegisterAllPlugins(m_viewController->engine());
    RegisterStoreUpdateChannel(QvEngineGetMessenger(m_viewController->engine()), WindowHandle());
    EmbedChildWindow(static_cast<sys::WindowHandle>(QvViewGetNativeWindow(m_viewController->view())));
    // The window is shown once a frame is drawn, so it does not appear blank. The callback is set
    // before ForceRedraw() so that the requested frame triggers it. The cast matters:
    // showWhenDrawn() turns the void pointer back into a Win32Window.
    QvEngineSetNextFrameCallback(m_viewController->engine(), showWhenDrawn, static_cast<Win32Window *>(this));
    m_viewController->ForceRedraw();
    return true;
}

sys::LResult HostWindow::HandleMessage(sys::WindowHandle window, unsigned message, sys::WParam wparam,
                                       sys::LParam lparam)
{
    // Called for every message, so a result whose own post was refused goes out with the next one.
    // Only the wake-up message itself ends here.
    if (DeliverStoreUpdateResult(message))
        return 0;
    if (m_viewController) {
        sys::LResult result = 0;
        if (m_viewController->HandleTopLevelWindowProc(window, message, wparam, lparam, &result))
            return result;
    }
    if (message == sys::kWmFontChange && m_viewController && m_viewController->engine())
        QvEngineReloadSystemFonts(m_viewController->engine());
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::OnDestroyed()
{
    // Pending checks are answered through the engine, so the channel goes first.
    ResetStoreUpdateChannel();
    m_viewController.reset();
    Win32Window::OnDestroyed();
}
