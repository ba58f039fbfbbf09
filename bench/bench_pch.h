// The headers every benchmark program parses, precompiled once for all of them.
#include <QtWidgets/QtWidgets>
#include <QtNetwork/QtNetwork>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
