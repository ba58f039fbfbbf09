/*
 * Holds one AppHost and one RunningApp, each built on first call.
 */
#include "shell/app_host.h"

namespace shell {

AppHost &appHost()
{
    static AppHost host;
    return host;
}

RunningApp &runningApp()
{
    static RunningApp app;
    return app;
}

} // namespace shell
