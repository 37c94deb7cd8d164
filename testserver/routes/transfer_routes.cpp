/*
 * Takes in uploaded files, keeps them as rows of the store's "files" table and serves them back by
 * code. An upload goes through parseMultipart, then a check of the announced hashes, then
 * storeUpload, which compares the file name with the bytes. The name it accepts becomes the row's
 * code, and the download handlers find the row again through findFile. A separate set of fixed
 * pages under /web/ varies titles, images, encodings and status codes for link previews and uses
 * no stored data.
 */
#include "testserver/routes/transfer_routes.h"

#include "testserver/routes/routes.h"
#include "testserver/test_server.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace vts {

namespace {

// The key must follow the start of the value or a semicolon, so asking for "name" does not hit the
// tail of "filename". The key goes into the pattern as it is and so must be free of regex
// characters. *present separates a parameter that is missing from one that is empty, since both
// return empty bytes.
QByteArray headerParam(const QByteArray& header, const QByteArray& key, bool* present) {
    // name="..." or filename="..." in a Content-Disposition value.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"((?:[^\"\\\\]|\\\\.)*)\"").arg(QString::fromLatin1(key)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(header));
    *present = m.hasMatch();
    QString value = m.captured(1);
    // Undoes the backslash escapes that the pattern lets through inside the quotes: a\"b in the
    // header becomes a"b.
    value.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return value.toUtf8();
}

// The stored files: {code, content_type, base64}.
ojson* findFile(TestServer& server, const QString& code) {
    // Returns a pointer into the table, or nullptr. The pointer serves for immediate use, because
    // adding a row can move the others.
    ojson& files = server.store().table("files");
    const std::string wanted = code.toStdString();
    for (ojson& f : files) {
        // A row "abc.png" is found by "abc.png" and by "abc", while a row "abc" is not found by
        // "abc.png". Without a dot, find gives npos and substr returns the whole code. The first
        // match in table order wins.
        const std::string c = f.value("code", std::string());
        // A record may keep only the part before the first dot.
        if (c == wanted || c.substr(0, c.find('.')) == wanted)
            return &f;
    }
    return nullptr;
}

HttpResponse serveFile(TestServer& server, const HttpRequest& request) {
    const QString code = request.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // An empty code is turned away before the search, because a row without a "code" reads as an
    // empty string and would match it.
    const ojson* file = code.isEmpty() ? nullptr : findFile(server, code);
    if (!file)
        return HttpResponse::json(ojson{{"error", "file_not_found"}}, 404);
    HttpResponse response;
    // A row without a content type is served as generic bytes, and one without "base64" gives an
    // empty body.
    response.contentType = QByteArray::fromStdString(file->value("content_type", std::string("application/octet-stream")));
    response.body = QByteArray::fromBase64(QByteArray::fromStdString(file->value("base64", std::string())));
    return response;
}

// Checks a file part the way the service names uploads: SHA-256 hex of the bytes plus extension.
std::optional<QString> storeUpload(TestServer& server, const MultipartPart& part, QString* error) {
    // toHex gives 64 lowercase digits and the comparison is case-sensitive, so a name with
    // uppercase digits is refused. Just the start of the name is compared; whatever follows the
    // digest, such as ".png", is kept as sent. *error is written on failure alone, and the pointer
    // must not be null.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(part.body, QCryptographicHash::Sha256).toHex());
    if (!part.fileName.startsWith(digest)) {
        *error = QStringLiteral("file name does not start with the digest of its bytes: ") + part.fileName;
        return std::nullopt;
    }
    // Uploading the same name again adds no second row and leaves the first one, with its content
    // type, as it was. The same bytes under another extension do get their own row.
    if (!findFile(server, part.fileName)) {
        ojson row = ojson::object();
        row["code"] = part.fileName.toStdString();
        row["content_type"] = part.contentType.isEmpty() ? std::string("application/octet-stream") : part.contentType.toStdString();
        // Base64 because a JSON string has to hold valid UTF-8, which the bytes of a file
        // generally are not. serveFile reverses it.
        row["base64"] = part.body.toBase64().toStdString();
        server.store().table("files").push_back(std::move(row));
    }
    return part.fileName;
}

// Parts that carry a file name are passed over, so an uploaded file cannot stand in for a form
// field of the same name. A missing field and an empty one both come back empty.
QString textPart(const QList<MultipartPart>& parts, const char* name) {
    for (const MultipartPart& p : parts)
        if (p.name == QLatin1String(name) && !p.hasFileName)
            return QString::fromUtf8(p.body);
    return {};
}

// Lets the preview pages build absolute links that lead back to the host and port the client used.
QByteArray hostOf(const HttpRequest& request) { return request.header("host"); }

// The explicit length is needed because the data contains zero bytes; without it the constructor
// would stop at the first one, after eight bytes.
const QByteArray kRedPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00"
    "\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99"
    "\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    67);

// "학교 소식 게시판" and "가정통신문 안내" in EUC-KR.
const QByteArray kEucKrTitle("\xc7\xd0\xb1\xb3\x20\xbc\xd2\xbd\xc4\x20\xb0\xd4\xbd\xc3\xc6\xc7");
// Neither this text nor the title contains a zero byte, so the length can be left to the
// terminator, unlike for kRedPng.
const QByteArray kEucKrDescription("\xb0\xa1\xc1\xa4\xc5\xeb\xbd\xc5\xb9\xae\x20\xbe\xc8\xb3\xbb");

} // namespace

