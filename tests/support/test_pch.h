// Headers nearly every test batch parses; precompiled once for all test executables.
#pragma once
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>
#include <QtNetwork/QtNetwork>
#include <QtHttpServer/QHttpServer>
#include <QCoroTask>
#include <boost/json.hpp>
