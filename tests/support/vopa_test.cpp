#include "support/vopa_test.h"

#include "lib_data/http_helpers/httpClientWithTimeout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace vopa_test {

namespace {
std::unique_ptr<QTemporaryDir>& sandbox() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void prepareEnvironment() {
    sandbox() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vopa-test-XXXXXX"));
    const QString root = sandbox()->path();
    for (const char* sub : {"data", "config", "cache", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    // The user's folders (documents, downloads, pictures) too: files saved there by one run would
    // otherwise be in the way of the next, or of a run beside it, and stay behind in the home folder.
    QFile dirs(root + QStringLiteral("/config/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly)) {
        for (const char* name : {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "VIDEOS", "TEMPLATES", "PUBLICSHARE"}) {
            const QString dir = root + QStringLiteral("/home/") + QString::fromLatin1(name).toLower();
            QDir().mkpath(dir);
            dirs.write("XDG_" + QByteArray(name) + "_DIR=\"" + dir.toUtf8() + "\"\n");
        }
    }
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void cleanupEnvironment() { sandbox().reset(); }

void finishApplication() {
    // A request a screen started on its own (a presence note, a pool sync) may still be running
    // when the last case ends; its coroutine frame would be reported as leaked if the process
    // left before the reply. Give such requests (and the ones they lead to) time to end.
    QElapsedTimer t;
    t.start();
    QElapsedTimer quiet;
    quiet.start();
    while (t.elapsed() < 60000 && quiet.elapsed() < 1500) {
        const auto replies = HttpClientWithTimeout::inner()->findChildren<QNetworkReply*>();
        if (std::any_of(replies.cbegin(), replies.cend(), [](QNetworkReply* r) { return !r->isFinished(); }))
            quiet.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    HttpClientWithTimeout::shutdown();
}

QString sandboxDir() { return sandbox() ? sandbox()->path() : QDir::tempPath(); }

QString outputDir() {
    QString base = qEnvironmentVariable("VOPA_TEST_OUTPUT_DIR");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/vopa-test-output");
    const QString dir = base + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QDir().mkpath(dir);
    return dir;
}

QStringList pastRightEdge(QWidget* view, QWidget* root) {
    QStringList out;
    if (!view || !root)
        return out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0)
            continue;
        QWidget* parent = w->parentWidget();
        if (parent && !parent->rect().intersects(w->geometry()))
            continue;
        // A widget inside a hidden-away one is not shown either.
        bool shown = true;
        for (QWidget* a = parent; a && a != root && shown; a = a->parentWidget())
            shown = !a->parentWidget() || a->parentWidget()->rect().intersects(a->geometry());
        if (!shown)
            continue;
        const int right = w->mapToGlobal(QPoint(w->width(), 0)).x() - view->mapToGlobal(QPoint(0, 0)).x();
        if (right > view->width() + 1)
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName() +
                       QStringLiteral(" right ") + QString::number(right) + QStringLiteral(" > ") +
                       QString::number(view->width());
    }
    return out;
}

void addResizeRows() {
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("1280 to 900 to 480") << QList<int>{1280, 900, 480};
    QTest::newRow("480 to 1280") << QList<int>{480, 1280};
    QTest::newRow("900 to 480 to 1280") << QList<int>{900, 480, 1280};
}

QString saveGrab(QWidget* widget, const QString& name) {
    const QString path = outputDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path, "PNG");
    return path;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

} // namespace vopa_test
