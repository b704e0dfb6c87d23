/*
 * Lists monitors and copies one monitor's pixels on Windows through GDI, in physical pixels.
 * enumerate walks the monitors with EnumDisplayMonitors and keeps each non-empty rectangle.
 * capture blits that area of the screen into a top-down 32-bit DIB section and returns a frame
 * that points straight into the section's memory. The frame holds the DibPixels owner as its
 * storage, so the bitmap stays alive while that storage does. Both calls switch the calling thread
 * to per-monitor DPI awareness for their length.
 */
#include "services/displays.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kb::services {

namespace {

// Gives only the numeric code, e.g. "error 5". It must run before another API call can overwrite
// the thread's last error.
std::string lastErrorText() {
    return "error " + std::to_string(GetLastError());
}

// Without per-monitor DPI awareness Windows hands a scaled, virtualised desktop to
// the process, and both the monitor rectangles and the blitted pixels would be off.
// Set for the calling thread only, for the duration of one call; older systems (no
// SetThreadDpiAwarenessContext) keep whatever the manifest declared.
class PhysicalPixelsScope {
  public:
    // The function is looked up at run time, so the program still loads on systems whose user32
    // lacks it.
    PhysicalPixelsScope() {
        using SetContext = HANDLE(WINAPI*)(HANDLE);
        if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
            set_ = reinterpret_cast<SetContext>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
        }
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
        if (set_) previous_ = set_(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    }
    // A null previous context means the switch did not happen, so there is nothing to restore.
    ~PhysicalPixelsScope() {
        if (set_ && previous_) set_(previous_);
    }
    PhysicalPixelsScope(const PhysicalPixelsScope&) = delete;
    PhysicalPixelsScope& operator=(const PhysicalPixelsScope&) = delete;

  private:
    HANDLE(WINAPI* set_)(HANDLE) = nullptr;
    HANDLE previous_ = nullptr;
};

// Runs as the EnumDisplayMonitors callback, where data is the vector passed in by enumerate. A
// monitor whose info cannot be read or whose rectangle is empty is skipped. Returning TRUE keeps
// the enumeration going. Positions are desktop coordinates and are negative for monitors left of
// or above the primary one.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* monitors = reinterpret_cast<std::vector<MonitorArea>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        if (r.right > r.left && r.bottom > r.top) {
            monitors->push_back(MonitorArea{r.left, r.top,
                                            static_cast<std::uint32_t>(r.right - r.left),
                                            static_cast<std::uint32_t>(r.bottom - r.top)});
        }
    }
    return TRUE;
}

// The DIB section that holds a frame's pixels; freed with the frame.
struct DibPixels {
    HBITMAP bitmap = nullptr;
    DibPixels() = default;
    DibPixels(const DibPixels&) = delete;
    DibPixels& operator=(const DibPixels&) = delete;
    ~DibPixels() {
        if (bitmap) DeleteObject(bitmap);
    }
};

Error captureError(const std::string& why) {
    return fail("Could not capture the display: " + why);
}

class GdiDisplaySource final : public DisplaySource {
  public:
    Result<std::vector<MonitorArea>> enumerate() override {
        PhysicalPixelsScope physical;
        std::vector<MonitorArea> monitors;
        if (!EnumDisplayMonitors(nullptr, nullptr, collectMonitor,
                                 reinterpret_cast<LPARAM>(&monitors))) {
            return fail("Could not list the displays: " + lastErrorText());
        }
        return monitors;
    }

    Result<CapturedFrame> capture(const MonitorArea& monitor) override {
        if (monitor.width == 0 || monitor.height == 0)
            return captureError("the display has no area");
        // The width limit keeps the row stride, width * 4, within a signed 32-bit value. For
        // example, a width of 536870912 would give a stride of 2^31. It also keeps the int casts
        // for BitBlt in range.
        if (monitor.width > 0x7fffffff / 4 || monitor.height > 0x7fffffff) {
            return captureError("the display is too large");
        }
        PhysicalPixelsScope physical;

        HDC screen = GetDC(nullptr);
        if (!screen) return captureError("the screen cannot be opened (" + lastErrorText() + ")");
        HDC memory = CreateCompatibleDC(screen);
        if (!memory) {
            ReleaseDC(nullptr, screen);
            return captureError("no drawing context (" + lastErrorText() + ")");
        }

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = static_cast<LONG>(monitor.width);
        info.bmiHeader.biHeight = -static_cast<LONG>(monitor.height);  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // The shared owner lets the returned frame keep the bitmap alive after this function
        // returns. On any early return, the bitmap is deleted with it.
        auto pixels = std::make_shared<DibPixels>();
        pixels->bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // bits is the section's pixel memory, and the frame hands it out directly, so the capture
        // cannot go on without it.
        if (!pixels->bitmap || !bits) {
            DeleteDC(memory);
            ReleaseDC(nullptr, screen);
            return captureError("no memory for the image (" + lastErrorText() + ")");
        }

        // A plain blit never contains the pointer; CAPTUREBLT brings in layered windows.
        HGDIOBJ previous = SelectObject(memory, pixels->bitmap);
        const BOOL copied =
            BitBlt(memory, 0, 0, static_cast<int>(monitor.width), static_cast<int>(monitor.height),
                   screen, monitor.x, monitor.y, SRCCOPY | CAPTUREBLT);
        // The error text is taken right after BitBlt, before the cleanup calls can change the last
        // error.
        const std::string copyError = copied ? std::string() : lastErrorText();
        // Ensures the blit has finished writing into the DIB memory before the pixels are read
        // through bits.
        GdiFlush();
        // The bitmap is selected out before the DC is deleted. The bitmap itself stays alive,
        // owned by pixels.
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        // Fails for instance while the secure desktop (UAC prompt, lock screen) is shown.
        if (!copied) return captureError("the screen cannot be read (" + copyError + ")");

        CapturedFrame frame;
        frame.image.data = static_cast<const std::uint8_t*>(bits);
        frame.image.width = monitor.width;
        frame.image.height = monitor.height;
        // Rows have no padding because 32-bit DIB rows are already DWORD-aligned. For example, a
        // monitor 1920 pixels wide has a stride of 1920 * 4 = 7680 bytes.
        frame.image.stride = std::size_t{monitor.width} * 4;
        frame.image.format = PixelFormat::Bgrx8;
        frame.storage = std::move(pixels);
        return frame;
    }
};

}  // namespace

std::unique_ptr<DisplaySource> makePlatformDisplaySource() {
    return std::make_unique<GdiDisplaySource>();
}

}  // namespace kb::services
