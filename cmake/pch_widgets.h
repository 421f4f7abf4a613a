#pragma once
// Precompiled for speed only, like pch_core.h: the widget headers most views use.
#include "pch_core.h"
#include <QAbstractItemView>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
