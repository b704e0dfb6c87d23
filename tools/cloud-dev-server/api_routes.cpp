/*
 * Serves the dev server's service routes: screenshot upload, public share, history, thumbnails,
 * deletion, analytics events, release queries and downloads. addApiRoutes registers each handler
 * through withFault, so a fault set for that route can delay, drop or replace the answer before
 * the handler runs. Handlers read and write the shared Context store; routes needing a token call
 * authorize first and return when it fails. Failures answer as plain text via sendText and
 * successes as JSON via sendJson or raw bytes. isReleaseChannel and isDownloadName are also used
 * by the admin routes, so both sides accept the same channel and file names.
 */
#include <QString>
#include <cctype>

#include "images.h"
#include "routes.h"

namespace kb::cloud {

using httplib::Request;
using httplib::Response;

namespace {

// History returns 20 items unless a limit from 1 to 100 is given; anything else is refused with
// 400.
constexpr int kDefaultHistoryLimit = 20;
constexpr int kMaxHistoryLimit = 100;

// A transparent 1 x 1 GIF: the answer to the image form of an install event.
constexpr unsigned char kPixelGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// Keeps the part after the last '/' or '\\', so "C:\\shots\\a.png" gives "a.png"; a name ending in
// a separator gives an empty string.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Checks run in order: token, multipart body, non-empty "screenshot" part, UTF-8 title and file
// name, then a readable image (415 if not). Text fields of the form are read like files, so an
// absent title becomes empty.
void upload(Context& ctx, const Request& req, Response& res) {
    if (!authorize(ctx, req, res)) return;
    if (!req.is_multipart_form_data())
        return sendText(res, 400, "Send the screenshot as multipart/form-data");
    if (!req.has_file("screenshot")) return sendText(res, 400, "The screenshot file is missing");
    const httplib::MultipartFormData file = req.get_file_value("screenshot");
    if (file.content.empty()) return sendText(res, 400, "The screenshot file is empty");
    const std::string title = req.has_file("title") ? req.get_file_value("title").content : "";
    if (!isUtf8(title) || !isUtf8(file.filename))
        return sendText(res, 400, "The title and file name must be UTF-8 text");
    Result<CheckedImage> image = checkImage(file.content);
    if (!image) return sendText(res, 415, image.error());

    std::string filename = baseName(file.filename);
    // An upload named "" with a PNG body is stored as "screenshot.png", using the extension
    // checkImage found.
    if (filename.empty()) filename = "screenshot." + image->extension;
    // The store receives pointers to the uploaded bytes and thumbnail, which live until this
    // handler returns.
    Result<Screenshot> shot =
        ctx.store.addScreenshot({title, filename, image->contentType, image->extension,
                                 &file.content, &image->thumbnailPng});
    if (!shot) return sendText(res, 500, shot.error());
    sendJson(res, 201,
             json::Value::object({{"screenshot", json::Value::object({
                                                     {"id", shot->id},
                                                     {"title", shot->title},
                                                     {"filename", shot->filename},
                                                     {"fileSize", shot->fileSize},
                                                     {"createdAt", shot->createdAt},
                                                 })},
                                  {"shareLink", json::Value::object({
                                                    {"url", ctx.shareUrl(shot->id)},
                                                })}}));
}

// A file that cannot be read answers 404 with the caller's message; served files are never cached
// and their type must not be sniffed.
void serveFile(Response& res, const std::filesystem::path& path, const std::string& contentType,
               const char* missing) {
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) return sendText(res, 404, missing);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(*bytes), contentType);
}

// Needs no token: anyone with the id gets the image with the type recorded at upload.
void share(Context& ctx, const Request& req, Response& res) {
    const std::optional<Screenshot> shot = ctx.store.screenshot(req.matches[1]);
    if (!shot) return sendText(res, 404, "Screenshot not found");
    serveFile(res, ctx.store.imagePath(*shot), shot->contentType, "Screenshot not found");
}

void history(Context& ctx, const Request& req, Response& res) {
    if (!authorize(ctx, req, res)) return;
    int limit = kDefaultHistoryLimit;
    if (req.has_param("limit")) {
        const std::string text = req.get_param_value("limit");
        bool ok = false;
        // Text that is not a whole number sets ok to false, so "abc", "0" and "101" all answer
        // 400.
        limit = QString::fromStdString(text).toInt(&ok);
        if (!ok || limit < 1 || limit > kMaxHistoryLimit)
            return sendText(
                res, 400,
                "limit must be a whole number from 1 to " + std::to_string(kMaxHistoryLimit));
    }
    json::Value::Array items;
    for (const Screenshot& shot : ctx.store.history(limit))
        items.push_back(json::Value::object({
            {"id", shot.id},
            {"title", shot.title},
            {"fileSize", shot.fileSize},
            {"createdAt", shot.createdAt},
            {"shareUrl", ctx.shareUrl(shot.id)},
        }));
    sendJson(res, 200, json::Value::object({{"history", std::move(items)}}));
}

void thumbnail(Context& ctx, const Request& req, Response& res) {
    if (!authorize(ctx, req, res)) return;
    const std::optional<Screenshot> shot = ctx.store.screenshot(req.matches[1]);
    if (!shot) return sendText(res, 404, "Screenshot not found");
    // Thumbnails are always served as PNG, the form checkImage produced at upload.
    serveFile(res, ctx.store.thumbnailPath(*shot), "image/png", "Thumbnail not found");
}

