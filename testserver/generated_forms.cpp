/*
 * Replaces placeholder file names in the store's boxes with real, content-addressed files read
 * from a folder. resolveGeneratedForms() walks the boxes, reads a PDF and its PNG for each
 * placeholder, adds both to the files table and then rewrites the canvas. It stops at the first
 * bad name or unreadable file, and boxes handled before that keep their new values.
 */
#include "testserver/generated_forms.h"

#include "testserver/test_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace vts {

namespace {

using ojson = nlohmann::ordered_json;

constexpr char kPrefix[] = "generated:";

// An empty optional means the file couldn't be opened, which differs from an empty file.
std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool hasFile(const ojson& files, const std::string& code) {
    for (const ojson& f : files)
        if (f.is_object() && f.value("code", std::string()) == code)
            return true;
    return false;
}

} // namespace

QString generatedFormsFolder() { return QStringLiteral(VOPA_FORM_PDF_DIR); }

bool resolveGeneratedForms(TestStore& store, const QString& folder, QString* error) {
    if (!store.data().contains("boxes"))
        return true;
    ojson& boxes = store.table("boxes");
    for (ojson& box : boxes) {
        if (!box.is_object() || !box.contains("canvas") || !box["canvas"].is_object())
            continue;
        ojson& canvas = box["canvas"];
        const std::string hashcode = canvas.value("hashcode", std::string());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (hashcode.rfind(kPrefix, 0) != 0)
            continue;
        // Only a plain file name of the drawn forms' folder.
        const QString name = QString::fromStdString(hashcode.substr(sizeof(kPrefix) - 1));
        // For "a/b.pdf" fileName() gives "b.pdf", which differs from the name and is refused; the
        // dot test also refuses "..".
        if (name.isEmpty() || QFileInfo(name).fileName() != name || name.startsWith(QLatin1Char('.'))) {
            if (error)
                *error = QStringLiteral("not a form name: ") + name;
            return false;
        }
        const QDir dir(folder);
        const std::optional<QByteArray> pdf = readAll(dir.filePath(name));
        // Only the last suffix is dropped: "a.b.pdf" pairs with "a.b.png".
        const std::optional<QByteArray> png = readAll(dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png")));
        if (!pdf || !png) {
            if (error)
                *error = QStringLiteral("drawn form missing: ") + dir.filePath(name);
            return false;
        }
        const std::string code =
            QCryptographicHash::hash(*pdf, QCryptographicHash::Sha256).toHex().toStdString() + ".pdf";
        ojson& files = store.table("files");
        // Boxes sharing a form yield the same hash, so its two entries are added once.
        if (!hasFile(files, code)) {
            files.push_back(ojson{{"code", code}, {"content_type", "application/pdf"}, {"base64", pdf->toBase64().toStdString()}});
            files.push_back(ojson{{"code", "pdf_thumb=" + code}, {"content_type", "image/png"}, {"base64", png->toBase64().toStdString()}});
        }
        canvas["hashcode"] = code;
        canvas["filesize"] = pdf->size();
    }
    return true;
}

} // namespace vts
