#include "shell/app_host.h"

namespace shell {

AppHost &appHost()
{
    static AppHost host;
    return host;
}

} // namespace shell
