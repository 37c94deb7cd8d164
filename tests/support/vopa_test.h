#pragma once

#include <QApplication>
#include <QString>
#include <QList>
#include <QStringList>
#include <QTest>

#include <functional>

// Shared set-up of every test executable: a fresh data and configuration folder per run,
// offscreen rendering, and a folder for the PNGs that a person looks at.
namespace vopa_test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at a fresh folder; call before the
// application object exists.
void prepareEnvironment();
// Removes the folder again at exit.
void cleanupEnvironment();
QString sandboxDir();
// Where rendered PNGs go (build/test-output/<test name>/).
QString outputDir();
// Saves a widget rendering; returns the path.
QString saveGrab(QWidget* widget, const QString& name);
// Lets go of the process-wide network state while the application object still exists.
void finishApplication();
// Spins the event loop until pred() holds or timeoutMs passes.
// The default is long: a wait ends as soon as pred() holds, and a loaded sanitizer machine can take
// many times a quiet one's time for a condition that does come.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 45000);
// The widgets under `root` shown to the user that run past the right edge of `view` (a window, a
// page or a scroll area's viewport), named by class and object name. A widget that its own parent
// keeps wholly outside itself (a closed slide-out pane) is not shown and not counted.
QStringList pastRightEdge(QWidget* view, QWidget* root);
// The resize table of the list screens: a column "widths" (QList<int>) with the window widths a
// screen is made at and then resized to, narrowing and widening between 480, 900 and 1280.
void addResizeRows();

} // namespace vopa_test

// Qt's 5 s default for the QTRY_ checks, raised for the same reason.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

#define VOPA_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv) {                                                                    \
        vopa_test::prepareEnvironment();                                                                 \
        int rc = 0;                                                                                      \
        {                                                                                                \
            QApplication app(argc, argv);                                                                \
            QApplication::setApplicationName(QStringLiteral("vopa"));                                    \
            TestObject tc;                                                                               \
            rc = QTest::qExec(&tc, argc, argv);                                                          \
            vopa_test::finishApplication();                                                              \
        }                                                                                                \
        vopa_test::cleanupEnvironment();                                                                 \
        return rc;                                                                                       \
    }
