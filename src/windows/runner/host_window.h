#pragma once
// The main window: owns the engine's view controller and joins the engine, the plug-ins and the
// store channel to the window.
#include "engine/engine.h"
#include "windows/runner/win32_window.h"

#include <memory>
#include <string>
#include <vector>

// What the engine is started with.
struct EngineProject {
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> entrypointArguments;  // UTF-8
};

// The engine project in the `data` folder inside `programFolder`.
EngineProject EngineProjectFromDataFolder(const std::string &programFolder);

// Creates the engine from a project and its view; destroying it shuts the engine down.
class EngineViewController {
public:
    EngineViewController(int width, int height, const EngineProject &project);
    ~EngineViewController();
    EngineViewController(const EngineViewController &) = delete;
    EngineViewController &operator=(const EngineViewController &) = delete;

    QvEngineRef engine() const;
    QvViewRef view() const;
    void ForceRedraw();
    bool HandleTopLevelWindowProc(sys::WindowHandle window, unsigned message, sys::WParam wparam, sys::LParam lparam,
                                  sys::LResult *result);

private:
    QvViewControllerRef m_controller = nullptr;
};

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

    EngineViewController *viewController() const { return m_viewController.get(); }

protected:
    sys::LResult HandleMessage(sys::WindowHandle window, unsigned message, sys::WParam wparam,
                               sys::LParam lparam) override;
    bool OnCreate() override;
    void OnDestroyed() override;

private:
    EngineProject m_project;
    std::unique_ptr<EngineViewController> m_viewController;
};
