#pragma once
#include "cmake/pch.h"
#ifdef __cplusplus
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "support/QtPrinters.h"
#endif
