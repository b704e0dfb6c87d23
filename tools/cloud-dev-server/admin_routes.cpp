// Test control, answered only with the admin token the server printed at start
// ("Authorization: Bearer ADMIN-TOKEN"). Bodies are JSON; errors are plain text.
//
//   PUT    /admin/faults/ROUTE     {"status","body","contentType","delayMs","drop","times"}
//          ROUTE: upload share history thumbnail delete desktop-event install-event
//          install-event-gif release download. Wait delayMs, then drop the connection, or
//          answer status + body (exactly, even empty), or answer normally. times: how many
//          requests it applies to (0: until cleared). Faults last for one run.
//   GET    /admin/faults           {"faults":[...]}
//   DELETE /admin/faults[/ROUTE]   clears all, or one route's
//   PUT    /admin/releases/CHANNEL a JSON object, served as sent (windows, linux)
//   DELETE /admin/releases/CHANNEL the release query answers 404 again
//   GET    /admin/events[?kind=K]  {"events":[{seq,kind,receivedAt,body,payload} or
//                                  {seq,kind,receivedAt,query,params}]} in arrival order;
//                                  kind: desktop, install, install-gif
//   DELETE /admin/events
//   GET    /admin/uploads          {"uploads":[{id,title,filename,fileSize,createdAt,
//                                  contentType,shareUrl,path}]} in arrival order
//   POST   /admin/tokens           {"token":"..."} stores a token
//   DELETE /admin/tokens           {"token":"..."} removes a stored token
//   PUT    /admin/downloads/NAME   raw bytes (not as a form: send application/octet-stream),
//                                  then served at /downloads/NAME
//   DELETE /admin/downloads/NAME
//   GET    /admin/requests         {"requests":[{seq,receivedAt,method,target,status,
//                                  dropped}]}: service requests in arrival order
//   DELETE /admin/requests
#include <QString>
#include <QUrlQuery>
#include <fstream>

#include "routes.h"

