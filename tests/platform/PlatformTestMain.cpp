#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The tests run with a QApplication (the nested event loop, the real boxes) and with HOME and the XDG
// folders in a temporary folder, so nothing of the user's own files is read or written.
int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time needs no application and no screen.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    vistrel::test::pointUserFoldersAt(home.path());
    qunsetenv("VISTREL_PROMPT_LOG");
    qunsetenv("VISTREL_PROMPT_ANSWERS");

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
