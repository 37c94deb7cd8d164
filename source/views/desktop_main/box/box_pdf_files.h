#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// What the PDF writers of the box screens share: where their working copies go, the export font,
// whole-file reads and writes, and running the PDF work on the thread pool.
namespace box_pdf_files {

// The application's own documents folder (made when missing), in composed Unicode. The working
// copies of the box screens go here, never into the user's documents folder, where they would
// replace a file of the user's under the same name.
QString applicationDocumentsFolder();

// The Korean TrueType font that exports embed, from the assets folder beside the program (or
// beside the folder of the program, for the test and benchmark programs).
QString exportFontPath();

std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);
// Replaces the file in one step (missing folders are made); false with the reason when it fails.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Long-lived threads for drawing export pages, half the cores and at most four: Qt keeps font engines
// per thread, so threads that stay keep the embedded font loaded from one file to the next.
QThreadPool* drawingThreads();

// Runs `work` on `pool` (the global thread pool unless given); the future carries its result. `work`
// touches no QObject of another thread.
template <typename F>
QFuture<std::invoke_result_t<F>> runOffThread(F work, QThreadPool* pool = QThreadPool::globalInstance()) {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace box_pdf_files
