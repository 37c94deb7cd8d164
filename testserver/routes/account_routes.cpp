/*
 * Registers the account and device routes, whose handlers read and change the accounts, users,
 * mailcodes and devices tables of the server's store. They share that store, so what one request
 * writes the next one sees: an address added by /reguser can sign in through /loginuser. The
 * handlers keep a reference to the store, which must therefore outlive the routes. Replies are
 * JSON lists, mostly of one row.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

#include <algorithm>

namespace vts {

using namespace routes;

// Accounts and devices: sign-in, sign-up with a mailed code, password reset, withdrawal, device
// registration. Form bodies; replies are lists.
void registerAccountRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();

    // Returns a pointer into the accounts table, or null. Adding or erasing accounts can move the
    // rows, so use the pointer before any such change.
    const auto account = [&store](const QString& email) -> ojson* {
        for (ojson& a : store.table("accounts"))
            if (text(a, "email") == email)
                return &a;
        return nullptr;
    };
    const auto result = [](const QString& code, const QString& email, const char* message) {
        // The outer array() with the nested braces yields a list holding one object, as in
        // [{"resultcode":"0","email":"...","message":"..."}].
        return HttpResponse::json(ojson::array({{{"resultcode", s(code)}, {"email", s(email)}, {"message", message}}}));
    };

    api.route("POST", QStringLiteral("/loginuser"), [&store, account](const HttpRequest& r) {
        prepare(store);
        // "1": no such account; "2": the password does not match.
        const ojson* a = account(r.formValue("email"));
        if (!a)
            return HttpResponse::json(ojson::array({{{"resultcode", "1"}, {"message", "not registered"}}}));
        if (text(*a, "password") != r.formValue("pass"))
            return HttpResponse::json(ojson::array({{{"resultcode", "2"}, {"message", "password mismatch"}}}));
        ojson out = ojson::array();
        for (const ojson& u : store.table("users")) {
            if (text(u, "usercode") != text(*a, "usercode"))
                continue;
            // A copy, so the reply's extra keys do not end up in the stored users row.
            ojson row = u;
            row["resultcode"] = "0";
            row["message"] = "signed in";
            row["email"] = s(r.formValue("email"));
            out.push_back(row);
        }
        // An account can lack a users row, since /reguser writes to accounts only. It still signs
        // in, with a minimal row.
        if (out.empty())
            out.push_back({{"resultcode", "0"},
                           {"message", "signed in"},
                           {"usercode", text(*a, "usercode").toStdString()},
                           {"email", s(r.formValue("email"))}});
        return HttpResponse::json(out);
    });

    api.route("POST", QStringLiteral("/reguser"), [&store, account, result](const HttpRequest& r) {
        prepare(store);
        const QString email = r.formValue("email");
        if (account(email))
            return result("1", email, "already registered");
        // A guest ("0") gets a user code of its own, one past every code the service has given;
        // a signed-in user registers an address for the code it already has.
        QString usercode = r.formValue("usercode").trimmed();
        if (usercode.isEmpty() || usercode == QLatin1String("0")) {
            // Both tables are searched because codes given out here exist only in accounts. With
            // 17 the highest in users and 20 in accounts, the new code is 21. A code that is not a
            // number reads as 0 and has no effect.
            qint64 highest = 0;
            for (const char* table : {"users", "accounts"})
                for (const ojson& row : store.table(table))
                    highest = std::max(highest, text(row, "usercode").toLongLong());
            usercode = QString::number(highest + 1);
        }
        store.table("accounts").push_back({{"email", s(email)}, {"password", s(r.formValue("pass"))}, {"usercode", s(usercode)}});
        return result("0", email, "registered");
    });

    api.route("POST", QStringLiteral("/passreset"), [account, result](const HttpRequest& r) {
        const QString email = r.formValue("email");
        // Points at the stored row itself, so the password set below lasts for later sign-ins.
        ojson* a = account(email);
        if (!a)
            return result("1", email, "no such account");
        (*a)["password"] = s(r.formValue("pass"));
        return result("0", email, "password changed");
    });

    // The mailed verification code (seven digits); sign-up wants a new address, reset an existing
    // one. The reset path answers "0" as the code of an address that belongs to no account.
    const auto mail = [&store, account](const QString& receiver, bool mustExist) {
        const bool exists = account(receiver) != nullptr;
        // Sign-up passes mustExist=false and reset passes true, so one comparison serves both
        // rules.
        const bool ok = exists == mustExist;
        // Taken before the push below, so the code grows with the table: from an empty table the
        // first is 4829130 and the third 4829132. Refused requests add a row too and use up a
        // number.
        const int serial = int(store.table("mailcodes").size());
        const std::string code = ok ? QString::number(4829130 + serial).toStdString() : (mustExist ? "0" : "");
        ojson row = {{"result", ok}, {"mail", s(receiver)}, {"authkey", code}};
        // Stored on refusal as well, which keeps the last row that of the latest request; the demo
        // program prints that row.
        store.table("mailcodes").push_back({{"mail", s(receiver)}, {"authkey", row["authkey"]}});
        return HttpResponse::json(ojson::array({row}));
    };
    api.route("POST", QStringLiteral("/sendmail"), [mail](const HttpRequest& r) { return mail(r.formValue("receiver"), false); });
    api.route("POST", QStringLiteral("/sendmailck"), [mail](const HttpRequest& r) { return mail(r.formValue("receiver"), true); });

    api.route("POST", QStringLiteral("/deluser"), [&store, result](const HttpRequest& r) {
        prepare(store);
        const QString email = r.formValue("email");
        ojson& accounts = store.table("accounts");
        for (auto it = accounts.begin(); it != accounts.end(); ++it) {
            // Address and user code must both match. Only the accounts row goes; users and devices
            // rows with that code stay.
            if (text(*it, "email") == email && text(*it, "usercode") == r.formValue("usercode")) {
                // Erasing invalidates the iterator, so the handler returns at once instead of
                // going on with the loop.
                accounts.erase(it);
                return result("0", email, "withdrawn");
            }
        }
        return result("1", email, "no such account");
    });

    api.route("POST", QStringLiteral("/set_deviceinformation"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson row = ojson::object();
        for (const char* key : {"usercode", "uuid", "ver", "token", "apn_token", "voip_token"})
            row[key] = s(r.formValue(key));
        ojson& devices = store.table("devices");
        bool replaced = false;
        // User code and uuid together identify a device: registering the same pair again
        // overwrites its row, for instance with a new token, while another uuid adds a second
        // device for that user.
        for (ojson& d : devices)
            if (text(d, "usercode") == r.formValue("usercode") && text(d, "uuid") == r.formValue("uuid"))
                d = row, replaced = true;
        if (!replaced)
            devices.push_back(row);
        return HttpResponse::json(ojson::array({row}));
    });
}

} // namespace vts
