#pragma once
// main for a QtTest program on the window: headless unless told otherwise, with the same
// application set-up as the program (media backend, style, fonts).

#include <QApplication>
#include <QLoggingCategory>
#include <QtTest>

#include "ui/application.h"

#define DJFETCH_UI_TEST_MAIN(TestClass)                                               \
    int main(int argc, char** argv) {                                                 \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
        }                                                                             \
        djfetch::PrepareEnvironment();                                                \
        QApplication app(argc, argv);                                                 \
        djfetch::PrepareApplication();                                                \
        /* No sound server on a test machine; the player would warn in every test. */ \
        QLoggingCategory::setFilterRules("qt.multimedia.player.warning=false");       \
        TestClass test;                                                               \
        return QTest::qExec(&test, argc, argv);                                       \
    }
