# Product identity and deployment values, defined once and compiled into every layer.
set(KB_PRODUCT_NAME "Kestrelbay")
set(KB_APP_ID "com.kestrelbay.desktop")
# The desktop entry's name without ".desktop": the id that desktops, portals and
# notification servers know the program by (reverse-DNS of the product site).
set(KB_DESKTOP_ID "app.kestrelbay.Kestrelbay")
set(KB_VERSION "${PROJECT_VERSION}")

set(KB_DEFAULT_SERVICE_URL "https://api.kestrelbay.app" CACHE STRING "Default cloud service base URL")
set(KB_WEB_HOSTS "kestrelbay.app;www.kestrelbay.app;cloud.kestrelbay.app;admin.kestrelbay.app;docs.kestrelbay.app"
    CACHE STRING "The service's web hosts")
set(KB_DASHBOARD_URL "https://cloud.kestrelbay.app" CACHE STRING "Web dashboard address")
set(KB_PRODUCT_SITE_URL "https://kestrelbay.app" CACHE STRING "Product web site")
set(KB_UPDATE_PREFIX "https://kestrelbay.app/downloads/" CACHE STRING "Trusted prefix of update downloads")
set(KB_REPLACED_BASES
    "http://localhost:4000;http://kestrelbay-legacy.net;https://kestrelbay-legacy.net;http://www.kestrelbay-legacy.net;https://www.kestrelbay-legacy.net"
    CACHE STRING "Service base URLs that are replaced by the default one")

# The web pages the main window opens, derived from the addresses above.
string(REGEX REPLACE "/+$" "" KB_DASHBOARD_ROOT "${KB_DASHBOARD_URL}")
string(REGEX REPLACE "/+$" "" KB_PRODUCT_SITE_ROOT "${KB_PRODUCT_SITE_URL}")
set(KB_SIGNUP_URL "${KB_DASHBOARD_ROOT}/signup")
set(KB_TOKENS_URL "${KB_DASHBOARD_ROOT}/tokens")
set(KB_CHANGELOG_URL "${KB_PRODUCT_SITE_ROOT}/changelog")
# Where a copy that a package installed sends the user for a newer release.
set(KB_DOWNLOAD_PAGE_URL "${KB_PRODUCT_SITE_ROOT}/download")

function(kb_cxx_string_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(APPEND items "\"${item}\", ")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
kb_cxx_string_list(KB_WEB_HOSTS_CXX ${KB_WEB_HOSTS})
kb_cxx_string_list(KB_REPLACED_BASES_CXX ${KB_REPLACED_BASES})

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/kestrelbay/build_config.h @ONLY)
add_library(kb_build_config INTERFACE)
target_include_directories(kb_build_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
