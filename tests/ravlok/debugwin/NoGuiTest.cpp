#include "Ravlok32.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

// A program without a GUI asks for the debug window: it is told no, and no QApplication appears.
TEST(DebugWindowWithoutGui, AnswersUnsupportedAndCreatesNoApplication) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(OpenMDBDebugWin(), MDB_ERR_UNSUPPORTED);
    EXPECT_EQ(CloseMDBDebugWin(), MDB_ERR_UNSUPPORTED);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    int argc = 1;
    char name[] = "nogui";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(OpenMDBDebugWin(), MDB_ERR_UNSUPPORTED);
    EXPECT_EQ(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
}
