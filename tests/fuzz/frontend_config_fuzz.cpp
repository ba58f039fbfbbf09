// Any bytes as the frontend configuration: the reader either refuses the text or gives keys,
// and never faults; a key that names a secret is always refused.
#include "shell/start_up.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QMap<QString, QString> config;
    try {
        config = shell::parseFrontendConfig(bytes);
    } catch (const shell::StartupStateError &) {
        return 0;
    }
    bool secret = false;
    for (auto it = config.keyBegin(); it != config.keyEnd(); ++it)
        if (it->toUpper().contains(QLatin1String("PASSWORD")))
            secret = true;
    try {
        shell::rejectSecretConfigKeys(config);
        if (secret)
            std::abort();
    } catch (const shell::StartupStateError &) {
    }
    return 0;
}
