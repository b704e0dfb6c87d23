#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/result.h"

namespace kb::cloud {

// The gate passes on the Authorization header's value as the client sent it, hex-encoded,
// in this header: the HTTP library trims header values, so "Bearer tok " would read as
// "Bearer tok". A client's own header of this name is dropped.
inline constexpr const char* kRawAuthorizationHeader = "X-Cloud-Dev-Server-Raw-Authorization";

// What the gate lets through, and how long it waits.
struct GateLimits {
    // Connections held at once; a new one beyond them pushes out the oldest connection
    // that has not sent its request head, or is closed when every one has.
    std::size_t connections = 256;
    // The request line and headers together.
    std::size_t headBytes = 32 * 1024;
    // How long a connection may take to send its request head.
    std::chrono::milliseconds headTime{10000};
    // How long one request may take in all, body and answer included.
    std::chrono::milliseconds requestTime{120000};
    // The largest request body (by Content-Length; a body without one is refused).
    std::uint64_t bodyBytes = 64u << 20;
    // Request bodies on their way to the server at once; a request waits at the gate
    // until its body fits.
    std::uint64_t bodiesInFlight = 128u << 20;
};

// The service's front door on 127.0.0.1. The HTTP library reads a request on one of its
// few threads as slowly as the client sends it and keeps every header line, so the
// gate holds each connection itself until its request head has arrived whole and within
// limits, and only then passes it on, one request per connection, to the HTTP server
// listening on `backendPort`. Idle, slow or oversized requests never reach it.
class Gate {
  public:
    // Listens on `port` (0: any free port).
    static Result<std::unique_ptr<Gate>> open(int port, int backendPort, GateLimits limits = {});
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    int port() const;
    // Passes connections on until stop().
    void run();
    // Ends run(); callable from any thread.
    void stop();

  private:
    struct State;
    explicit Gate(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kb::cloud