namespace kb::cloud {

using httplib::Request;
using httplib::Response;

namespace {

using AdminHandler = void (*)(Context&, const Request&, Response&);

Result<json::Value> jsonBody(const Request& req) {
    Result<json::Value> body = json::parse(req.body);
    if (!body || !body->isObject()) return fail("The request body must be a JSON object");
    return body;
}

void listFaults(Context& ctx, const Request&, Response& res) {
    json::Value::Array faults;
    for (const auto& [route, fault] : ctx.faults.list())
        faults.push_back(faultToJson(route, fault));
    sendJson(res, 200, json::Value::object({{"faults", std::move(faults)}}));
}

void setFault(Context& ctx, const Request& req, Response& res) {
    const std::optional<Route> route = routeFromName(std::string(req.matches[1]));
    if (!route) return sendText(res, 404, "Unknown route; the routes are " + allRouteNames());
    Result<json::Value> body = json::parse(req.body);
    if (!body) return sendText(res, 400, "The fault must be JSON: " + body.error());
    Result<Fault> fault = faultFromJson(*body);
    if (!fault) return sendText(res, 400, fault.error());
    ctx.faults.set(*route, *fault);
    sendJson(res, 200, faultToJson(*route, *fault));
}

void clearFault(Context& ctx, const Request& req, Response& res) {
    const std::optional<Route> route = routeFromName(std::string(req.matches[1]));
    if (!route) return sendText(res, 404, "Unknown route; the routes are " + allRouteNames());
    ctx.faults.clear(*route);
    res.status = 204;
}

void clearFaults(Context& ctx, const Request&, Response& res) {
    ctx.faults.clearAll();
    res.status = 204;
}

void setRelease(Context& ctx, const Request& req, Response& res) {
    const std::string channel = req.matches[1];
    if (!isReleaseChannel(channel)) return sendText(res, 404, "Unknown release channel");
    // Kept as sent, so tests can publish incomplete or odd releases on purpose.
    if (Result<json::Value> body = jsonBody(req); !body) return sendText(res, 400, body.error());
    if (Status s = ctx.store.setRelease(channel, req.body); !s)
        return sendText(res, 500, s.error());
    res.status = 204;
}

void clearRelease(Context& ctx, const Request& req, Response& res) {
    const std::string channel = req.matches[1];
    if (!isReleaseChannel(channel)) return sendText(res, 404, "Unknown release channel");
    if (Status s = ctx.store.clearRelease(channel); !s) return sendText(res, 500, s.error());
    res.status = 204;
}

// The image request's query, decoded as a form would be, in the order sent.
json::Value queryParams(const std::string& query) {
    QString text = QString::fromStdString(query);
    text.replace('+', QStringLiteral("%20"));
    json::Value::Object params;
    for (const auto& [key, value] : QUrlQuery(text).queryItems(QUrl::FullyDecoded))
        params.push_back({key.toStdString(), value.toStdString()});
    return json::Value(std::move(params));
}

void listEvents(Context& ctx, const Request& req, Response& res) {
    json::Value::Array events;
    for (const StoredEvent& e : ctx.store.events(req.get_param_value("kind"))) {
        json::Value item =
            json::Value::object({{"seq", e.seq}, {"kind", e.kind}, {"receivedAt", e.receivedAt}});
        if (e.kind == "install-gif") {
            item.set("query", e.data);
            item.set("params", queryParams(e.data));
        } else {
            Result<json::Value> payload = json::parse(e.data);
            item.set("body", e.data);
            item.set("payload", payload ? std::move(payload).value() : json::Value());
        }
        events.push_back(std::move(item));
    }
    sendJson(res, 200, json::Value::object({{"events", std::move(events)}}));
}

void clearEvents(Context& ctx, const Request&, Response& res) {
    if (Status s = ctx.store.clearEvents(); !s) return sendText(res, 500, s.error());
    res.status = 204;
}

void listUploads(Context& ctx, const Request&, Response& res) {
    json::Value::Array uploads;
    for (const Screenshot& shot : ctx.store.allScreenshots())
        uploads.push_back(json::Value::object({
            {"id", shot.id},
            {"title", shot.title},
            {"filename", shot.filename},
            {"fileSize", shot.fileSize},
            {"createdAt", shot.createdAt},
            {"contentType", shot.contentType},
            {"shareUrl", ctx.shareUrl(shot.id)},
            {"path", ctx.store.imagePath(shot).string()},
        }));
    sendJson(res, 200, json::Value::object({{"uploads", std::move(uploads)}}));
}

Result<std::string> tokenFrom(const Request& req) {
    Result<json::Value> body = jsonBody(req);
    if (!body) return std::move(body).takeError();
    const json::Value& token = (*body)["token"];
    if (!token.isString() || token.asString().empty())
        return fail("token must be a non-empty text");
    return token.asString();
}

void addToken(Context& ctx, const Request& req, Response& res) {
    Result<std::string> token = tokenFrom(req);
    if (!token) return sendText(res, 400, token.error());
    if (Status s = ctx.store.addToken(*token); !s) return sendText(res, 500, s.error());
    res.status = 204;
}

// Removes a stored token; tokens given with --token stay for the run.
void removeToken(Context& ctx, const Request& req, Response& res) {
    Result<std::string> token = tokenFrom(req);
    if (!token) return sendText(res, 400, token.error());
    Result<bool> removed = ctx.store.removeToken(*token);
    if (!removed) return sendText(res, 500, removed.error());
    if (!*removed) return sendText(res, 404, "No such stored token");
    res.status = 204;
}

void putDownload(Context& ctx, const Request& req, Response& res) {
    const std::string name = req.matches[1];
    if (!isDownloadName(name))
        return sendText(res, 400, "A download name has letters, digits, '.', '_' and '-' only");
    const std::filesystem::path path = ctx.store.downloadsDir() / name;
    const std::filesystem::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
        if (!out.flush()) return sendText(res, 500, "Could not write " + partial.string());
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) return sendText(res, 500, "Could not write " + path.string() + ": " + ec.message());
    sendJson(res, 201,
             json::Value::object(
                 {{"url", ctx.baseUrl + "/downloads/" + name}, {"size", req.body.size()}}));
}

void removeDownload(Context& ctx, const Request& req, Response& res) {
    const std::string name = req.matches[1];
    std::error_code ec;
    if (!isDownloadName(name) || !std::filesystem::remove(ctx.store.downloadsDir() / name, ec))
        return sendText(res, 404, "Not found");
    res.status = 204;
}

void listRequests(Context& ctx, const Request&, Response& res) {
    json::Value::Array requests;
    for (const LoggedRequest& r : ctx.log.list())
        requests.push_back(json::Value::object({{"seq", r.seq},
                                                {"receivedAt", r.receivedAt},
                                                {"method", r.method},
                                                {"target", r.target},
                                                {"status", r.status},
                                                {"dropped", r.dropped}}));
    sendJson(res, 200, json::Value::object({{"requests", std::move(requests)}}));
}

void clearRequests(Context& ctx, const Request&, Response& res) {
    ctx.log.clear();
    res.status = 204;
}

}  // namespace

void addAdminRoutes(httplib::Server& http, Context& ctx) {
    // Any local process reaches the port; only the one that started the server knows
    // the admin token.
    auto admin = [&ctx](AdminHandler handler) {
        return [&ctx, handler](const Request& req, Response& res) {
            if (!authorizeAdmin(ctx, req, res)) return;
            handler(ctx, req, res);
        };
    };
    http.Get("/admin/faults", admin(listFaults));
    http.Put("/admin/faults/([^/]+)", admin(setFault));
    http.Delete("/admin/faults/([^/]+)", admin(clearFault));
    http.Delete("/admin/faults", admin(clearFaults));
    http.Put("/admin/releases/([^/]+)", admin(setRelease));
    http.Delete("/admin/releases/([^/]+)", admin(clearRelease));
    http.Get("/admin/events", admin(listEvents));
    http.Delete("/admin/events", admin(clearEvents));
    http.Get("/admin/uploads", admin(listUploads));
    http.Post("/admin/tokens", admin(addToken));
    http.Delete("/admin/tokens", admin(removeToken));
    http.Put("/admin/downloads/([^/]+)", admin(putDownload));
    http.Delete("/admin/downloads/([^/]+)", admin(removeDownload));
    http.Get("/admin/requests", admin(listRequests));
    http.Delete("/admin/requests", admin(clearRequests));
}

}  // namespace kb::cloud