// Returns the parts in body order, which the multiple upload relies on to pair files with hashes.
// A request of another type or without a boundary gives an empty list, and both upload handlers
// answer that with 400. A malformed part ends the walk, and the parts read before it are still
// returned.
QList<MultipartPart> parseMultipart(const HttpRequest& request) {
    QList<MultipartPart> parts;
    const QByteArray type = request.header("content-type");
    // Searched in the header as sent, since the boundary's letter case matters; just the media
    // type is compared in lowercase.
    const int at = type.indexOf("boundary=");
    if (!type.toLower().startsWith("multipart/form-data") || at < 0)
        return parts;
    QByteArray boundary = type.mid(at + 9);
    // Parameters after the boundary are cut off first, so that the closing quote is the last
    // character when the quotes are removed.
    if (const int semi = boundary.indexOf(';'); semi >= 0)
        boundary.truncate(semi);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    qsizetype pos = body.indexOf(delimiter);
    // At the top of each round pos is at the start of a delimiter. Two dashes right after it mark
    // the closing delimiter and end the loop.
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's body. A blank line found beyond the next
        // delimiter belongs to a later part, which means this one has no proper end to its
        // headers.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (headEnd < 0 || next < 0 || headEnd > next)
            break;
        MultipartPart part;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes.
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon < 0)
                continue;
            // Header names are case-insensitive, so the key is lowercased for comparison; the
            // value keeps its case.
            const QByteArray key = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                // The name's presence flag is needed for the call but not read. The one for
                // "filename" is stored, because it decides whether later code treats the part as a
                // file or as text.
                bool has = false;
                part.name = QString::fromUtf8(headerParam(value, "name", &has));
                part.fileName = QString::fromUtf8(headerParam(value, "filename", &part.hasFileName));
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        // The 4 is the length of the blank-line sequence. For "--B", a line break, "H: x", a blank
        // line, "hi" and the closing delimiter, headEnd is 9 and next is 15, so the body starts at
        // 13 and is 15 - 9 - 4 = 2 bytes long.
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Steps over the line break so that the search finds the delimiter just located.
        pos = next + 2;
        pos = body.indexOf(delimiter, pos);
    }
    return parts;
}

