// Headers nearly every batch of the application library parses, precompiled once for it.
#pragma once
#include <QtWidgets/QtWidgets>
#include <QtNetwork/QtNetwork>
#include <QCoro/QCoroTask>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