void remove(Context& ctx, const Request& req, Response& res) {
    if (!authorize(ctx, req, res)) return;
    // A store error answers 500, an unknown id 404, and success echoes the deleted id.
    Result<bool> removed = ctx.store.removeScreenshot(req.matches[1]);
    if (!removed) return sendText(res, 500, removed.error());
    if (!*removed) return sendText(res, 404, "Screenshot not found");
    sendJson(res, 200, json::Value::object({{"deleted", std::string(req.matches[1])}}));
}

// Both event kinds carry the same payload; the service keeps the body exactly as sent.
void jsonEvent(Context& ctx, const Request& req, Response& res, const char* kind) {
    // Only the prefix is compared, so "application/json; charset=utf-8" is accepted.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
        return sendText(res, 415, "Send the event as application/json");
    Result<json::Value> payload = json::parse(req.body);
    if (!payload || !payload->isObject())
        return sendText(res, 400, "The event must be a JSON object");
    // installId, appVersion, os and eventType must be strings; metadata may be absent but must be
    // an object if present.
    for (const char* member : {"installId", "appVersion", "os", "eventType"})
        if (!(*payload)[member].isString())
            return sendText(res, 400, std::string("The event needs a text ") + member);
    if (const json::Value* metadata = payload->find("metadata"); metadata && !metadata->isObject())
        return sendText(res, 400, "The event's metadata must be an object");
    // The raw body is stored, not the parsed value, which is why the admin event list can show the
    // body exactly as sent.
    if (Status s = ctx.store.addEvent(kind, req.body); !s) return sendText(res, 500, s.error());
    sendJson(res, 200, json::Value::object({{"accepted", true}}));
}

void desktopEvent(Context& ctx, const Request& req, Response& res) {
    if (!authorize(ctx, req, res)) return;
    jsonEvent(ctx, req, res, "desktop");
}

// Needs no token. The stored query is everything after '?' in the raw target, so
// "...gif?installId=a&eventType=b" stores "installId=a&eventType=b"; installId and eventType must
// be non-empty.
void installEventGif(Context& ctx, const Request& req, Response& res) {
    const std::size_t mark = req.target.find('?');
    const std::string query = mark == std::string::npos ? "" : req.target.substr(mark + 1);
    for (const char* name : {"installId", "eventType"})
        if (req.get_param_value(name).empty())
            return sendText(res, 400, std::string("The event needs ") + name);
    if (Status s = ctx.store.addEvent("install-gif", query); !s)
        return sendText(res, 500, s.error());
    res.set_header("Cache-Control", "no-store");
    res.set_content(reinterpret_cast<const char*>(kPixelGif), sizeof kPixelGif, "image/gif");
}

// The stored release text is returned unchanged as JSON; an unknown channel or one with nothing
// published answers 404.
void release(Context& ctx, const Request& req, Response& res) {
    const std::string channel = req.matches[1];
    if (!isReleaseChannel(channel)) return sendText(res, 404, "Unknown release channel");
    std::optional<std::string> body = ctx.store.release(channel);
    if (!body) return sendText(res, 404, "No release is published for " + channel);
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(*body), "application/json");
}

void download(Context& ctx, const Request& req, Response& res) {
    const std::string name = req.matches[1];
    // Names are checked before joining with the downloads folder, so no separator or leading-dot
    // name reaches the file system.
    if (!isDownloadName(name)) return sendText(res, 404, "Not found");
    serveFile(res, ctx.store.downloadsDir() / name, "application/octet-stream", "Not found");
}

}  // namespace

bool isReleaseChannel(const std::string& channel) {
    return channel == "windows" || channel == "linux";
}

// A name is 1 to 200 characters of letters, digits, '.', '_' and '-', not starting with '.':
// "app-1.2.zip" passes, ".env" and "a b" fail. The cast keeps isalnum defined for bytes above 127.
bool isDownloadName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

void addApiRoutes(httplib::Server& http, Context& ctx) {
    // Binds a handler of this file to the shared context, behind the route's fault.
    auto route = [&ctx](Route r, void (*handler)(Context&, const Request&, Response&)) {
        return withFault(
            ctx, r, [&ctx, handler](const Request& req, Response& res) { handler(ctx, req, res); });
    };
    http.Post("/api/screenshots/upload-and-share", route(Route::Upload, upload));
    http.Get("/s/([^/]+)", route(Route::Share, share));
    http.Get("/api/screenshots/desktop-history", route(Route::History, history));
    http.Get("/api/screenshots/desktop-history/([^/]+)/thumbnail",
             route(Route::Thumbnail, thumbnail));
    http.Delete("/api/screenshots/desktop-history/([^/]+)", route(Route::Delete, remove));
    http.Post("/api/analytics/desktop-event", route(Route::DesktopEvent, desktopEvent));
    // Install events share the desktop event's checks but are accepted without a token.
    http.Post("/api/analytics/install-event",
              route(Route::InstallEvent, [](Context& c, const Request& req, Response& res) {
                  jsonEvent(c, req, res, "install");
              }));
    // The dot is escaped so the pattern matches ".gif" literally rather than any character.
    http.Get(R"(/api/analytics/install-event\.gif)",
             route(Route::InstallEventGif, installEventGif));
    http.Get("/api/releases/([^/]+)/latest", route(Route::Release, release));
    http.Get("/downloads/([^/]+)", route(Route::Download, download));
}

}  // namespace kb::cloud