// upload_content: text parts type, content_type, content_data, hash, then one `file`; answers
// {filename}. upload_multiple_content: type, content_type, content_data, hashs, then `file` parts;
// answers one record per file. GET /getimage and /getfile serve what was uploaded or seeded.
// /web/... are plain web pages for link previews.
void registerTransferRoutes(TestServer& server) {
    server.api().route("POST", QStringLiteral("/upload_content"), [&server](const HttpRequest& request) {
        const QList<MultipartPart> parts = parseMultipart(request);
        QList<MultipartPart> files;
        for (const MultipartPart& p : parts)
            if (p.hasFileName)
                files.append(p);
        // Counts file parts under any field name; none and several are both refused.
        if (files.size() != 1)
            return HttpResponse::json(ojson{{"error", "one file expected"}}, 400);
        const QString hash = textPart(parts, "hash");
        // The length test matters because an empty or shortened hash would also pass as a prefix.
        // With 64 digits here and the digest test in storeUpload, the announced hash has to equal
        // the digest of the bytes.
        if (hash.size() != 64 || !files[0].fileName.startsWith(hash))
            return HttpResponse::json(ojson{{"error", "hash does not name the file"}}, 400);
        QString error;
        const std::optional<QString> stored = storeUpload(server, files[0], &error);
        if (!stored)
            return HttpResponse::json(ojson{{"error", error.toStdString()}}, 400);
        return HttpResponse::json(ojson{{"filename", stored->toStdString()}});
    });
    server.api().route("POST", QStringLiteral("/upload_multiple_content"), [&server](const HttpRequest& request) {
        const QList<MultipartPart> parts = parseMultipart(request);
        // Empty pieces are dropped, so a trailing comma does not count as one more expected file.
        const QStringList hashes = textPart(parts, "hashs").split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Each stored record carries the upload's content type and its own content-data map.
        const QString contentType = textPart(parts, "content_type");
        // Parsing is told not to throw: missing or broken JSON gives a discarded value, which is
        // not an array, and the rows then go out without "content_data".
        const ojson contentData = ojson::parse(textPart(parts, "content_data").toStdString(), nullptr, false);
        ojson out = ojson::array();
        // Counts file parts, not parts in general, so text fields between the files do not shift
        // the pairing with hashes and content data.
        int index = 0;
        for (const MultipartPart& p : parts) {
            if (!p.hasFileName)
                continue;
            // Files must come in the order of their hashes. The range check stands before
            // hashes[index], so a surplus file is refused instead of read past the end. Files
            // accepted earlier in the same request remain stored after a refusal.
            if (p.name != QLatin1String("file") || index >= hashes.size() || !p.fileName.startsWith(hashes[index]))
                return HttpResponse::json(ojson{{"error", "hashs do not match the files"}}, 400);
            QString error;
            const std::optional<QString> stored = storeUpload(server, p, &error);
            if (!stored)
                return HttpResponse::json(ojson{{"error", error.toStdString()}}, 400);
            ojson row = ojson::object();
            row["filename"] = stored->toStdString();
            row["size"] = p.body.size();
            // This is the part's own type and is empty when the part named none, although the
            // stored row then gets the generic type. "content_type" below is the form field that
            // applies to the whole upload.
            row["mimetype"] = p.contentType.toStdString();
            if (!contentType.isEmpty())
                row["content_type"] = contentType.toStdString();
            // A shorter array is accepted: with two files and one entry, the second row has no
            // "content_data".
            if (contentData.is_array() && index < int(contentData.size()))
                row["content_data"] = contentData[size_t(index)];
            out.push_back(std::move(row));
            ++index;
        }
        // Catches the opposite mismatch from the loop, fewer files than hashes: three hashes with
        // two files leave index at 2 and are refused.
        if (out.empty() || index != hashes.size())
            return HttpResponse::json(ojson{{"error", "no files"}}, 400);
        return HttpResponse::json(out);
    });
    server.api().route("GET", QStringLiteral("/getimage"), [&server](const HttpRequest& r) {
        // The still pictures of videos and PDFs are their own records, "video_thumb=<code>" and
        // "pdf_thumb=<code>" (every video thumbnail size is served from the one picture).
        const QString type = r.query.queryItemValue(QStringLiteral("type"));
        // Any type that begins with "video_thumb" is reduced to that word, while "pdf_thumb" has
        // to match exactly. Other types, or none, leave kind empty and serve the file itself.
        const QString kind = type.startsWith(QLatin1String("video_thumb")) ? QStringLiteral("video_thumb")
                             : type == QLatin1String("pdf_thumb")          ? type
                                                                           : QString();
        if (!kind.isEmpty()) {
            const QString code = r.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            // With kind "pdf_thumb" and code "abc" the row looked up is "pdf_thumb=abc". A missing
            // picture gives 404 and does not fall back to the original file.
            const ojson* file = code.isEmpty() ? nullptr : findFile(server, kind + QLatin1Char('=') + code);
            if (!file)
                return HttpResponse::json(ojson{{"error", "file_not_found"}}, 404);
            HttpResponse response;
            // The fallback type is an image here, where serveFile falls back to generic bytes.
            response.contentType = QByteArray::fromStdString(file->value("content_type", std::string("image/png")));
            response.body = QByteArray::fromBase64(QByteArray::fromStdString(file->value("base64", std::string())));
            return response;
        }
        return serveFile(server, r);
    });
    server.api().route("GET", QStringLiteral("/getfile"), [&server](const HttpRequest& r) {
        // Tested before the code is looked at, so a wrong type gives 400 even for a file that does
        // not exist.
        if (r.query.queryItemValue(QStringLiteral("type")) != QLatin1String("attachment"))
            return HttpResponse::json(ojson{{"error", "type must be attachment"}}, 400);
        return serveFile(server, r);
    });

    // Web pages for link previews.
    server.api().route("GET", QStringLiteral("/web/og.html"), [](const HttpRequest& r) {
        // The Open Graph values differ from the plain title, description and image on the same
        // page, so a preview shows which of them its reader took.
        const QByteArray base = "https://" + hostOf(r);
        return HttpResponse::text("<!doctype html><html><head><title>Page title</title>"
                                  "<meta name=\"description\" content=\"plain description\">"
                                  "<meta property=\"og:title\" content=\"Open Graph title\">"
                                  "<meta property=\"og:description\" content=\"Open Graph description\">"
                                  "<meta property=\"og:url\" content=\"" + base + "/web/og.html\">"
                                  "<meta property=\"og:image\" content=\"" + base + "/web/red.png\">"
                                  "</head><body><img src=\"/web/other.png\"></body></html>",
                                  200, "text/html; charset=utf-8");
    });
    // The blanks around the title are deliberate content of the page, and there is neither a
    // description nor an image to find.
    server.api().route("GET", QStringLiteral("/web/noimage.html"), [](const HttpRequest&) {
        return HttpResponse::text("<html><head><title> Only a title </title></head><body><p>text</p></body></html>",
                                  200, "text/html; charset=utf-8");
    });
    // A successful reply that is not HTML, so it offers no title or tags to read.
    server.api().route("GET", QStringLiteral("/web/report.pdf"), [](const HttpRequest&) {
        return HttpResponse::text("%PDF-1.4\n% preview\n", 200, "application/pdf");
    });
    // Neither the header nor the markup names a charset, so the reader has to work out the
    // encoding from the bytes. The page is joined as raw bytes; passing it through a QString would
    // change them.
    server.api().route("GET", QStringLiteral("/web/euckr.html"), [](const HttpRequest&) {
        return HttpResponse::text("<html><head><title>" + kEucKrTitle + "</title><meta name=\"description\" content=\"" +
                                      kEucKrDescription + "\"></head><body><img src=\"/web/red.png\"></body></html>",
                                  200, "text/html");
    });
    // The charset stands in the markup alone, since the header leaves it out. The image address is
    // relative and has to be resolved against the page's own.
    server.api().route("GET", QStringLiteral("/web/metacharset.html"), [](const HttpRequest&) {
        return HttpResponse::text(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>학부모 안내</title>"
                                                 "<meta property=\"og:image\" content=\"/web/red.png\"></head></html>")
                                      .toUtf8(),
                                  200, "text/html");
    });
    // Complete preview tags under a 404 status: a reader that looks just at the markup would still
    // build a preview from them.
    server.api().route("GET", QStringLiteral("/web/gone.html"), [](const HttpRequest& r) {
        return HttpResponse::text("<html><head><meta property=\"og:title\" content=\"Moved away\">"
                                  "<meta property=\"og:image\" content=\"https://" + hostOf(r) + "/web/red.png\"></head></html>",
                                  404, "text/html; charset=utf-8");
    });
    server.api().route("GET", QStringLiteral("/web/red.png"), [](const HttpRequest&) {
        return HttpResponse::text(kRedPng, 200, "image/png");
    });
    // 40,000 nested div elements (about 225 KB): a page no parser reads quickly whole.
    server.api().route("GET", QStringLiteral("/web/deep.html"), [](const HttpRequest&) {
        QByteArray page = QStringLiteral("<html><head><title>깊은 페이지</title>"
                                         "<meta property=\"og:description\" content=\"중첩된 상자\"></head><body>")
                              .toUtf8();
        // The elements are left open, so each one nests inside the one before. At five bytes each,
        // plus a line break on every eighth, the loop adds 200,000 + 5,000 bytes.
        for (int i = 0; i < 40000; ++i)
            page += i % 8 == 0 ? "<div>\n" : "<div>";
        // The image comes after the whole nest, while the title and description stand in the head,
        // within reach of a reader that stops early.
        page += "<img src=\"/web/red.png\"></body></html>";
        return HttpResponse::text(page, 200, "text/html; charset=utf-8");
    });
}

} // namespace vts
