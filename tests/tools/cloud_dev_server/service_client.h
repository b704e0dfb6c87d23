/*
 * Gives the cloud-dev-server tests a real HTTP client bound to the server's loopback port with an
 * optional bearer token, plus helpers to build, send and read back PNG images and to read JSON
 * replies. A test makes a client with clientFor, builds image bytes with testPng, posts them as a
 * multipart form with upload, then checks the reply with parseJson and keysOf, or turns returned
 * image bytes back into a QImage with decode.
 */
#pragma once

// A real HTTP client (cpp-httplib) for the tests of cloud-dev-server, and test images.
#include <httplib.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <memory>
#include <string>

#include "cloud_dev_server.h"
#include "codec/json.h"

namespace kb::test {

inline std::unique_ptr<httplib::Client> clientFor(const CloudDevServer& server,
                                                  const std::string& token) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    client->set_connection_timeout(std::chrono::seconds(5));
    client->set_read_timeout(std::chrono::seconds(20));
    // An empty token sets no bearer auth, which lets a test send a request with no credentials.
    if (!token.empty()) client->set_bearer_token_auth(token);
    return client;
}

inline std::string encodeImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// An image with a different colour in each corner, so scaling and cropping show.
inline std::string testPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(width - 1, height - 1, Qt::green);
    return encodeImage(image, "PNG");
}

inline QImage decode(const std::string& bytes) {
    // Bytes that do not decode give a null QImage, which a test can check with isNull.
    return QImage::fromData(QByteArray::fromStdString(bytes));
}

inline httplib::Result upload(httplib::Client& client, const std::string& title,
                              const std::string& bytes,
                              const std::string& filename = "screenshot-1.png") {
    return client.Post("/api/screenshots/upload-and-share",
                       httplib::MultipartFormDataItems{
                           {"title", title, "", ""},
                           {"screenshot", bytes, filename, "image/png"},
                       });
}

inline json::Value parseJson(const std::string& text) {
    Result<json::Value> value = json::parse(text);
    // A parse error yields a default json::Value instead of stopping the test, so the failure
    // shows up at the first check made on it.
    return value ? std::move(value).value() : json::Value();
}

inline std::vector<std::string> keysOf(const json::Value& object) {
    std::vector<std::string> keys;
    // Keys come out in the order the object holds its members, with one entry per member.
    for (const json::Member& m : object.asObject()) keys.push_back(m.key);
    return keys;
}

}  // namespace kb::test
