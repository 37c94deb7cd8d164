#include "testserver/http_types.h"

#include <zlib.h>

namespace vts {

QString HttpRequest::formValue(const QString& key) const {
    for (const auto& kv : form)
        if (kv.first == key)
            return kv.second;
    return {};
}

QString HttpRequest::field(const QString& key) const {
    for (const auto& kv : form)
        if (kv.first == key)
            return kv.second;
    if (json.is_object()) {
        const auto it = json.find(key.toStdString());
        if (it != json.end())
            return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                   : QString::fromStdString(it->dump());
    }
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

HttpResponse HttpResponse::json(const ojson& value, int status) {
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(value.dump(-1, ' ', false, ojson::error_handler_t::replace));
    return r;
}

HttpResponse HttpResponse::text(const QByteArray& body, int status, const QByteArray& type) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}

QByteArray gzipCompress(const QByteArray& data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    out.resize(int(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray gzipDecompress(const QByteArray& data, bool* ok) {
    if (ok)
        *ok = false;
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    if (ok)
        *ok = true;
    return out;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace vts
