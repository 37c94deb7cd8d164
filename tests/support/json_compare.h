#pragma once

#include <QString>
#include <QTest>

#include <nlohmann/json.hpp>

// JSON values compared with both texts shown on failure (QCOMPARE cannot print them).
#define JSON_COMPARE(actual, expected)                                                                     \
    do {                                                                                                   \
        const nlohmann::ordered_json a_ = (actual), e_ = (expected);                                       \
        QVERIFY2(a_ == e_, qPrintable(QString::fromStdString(a_.dump() + " != " + e_.dump())));            \
    } while (false)
