#pragma once
// Precompiled for speed only: every source includes what it uses itself, as the
// -DPELK_NO_PCH=ON build checks. Only headers most of the core's sources use belong here.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
