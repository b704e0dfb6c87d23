/*
 * Holds, as string_view constants, every command name and event name used between views and shell.
 * Each side compares against the same text, so a name changed here changes for both at once. Any
 * code that spells a name out as its own literal would no longer match. Command names are plain
 * snake_case words, while event names all share one scheme-like prefix.
 */
#pragma once

#include <string_view>

// The names on the interface between views and shell, defined once for both sides.

namespace kb::commands {

inline constexpr std::string_view kListDisplays = "list_displays";
inline constexpr std::string_view kCaptureDisplay = "capture_display";
inline constexpr std::string_view kSaveCaptureToDisk = "save_capture_to_disk";
inline constexpr std::string_view kSaveCaptureQuick = "save_capture_quick";
inline constexpr std::string_view kCopyImageToClipboard = "copy_image_to_clipboard";
inline constexpr std::string_view kCopyTextToClipboard = "copy_text_to_clipboard";
inline constexpr std::string_view kOpenExternalUrl = "open_external_url";
inline constexpr std::string_view kDownloadAndStartUpdate = "download_and_start_update";
inline constexpr std::string_view kGetLaunchAtLogin = "get_launch_at_login";
inline constexpr std::string_view kSetLaunchAtLogin = "set_launch_at_login";
inline constexpr std::string_view kSetCaptureOverlay = "set_capture_overlay";
inline constexpr std::string_view kPrepareCaptureWindow = "prepare_capture_window";
inline constexpr std::string_view kShowUploadNotificationWindow = "show_upload_notification_window";
inline constexpr std::string_view kHideUploadNotificationWindow = "hide_upload_notification_window";
inline constexpr std::string_view kGetApiToken = "get_api_token";
inline constexpr std::string_view kSetApiToken = "set_api_token";
inline constexpr std::string_view kClearApiToken = "clear_api_token";

}  // namespace kb::commands

namespace kb::events {

// The event names are only compared as whole strings, so the "://" form is never parsed as an
// address.
inline constexpr std::string_view kCaptureShortcut = "kestrelbay://capture-shortcut";
inline constexpr std::string_view kCancelCapture = "kestrelbay://cancel-capture";
inline constexpr std::string_view kOpenSettings = "kestrelbay://open-settings";
inline constexpr std::string_view kUploadNotification = "kestrelbay://upload-notification";
// While download_and_start_update downloads: {received, total} in bytes, total 0 when
// the service does not say.
inline constexpr std::string_view kUpdateProgress = "kestrelbay://update-progress";

}  // namespace kb::events
